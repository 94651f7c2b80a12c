/*
 * Carries out the commands that the editing tools send over the realtime preview link: changing
 * entities, assets, registry values, camera, Lua debugging, tablet input and script events.
 * RegisterCommands ties each command name to a handler, and each handler that needs a payload
 * takes the packet from its argument list through MessageOf and reads the values in the order they
 * were sent. Remade or new entities go to a queue rather than straight into the scene, so
 * FindEntity searches that queue before the resource system. Assets that are referenced but not
 * loaded are requested from the tools, and their bytes come back through OnAssetPush.
 */
#include "Tools/Engine/ToolsLink/Commands/RealtimePreviewCommands.h"

#include "Platform/Console/GX/VI.h"
#include "Platform/Console/WPAD.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Core/SceneAsset.h"
#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/EditorCamera.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/ProfilerSystem.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// The emulated tablet the input device reads (declared with it).
extern RegistryBool g_Input_Tablet_Enabled;
extern RegistryInt g_Input_Tablet_X;
extern RegistryInt g_Input_Tablet_Y;
extern RegistryInt g_Input_Tablet_Z;
extern RegistryInt g_Input_Tablet_B1;
extern RegistryInt g_Input_Tablet_B2;
extern RegistryInt g_Input_Tablet_B1_Last;
extern RegistryInt g_Input_Tablet_B2_Last;

namespace
{
// The hover control the tools' pen obeys.
RegistryBool s_DisableHover("GameData\\Shared\\HoverControl", "DisableHover", false);
// The thresholds count only while DisableHover is set; otherwise OnTabletUpdate stores the
// pressure as it arrives.
RegistryInt s_PenHoverThreshold("GameData\\Shared\\HoverControl", "PenHoverThreshold", 0);
// Pressures above this are stretched over 0 to 255, so a light touch can be ignored without losing
// range.
RegistryInt s_PenPressMinThreshold("GameData\\Shared\\HoverControl", "PenPressMinThreshold", 0);
RegistryInt s_PenPressMaxThreshold("GameData\\Shared\\HoverControl", "PenPressMaxThreshold", 255);

// The visual scripts' data types, as the tools number an event argument's kind.
enum ArgKind
{
    // These numbers arrive in the packet and are switched on in ProcessArgs, so they have to stay
    // equal to what the tools send.
    Kind_Asset = 1,
    Kind_Bool = 2,
    Kind_Entity = 3,
    Kind_Float = 4,
    Kind_Int = 5,
    Kind_Matrix = 6,
    Kind_String = 7,
    Kind_Vector = 8,
    Kind_Component = 9,
};

// Goes together with the reserve of 9 in EventArgStore. Raising only this limit could let the
// string vector grow, which moves its strings and leaves pointers already packed into the event
// dangling.
const int kMaxEventArgs = 9;

// The read position lives in the message itself, so calling this again in the middle of a handler
// would start over at the first value.
NetworkMessage* MessageOf(const ArgList& list)
{
    NetworkMessage* pMessage = static_cast<NetworkMessage*>(list.GetPointer(0));
    // Every listener of a packet reads it from its first value.
    if (pMessage)
        pMessage->Rewind();
    return pMessage;
}

int GetInt(NetworkMessage* pMessage)
{
    // The starting 0 keeps the result defined if nothing is read. Callers that must tell a real 0
    // from a short packet ask HasReadPastEnd afterwards.
    int value = 0;
    pMessage->Get(&value, 1);
    return value;
}

float GetFloat(NetworkMessage* pMessage)
{
    float value = 0.0f;
    pMessage->Get(&value, 1);
    return value;
}

/// The id's text, 37 bytes on the wire.
void GetId(NetworkMessage* pMessage, char (&id)[NetworkMessage::ResourceIDSize])
{
    pMessage->Get(id, NetworkMessage::ResourceIDSize);
    // The last byte is forced to zero whatever was sent, so an id is at most 36 characters and the
    // string functions used on it always stop.
    id[NetworkMessage::ResourceIDSize - 1] = 0;
}

/// What remains of the packet after the read position.
unsigned int Remaining(NetworkMessage* pMessage)
{
    const unsigned int size = pMessage->GetPacketSize();
    const unsigned int pos = pMessage->GetReadPos();
    // With a size of 10 and a position of 12, a plain unsigned subtraction would give 4294967294
    // and let any count pass; this gives 0.
    return size > pos ? size - pos : 0;
}

/// A count from the packet: 0 or more and no more items of `itemBytes` than the packet still holds.
bool IsCountSound(NetworkMessage* pMessage, int count, unsigned int itemBytes)
{
    // The sign is tested before the cast, as a negative count would become a very large one. Three
    // ids of 37 bytes need 111 bytes, so a packet with 110 left is refused before the loop starts.
    return count >= 0 && static_cast<unsigned long>(count) * itemBytes <= Remaining(pMessage);
}

// Null covers three cases: an id nobody has a handle for, a handle whose resource is not loaded,
// and a resource that is not an entity. FindHandle is used so that a mere lookup does not request
// a handle.
Entity* LoadedEntity(const char* pId)
{
    ResourceHandle* pHandle = ResourceSystem::Instance()->FindHandle(ResourceID(pId));
    return pHandle && pHandle->m_pResource ? dynamic_cast<Entity*>(pHandle->m_pResource) : nullptr;
}

/// From its construction to its destruction, every handle requested from the resource system is
/// logged (with a reference of the list's own).
class LogRequestedHandles
{
public:
    // Tied to scope, so that each early return in a handler also takes the logger away before the
    // list it writes to is destroyed.
    LogRequestedHandles() : m_Handles(4, 2, 0x7FFFFFFF) { ResourceSystem::Instance()->AddHandleLogger(&m_Handles); }
    ~LogRequestedHandles() { ResourceSystem::Instance()->RemoveHandleLogger(); }
    // A copy would remove the logger a second time when destroyed.
    LogRequestedHandles(const LogRequestedHandles&) = delete;
    LogRequestedHandles& operator=(const LogRequestedHandles&) = delete;

