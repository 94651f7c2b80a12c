// The game's camera on the sample disc, driven by a scripted remote: the game makes the camera
// behaviour entity at start-up, the debug orthographic camera pans and hands back on its key
// combination, and the fly camera flies with the stick and zooms to its narrowest view. The disc's
// camera shots play through the cut camera and hand back to the side-scrolling camera: the fixed
// one, the one along a spline path and the one that follows the barrel's "Top" bone.
#include "Platform/Console/OS.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Camera/CameraEntity.h"
#include "Tools/Engine/Camera/CutCamera.h"
#include "Tools/Engine/Camera/FlyCamera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/EngineStandIns.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "VorpGame/ModelEntity.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/EngineBoot.h"
#include "tests/Support/FreshProcess.h"
#include "tests/Support/RasterOff.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
/// Ticks before the camera behaviour entity and runs the test's step there, as a script would.
class TestDriver : public Resource
{
public:
    ResourceType* GetResourceType() const override { return Resource::StaticType(); }
    void Tick(float deltaSeconds) override
    {
        m_DeltaSeconds = deltaSeconds;
        if (m_Step)
            m_Step();
    }
    std::function<void()> m_Step;
    float m_DeltaSeconds = 0.0f;
};

/// What one frame left behind.
struct FrameRecord
{
    std::string m_Behavior;
    Vector m_Position;
    float m_Fov;
    float m_DeltaSeconds;
};

class CameraBootTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        // The engine starts once a process: run whole or repeated, each test boots it in a process of its own.
        m_RanElsewhere = RanCurrentTestInAFreshProcess();
        if (m_RanElsewhere)
            return;
        // One file a process: ctest runs this program's tests side by side, and a script truncated by
        // another test's set-up would read as no input at all.
        m_ScriptPath = std::string(VQ_TEST_OUTPUT) + "/CameraBoot-" + std::to_string(getpid()) + ".txt";
        FILE* pFile = std::fopen(m_ScriptPath.c_str(), "w");
        ASSERT_NE(nullptr, pFile);
        // 1 + 2 + A first (the driver switches to the debug camera on that very tick), the D-pad
        // right, right with B, then up; 1 + 2 + A again; then the stick forward with zoom-in held.
        std::fputs("0 0 extension nunchuk\n20 0 1+2+a\n25 0 -\n30 0 dp_right\n50 0 dp_right+b\n70 0 dp_up\n"
                   "80 0 1+2\n85 0 1+2+a\n90 0 -\n100 0 plus stick=0,1\n260 0 -\n",
                   pFile);
        std::fclose(pFile);
        setenv("VQ_INPUT", m_ScriptPath.c_str(), 1);
        // The shots are the sample level's: the script's frames count from its arrival.
        m_pEngine = BootEngineOnDiscToLevel(VQ_TEST_DISC);
        ASSERT_NE(nullptr, m_pEngine);
    }

    void Frame()
    {
        OSTestAdvanceTime(static_cast<OSTime>(OS_TIMER_CLOCK / 60));
        m_pEngine->Tick();
    }

    GXRasterOffScope m_RasterOff;

    /// Loads the shot and its focal entity, then starts the shot as a script would: 2 s, in at
    /// once, out through a 0.5 s filter, the shot's own focal entity and bone. Null when either is
    /// missing; the handles are the caller's to release.
    CameraEntity* StartShot(const char* pShotId, const char* pFocalId, ResourceHandle** ppShot,
                            ResourceHandle** ppFocal)
    {
        ResourceSystem* pResources = ResourceSystem::Instance();
        *ppShot = pResources->GetHandle(ResourceID(pShotId));
        *ppFocal = pResources->GetHandle(ResourceID(pFocalId));
        for (int i = 0; i < 60 && !((*ppShot)->m_pResource && (*ppFocal)->m_pResource); ++i)
            Frame();
        CameraEntity* pShot = dynamic_cast<CameraEntity*>((*ppShot)->m_pResource);
        if (!pShot || !(*ppFocal)->m_pResource)
            return nullptr;
        (*ppShot)->GetChannel()->ExecuteMethod(ArgList(
            "Start", *ppShot, 2.0f, static_cast<int>(BlendType_None), 0.0f, static_cast<int>(BlendType_Filtered), 0.5f,
            static_cast<ResourceHandle*>(nullptr), static_cast<const char*>(nullptr)));
        return pShot;
    }

    Engine* m_pEngine = nullptr;
    ~CameraBootTest() override
    {
        if (!m_ScriptPath.empty())
            std::remove(m_ScriptPath.c_str());
    }

    std::string m_ScriptPath;
    /// Set when this process only ran the test in a fresh one: the body has nothing to check.
    bool m_RanElsewhere = false;
};

