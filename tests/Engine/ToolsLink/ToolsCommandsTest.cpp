/*
 * Checks the commands a tools peer sends to the engine, by handing encoded packets straight to the
 * link's event channel instead of a network connection. Each test sets up registry values, an
 * entity or a camera, sends commands through the fixture and then reads the state they leave
 * behind. Handlers run inside the send, so results can be checked at once, except for entity
 * events, which wait in the resource system's queue until it is flushed, and camera placement,
 * which needs a tick. The registry is shared by the whole process, so the fixture takes a snapshot
 * before each test and puts it back afterwards.
 */
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/WPAD.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Render/EditorCamera.h"
#include "Tools/Engine/ToolsLink/Commands/RealtimePreviewCommands.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"
#include "tests/Engine/ToolsLink/PeerPayload.h"
#include "tests/Engine/ToolsLink/ToolsLinkFixture.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/Support/ToolsLinkTap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using PeerCodec::Payload;

/// Records every event of one name with its string arguments.
struct EventRecorder
{
    // Reads each argument with GetString, so it fits only signatures made up of strings. The count
    // comes from the event itself, which lets a test see an argument that went missing.
    void OnEvent(const ArgList& list)
    {
        std::vector<std::string> strings;
        for (int i = 0; i < list.GetArgSig().GetCount(); ++i)
            strings.emplace_back(list.GetString(i));
        m_Events.push_back(strings);
    }
    std::vector<std::vector<std::string>> m_Events;
};

// The one id shared by the entity, the lookups and the payloads, so at most one test entity exists
// at a time.
const char* const kEntityId = "00000000-0000-0000-0000-00000000e001";