    /// The asset handles only: asset ids carry their file kind after a '.', entity ids do not.
    ResourceHandleList& GetHandles()
    {
        // Runs from the end because Remove shifts later entries down; going forward would skip the
        // entry after each removed one. The list itself is filtered, so a second call finds
        // nothing more to drop.
        for (int i = m_Handles.GetSize() - 1; i >= 0; --i)
        {
            const ResourceID id = m_Handles[i]->GetResourceID();
            if (id.IsEmpty() || !std::strchr(id.ToString(), '.'))
                m_Handles.Remove(i);
        }
        return m_Handles;
    }

private:
    ResourceHandleList m_Handles;
};

/// The object data or asset bytes that follow a count: false (nothing read) when the count is
/// negative or passes the packet's end.
bool GetBlock(NetworkMessage* pMessage, std::vector<char>* pBytes)
{
    const int size = GetInt(pMessage);
    // Checked before the resize, so the size of the allocation is bounded by the bytes really in
    // the packet.
    if (!IsCountSound(pMessage, size, 1))
    {
        StatusPrintf(SU_Engine, SI_Warning, "Realtime preview: a block of %d bytes does not fit the packet\n", size);
        return false;
    }
    pBytes->resize(static_cast<size_t>(size));
    // A size of 0 is a valid, empty block and still returns true.
    if (size > 0)
        pMessage->Get(static_cast<void*>(pBytes->data()), static_cast<unsigned long>(size));
    return true;
}

/// The count, the object data and its document: false, with a log line, when the count does not fit
/// the packet or the document does not load (refused data would make or re-make an empty entity).
bool ReadObjectData(NetworkMessage* pMessage, const char* pId, std::vector<char>* pData, MemoryInputStream* pStream,
                    ObjectSerializer* pSerializer)
{
    if (!GetBlock(pMessage, pData))
    {
        // No document: the serializer still ends with its scopes balanced.
        pSerializer->Load(nullptr);
        return false;
    }
    // The callers declare the bytes, then the stream, then the serializer. They are destroyed in
    // reverse, so neither reader outlives what it reads from.
    pStream->Initialize(pData->data(), static_cast<int>(pData->size()));
    if (pSerializer->Load(pStream))
        return true;
    StatusPrintf(SU_Engine, SI_Warning, "Realtime preview: the object data for %s does not load\n", pId);
    return false;
}

/// Asks the tools for every logged asset that is not loaded, except the one of `own` (the entity or
/// asset being made, which the tools already know).
void RequestMissingAssets(RealtimePreviewSystem* pLink, ResourceHandleList& handles, const ResourceID& own)
{
    // Handles that already have a resource are passed over, so only gaps lead to a request.
    for (int i = 0; i < handles.GetSize(); ++i)
        if (!handles[i]->m_pResource && !(handles[i]->GetResourceID() == own))
            pLink->SendAssetRequest(handles[i]);
}

// The one argument is the packet pointer that MessageOf reads back at index 0. Registration and
// removal both use this signature.
ArgSig CommandSig(const char* pName)
{
    ArgSig sig(pName);
    sig.AddType(typeid(NetworkMessage*));
    return sig;
}

/// The link's own values: a peer may not redirect or widen the link it talks over.
bool IsLinkValue(const char* pPath)
{
    static const char* const kRefused[] = {"Debug\\EnableRealtimePreview", "Debug\\ToolsHostname", "Debug\\ToolsPort",
                                           "Debug\\ToolsMaxPacketSize", "Debug\\ToolsMaxQueuedBytes"};
    // The whole path is compared without regard to case, so "debug\toolsport" is refused just like
    // the spelling in the list.
    for (const char* pRefused : kRefused)
        if (strcasecmp(pPath, pRefused) == 0)
            return true;
    return false;
}

/// Strings and entity handles an event's arguments point at, kept until the event is queued.
struct EventArgStore
{
    std::vector<std::string> m_Strings;
    std::vector<ResourceHandle*> m_Handles;
    // Room for every argument up front: a packed string points into its entry.
    EventArgStore() { m_Strings.reserve(9); }
    // Gives back the reference that ProcessArgs took with GetHandle for each entity argument, on
    // success and on failure alike.
    ~EventArgStore()
    {
        for (ResourceHandle* pHandle : m_Handles)
            ResourceSystem::Instance()->ReleaseHandle(pHandle);
    }
};

// Hands the store to ProcessArgs, whose parameters have no place for it. It is set only while
// ReadEvent makes that call, and being per thread it cannot mix up two threads' events.
thread_local EventArgStore* t_pArgStore = nullptr;
} // namespace

void InstallRealtimePreviewCommands()
{
    // The hook is kept as a function without captures, so it finds the link through Instance when
    // it is called. The add flag decides whether the listeners are put up or taken down.
    RealtimePreviewSystem::SetCommandHook([](Channel* pChannel, bool add)
                                          { RealtimePreviewSystem::Instance()->RegisterCommands(pChannel, add); });
}