TEST_F(CameraBootTest, TheDebugAndFlyCamerasFollowTheRemote)
{
    if (m_RanElsewhere)
        return;
    CameraBehaviorEntity* pEntity = CameraBehaviorEntity::GetInstance();
    ASSERT_NE(nullptr, pEntity);
    EXPECT_STREQ("SideScrolling", pEntity->GetCurrentBehaviorName());
    EXPECT_STREQ("Fly", pEntity->GetPreviousBehaviorName());
    Camera* pCamera = RenderSystem::Instance()->GetViewport("MainViewport")->GetCamera();
    ASSERT_NE(nullptr, pCamera);
    EXPECT_EQ(pCamera, pEntity->GetCamera());
    EXPECT_TRUE(pCamera->IsOrthographic());
    // The game registers its camera types; the tuning entity's type stays unregistered.
    ResourceSystem* pResources = ResourceSystem::Instance();
    for (const char* pType :
         {"CameraBehaviorEntity", "SideScrollingCamera", "DebugOrthoCamera", "FlyCamera", "CutCamera", "CameraEntity"})
        EXPECT_TRUE(pResources->DoesTypeExist(pType)) << pType;
    EXPECT_FALSE(pResources->DoesTypeExist("CameraTuningEntity"));

    TestDriver driver;
    driver.Init("CameraBootDriver", false);
    driver.SetTickOrder(1.0f);
    driver.SetState(ObjectState::Activate() | ObjectState::Tick());
    pResources->AddResource(&driver);

    int presses = 0;
    int firstPress = -1, secondPress = -1;
    int frame = 0;
    // The driver's step sees this tick's input before the entity ticks.
    driver.m_Step = [&]()
    {
        if (!g_KeyMap_TestButton_A_Button.WasKeyPressed(VIDevice_Any, 0))
            return;
        if (++presses == 1)
        {
            firstPress = frame;
            EXPECT_TRUE(pEntity->SetCurrentBehavior("DebugOrtho"));
        }
        else if (presses == 2)
        {
            secondPress = frame;
        }
    };

    std::vector<FrameRecord> frames;
    bool flying = false;
    for (frame = 0; frame < 280; ++frame)
    {
        Frame();
        FrameRecord record;
        record.m_Behavior = pEntity->GetCurrentBehaviorName();
        pCamera->GetPosition(&record.m_Position);
        record.m_Fov = 0.0f;
        if (pCamera->IsPerspective())
            pCamera->GetFOV(&record.m_Fov);
        record.m_DeltaSeconds = driver.m_DeltaSeconds;
        frames.push_back(record);
        // Back in the side-scrolling camera: a perspective view for the fly camera.
        if (!flying && secondPress >= 0 && record.m_Behavior == "SideScrolling")
        {
            flying = true;
            pEntity->SetOrthographic(false);
            EXPECT_TRUE(pEntity->SetCurrentBehavior("Fly"));
        }
    }

    // The keys that switched to the debug camera did not switch it straight back.
    ASSERT_GE(firstPress, 0);
    ASSERT_GT(secondPress, firstPress);
    for (int i = firstPress; i < secondPress; ++i)
        ASSERT_EQ("DebugOrtho", frames[i].m_Behavior) << i;
    EXPECT_EQ("SideScrolling", frames[secondPress].m_Behavior);
    EXPECT_STREQ("Fly", pEntity->GetCurrentBehaviorName());
    EXPECT_STREQ("SideScrolling", pEntity->GetPreviousBehaviorName());

    // The pan: the target moves a world unit a tick (two with B) along the view's right, then up;
    // the camera follows it through a filter of time constant 0.1 s.
    int right = 0, fast = 0, up = 0;
    for (int i = firstPress + 1; i < secondPress; ++i)
    {
        Vector move = frames[i].m_Position - frames[i - 1].m_Position;
        float k = std::min(frames[i].m_DeltaSeconds, 0.1f) / 0.1f;
        if (move.GetX() == 0.0f && move.GetY() == 0.0f)
            continue;
        SCOPED_TRACE(i);
        if (move.GetY() != 0.0f)
        {
            EXPECT_NEAR(k, move.GetY(), 1e-4f);
            ++up;
        }
        else if (move.GetX() > 1.5f * k)
        {
            EXPECT_NEAR(2.0f * k, move.GetX(), 1e-4f);
            ++fast;
        }
        else
        {
            EXPECT_NEAR(k, move.GetX(), 1e-4f);
            ++right;
        }
        EXPECT_EQ(0.0f, move.GetZ());
    }
    EXPECT_GE(right, 15);
    EXPECT_GE(fast, 15);
    EXPECT_GE(up, 5);

    // Flying: forward along the view (+z), the field of view narrowing to 40 degrees and no further.
    const FrameRecord& last = frames.back();
    EXPECT_EQ(Math::DegreesToRadians(40.0f), last.m_Fov);
    EXPECT_EQ(Math::DegreesToRadians(40.0f), frames[frames.size() - 10].m_Fov);
    const FrameRecord& handBack = frames[secondPress];
    EXPECT_GT(last.m_Position.GetZ(), handBack.m_Position.GetZ() + 100.0f);
    EXPECT_NEAR(handBack.m_Position.GetX(), last.m_Position.GetX(), 1e-3f);
    EXPECT_NEAR(handBack.m_Position.GetY(), last.m_Position.GetY(), 1e-3f);

    // Between frames, where resources may go.
    m_pEngine->TestSetInRenderSafeBlock(true);
    pResources->RemoveResource(&driver);
    m_pEngine->TestSetInRenderSafeBlock(false);
    driver.Uninit();
    m_pEngine->Uninit();
}
/// "Started" and "Stopped" of the disc's camera shot, with the frame each was delivered on.
struct ShotEvents
{
    std::vector<std::pair<std::string, int>> m_Events;
    int m_Frame = 0;
    void OnStarted(const ArgList&) { m_Events.push_back({"Started", m_Frame}); }
    void OnStopped(const ArgList&) { m_Events.push_back({"Stopped", m_Frame}); }
};

