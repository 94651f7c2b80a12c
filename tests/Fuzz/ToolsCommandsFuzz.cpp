// Feeds arbitrary payloads to every tools command: the first byte picks the command, the rest is its
// payload, wrapped as a received packet of exactly that size. One entity stays loaded (made again
// after a delete) so the entity commands reach their readers. Asserts are answered Continue: only
// crashes, hangs and reads out of bounds count as findings.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/ToolsLink/Commands/RealtimePreviewCommands.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

// The first input byte indexes this table modulo its 29 entries, so byte 30 picks "ModifyEntity".
// Adding, removing or moving a name changes which command an existing input reaches.
const char* const kCommands[] = {
    "ModifyEntityMatrix",   "ModifyEntity",     "CreateEntity",        "DeleteEntity",         "EnableCamera",
    "UpdateCamera",         "SetCameraMode",    "Screenshot",          "ScreenshotTablet",     "AssetPush",
    "AssetModified",        "RegistrySync",     "RegistryUpdate",      "Profiler_Setup",       "Lua_Continue",
    "Lua_StepOver",         "Lua_StepInto",     "Lua_StepOut",         "Lua_UpdateBreakpoint", "Lua_UpdateWatchValue",
    "Lua_UpdateLocalValue", "Lua_ConsoleInput", "Lua_MallocProfile",   "Tablet_Start",         "Tablet_Stop",
    "Tablet_Update",        "FireEntityEvent",  "FireEntityTypeEvent", "SetTestScripts"};

// The id is fixed, so a payload can address the loaded entity by carrying these same characters.
const char* const kEntityId = "00000000-0000-0000-0000-00000000f001";

// The entity outlives a single input, so most calls end at the lookup. A handle can be found with
// no resource behind it, hence both tests. A new entity is initialised and added to the resource
// system before it is prebound and bound.
void EnsureEntity()
{
    ResourceHandle* pHandle = ResourceSystem::Instance()->FindHandle(ResourceID(kEntityId));
    if (pHandle && pHandle->m_pResource)
        return;
    Entity* pEntity = new Entity;
    pEntity->Init(ResourceID(kEntityId), "FuzzEntity", false);
    ResourceSystem::Instance()->AddResource(pEntity);
    pEntity->Prebind();
    pEntity->Bind();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    // The heap gets 16 MiB (16 << 20). The literal 3 in kHeaps must stay equal to the number of
    // entries here, and the 1 passed to Init to the number of heaps.
    static const MemoryRegistryValue kValues[] = {
        {"Size", 16 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    static const MemoryRegistryHeap kHeaps[] = {{"Debug", kValues, 3}};
    MemoryManager::Instance().Init(kHeaps, 1);
    ResourceSystem::Instance()->Init();
    RealtimePreviewResource::Register();
    Entity::Register();
    Registry::Instance()->AllocHandle("Debug", "EnableRealtimePreview")->SetValue(false);
    Registry::Instance()->AllocHandle("Tests", "Value")->SetValue(1);
    InstallRealtimePreviewCommands();
    RealtimePreviewSystem::Instance()->Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte is enough, since it names a command with an empty payload. The upper bound is 32768
    // bytes.
    if (size < 1 || size > 0x8000)
        return 0;
    EnsureEntity();
    const char* pName = kCommands[data[0] % (sizeof(kCommands) / sizeof(kCommands[0]))];
    // The packet's header as the link received it, then the payload: exactly the input's bytes.
    std::vector<uint8_t> packet(NetworkMessage::HeaderSize + size - 1);
    // The size counts the header as well as the payload and is stored high byte first: a total of
    // 0x0124 becomes 00 00 01 24. The four bytes after it stay zero.
    const uint32_t total = static_cast<uint32_t>(packet.size());
    const uint8_t header[8] = {static_cast<uint8_t>(total >> 24),
                               static_cast<uint8_t>(total >> 16),
                               static_cast<uint8_t>(total >> 8),
                               static_cast<uint8_t>(total),
                               0,
                               0,
                               0,
                               0};
    std::memcpy(packet.data(), header, sizeof(header));
    // No terminator is copied. The vector starts out zeroed, so the rest of the header after the
    // name stays zero. The longest names have 20 characters, so HeaderSize has to be at least 28
    // for this copy to fit.
    std::memcpy(packet.data() + 8, pName, std::strlen(pName));
    std::memcpy(packet.data() + NetworkMessage::HeaderSize, data + 1, size - 1);
    NetworkMessage message(packet.data());
    NetworkMessage* pMessage = &message;
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    pLink->GetChannel()->SendEvent(ArgList(pName, pMessage));
    // The link is a singleton that lives on between inputs, so this setting is put back to false
    // before the next one.
    pLink->SetOnlyOneRegistryRequestPerTick(false);
    // Queued events are flushed while message and packet, both locals, still exist, and so that
    // they do not spill into the next input.
    ResourceSystem::Instance()->FlushChannelQueue();
    return 0;
}