void RealtimePreviewSystem::RegisterCommands(Channel* pChannel, bool add)
{
    if (!pChannel)
        return;
    typedef void (RealtimePreviewSystem::*Handler)(const ArgList&);
    struct Command
    {
        const char* m_pName;
        Handler m_Handler;
    };
    // One table serves adding and removing, so a command listed here cannot be registered without
    // also being removed. The names are matched against those the tools send.
    static const Command kCommands[] = {
        {"ModifyEntityMatrix", &RealtimePreviewSystem::OnModifyEntityMatrix},
        {"ModifyEntity", &RealtimePreviewSystem::OnModifyEntity},
        {"CreateEntity", &RealtimePreviewSystem::OnCreateEntity},
        {"DeleteEntity", &RealtimePreviewSystem::OnDeleteEntity},
        {"EnableCamera", &RealtimePreviewSystem::OnEnableCamera},
        {"UpdateCamera", &RealtimePreviewSystem::OnUpdateCamera},
        {"SetCameraMode", &RealtimePreviewSystem::OnSetCameraMode},
        {"Screenshot", &RealtimePreviewSystem::OnScreenshot},
        {"ScreenshotTablet", &RealtimePreviewSystem::OnScreenshotTablet},
        {"AssetPush", &RealtimePreviewSystem::OnAssetPush},
        {"AssetModified", &RealtimePreviewSystem::OnAssetModified},
        {"RegistrySync", &RealtimePreviewSystem::OnRegistrySync},
        {"RegistryUpdate", &RealtimePreviewSystem::OnRegistryUpdate},
        {"Profiler_Setup", &RealtimePreviewSystem::OnProfilerSetup},
        {"Lua_Continue", &RealtimePreviewSystem::OnLuaContinue},
        {"Lua_StepOver", &RealtimePreviewSystem::OnLuaStepOver},
        {"Lua_StepInto", &RealtimePreviewSystem::OnLuaStepInto},
        {"Lua_StepOut", &RealtimePreviewSystem::OnLuaStepOut},
        {"Lua_UpdateBreakpoint", &RealtimePreviewSystem::OnLuaUpdateBreakpoint},
        {"Lua_UpdateWatchValue", &RealtimePreviewSystem::OnLuaUpdateWatchValue},
        {"Lua_UpdateLocalValue", &RealtimePreviewSystem::OnLuaUpdateLocalValue},
        {"Lua_ConsoleInput", &RealtimePreviewSystem::OnLuaConsoleInput},
        {"Lua_MallocProfile", &RealtimePreviewSystem::OnLuaMallocProfile},
        {"Tablet_Start", &RealtimePreviewSystem::OnTabletStart},
        {"Tablet_Stop", &RealtimePreviewSystem::OnTabletStop},
        {"Tablet_Update", &RealtimePreviewSystem::OnTabletUpdate},
        {"FireEntityEvent", &RealtimePreviewSystem::OnFireEntityEvent},
        {"FireEntityTypeEvent", &RealtimePreviewSystem::OnFireEntityTypeEvent},
        {"SetTestScripts", &RealtimePreviewSystem::OnSetDebugScripts},
    };
    for (const Command& command : kCommands)
    {
        // Rebuilt on each call from the same name, object and handler, which is what lets the
        // removal find the listener added earlier.
        EventMap<RealtimePreviewSystem> map(CommandSig(command.m_pName), this, command.m_Handler);
        if (add)
            pChannel->AddEventListener(map);
        else
            pChannel->RemoveEventListener(map);
    }
}

// The queue comes first because a queued entity is not yet in the resource system. Without that, a
// second command in the same frame would miss it, and a repeated create would make a duplicate.
Entity* RealtimePreviewSystem::FindEntity(const char* pId)
{
    const ResourceID id(pId);
    for (int i = 0; i < m_QueuedEntityList.GetSize(); ++i)
        if (m_QueuedEntityList[i]->pEntity->GetResourceID() == id)
            return m_QueuedEntityList[i]->pEntity;
    return LoadedEntity(pId);
}

void RealtimePreviewSystem::OnModifyEntityMatrix(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char id[NetworkMessage::ResourceIDSize];
    GetId(pMessage, id);
    Matrix matrix;
    pMessage->Get(&matrix, 1);
    // Works on queued entities too, so a move sent right after a create is not lost.
    if (Entity* pEntity = FindEntity(id))
        pEntity->ResetWorldMatrix(matrix);
}

void RealtimePreviewSystem::OnModifyEntity(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char id[NetworkMessage::ResourceIDSize];
    GetId(pMessage, id);
    std::vector<char> data;
    MemoryInputStream stream;
    ObjectSerializer serializer;
    // The new data is loaded before the entity is touched, so a refused document leaves the old
    // entity running unchanged.
    if (!ReadObjectData(pMessage, id, &data, &stream, &serializer))
        return;
    Entity* pEntity = FindEntity(id);
    if (!pEntity)
        return;
    QueueEntity* pQueued = nullptr;
    for (int i = 0; i < m_QueuedEntityList.GetSize() && !pQueued; ++i)
        if (m_QueuedEntityList[i]->pEntity == pEntity)
            pQueued = m_QueuedEntityList[i];
    {
        // Opened before Init so that the handles the new data asks for are recorded, and closed
        // with the block once the missing assets have been requested.
        LogRequestedHandles logged;
        // A queued entity is neither bound nor in the resource system yet.
        if (!pQueued)
        {
            // Unbound first and then removed, while its old fields are still in place; the queue
            // adds and binds it again later.
            pEntity->Unbind();
            if (ResourceSystem::Instance()->IsAdded(pEntity))
                ResourceSystem::Instance()->RemoveResource(pEntity);
        }
        // The same object is cleared and filled again, so pointers to the entity stay valid across
        // a reload.
        pEntity->Uninit();
        pEntity->Init(&serializer);
        RequestMissingAssets(this, logged.GetHandles(), pEntity->GetResourceID());
    }
    // Queued already (reloaded or created in this frame): it joins the scene once, with the event
    // of its first entry, rather than being added and bound twice.
    if (!pQueued)
        AddQueuedEntity(pEntity, "EntityReloaded");
}