EventMap<ShotEvents> ShotMap(ShotEvents* pEvents, bool started)
{
    ArgSig sig(started ? "Started" : "Stopped");
    sig.AddResourceHandle();
    return EventMap<ShotEvents>(sig, pEvents, started ? &ShotEvents::OnStarted : &ShotEvents::OnStopped);
}

Vector DirectionTo(const Vector& from, const Vector& to)
{
    Vector direction;
    Math::Normalize(&direction, to - from);
    return direction;
}

TEST_F(CameraBootTest, TheDiscsCameraShotLooksAtTheCrateAndHandsBack)
{
    if (m_RanElsewhere)
        return;
    CameraBehaviorEntity* pEntity = CameraBehaviorEntity::GetInstance();
    ASSERT_NE(nullptr, pEntity);
    CutCamera* pCut = dynamic_cast<CutCamera*>(pEntity->GetBehavior("Cut")->m_pResource);
    ASSERT_NE(nullptr, pCut);
    Camera* pCamera = pEntity->GetCamera();
    ASSERT_TRUE(pCamera->IsOrthographic());

    ResourceSystem* pResources = ResourceSystem::Instance();
    ResourceHandle* pShotHandle = pResources->GetHandle(ResourceID("00000000-0000-0000-0000-0000000000f3"));
    ResourceHandle* pCrateHandle = pResources->GetHandle(ResourceID("00000000-0000-0000-0000-0000000000e1"));
    for (int i = 0; i < 60 && !(pShotHandle->m_pResource && pCrateHandle->m_pResource); ++i)
        Frame();
    CameraEntity* pShot = dynamic_cast<CameraEntity*>(pShotHandle->m_pResource);
    ModelEntity* pCrate = dynamic_cast<ModelEntity*>(pCrateHandle->m_pResource);
    ASSERT_NE(nullptr, pShot);
    ASSERT_NE(nullptr, pCrate);
    EXPECT_STREQ("SampleShot", pShot->GetName());

    ShotEvents events;
    pShotHandle->GetChannel()->AddEventListener(ShotMap(&events, true));
    pShotHandle->GetChannel()->AddEventListener(ShotMap(&events, false));
    // As a script plays it: 2 s, in at once, out through a 0.5 s filter, the shot's own focal entity.
    pShotHandle->GetChannel()->ExecuteMethod(ArgList(
        "Start", pShotHandle, 2.0f, static_cast<int>(BlendType_None), 0.0f, static_cast<int>(BlendType_Filtered), 0.5f,
        static_cast<ResourceHandle*>(nullptr), static_cast<const char*>(nullptr)));
    EXPECT_STREQ("Cut", pEntity->GetCurrentBehaviorName());

    const Vector shot = pShot->GetWorldMatrix()->GetTranslation();
    const Vector offset(0.0f, 0.5f, 0.0f);
    int handBack = -1;
    float cutTime = 0.0f;
    for (int frame = 0; frame < 180 && handBack < 0; ++frame)
    {
        events.m_Frame = frame;
        if (frame == 30)
        {
            // The crate moves: the shot keeps following it.
            Matrix moved = *pCrate->GetWorldMatrix();
            moved.SetTranslation(Vector(3.0f, 1.0f, 2.0f));
            pCrate->ResetWorldMatrix(moved);
        }
        Frame();
        Vector look;
        pCamera->GetDirection(&look);
        Vector crate = pCrate->GetWorldMatrix()->GetTranslation() + offset;
        if (frame == 20 || frame == 110)
        {
            // Straight at the crate before it moves; after, the 0.3 s look filter has nearly caught up.
            SCOPED_TRACE(frame);
            EXPECT_TRUE(look.IsApproximatelyEqualTo(DirectionTo(shot, crate), frame == 20 ? 1e-5f : 1e-2f));
            Vector position;
            pCamera->GetPosition(&position);
            EXPECT_TRUE(position.IsApproximatelyEqualTo(shot, 1e-4f));
        }
        if (std::string(pEntity->GetCurrentBehaviorName()) == "Cut")
            cutTime = pCut->GetTimeOn();
        else
            handBack = frame;
    }
    // Back on the tick whose time reached 2 s, with the blend "Start" asked for.
    ASSERT_GE(handBack, 0);
    EXPECT_LT(cutTime, 2.0f);
    EXPECT_GE(pCut->GetTimeOn(), 2.0f);
    EXPECT_LT(pCut->GetTimeOn(), 2.0f + 1.0f / 30.0f);
    EXPECT_STREQ("SideScrolling", pEntity->GetCurrentBehaviorName());
    CameraBehavior* pSideScrolling = dynamic_cast<CameraBehavior*>(pEntity->GetBehavior("SideScrolling")->m_pResource);
    EXPECT_EQ(BlendType_Filtered, pSideScrolling->GetCurrentBlendType());
    EXPECT_EQ(0.5f, pSideScrolling->GetSwitchFilter()->GetTimeConstant());
    // Queued, so each arrives by the end of its frame: "Started" with the first, "Stopped" with the last.
    ASSERT_EQ(2u, events.m_Events.size());
    EXPECT_EQ("Started", events.m_Events[0].first);
    EXPECT_EQ(0, events.m_Events[0].second);
    EXPECT_EQ("Stopped", events.m_Events[1].first);
    EXPECT_EQ(handBack, events.m_Events[1].second);

    pShotHandle->GetChannel()->RemoveEventListener(ShotMap(&events, true));
    pShotHandle->GetChannel()->RemoveEventListener(ShotMap(&events, false));
    pShotHandle->Release();
    pCrateHandle->Release();
    m_pEngine->Uninit();
}