// Brings up the resource system, the registered types and the command handlers around each test,
// and takes them down again. Tests may leave their entity and registry values behind, because
// TearDown clears both.
class ToolsCommandsTest : public ToolsLinkFixture
{
protected:
    void SetUp() override
    {
        ToolsLinkFixture::SetUp();
        // Taken before anything below writes to the registry, so that the switch set for the link
        // is undone as well.
        m_Registry.Take();
        WPADTestReset();
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        RealtimePreviewResource::Register();
        Entity::Register();
        InstallRealtimePreviewCommands();
        // The link stays off, but its channel and the handlers are there.
        Value("Debug", "EnableRealtimePreview")->SetValue(false);
        // Comes after the switch is set to false, since the link has to find it off when it
        // starts.
        Link()->Init();
    }
    void TearDown() override
    {
        // The test entity, unless a "DeleteEntity" took it already.
        ResourceHandle* pHandle = ResourceSystem::Instance()->FindHandle(ResourceID(kEntityId));
        // The handle can outlive its resource, so both the handle and the pointer inside it are
        // checked before the cast.
        if (Entity* pEntity = pHandle ? dynamic_cast<Entity*>(pHandle->m_pResource) : nullptr)
        {
            // Undoes AddEntity in reverse: unbind, take it out of the resource system,
            // uninitialise, then free. The resource system must still be running here, so this
            // comes before StopResourceSystem.
            pEntity->Unbind();
            ResourceSystem::Instance()->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        Link()->Uninit();
        RealtimePreviewSystem::SetCommandHook(nullptr);
        ToolsLinkFixture::TearDown();
        StopResourceSystem();
        // Last, so that values written during the shutdown steps above are rolled back too.
        m_Registry.Restore();
    }

    static RealtimePreviewSystem* Link() { return RealtimePreviewSystem::Instance(); }

    /// Delivers one command as the link does: an event of its name with the received message.
    void Command(const char* pName, const Payload& payload = Payload())
    {
        // The message is built on this buffer's bytes, and both are locals. A handler therefore
        // has to finish with the message, or copy what it needs, before Command returns.
        const std::vector<uint8_t> packet = PeerCodec::Encode(pName, payload.m_Bytes);
        NetworkMessage message(packet.data());
        NetworkMessage* pMessage = &message;
        Link()->GetChannel()->SendEvent(ArgList(pName, pMessage));
    }

    static RegistryHandle* Value(const char* pKey, const char* pName)
    {
        return Registry::Instance()->AllocHandle(pKey, pName);
    }
    static int GetInt(const char* pKey, const char* pName)
    {
        // Starts at a value no test expects, so a read that leaves it untouched fails the
        // comparison instead of passing as 0.
        int value = -1;
        Registry::Instance()->GetHandle(pKey, pName, true)->GetValue(&value);
        return value;
    }
    static bool GetBool(const char* pKey, const char* pName)
    {
        bool value = false;
        Registry::Instance()->GetHandle(pKey, pName, true)->GetValue(&value);
        return value;
    }

    // Creates the entity under kEntityId and takes it through the full load order: initialise,
    // add, prebind, bind. The caller does not free it; either a "DeleteEntity" command or TearDown
    // does.
    Entity* AddEntity()
    {
        Entity* pEntity = new Entity;
        pEntity->Init(ResourceID(kEntityId), "ToolsEntity", false);
        ResourceSystem::Instance()->AddResource(pEntity);
        pEntity->Prebind();
        pEntity->Bind();
        return pEntity;
    }

    RegistrySnapshot m_Registry;
};

TEST_F(ToolsCommandsTest, TabletSamplesWithHoverDisabledFollowTheThresholds)
{
    struct Case
    {
        int m_Hover, m_Min, m_Max, m_Pressure;
        bool m_Stored;
        int m_Z;
    };
    // With hovering disabled, a sample must exceed the hover threshold to be stored: pressure 10
    // against 10 is dropped. Above that, Z is the pressure rescaled from the minimum up to 255:
    // (137 - 20) * 255 / (255 - 20) = 126.9, cut to 126, and pressure 20 gives 0. The row with
    // minimum 254 expects 1 * 255 / 1 = 255, so the divisor is 255 less the minimum and not the
    // maximum threshold of 1000 less the minimum.
    const Case kCases[] = {
        {10, 20, 255, 10, false, 0},
        {10, 20, 255, 255, true, 0},
        {10, 20, 255, 20, true, 0},
        {10, 20, 255, 137, true, 126},
        // Minimum thresholds at and past the scale's end never divide by zero: the pen never presses.
        {0, 254, 1000, 255, true, 255},
        {0, 255, 1000, 300, true, 0},
        {0, 300, 1000, 301, true, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "hover " << c.m_Hover << " min " << c.m_Min << " pressure " << c.m_Pressure);
        // -7 is a marker that no sample here produces, so finding it afterwards proves that
        // nothing was stored.
        Value("Input\\Tablet", "Z")->SetValue(-7);
        Value("Input\\Tablet", "X")->SetValue(-7);
        Value("GameData\\Shared\\HoverControl", "DisableHover")->SetValue(true);
        Value("GameData\\Shared\\HoverControl", "PenHoverThreshold")->SetValue(c.m_Hover);
        Value("GameData\\Shared\\HoverControl", "PenPressMinThreshold")->SetValue(c.m_Min);
        Value("GameData\\Shared\\HoverControl", "PenPressMaxThreshold")->SetValue(c.m_Max);
        // The counters keep running from row to row, so each row compares against its own starting
        // point.
        const u32 sleeps = WPADTestGetAutoSleepResets(0);
        const u32 dims = VITestGetDimmingResets();
        Command("Tablet_Update", Payload().Int(40).Int(50).Int(c.m_Pressure).Int(1).Int(0));
        EXPECT_TRUE(GetBool("Input\\Tablet", "Enabled"));
        EXPECT_EQ(GetInt("Input\\Tablet", "X"), c.m_Stored ? 40 : -7);
        EXPECT_EQ(GetInt("Input\\Tablet", "Z"), c.m_Stored ? c.m_Z : -7);
        // The console stays awake either way.
        EXPECT_EQ(WPADTestGetAutoSleepResets(0), sleeps + 1);
        EXPECT_EQ(VITestGetDimmingResets(), dims + 1);
    }
    // The last row's minimum of 300 is still in the registry, so a Z of 3 shows that the raw
    // pressure is stored and the thresholds are skipped while hovering is allowed.
    Value("GameData\\Shared\\HoverControl", "DisableHover")->SetValue(false);
    Command("Tablet_Update", Payload().Int(1).Int(2).Int(3).Int(4).Int(5));
    EXPECT_EQ(GetInt("Input\\Tablet", "Z"), 3);
    EXPECT_EQ(GetInt("Input\\Tablet", "B2"), 5);

    Command("Tablet_Stop");
    EXPECT_FALSE(GetBool("Input\\Tablet", "Enabled"));
    // A stale non-zero value, so that the reset done by "Tablet_Start" can be seen.
    Value("Input\\Tablet", "B1_Last")->SetValue(9);
    Command("Tablet_Start");
    EXPECT_TRUE(GetBool("Input\\Tablet", "Enabled"));
    EXPECT_EQ(GetInt("Input\\Tablet", "B1_Last"), 0);
}

// The payload is a path, a data type and a value. The part of the path before the backslash is the
// key and the part after it the name, and the type must match that of the stored value.
TEST_F(ToolsCommandsTest, RegistryUpdateSetsExistingValuesOfTheSameTypeOnly)
{
    Value("Tests", "Flag")->SetValue(false);
    Value("Tests", "Count")->SetValue(3);
    Value("Tests", "Name")->SetValue("old");
    // Booleans travel as integers, and any non-zero number counts as true, here 5.
    Command("RegistryUpdate", Payload().String("Tests\\Flag").Int(RegistryHandle::DataType_Bool).Int(5));
    EXPECT_TRUE(GetBool("Tests", "Flag"));
    Command("RegistryUpdate", Payload().String("Tests\\Name").Int(RegistryHandle::DataType_String).String("new"));
    const char* pName = nullptr;
    Registry::Instance()->GetHandle("Tests", "Name", true)->GetValue(&pName);
    EXPECT_STREQ(pName, "new");
    ExpectNoAssert();

    // Another type asserts and changes nothing.
    Command("RegistryUpdate", Payload().String("Tests\\Count").Int(RegistryHandle::DataType_Float).Float(2.0f));
    EXPECT_EQ(GetInt("Tests", "Count"), 3);
    ExpectAssert("but realtime preview is attempting to set it to DataType 'DataType_Float'");

    // The link's own values are not the peer's to change.
    Value("Debug", "ToolsPort")->SetValue(4000);
    // The value exists and the type matches, so only the rule about the link's own values can be
    // what refuses this.
    Command("RegistryUpdate", Payload().String("Debug\\ToolsPort").Int(RegistryHandle::DataType_Int).Int(1));
    EXPECT_EQ(GetInt("Debug", "ToolsPort"), 4000);

    // A cut packet reads nothing past its end and stores nothing.
    Command("RegistryUpdate", Payload().String("Tests\\Count"));
    EXPECT_EQ(GetInt("Tests", "Count"), 3);
}

TEST_F(ToolsCommandsTest, TwoRegistrySyncsInOneTickGiveOneAnswer)
{
    // Has to exist before the commands go out, as it counts what the link sends.
    ToolsLinkTap tap;
    Value("Tests", "Count")->SetValue(3);
    Command("RegistrySync");
    Command("RegistrySync");
    ASSERT_EQ(tap.GetSentCount("RegistrySync"), 1);
    const std::vector<uint8_t> payload = tap.GetLastPayload("RegistrySync");
    size_t pos = 0;
    const int count = PeerCodec::GetInt(payload, &pos);
    EXPECT_EQ(count, Registry::Instance()->GetNumRegistryHandles());
    bool found = false;
    for (int i = 0; i < count && pos < payload.size(); ++i)
    {
        const std::string path = PeerCodec::GetString(payload, &pos);
        const int type = PeerCodec::GetInt(payload, &pos);
        // Payload size in bytes of each data type, indexed by its number. Strings vary in length
        // and are read instead of skipped. A new data type needs an entry here, or the index runs
        // past the table.
        const size_t sizes[] = {0, 4, 4, 4, 4, 64, 0, 16};
        if (type == RegistryHandle::DataType_String)
            PeerCodec::GetString(payload, &pos);
        else
            pos += sizes[type];
        if (path == "Tests\\Count")
            found = true;
    }
    EXPECT_TRUE(found);
    // Ending exactly on the last byte shows that every entry had the expected size and that
    // nothing trails the list.
    EXPECT_EQ(pos, payload.size());
}

// The payload is the entity id, the event name, an argument count and then a kind and a value for
// each argument. Kind 7 is a string and kind 1 an asset, which is refused.
TEST_F(ToolsCommandsTest, FireEntityEventQueuesItsArgumentsOrDropsTheWholeEvent)
{
    Entity* pEntity = AddEntity();
    EventRecorder recorder;
    ArgSig sig("ToolsSay");
    sig.AddString();
    sig.AddString();
    pEntity->GetChannel()->AddEventListener(EventMap<EventRecorder>(sig, &recorder, &EventRecorder::OnEvent));

    Command("FireEntityEvent",
            Payload().Id(kEntityId).String("ToolsSay").Int(2).Int(7).String("first").Int(7).String("second"));
    // Still empty, because the command only queues the event; the flush below delivers it.
    EXPECT_TRUE(recorder.m_Events.empty());
    ResourceSystem::Instance()->FlushChannelQueue();
    ASSERT_EQ(recorder.m_Events.size(), 1u);
    EXPECT_EQ(recorder.m_Events[0], std::vector<std::string>({"first", "second"}));

    struct Case
    {
        const char* m_pWhat;
        Payload m_Payload;
        const char* m_pAssert;
    };
    Payload tenArgs = Payload().Id(kEntityId).String("ToolsSay").Int(10);
    for (int i = 0; i < 10; ++i)
        tenArgs.Int(7).String("x");
    // The asset and cut string rows start with one good argument, so they would show up an event
    // sent with only part of its arguments.
    const Case kCases[] = {
        {"an asset argument", Payload().Id(kEntityId).String("ToolsSay").Int(2).Int(7).String("a").Int(1),
         "Asset parameter is not currently handled"},
        {"ten arguments", tenArgs, nullptr},
        {"more arguments than bytes", Payload().Id(kEntityId).String("ToolsSay").Int(1000000), nullptr},
        {"a negative count", Payload().Id(kEntityId).String("ToolsSay").Int(-1), nullptr},
        {"a cut string", Payload().Id(kEntityId).String("ToolsSay").Int(2).Int(7).String("a").Int(7), nullptr},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_pWhat);
        Command("FireEntityEvent", c.m_Payload);
        ResourceSystem::Instance()->FlushChannelQueue();
        // Remains at the one event from the valid command above, so no bad payload got through.
        EXPECT_EQ(recorder.m_Events.size(), 1u);
        if (c.m_pAssert)
            ExpectAssert(c.m_pAssert);
        ExpectNoAssert();
    }
    // The recorder is a local while the entity lives on until TearDown, so the listener must go
    // before this function returns.
    pEntity->GetChannel()->RemoveEventListener(EventMap<EventRecorder>(sig, &recorder, &EventRecorder::OnEvent));
}