void RealtimePreviewSystem::OnCreateEntity(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char id[NetworkMessage::ResourceIDSize];
    GetId(pMessage, id);
    // An id that is already loaded or queued makes the command do nothing; changes to such an
    // entity come through OnModifyEntity.
    if (FindEntity(id))
        return;
    std::vector<char> data;
    MemoryInputStream stream;
    ObjectSerializer serializer;
    if (!ReadObjectData(pMessage, id, &data, &stream, &serializer))
        return;
    // Has to exist before the entity is instantiated, or the handles requested meanwhile would go
    // unrecorded and their assets would never be asked for.
    LogRequestedHandles logged;
    Entity* pEntity = Entity::InstantiateEntity(&serializer);
    if (!pEntity)
        return;
    RequestMissingAssets(this, logged.GetHandles(), pEntity->GetResourceID());
    AddQueuedEntity(pEntity, "EntityAdded");
}

void RealtimePreviewSystem::OnDeleteEntity(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char id[NetworkMessage::ResourceIDSize];
    GetId(pMessage, id);
    Entity* pEntity = FindEntity(id);
    if (!pEntity)
        return;
    ResourceHandle* pHandle = pEntity->GetHandle();
    // The extra reference keeps the handle alive past the entity, for the comparison below and for
    // the event sent after the delete.
    pHandle->AddRef();
    // Queued work for it would add a freed entity; its scene would delete it a second time.
    for (int i = m_QueuedEntityList.GetSize() - 1; i >= 0; --i)
        if (m_QueuedEntityList[i]->pEntity == pEntity)
            delete m_QueuedEntityList.RemoveSorted(i);
    SceneAsset::RemoveEntityFromScenes(pEntity);
    pEntity->Unbind();
    // An entity that was only queued is not what its handle points to, and then there is nothing
    // to remove from the resource system.
    if (pHandle->m_pResource == pEntity)
        ResourceSystem::Instance()->RemoveResource(pEntity);
    pEntity->Uninit();
    delete pEntity;
    // Sent once the entity is gone: listeners get the handle to recognise it by and cannot reach
    // the object through it.
    if (Channel* pChannel = GetChannel())
        pChannel->SendEvent(ArgList("EntityDeleted", pHandle));
    ResourceSystem::Instance()->ReleaseHandle(pHandle);
}

void RealtimePreviewSystem::OnEnableCamera(const ArgList& list)
{
    const int enable = GetInt(MessageOf(list));
    if (EditorCamera* pCamera = EditorCamera::Instance())
        pCamera->Enable(enable != 0);
}

void RealtimePreviewSystem::OnUpdateCamera(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    // Ten floats: 0 to 2 are the position, 3 to 5 and 6 to 8 the two vectors for the orientation,
    // and 9 the view height, which is used only by an orthographic camera.
    float values[10];
    pMessage->Get(values, 10);
    EditorCamera* pCamera = EditorCamera::Instance();
    if (!pCamera)
        return;
    Matrix world;
    world.SetIdentity();
    world.SetOrientation(Vector(values[3], values[4], values[5]), Vector(values[6], values[7], values[8]));
    world.SetTranslation(Vector(values[0], values[1], values[2]));
    pCamera->SetWorldMatrix(world);
    // An update also switches the camera on, so the tools need not send "EnableCamera" first.
    pCamera->Enable(true);
    if (pCamera->IsOrthographic())
        pCamera->SetHeight(values[9]);
}

void RealtimePreviewSystem::OnSetCameraMode(const ArgList& list)
{
    // Any value other than 0 selects the orthographic mode.
    const int orthographic = GetInt(MessageOf(list));
    EditorCamera* pCamera = EditorCamera::Instance();
    if (!pCamera)
        return;
    if (orthographic != 0)
        pCamera->SetOrthographicMode();
    else
        pCamera->SetPerspectiveMode();
}

void RealtimePreviewSystem::OnScreenshot(const ArgList&)
{
    // Nothing is captured here. The command only sets the registry value to true for the renderer
    // to act on.
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("Renderer", "ScreenShot", true);
    if (pHandle)
        pHandle->SetValue(true);
}

void RealtimePreviewSystem::OnScreenshotTablet(const ArgList&)
{
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("Renderer", "ScreenShotTablet", true);
    if (pHandle)
        pHandle->SetValue(true);
}