TEST_F(CameraBootTest, TheDiscsSplineShotWalksItsPathLookingAtTheCrate)
{
    if (m_RanElsewhere)
        return;
    CameraBehaviorEntity* pEntity = CameraBehaviorEntity::GetInstance();
    ASSERT_NE(nullptr, pEntity);
    Camera* pCamera = pEntity->GetCamera();
    ResourceHandle* pShotHandle = nullptr;
    ResourceHandle* pCrateHandle = nullptr;
    CameraEntity* pShot = StartShot("00000000-0000-0000-0000-0000000081a1", "00000000-0000-0000-0000-0000000000e1",
                                    &pShotHandle, &pCrateHandle);
    ASSERT_NE(nullptr, pShot);
    EXPECT_STREQ("SampleSplineShot", pShot->GetName());
    EXPECT_STREQ("Cut", pEntity->GetCurrentBehaviorName());
    ModelEntity* pCrate = dynamic_cast<ModelEntity*>(pCrateHandle->m_pResource);
    ASSERT_NE(nullptr, pCrate);
    const Vector crate = pCrate->GetWorldMatrix()->GetTranslation() + Vector(0.0f, 0.5f, 0.0f);

    // The path's five control points run from x = -4 to 4 at the shot's height and depth (3, -12).
    std::vector<Vector> positions;
    for (int frame = 0; frame < 180 && std::string(pEntity->GetCurrentBehaviorName()) == "Cut"; ++frame)
    {
        Frame();
        if (std::string(pEntity->GetCurrentBehaviorName()) != "Cut")
            break;
        Vector position, look;
        pCamera->GetPosition(&position);
        pCamera->GetDirection(&look);
        SCOPED_TRACE(frame);
        EXPECT_NEAR(3.0f, position.GetY(), 1e-4f);
        EXPECT_NEAR(-12.0f, position.GetZ(), 1e-4f);
        EXPECT_TRUE(look.IsApproximatelyEqualTo(DirectionTo(position, crate), 1e-4f));
        // Onward to the last point; the path's last frame then curls just past it and back.
        if (!positions.empty() && positions.back().GetX() < 4.0f)
        {
            EXPECT_GE(position.GetX(), positions.back().GetX());
        }
        EXPECT_LT(position.GetX(), 4.2f);
        positions.push_back(position);
    }
    ASSERT_GE(positions.size(), 100u);
    EXPECT_NEAR(-4.0f, positions.front().GetX(), 0.2f);
    EXPECT_NEAR(4.0f, positions.back().GetX(), 0.2f);
    EXPECT_STREQ("SideScrolling", pEntity->GetCurrentBehaviorName());

    pShotHandle->Release();
    pCrateHandle->Release();
    m_pEngine->Uninit();
}