TEST_F(ToolsCommandsTest, DeleteEntityRemovesALoadedEntityAndReportsIt)
{
    AddEntity();
    struct Deleted
    {
        void OnEvent(const ArgList& list) { m_Ids.push_back(list.GetResourceHandle(0)->GetResourceID()); }
        std::vector<ResourceID> m_Ids;
    } deleted;
    ArgSig sig("EntityDeleted");
    sig.AddResourceHandle();
    Link()->GetChannel()->AddEventListener(EventMap<Deleted>(sig, &deleted, &Deleted::OnEvent));
    Command("DeleteEntity", Payload().Id(kEntityId));
    ASSERT_EQ(deleted.m_Ids.size(), 1u);
    EXPECT_TRUE(deleted.m_Ids[0] == ResourceID(kEntityId));
    ResourceHandle* pHandle = ResourceSystem::Instance()->FindHandle(ResourceID(kEntityId));
    // The handle may stay behind after the delete, but it must no longer point to a resource.
    EXPECT_TRUE(!pHandle || !pHandle->m_pResource);
    // A second delete finds nothing.
    Command("DeleteEntity", Payload().Id(kEntityId));
    EXPECT_EQ(deleted.m_Ids.size(), 1u);
    Link()->GetChannel()->RemoveEventListener(EventMap<Deleted>(sig, &deleted, &Deleted::OnEvent));
}