void RealtimePreviewSystem::OnAssetPush(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char id[NetworkMessage::ResourceIDSize];
    GetId(pMessage, id);
    ResourceSystem* pResources = ResourceSystem::Instance();
    // Nothing references it: the pushed bytes are not wanted.
    ResourceHandle* pHandle = pResources->FindHandle(ResourceID(id));
    if (!pHandle)
        return;
    std::vector<char> bytes;
    // Read before any asset is made, so a block that does not fit leaves the current asset alone.
    if (!GetBlock(pMessage, &bytes))
        return;
    // The text after the last dot plus "Asset" is the type name: an id ending in ".Texture" gives
    // "TextureAsset". An id of 36 characters without a dot would give 41, which is cut to 36.
    const char* pDot = std::strrchr(id, '.');
    // The id's file kind names the type, in at most an id's 36 characters.
    std::string type = std::string(pDot ? pDot + 1 : id) + "Asset";
    if (type.size() > NetworkMessage::ResourceIDSize - 1)
        type.resize(NetworkMessage::ResourceIDSize - 1);
    const char* typeName = type.c_str();

    MemoryInputStream memory;
    memory.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    BoundedInputStream window;
    // The window spans exactly the pushed bytes, so reading the asset ends where its block ends.
    window.Initialize(&memory, 0, static_cast<int>(bytes.size()));
    // Opened before the asset is created and loaded, so assets it refers to are recorded and can
    // be requested below.
    LogRequestedHandles logged;
    ObjectSerializer serializer;
    serializer.Wrap(&window);
    // The type is checked before anyone hears of a reload: a refused push sends nothing, so no
    // listener waits for a reload that never comes.
    Resource* pResource = pResources->CreateResource(typeName, &serializer);
    if (!pResource)
        return;
    Asset* pAsset = dynamic_cast<Asset*>(pResource);
    if (!pAsset)
    {
        VQASSERT(pAsset, "Realtime preview expected an asset but was given %s, this is a code bug",
                 pResource->GetResourceType() ? pResource->GetResourceType()->ToString() : typeName);
        // At this point nothing else has been given the object, so it is simply deleted.
        delete pResource;
        return;
    }
    // Both events go out before the new asset is initialised and loaded, so listeners can let go
    // of the old one first.
    pResources->GetChannel()->SendEvent(ArgList("NotifyAssetReloading", pHandle));
    pResources->GetChannel()->SendEvent(ArgList("PreAssetReloaded", pHandle));
    pAsset->SetPackageID(0xFFFFFFFFu, nullptr);
    pAsset->Init(ResourceID(id), id, false);
    pResources->LoadResource(typeName, pAsset, &serializer);
    // From here the asset waits in the pending list, and this handler does not delete it.
    AddPendingAsset(pAsset);

    // The pushed asset's own id is left out, since its handle may still have no resource and the
    // bytes have only just arrived.
    RequestMissingAssets(this, logged.GetHandles(), pHandle->GetResourceID());
    // A handle in the request list carries a reference, released now that the request is answered.
    // A push nobody asked for gives a negative index, and no reference is dropped.
    const int requested = m_AssetRequestedList.GetIndex(pHandle);
    if (requested >= 0)
    {
        m_AssetRequestedList.Remove(requested);
        pHandle->Release();
    }
    StatusPrintf(SU_Engine, SI_Info, "%s loaded from network\n", id);
}

void RealtimePreviewSystem::OnAssetModified(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char id[NetworkMessage::ResourceIDSize];
    GetId(pMessage, id);
    ResourceHandle* pHandle = ResourceSystem::Instance()->FindHandle(ResourceID(id));
    if (!pHandle)
        return;
    // A loaded scene is left as it is, since its changes reach the game entity by entity through
    // the commands above.
    if (pHandle->m_pResource && dynamic_cast<SceneAsset*>(pHandle->m_pResource))
        return;
    // Only asks for the new bytes; the asset is replaced when the answer arrives in OnAssetPush.
    SendAssetRequest(pHandle);
}

// Writes the path, the type number and then the value in a form that depends on the type.
// OnRegistryUpdate reads the same layout, so the two switches have to change together. A type
// without a case gets no value bytes.
void RealtimePreviewSystem::WriteRegistryHandle(NetworkMessage* pMessage, const char* pPath, RegistryHandle* pHandle)
{
    pMessage->AddString(pPath);
    const int type = pHandle->GetDataType();
    pMessage->Add(type);
    switch (pHandle->GetDataType())
    {
    case RegistryHandle::DataType_Bool:
    {
        bool value = false;
        pHandle->GetValue(&value);
        // Sent as an int of 1 or 0, to match the GetInt on the reading side.
        pMessage->Add(value ? 1 : 0);
        break;
    }
    case RegistryHandle::DataType_Float:
    {
        float value = 0.0f;
        pHandle->GetValue(&value);
        pMessage->Add(value);
        break;
    }
    case RegistryHandle::DataType_Int:
    {
        int value = 0;
        pHandle->GetValue(&value);
        pMessage->Add(value);
        break;
    }
    case RegistryHandle::DataType_UInt:
    {
        unsigned int value = 0;
        pHandle->GetValue(&value);
        pMessage->Add(value);
        break;
    }
    case RegistryHandle::DataType_Matrix:
    {
        Matrix value;
        value.SetIdentity();
        pHandle->GetValue(&value);
        for (int row = 0; row < 4; ++row)
        {
            Vector v;
            value.GetRow(row, &v);
            // Rows go out as four floats though three carry data. The fourth is 1 for the last
            // row, the translation, and 0 for the others, so an identity matrix ends in 0, 0, 0,
            // 1.
            const float xyzw[4] = {v.GetX(), v.GetY(), v.GetZ(), row == 3 ? 1.0f : 0.0f};
            pMessage->Add(xyzw, 4);
        }
        break;
    }
    case RegistryHandle::DataType_String:
    {
        const char* pValue = "";
        pHandle->GetValue(&pValue);
        pMessage->AddString(pValue ? pValue : "");
        break;
    }
    case RegistryHandle::DataType_Vector:
    {
        Vector value(0.0f, 0.0f, 0.0f, 0.0f);
        pHandle->GetValue(&value);
        const float xyzw[4] = {value.GetX(), value.GetY(), value.GetZ(), value.GetW()};
        pMessage->Add(xyzw, 4);
        break;
    }
    default:
        break;
    }
}

void RealtimePreviewSystem::OnRegistrySync(const ArgList&)
{
    // Answers at most once while the flag is set, since a sync walks the entire registry. With
    // nobody wanting packets the walk is skipped and the flag stays clear.
    if (m_OnlyOneRegistryRequestPerTickControl || !WantsPackets())
        return;
    // Without a connection only a tap listens, and the scratch message does not exist.
    NetworkMessage local(m_pScratchPadMessage ? 0u : static_cast<unsigned int>(ScratchPadPayload));
    // The shared scratch message is preferred; the local one gets a real payload size only when
    // there is no scratch message.
    NetworkMessage* pMessage = m_pScratchPadMessage ? m_pScratchPadMessage : &local;
    pMessage->Clear();
    Registry* pRegistry = Registry::Instance();
    // Held over both the count and the walk, so that the number written first agrees with the
    // entries after it. It also protects the enumeration position, which belongs to the registry.
    pRegistry->Lock();
    pMessage->Add(pRegistry->GetNumRegistryHandles());
    pRegistry->EnumReset();
    while (RegistryHandle* pHandle = pRegistry->EnumNext())
    {
        char path[256];
        pHandle->GetPath(path, sizeof(path));
        WriteRegistryHandle(pMessage, path, pHandle);
    }
    pRegistry->Unlock();
    pMessage->SetName("RegistrySync");
    Send(pMessage);
    m_OnlyOneRegistryRequestPerTickControl = true;
}