TEST_F(CameraBootTest, TheDiscsBoneShotFollowsTheBarrelsTopBone)
{
    if (m_RanElsewhere)
        return;
    CameraBehaviorEntity* pEntity = CameraBehaviorEntity::GetInstance();
    ASSERT_NE(nullptr, pEntity);
    CutCamera* pCut = dynamic_cast<CutCamera*>(pEntity->GetBehavior("Cut")->m_pResource);
    ASSERT_NE(nullptr, pCut);
    ResourceHandle* pShotHandle = nullptr;
    ResourceHandle* pBarrelHandle = nullptr;
    CameraEntity* pShot = StartShot("00000000-0000-0000-0000-0000000081a2", "00000000-0000-0000-0000-0000000000e2",
                                    &pShotHandle, &pBarrelHandle);
    ASSERT_NE(nullptr, pShot);
    EXPECT_STREQ("SampleBoneShot", pShot->GetName());
    AnimatedModelEntity* pBarrel = dynamic_cast<AnimatedModelEntity*>(pBarrelHandle->m_pResource);
    ASSERT_NE(nullptr, pBarrel);

    // The cut reads the bone as it ticks, before the barrel's tree moves on in the frame's post-tick:
    // each frame it holds where the bone stood when the frame before ended. The bone turns in
    // place as the barrel sways; moved, the barrel takes the bone with it.
    int frames = 0;
    for (int frame = 0; frame < 180; ++frame)
    {
        if (frame == 30)
        {
            Matrix moved = *pBarrel->GetWorldMatrix();
            moved.SetTranslation(Vector(-3.0f, 1.0f, 2.0f));
            pBarrel->ResetWorldMatrix(moved);
        }
        Matrix bone;
        ASSERT_TRUE(pBarrel->GetBoneMatrix(&bone, "Top"));
        const Vector top = bone.GetTranslation();
        Frame();
        if (std::string(pEntity->GetCurrentBehaviorName()) != "Cut")
            break;
        ++frames;
        SCOPED_TRACE(frame);
        EXPECT_TRUE(pCut->GetObjectPosition().IsApproximatelyEqualTo(top, 1e-5f));
        // The bone, not the barrel's origin: "Top" stands 0.6 above it.
        const Vector origin = pBarrel->GetWorldMatrix()->GetTranslation();
        EXPECT_NEAR(origin.GetX(), top.GetX(), 1e-4f);
        EXPECT_NEAR(origin.GetY() + 0.6f, top.GetY(), 1e-4f);
    }
    EXPECT_GE(frames, 100);
    EXPECT_TRUE(pCut->GetObjectPosition().IsApproximatelyEqualTo(Vector(-3.0f, 1.6f, 2.0f), 1e-4f));
    EXPECT_STREQ("SideScrolling", pEntity->GetCurrentBehaviorName());

    pShotHandle->Release();
    pBarrelHandle->Release();
    m_pEngine->Uninit();
}
} // namespace