TEST_F(ToolsCommandsTest, TheCameraCommandsDriveTheEditorCameraAndTheHeightOnlyWhenOrthographic)
{
    const Payload update = Payload()
                               .Float(1.0f)
                               .Float(2.0f)
                               .Float(3.0f) // position
                               .Float(0.0f)
                               .Float(0.0f)
                               .Float(1.0f) // look
                               .Float(0.0f)
                               .Float(1.0f)
                               .Float(0.0f)   // up
                               .Float(50.0f); // height
    // Before the camera behaviour entity made the editor camera, nothing happens.
    ASSERT_EQ(EditorCamera::Instance(), nullptr);
    // Sent with no editor camera in place, so the handlers have to cope with a null instance.
    for (const char* pName : {"EnableCamera", "SetCameraMode"})
        Command(pName, Payload().Int(1));
    Command("UpdateCamera", update);

    CameraBehavior::Register();
    EditorCamera::Register();
    Camera camera;
    camera.SetMode(Camera::Mode_Orthographic);
    float width = 0.0f, height = 0.0f;
    camera.GetDimensions(&width, &height);
    // Read in orthographic mode before the first update, to prove later that the update's height
    // of 50 was ignored in perspective.
    const float orthographicHeight = height;
    camera.SetMode(Camera::Mode_Perspective);
    // Differs from the 0.1 and 1.0 that the commands set, so getting 2.0 back at the end can only
    // come from the saved projection.
    camera.SetNearClipPlane(2.0f);
    EditorCamera* pEditor = new EditorCamera;
    ASSERT_TRUE(pEditor->Init(&camera, "Editor"));

    // Perspective: placed and switched on, the height ignored.
    Command("UpdateCamera", update);
    EXPECT_TRUE(pEditor->IsEnabled());
    EXPECT_FALSE(camera.IsOrthographic());
    EXPECT_EQ(camera.GetNearClipPlane(), 0.1f);
    // The command only hands the placement to the editor camera; the tick passes it on to the
    // camera that is read below.
    pEditor->Tick(0.0f);
    Vector position, look;
    camera.GetPosition(&position);
    camera.GetDirection(&look);
    EXPECT_EQ(position.vector.x, 1.0f);
    EXPECT_EQ(position.vector.y, 2.0f);
    EXPECT_EQ(position.vector.z, 3.0f);
    EXPECT_EQ(look.vector.z, 1.0f);
    Command("SetCameraMode", Payload().Int(1));
    EXPECT_TRUE(camera.IsOrthographic());
    EXPECT_EQ(camera.GetNearClipPlane(), 0.1f);
    camera.GetDimensions(&width, &height);
    EXPECT_EQ(height, orthographicHeight);

    // Orthographic: the height is set, at the camera's aspect ratio.
    float aspect = 0.0f;
    camera.GetAspectRatio(&aspect);
    Command("UpdateCamera", update);
    camera.GetDimensions(&width, &height);
    EXPECT_EQ(height, 50.0f);
    EXPECT_FLOAT_EQ(width, 50.0f * aspect);

    Command("SetCameraMode", Payload().Int(0));
    EXPECT_FALSE(camera.IsOrthographic());
    EXPECT_EQ(camera.GetNearClipPlane(), 1.0f);
    // Off: the projection saved when it was switched on comes back.
    Command("EnableCamera", Payload().Int(0));
    EXPECT_FALSE(pEditor->IsEnabled());
    EXPECT_FALSE(camera.IsOrthographic());
    EXPECT_EQ(camera.GetNearClipPlane(), 2.0f);
    pEditor->Uninit();
    delete pEditor;
}