void RealtimePreviewSystem::OnRegistryUpdate(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char path[260];
    pMessage->GetString(path, sizeof(path));
    const int type = GetInt(pMessage);
    // Path and type are checked together before the registry is asked, so a cut-off packet never
    // looks up a partial name.
    if (pMessage->HasReadPastEnd())
        return;
    if (IsLinkValue(path))
    {
        StatusPrintf(SU_Engine, SI_Warning, "RealtimePreview refuses to change the link's own value '%s'\n", path);
        return;
    }
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(path, true);
    if (!pHandle)
        return;
    // The sent type is the tools' number: it becomes a type only once it equals the value's own.
    const RegistryHandle::DataType held = pHandle->GetDataType();
    // A value keeps its type: sending a float for an int value asserts and changes nothing, rather
    // than reading the bytes in the wrong form.
    if (static_cast<int>(held) != type)
    {
        // The number is cast to the enum for the message only if it lies within the known range;
        // otherwise the text says "unknown".
        const bool known = type >= RegistryHandle::DataType_Invalid && type <= RegistryHandle::DataType_Vector;
        VQASSERT(static_cast<int>(held) == type,
                 "RegistryHandle '%s' is DataType '%s', but realtime preview is attempting to set it to DataType '%s'",
                 path, pHandle->GetDataTypeName(),
                 known ? RegistryHandle::DataTypeToString(static_cast<RegistryHandle::DataType>(type)) : "unknown");
        return;
    }
    const RegistryHandle::DataType sent = held;
    switch (sent)
    {
    case RegistryHandle::DataType_Bool:
        pHandle->SetValue(GetInt(pMessage) != 0);
        break;
    case RegistryHandle::DataType_Float:
        pHandle->SetValue(GetFloat(pMessage));
        break;
    case RegistryHandle::DataType_Int:
        pHandle->SetValue(GetInt(pMessage));
        break;
    case RegistryHandle::DataType_UInt:
    {
        unsigned int value = 0;
        pMessage->Get(&value, 1);
        pHandle->SetValue(value);
        break;
    }
    case RegistryHandle::DataType_Matrix:
    {
        Matrix value;
        // Four floats are read per row to stay aligned with the sender's layout, and the fourth is
        // dropped. Reading only three would shift every later row by one value.
        value.SetIdentity();
        for (int row = 0; row < 4; ++row)
        {
            float xyzw[4];
            pMessage->Get(xyzw, 4);
            value.SetRow(row, Vector(xyzw[0], xyzw[1], xyzw[2]));
        }
        pHandle->SetValue(value);
        break;
    }
    case RegistryHandle::DataType_String:
    {
        char value[260];
        pMessage->GetString(value, sizeof(value));
        pHandle->SetValue(static_cast<const char*>(value));
        break;
    }
    case RegistryHandle::DataType_Vector:
    {
        float xyzw[4];
        pMessage->Get(xyzw, 4);
        pHandle->SetValue(Vector(xyzw[0], xyzw[1], xyzw[2], xyzw[3]));
        break;
    }
    default:
        VQASSERT(FALSE, "DataType '%s' is unsupported", RegistryHandle::DataTypeToString(sent));
        break;
    }
}

void RealtimePreviewSystem::OnProfilerSetup(const ArgList& list)
{
    ProfilerSystem::Instance()->Enable(GetInt(MessageOf(list)) != 0);
}

namespace
{
// Shared by the four stepping commands, which differ only in the member function passed. Without a
// Lua system the command is ignored.
void Debugger(void (LuaSystem::*pStep)())
{
    if (LuaSystem* pLua = LuaSystem::GetInstance())
        (pLua->*pStep)();
}
} // namespace

void RealtimePreviewSystem::OnLuaContinue(const ArgList&)
{
    Debugger(&LuaSystem::Debug_Continue);
}
void RealtimePreviewSystem::OnLuaStepOver(const ArgList&)
{
    Debugger(&LuaSystem::Debug_StepOver);
}
void RealtimePreviewSystem::OnLuaStepInto(const ArgList&)
{
    Debugger(&LuaSystem::Debug_StepInto);
}
void RealtimePreviewSystem::OnLuaStepOut(const ArgList&)
{
    Debugger(&LuaSystem::Debug_StepOut);
}

void RealtimePreviewSystem::OnLuaUpdateBreakpoint(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char file[260];
    pMessage->GetString(file, sizeof(file));
    const int line = GetInt(pMessage);
    const int enabled = GetInt(pMessage);
    // All three values are read before this test, so one check covers them and the debugger gets a
    // complete breakpoint or none.
    if (pMessage->HasReadPastEnd())
        return;
    if (LuaSystem* pLua = LuaSystem::GetInstance())
        pLua->Debug_UpdateBreakpoint(file, line, enabled != 0);
}

void RealtimePreviewSystem::OnLuaUpdateWatchValue(const ArgList& list)
{
    // The tools send a watch change with a breakpoint's payload, and the debugger treats it as one.
    OnLuaUpdateBreakpoint(list);
}

void RealtimePreviewSystem::OnLuaUpdateLocalValue(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    // The packet's order is a, b, name, c, type, d and then the value, while the debugger call
    // takes d first. The reads must stay in packet order even though the arguments do not.
    const int a = GetInt(pMessage);
    const int b = GetInt(pMessage);
    char name[128];
    pMessage->GetString(name, sizeof(name));
    const int c = GetInt(pMessage);
    const int type = GetInt(pMessage);
    const int d = GetInt(pMessage);
    LuaSystem* pLua = LuaSystem::GetInstance();
    // The type decides how the value is read: 1 as an int that is true when equal to 1, 3 as a
    // float, 4 as text. These are Lua's own tags for boolean, number and string. Other types are
    // dropped.
    switch (type)
    {
    case 1:
    {
        const bool value = GetInt(pMessage) == 1;
        if (pLua && !pMessage->HasReadPastEnd())
            pLua->Debug_UpdateLocalValue(d, a, b, name, c, value);
        break;
    }
    case 3:
    {
        const float value = GetFloat(pMessage);
        if (pLua && !pMessage->HasReadPastEnd())
            pLua->Debug_UpdateLocalValue(d, a, b, name, c, value);
        break;
    }
    case 4:
    {
        char value[256];
        pMessage->GetString(value, sizeof(value));
        if (pLua && !pMessage->HasReadPastEnd())
            pLua->Debug_UpdateLocalValue(d, a, b, name, c, static_cast<const char*>(value));
        break;
    }
    default:
        break;
    }
}

void RealtimePreviewSystem::OnLuaConsoleInput(const ArgList&)
{
    // Nothing the tools type runs in the game.
}

void RealtimePreviewSystem::OnLuaMallocProfile(const ArgList& list)
{
    const int send = GetInt(MessageOf(list));
    // Turns the sending of allocation details on or off through the registry; the Lua system
    // itself is not called.
    if (RegistryHandle* pHandle = Registry::Instance()->GetHandle("LuaSystem", "SendAllocationDetails", true))
        pHandle->SetValue(send != 0);
}

void RealtimePreviewSystem::OnTabletStart(const ArgList&)
{
    StatusPrintf(SU_Engine, SI_Info, "\n--- Tablet Emulation Enabled ---\n\n");
    g_Input_Tablet_Enabled.SetValue(true);
    // Clears the last button states so that nothing from an earlier session carries into the new
    // one.
    g_Input_Tablet_B1_Last.SetValue(0);
    g_Input_Tablet_B2_Last.SetValue(0);
}

void RealtimePreviewSystem::OnTabletStop(const ArgList&)
{
    StatusPrintf(SU_Engine, SI_Info, "\n--- Tablet Emulation Disabled ---\n\n");
    g_Input_Tablet_Enabled.SetValue(false);
}

void RealtimePreviewSystem::OnTabletUpdate(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    // Five ints in order: x, y, pressure and the two buttons.
    int values[5];
    pMessage->Get(values, 5);
    // An update alone is enough to start the emulation, even if no "Tablet_Start" came before it.
    g_Input_Tablet_Enabled.SetValue(true);
    bool store = true;
    int pressure = values[2];
    if (s_DisableHover.GetValue())
    {
        // With a minimum of 55 and the other thresholds at their defaults, a pressure of 155
        // becomes 255.0 * 100 / 200 = 127.5, stored as 127. A pressure of 40 is stored as 0, so
        // the pen moves without pressing.
        const int min = s_PenPressMinThreshold.GetValue();
        // At or below the hover threshold the whole sample is dropped, so position and buttons
        // also keep their previous values.
        if (pressure <= s_PenHoverThreshold.GetValue())
            store = false;
        else if (pressure == s_PenPressMaxThreshold.GetValue())
            pressure = 0;
        // From 255 on the rescale would divide by zero or turn negative: such a pen never presses.
        else if (pressure > min && min < 255)
            pressure = static_cast<int>(255.0 * (pressure - min) / (255 - min));
        else
            pressure = 0;
    }
    if (store)
    {
        g_Input_Tablet_X.SetValue(values[0]);
        g_Input_Tablet_Y.SetValue(values[1]);
        g_Input_Tablet_Z.SetValue(pressure);
        g_Input_Tablet_B1.SetValue(values[3]);
        g_Input_Tablet_B2.SetValue(values[4]);
    }
    // Only the tools provide input now: the console must not fall asleep or dim meanwhile.
    WPADResetAutoSleepTimeCount(0);
    VIResetDimmingCount();
}