// Each value starts out false, so a true afterwards is the command's doing. The tablet switch is
// checked in between to show that the two screenshot commands do not set each other's value.
TEST_F(ToolsCommandsTest, SwitchCommandsSetTheirRegistryValues)
{
    Value("Renderer", "ScreenShot")->SetValue(false);
    Value("Renderer", "ScreenShotTablet")->SetValue(false);
    Value("LuaSystem", "SendAllocationDetails")->SetValue(false);
    Command("Screenshot");
    EXPECT_TRUE(GetBool("Renderer", "ScreenShot"));
    EXPECT_FALSE(GetBool("Renderer", "ScreenShotTablet"));
    Command("ScreenshotTablet");
    EXPECT_TRUE(GetBool("Renderer", "ScreenShotTablet"));
    Command("Lua_MallocProfile", Payload().Int(1));
    EXPECT_TRUE(GetBool("LuaSystem", "SendAllocationDetails"));
    Command("Lua_MallocProfile", Payload().Int(0));
    EXPECT_FALSE(GetBool("LuaSystem", "SendAllocationDetails"));
    // Console input runs nothing.
    Command("Lua_ConsoleInput", Payload().String("os.exit()"));
    ExpectNoAssert();
}
TEST_F(ToolsCommandsTest, EveryCommandSurvivesCutAndRandomPayloads)
{
    // Kept by hand, so a new command is covered only once its name is added.
    static const char* const kCommands[] = {
        "ModifyEntityMatrix",   "ModifyEntity",     "CreateEntity",         "DeleteEntity",
        "EnableCamera",         "UpdateCamera",     "SetCameraMode",        "Screenshot",
        "ScreenshotTablet",     "AssetPush",        "AssetModified",        "RegistrySync",
        "RegistryUpdate",       "Profiler_Setup",   "Lua_Continue",         "Lua_StepOver",
        "Lua_StepInto",         "Lua_StepOut",      "Lua_UpdateBreakpoint", "Lua_UpdateWatchValue",
        "Lua_UpdateLocalValue", "Lua_ConsoleInput", "Lua_MallocProfile",    "Tablet_Start",
        "Tablet_Stop",          "Tablet_Update",    "FireEntityEvent",      "FireEntityTypeEvent",
        "SetTestScripts"};
    // Whatever the asserts say, the answer is Continue: only crashes and reads out of bounds count.
    m_Asserts.SetAnswer(AssertAction_Continue);
    // A fixed seed makes every run send the same bytes. It carries on from one command to the
    // next, so adding or moving a name changes the payloads of those after it.
    uint32_t seed = 114;
    for (const char* pName : kCommands)
    {
        SCOPED_TRACE(pName);
        for (int round = 0; round < 40; ++round)
        {
            // An earlier round may have deleted the entity, so it is made again to keep the entity
            // paths reachable.
            if (!ResourceSystem::Instance()->FindHandle(ResourceID(kEntityId)) ||
                !ResourceSystem::Instance()->FindHandle(ResourceID(kEntityId))->m_pResource)
                AddEntity();
            Payload payload;
            // Rounds of the entity's id first, so the entity paths read on past it.
            if (round % 2 == 0)
                payload.Id(kEntityId);
            // Rounds 0, 8, 16, 24 and 32 add no bytes and, being even, send the id alone. The
            // others add 0 to 299 bytes: round 1 of the first command still has the starting seed
            // and adds 114.
            const int length = round % 8 == 0 ? 0 : static_cast<int>(seed % 300);
            for (int i = 0; i < length; ++i)
            {
                // The unsigned arithmetic wraps at 32 bits by design. The top byte is used below
                // because the low bits of such a generator repeat after short periods.
                seed = seed * 1103515245u + 12345u;
                // Small numbers often, so counts and kinds land on meaningful values.
                payload.m_Bytes.push_back(static_cast<uint8_t>(seed >> 24) % (i % 4 == 3 ? 12 : 256));
            }
            Command(pName, payload);
            // No tick runs between rounds, so the once-per-tick limit is lifted by hand to let the
            // next "RegistrySync" do its full work.
            Link()->SetOnlyOneRegistryRequestPerTick(false);
            // Delivers whatever the round queued while its entity is still there, so that a crash
            // is traced to the right command.
            ResourceSystem::Instance()->FlushChannelQueue();
        }
    }
    m_Asserts.Clear();
}
} // namespace