// Reads a count and then a kind and value per argument, packing each into the list. A false result
// means the event must be dropped, because the list may already hold some of its arguments.
bool RealtimePreviewSystem::ProcessArgs(NetworkMessage* pMessage, ArgList* pList)
{
    const int count = GetInt(pMessage);
    // Every argument is at least its kind's 4 bytes.
    if (!IsCountSound(pMessage, count, 4) || pMessage->HasReadPastEnd())
    {
        StatusPrintf(SU_Engine, SI_Warning, "RealtimePreview: an event's argument count %d does not fit its packet\n",
                     count);
        return false;
    }
    if (count > kMaxEventArgs)
    {
        StatusPrintf(SU_Engine, SI_Warning, "RealtimePreview: an event with %d arguments is dropped (at most %d)\n",
                     count, kMaxEventArgs);
        return false;
    }
    EventArgStore* pStore = t_pArgStore;
    unsigned int packed = 0;
    for (int i = 0; i < count; ++i)
    {
        const int kind = GetInt(pMessage);
        unsigned int size = 0;
        switch (kind)
        {
        case Kind_Asset:
            // One asset argument refuses the whole event, since leaving it out would shift the
            // arguments after it.
            VQASSERT(FALSE, "Realtime preview (OnFireEntityEvent or OnFireEntityTypeEvent)  Asset parameter is not "
                            "currently handled (laziness)");
            return false;
        case Kind_Bool:
        case Kind_Int:
        case Kind_Float:
            size = 4;
            break;
        case Kind_Entity:
        case Kind_String:
        case Kind_Component:
            size = sizeof(void*);
            break;
        case Kind_Matrix:
            size = sizeof(Matrix);
            break;
        case Kind_Vector:
            size = sizeof(Vector);
            break;
        default:
            continue;
        }
        // Rounds each size up to whole slots and adds it before anything is packed. With slots of
        // 8 bytes, for example, a 4-byte int would count as 8. The total is tested first, so the
        // buffer is never written past its end.
        packed += (size + ArgList::SlotAlign - 1) / ArgList::SlotAlign * ArgList::SlotAlign;
        if (packed > ArgList::BufferSize)
        {
            StatusPrintf(SU_Engine, SI_Warning,
                         "RealtimePreview: an event's arguments pass %d bytes and it is dropped\n",
                         static_cast<int>(ArgList::BufferSize));
            return false;
        }
        switch (kind)
        {
        case Kind_Bool:
            // Only 1 counts as true here, unlike the registry values, where anything but 0 does.
            pList->PackBool(GetInt(pMessage) == 1);
            break;
        case Kind_Int:
            pList->PackInt(GetInt(pMessage));
            break;
        case Kind_Float:
            pList->PackFloat(GetFloat(pMessage));
            break;
        case Kind_Entity:
        {
            char id[NetworkMessage::ResourceIDSize];
            GetId(pMessage, id);
            // GetHandle also gives a handle for an entity that is not loaded, so the event can
            // name it. The reference taken here is recorded in the store, which releases it.
            ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(ResourceID(id));
            if (pStore)
                pStore->m_Handles.push_back(pHandle);
            pList->PackResourceHandle(pHandle);
            break;
        }
        case Kind_Matrix:
        {
            Matrix value;
            pMessage->Get(&value, 1);
            pList->PackMatrix(value);
            break;
        }
        case Kind_Vector:
        {
            Vector value;
            pMessage->Get(&value, 1);
            pList->PackVector(value);
            break;
        }
        default:
        {
            char text[260];
            pMessage->GetString(text, sizeof(text));
            // Without a store nothing would own the text once this block ends, and the packed
            // pointer would refer to a dead buffer, so the event is refused.
            if (!pStore)
                return false;
            // Strings and component names both arrive as text and are packed the same way. The
            // pointer is taken from the stored copy, not from the local buffer.
            pStore->m_Strings.emplace_back(text);
            pList->PackString(pStore->m_Strings.back().c_str());
            break;
        }
        }
    }
    // One test at the end covers every value read in the loop, so a packet that ran short part of
    // the way yields no event.
    return !pMessage->HasReadPastEnd();
}

namespace
{
/// The event's name and its arguments, which point into `pStore`.
bool ReadEvent(NetworkMessage* pMessage, char (&eventName)[260], EventArgStore* pStore, ArgList* pEvent)
{
    // The name has to be read first, as it precedes the arguments in the packet and StartPack
    // needs it before anything is packed.
    pMessage->GetString(eventName, sizeof(eventName));
    pEvent->StartPack(eventName);
    t_pArgStore = pStore;
    const bool packed = RealtimePreviewSystem::ProcessArgs(pMessage, pEvent);
    // Cleared on failure too, so no pointer to the caller's local store remains after it is gone.
    t_pArgStore = nullptr;
    return packed;
}
} // namespace

void RealtimePreviewSystem::OnFireEntityEvent(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char id[NetworkMessage::ResourceIDSize];
    GetId(pMessage, id);
    char eventName[260];
    // Declared before the event, so it is destroyed after it and the event's pointers stay valid
    // for as long as the event exists.
    EventArgStore store;
    ArgList event;
    if (!ReadEvent(pMessage, eventName, &store, &event))
        return;
    // Looked up only after the packet has been read in full. An entity still waiting in the queue
    // is found as well, and an unknown id drops the event.
    if (Entity* pEntity = FindEntity(id))
        if (Channel* pChannel = pEntity->GetChannel())
            pChannel->QueueEvent(event);
}

void RealtimePreviewSystem::OnFireEntityTypeEvent(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    char typeName[260];
    pMessage->GetString(typeName, sizeof(typeName));
    char eventName[260];
    EventArgStore store;
    ArgList event;
    if (!ReadEvent(pMessage, eventName, &store, &event))
        return;
    // The event goes to the channel of the type rather than to that of one entity, so it reaches
    // whoever listens for the type as a whole. An unknown type name drops it.
    if (ResourceType* pType = ResourceSystem::Instance()->GetResourceType(typeName))
        if (Channel* pChannel = pType->GetChannel())
            pChannel->QueueEvent(event);
}

void RealtimePreviewSystem::OnSetDebugScripts(const ArgList& list)
{
    NetworkMessage* pMessage = MessageOf(list);
    const int count = GetInt(pMessage);
    // Tested before the old list is cleared, so a damaged packet leaves the current choice of
    // scripts in place.
    if (!IsCountSound(pMessage, count, NetworkMessage::ResourceIDSize) || pMessage->HasReadPastEnd())
    {
        StatusPrintf(SU_Engine, SI_Warning, "RealtimePreview: %d script ids do not fit their packet\n", count);
        return;
    }
    // The packet replaces the list rather than adding to it, so a count of 0 switches the display
    // off for all scripts.
    ScriptComponent::ClearDisplayExecution();
    for (int i = 0; i < count; ++i)
    {
        char id[NetworkMessage::ResourceIDSize];
        GetId(pMessage, id);
        ScriptComponent::AddDisplayExecution(ResourceID(id));
    }
}
