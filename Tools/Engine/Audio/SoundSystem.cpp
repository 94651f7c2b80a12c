/*
 * Starts and shuts down the FMOD kit, feeds it once a frame and gives the rest of the engine its
 * pause, stop and designer event calls. Init must run first: it installs the memory hooks, creates
 * the event system and takes the low-level system from it; Uninit undoes this and allows another
 * Init. Each frame goes through one worker, which advances the clock, places the listener, runs
 * fades and streams, updates the kit and then releases finished sounds. Designer event wrappers
 * circulate between a fixed pool's free list and their users, and timed volume changes point at
 * them until they are released.
 */
#include "Tools/Engine/Audio/SoundSystem.h"

#include "Platform/FMOD/FMODWiiController.h"
#include "Tools/Engine/Audio/DesignerAsset.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"

#include <atomic>

VQ_DEFINE_RESOURCE_TYPE(SoundSystem, "SoundSystem", "SystemResource", nullptr)

namespace
{
// Declared here for the tools; nothing reads them.
RegistryBool s_ShowDiagnostics("Audio", "Show Diagnostics", false);
RegistryBool s_ShowStreamDiagnostics("Audio", "Show Stream Diagnostics", false);
RegistryBool s_ShowTickStreamData("Audio", "Show Tick Stream Data", false);
RegistryBool s_ShowTickStreamDataOnce("Audio", "Show Tick Stream Data Once", false);

const char kMallocCount[] = "FMOD\\MallocCount";
const char kReallocCount[] = "FMOD\\ReallocCount";
const char kFreeCount[] = "FMOD\\FreeCount";

// The counters are made on the main thread by Init; the hooks, which the kit may enter from any
// thread, only read these.
std::atomic<ProfilerCounter*> s_pMallocCounter{nullptr};
std::atomic<ProfilerCounter*> s_pReallocCounter{nullptr};
std::atomic<ProfilerCounter*> s_pFreeCounter{nullptr};

// The acquire load pairs with the release stores in Init, so a thread that sees the pointer also
// sees a fully set-up counter. Before those stores the pointer is null and the call simply goes
// uncounted, as it does while the probes are off.
void CountHookCall(const std::atomic<ProfilerCounter*>& counter)
{
    ProfilerCounter* pCounter = counter.load(std::memory_order_acquire);
    if (pCounter && ProfilerProbes::Instance().IsEnabled())
        pCounter->IncrementValue();
}

// The scope has to open before GetCounter, so that anything allocated for the counter is charged
// to "Debug" and not to the caller's heap. With frame reset on and a default of 0, the value reads
// as calls per frame, not as a running total.
ProfilerCounter* MakeFrameCounter(const char* pName)
{
    AllocationScope scope("Debug", "SoundSystem");
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter(pName);
    pCounter->SetDataType(ProfilerCounter::DataType_Int);
    pCounter->SetDefaultValue(0);
    pCounter->SetFrameReset(true);
    return pCounter;
}

// The scope lives until the function returns, so the allocation itself is made inside it and lands
// in the "FMOD" heap whichever thread the kit calls from.
void* F_CALLBACK FModAlloc(unsigned int size, FMOD_MEMORY_TYPE)
{
    CountHookCall(s_pMallocCounter);
    AllocationScope scope("FMOD", "FMOD");
    return VQmalloc(size, __FILE__, __LINE__);
}

void* F_CALLBACK FModRealloc(void* pMemory, unsigned int size, FMOD_MEMORY_TYPE)
{
    CountHookCall(s_pReallocCounter);
    AllocationScope scope("FMOD", "FMOD");
    return VQrealloc(pMemory, size, __FILE__, __LINE__);
}

// Needs no allocation scope, since only the pointer is handed on. The call is counted whatever the
// pointer is.
void F_CALLBACK FModFree(void* pMemory, FMOD_MEMORY_TYPE)
{
    CountHookCall(s_pFreeCounter);
    VQfree(pMemory);
}

void LogVersion(const char* pFormat, unsigned int version)
{
    // The parts are printed in hexadecimal because the kit stores its version as decimal digits in
    // hex. For example 0x00044412 splits into 0x4, 0x44 and 0x12 and prints as 4.44.12; with %d it
    // would read 4.68.18.
    StatusPrintf(SU_Engine, SI_Info, pFormat, version >> 16, (version >> 8) & 0xFF, version & 0xFF);
}

// A free function, so its address fits the plain function pointer of the disc error hooks. The
// fade of 0 selects the immediate path of PauseAllSounds, which does not wait for later ticks.
void PauseForDiscError(bool pause)
{
    SoundSystem::Instance()->PauseAllSounds(pause, 0.0f, false);
}
} // namespace

void FMOD_ERRCHECK(FMOD_RESULT result, const char* pContext)
{
    // Returns nothing, so a caller that depends on the result must test it separately. A null
    // context becomes "" because it is printed with %s.
    if (result != FMOD_OK)
        VQASSERT(false, "FMOD error: (%d) %s (%s)\n", static_cast<int>(result), FMOD_ErrorString(result),
                 pContext ? pContext : "");
}

// Components are copied without swapping or negating an axis, so the engine and the kit have to
// agree on their axes.
void ToFMODVector(FMOD_VECTOR* pOut, const Vector& v)
{
    pOut->x = v.GetX();
    pOut->y = v.GetY();
    pOut->z = v.GetZ();
}

SoundSystem* SoundSystem::Instance()
{
    static SoundSystem* s_pInstance = new SoundSystem;
    return s_pInstance;
}

SoundSystem::SoundSystem()
    : m_pSystem(nullptr), m_pEventSystem(nullptr), m_maxChannels(0), m_maxStreams(0), m_inFModCallbackCount(0),
      m_pListenerPositionHandle(nullptr), m_pListenerOrientationHandle(nullptr), m_ListenerPosition(0.0f, 0.0f, 0.0f),
      m_ListenerLook(0.0f, 0.0f, 1.0f), m_ListenerUp(0.0f, 1.0f, 0.0f), m_GlobalReverbInstance(0),
      m_CurrentPauseAllSoundsState(false), m_Started(false)
{
    // The three stream lists are limited to MaxStreams (12) records each, so adding to them can
    // fail. The channel group list can grow, and growing moves its records.
    m_ChannelGroups.Init(8);
    m_StreamingSoundStartList.Init(MaxStreams, 0, MaxStreams);
    m_StreamingSoundPlayingList.Init(MaxStreams, 0, MaxStreams);
    m_PrimedStreamList.Init(MaxStreams, 0, MaxStreams);
    m_AudioModList.Init(32);
    m_MarkedForRelease.Init(12);
    m_DesignerEventControlPoolFreeList.Init(DesignerEventPoolSize);
}

SoundSystem::~SoundSystem() = default;

void SoundSystem::Init(int maxChannels, int maxStreams, int, bool flag)
{
    Resource::Init("SoundSystem", false);
    ResourceSystem::Instance()->AddResource(this);
    // Never enabled or running, so the resource system's passes skip it: the engine calls Tick.
    SetCanTick(true);
    SetCanPauseTick(true);
    m_Started = true;

    // Stored before the hooks are handed to the kit, so its very first allocation can already be
    // counted.
    s_pMallocCounter.store(MakeFrameCounter(kMallocCount), std::memory_order_release);
    s_pReallocCounter.store(MakeFrameCounter(kReallocCount), std::memory_order_release);
    s_pFreeCounter.store(MakeFrameCounter(kFreeCount), std::memory_order_release);

    // Has to come before EventSystem_Create, because FMOD accepts memory callbacks only while no
    // system exists. The null pool with length 0 makes it use the callbacks instead of a fixed
    // block.
    FMOD::Memory_Initialize(nullptr, 0, FModAlloc, FModRealloc, FModFree, FMOD_MEMORY_ALL);
    FMOD_RESULT result = FMOD::EventSystem_Create(&m_pEventSystem);
    VQASSERT(result == FMOD_OK, "FMOD::EventSystem_Create() failed");
    FMOD::Debug_SetLevel(0);
    // Without an event system there is nothing to start; every later call checks the pointers.
    if (m_pEventSystem)
    {
        FMOD_WII_INFO wiiInfo = {1, 1, 0};
        result = m_pEventSystem->init(maxChannels, flag ? 4 : 0, &wiiInfo, FMOD_EVENT_INIT_NORMAL);
        VQASSERT(result == FMOD_OK, "FMOD::EventSystem::init() failed");
        // This system belongs to the event system, which is why Uninit releases only the event
        // system and then clears both pointers.
        result = m_pEventSystem->getSystemObject(&m_pSystem);
        VQASSERT(result == FMOD_OK, "FMOD::EventSystem::getSystemObject() failed");
    }
    if (m_pSystem)
    {
        unsigned int version = 0;
        result = m_pSystem->getVersion(&version);
        VQASSERT(result == FMOD_OK, "FMOD::System::getVersion() failed");
        LogVersion("FMOD Version %x.%02x.%02x\n", version);
        // Cleared so that a failed second query logs 0.00.00 and not the low-level version again.
        version = 0;
        result = m_pEventSystem->getVersion(&version);
        VQASSERT(result == FMOD_OK, "FMOD::EventSystem::getVersion() failed");
        LogVersion("FMOD Event Version %x.%02x.%02x\n", version);
    }

    m_maxChannels = maxChannels;
    m_maxStreams = maxStreams;
    if (m_pSystem)
    {
        result = m_pSystem->getMasterChannelGroup(&m_MasterChannelGroup.pChannelGroup);
        VQASSERT(result == FMOD_OK, "FMOD::System::getMasterChannelGroup() failed");
    }
    m_MasterChannelGroup.volume = 1.0f;
    if (m_pSystem)
    {
        // PauseAllSounds looks this group up with GetChannelGroup, which asserts on an unknown
        // name, so the group must exist before the first pause.
        CreateChannelGroup("Controller");
        m_pSystem->setSpeakerMode(FMOD_SPEAKERMODE_PROLOGIC);
    }
    // Uninit empties the free list and GetDesignerEvent draws only from that list, so the pool has
    // to be given back on every Init and not just the first.
    for (DesignerEvent& wrapper : m_DesignerEventControlPool)
        wrapper.Release();

    // Installed only now, when the master and "Controller" groups have been set up for the pause
    // to work on.
    g_DVDErrorHooks.m_pPauseAllSounds = &PauseForDiscError;
    // After a restart the designer projects still loaded come back, with their categories.
    if (m_pEventSystem && m_pSystem)
        DesignerAsset::BindAgain();
}

void SoundSystem::Uninit()
{
    // Covers a call before Init and a second call in a row; the references below must be dropped
    // once only.
    if (!m_Started)
        return;
    // Cleared only while it is still this function, so a hook installed by someone else in the
    // meantime survives.
    if (g_DVDErrorHooks.m_pPauseAllSounds == &PauseForDiscError)
        g_DVDErrorHooks.m_pPauseAllSounds = nullptr;
    // Every kit object the lists and the designer assets name goes with the event system.
    DesignerAsset::ForgetKitObjects();
    if (m_pEventSystem)
        m_pEventSystem->release();
    m_pEventSystem = nullptr;
    m_pSystem = nullptr;
    // Goes back to a null group with both volumes at 1, and the null is what StopAllSounds tests
    // for.
    m_MasterChannelGroup = ChannelGroupDataType();
    m_ChannelGroups.Clear();
    m_StreamingSoundStartList.Clear();
    m_StreamingSoundPlayingList.Clear();
    // Each record owns one reference to its asset, and the raw pointer does not drop it when the
    // list is cleared. The record's kit sound is not released here, as it went with the event
    // system.
    for (int i = 0; i < m_PrimedStreamList.GetSize(); ++i)
        if (m_PrimedStreamList[i].pSoundAssetHandle)
            m_PrimedStreamList[i].pSoundAssetHandle->Release();
    m_PrimedStreamList.Clear();
    m_AudioModList.Clear();
    // Only forgotten, not released: these sounds are already gone, and calling release on them
    // would touch freed objects.
    m_MarkedForRelease.Clear();
    m_DesignerEventControlPoolFreeList.Clear();
    ReplaceListenerHandle(&m_pListenerPositionHandle, nullptr);
    ReplaceListenerHandle(&m_pListenerOrientationHandle, nullptr);
    // A later Init starts as the first one did.
    m_GlobalReverbInstance = 0;
    m_CurrentPauseAllSoundsState = false;
    ResourceSystem::Instance()->RemoveResource(this);
    Resource::Uninit();
    m_Started = false;
}

void SoundSystem::Tick(float deltaSeconds)
{
    WorkerTick(deltaSeconds);
}

// Sound work carries on while the game is paused, so a pause fade can still reach its end and
// streams keep being served.
void SoundSystem::PauseTick(float deltaSeconds)
{
    WorkerTick(deltaSeconds);
}

// The order matters: listener, fades and stream starts come before the kit's update so that they
// take effect in this frame, and releases come after it. Without both kit pointers the whole tick
// is skipped.
void SoundSystem::WorkerTick(float deltaSeconds)
{
    ProfilerTimer_Scope timer("SoundSystem\\Tick");
    if (!m_pEventSystem || !m_pSystem)
        return;
    // The mix follows game time: the kit mixes exactly what the clock has advanced.
    FMOD_ERRCHECK(FMOD_Host_AdvanceClock(m_pSystem, deltaSeconds), "");
    UpdateListener();
    ProcessAudioModList(deltaSeconds);
    StreamingSoundsWorkerTick(deltaSeconds);
    ProcessPrimedStreams();
    FMOD_ERRCHECK(m_pEventSystem->update(), "");
    // Waiting until update has returned keeps a sound alive while the kit may still be using it,
    // whoever queued it during the tick.
    for (int i = 0; i < m_MarkedForRelease.GetSize(); ++i)
        m_MarkedForRelease[i]->release();
    m_MarkedForRelease.Clear();
}

// Re-registering a handle whose only reference is this slot takes its count from 1 to 2 and back
// to 1; the opposite order would pass through 0.
void SoundSystem::ReplaceListenerHandle(ResourceHandle** ppSlot, ResourceHandle* pHandle)
{
    // The new reference first, so registering the same handle again never frees it.
    if (pHandle)
        pHandle->AddRef();
    if (*ppSlot)
        (*ppSlot)->Release();
    *ppSlot = pHandle;
}

void SoundSystem::RegisterListenerPosition(ResourceHandle* pHandle)
{
    ReplaceListenerHandle(&m_pListenerPositionHandle, pHandle);
}

void SoundSystem::RegisterListenerOrientation(ResourceHandle* pHandle)
{
    ReplaceListenerHandle(&m_pListenerOrientationHandle, pHandle);
}

void SoundSystem::UpdateListener()
{
    // Both handles are needed: with only one registered neither is read, and the stored position
    // and axes are sent unchanged. Once both are set, each matrix is checked by itself, so a
    // failed position does not stop the orientation from following.
    if (m_pListenerPositionHandle && m_pListenerOrientationHandle)
    {
        // An unloaded or non-entity listener asserts here and the listener keeps its last place.
        Entity* pPositionEntity = GetResourceAs<Entity>(m_pListenerPositionHandle, __FILE__, __LINE__);
        Entity* pOrientationEntity = GetResourceAs<Entity>(m_pListenerOrientationHandle, __FILE__, __LINE__);
        const Matrix* pPositionMatrix = pPositionEntity ? pPositionEntity->GetWorldMatrix() : nullptr;
        const Matrix* pOrientationMatrix = pOrientationEntity ? pOrientationEntity->GetWorldMatrix() : nullptr;
        if (pPositionMatrix)
            m_ListenerPosition = pPositionMatrix->GetTranslation();
        if (pOrientationMatrix)
        {
            m_ListenerLook = pOrientationMatrix->GetLook();
            m_ListenerUp = pOrientationMatrix->GetUp();
        }
    }
    FMOD_VECTOR position, forward, up;
    ToFMODVector(&position, m_ListenerPosition);
    ToFMODVector(&forward, m_ListenerLook);
    ToFMODVector(&up, m_ListenerUp);
    // Sent every tick, even when nothing moved, for listener 0. The null argument is the velocity,
    // which is not supplied.
    FMOD_RESULT result = m_pEventSystem->set3DListenerAttributes(0, &position, nullptr, &forward, &up);
    VQASSERT(result == FMOD_OK, "FMOD::EventSystem::set3DListenerAttributes() failed");
}

void SoundSystem::PauseAllSounds(bool pause, float fadeSeconds, bool)
{
    // Recorded before the kit check, so GetPauseSoundState reports the last request even when no
    // kit is running.
    m_CurrentPauseAllSoundsState = pause;
    if (!m_pEventSystem)
        return;
    FMOD_RESULT result;
    if (pause)
    {
        // Remote speakers go off at once, even when the rest is about to fade.
        for (int remote = 0; remote < 4; ++remote)
            FMOD_Wii_Controller_Command(remote, FMOD_WII_CONTROLLER_SPEAKER_OFF);
        if (ChannelGroupDataType* pController = GetChannelGroup("Controller"))
        {
            // These sounds are stopped, not paused, so a later resume does not bring them back.
            result = pController->pChannelGroup->stop();
            VQASSERT(result == FMOD_OK, "FMOD::ChannelGroup::stop() failed on Controller group");
        }
    }

    // With a set volume of 0.8, pausing fades 0.8 to 0 and resuming fades 0 to 0.8; the end value
    // decides whether the group ends paused (0 or less) or running. A set volume of 0 must
    // therefore skip the fade, since a resume ending at 0 would leave the group paused.
    if (fadeSeconds > 0.0f && m_MasterChannelGroup.volume > 0.0f)
    {
        // Only the master fades; its pause changes when the fade ends.
        if (pause)
            CreateAudModPauseChannelGroup(&m_MasterChannelGroup, fadeSeconds, m_MasterChannelGroup.volume, 0.0f);
        else
            CreateAudModPauseChannelGroup(&m_MasterChannelGroup, fadeSeconds, 0.0f, m_MasterChannelGroup.volume);
        return;
    }

    m_MasterChannelGroup.pChannelGroup->setPaused(pause);
    // These groups are optional: FindChannelGroup gives null without an assert when one has not
    // been created.
    static const char* const kGroups[] = {"sfx", "music", "ui"};
    for (const char* pName : kGroups)
        if (ChannelGroupDataType* pGroup = FindChannelGroup(pName))
            pGroup->pChannelGroup->setPaused(pause);
    // The two text tables run parallel to kGroups and share its index, so a new group needs an
    // entry in all three and a higher loop limit.
    static const char* const kGetting[] = {"Getting sfx designer category", "Getting music designer category",
                                           "Getting ui designer category"};
    static const char* const kPausing[] = {"Pausing sfx designer", "Pausing music designer", "Pausing ui designer"};
    for (int i = 0; i < 3; ++i)
    {
        // Reset on each pass, so a failed lookup skips the pause and cannot act on the previous
        // category again.
        FMOD::EventCategory* pCategory = nullptr;
        FMOD_ERRCHECK(m_pEventSystem->getCategory(kGroups[i], &pCategory), kGetting[i]);
        if (pCategory)
            FMOD_ERRCHECK(pCategory->setPaused(pause), kPausing[i]);
    }
}

void SoundSystem::StopAllSounds()
{
    if (!m_MasterChannelGroup.pChannelGroup)
        return;
    // Stopping the master also stops the groups beneath it. It comes before the stream sounds are
    // queued, so their channels have ended by the time a later tick releases them.
    FMOD_RESULT result = m_MasterChannelGroup.pChannelGroup->stop();
    VQASSERT(result == FMOD_OK, "SoundSystem::StopAllSounds failed");
    MarkForReleaseAllPlayingStreamBuffers();
}

void SoundSystem::ReleaseDesignerEvent(DesignerEvent* pEvent)
{
    // A wrapper released twice would sit twice on the free list and reach two users.
    if (m_DesignerEventControlPoolFreeList.Contains(pEvent))
        return;
    // Fades hold a bare pointer to the wrapper. One left running would go on changing the volume
    // for the wrapper's next user.
    RemoveAudModsForEvent(pEvent);
    m_DesignerEventControlPoolFreeList.Add(pEvent);
    pEvent->Reset();
}

DesignerEvent* SoundSystem::GetDesignerEvent(const char* pEventName)
{
    if (m_DesignerEventControlPoolFreeList.GetSize() == 0)
    {
        VQASSERT(false,
                 "SoundSystem::GetDesignerEvent no more designer event wrappers are free!  Either fix event usage in "
                 "game or up the control pool to greater than %d\n",
                 static_cast<int>(DesignerEventPoolSize));
        return nullptr;
    }
    // The wrapper stays on the free list until its Init succeeds, so an unknown event costs no
    // wrapper and the next request can use the same one.
    DesignerEvent* pEvent = m_DesignerEventControlPoolFreeList[0];
    if (!pEvent->Init(pEventName))
        return nullptr;
    m_DesignerEventControlPoolFreeList.Remove(0);
    return pEvent;
}

namespace
{
/// getEvent with the unknown-name assert; false when no instance came back.
bool GetKitEvent(FMOD::EventSystem* pEventSystem, const char* pEventName, FMOD_EVENT_MODE mode, FMOD::Event** ppEvent)
{
    *ppEvent = nullptr;
    FMOD_RESULT result = pEventSystem->getEvent(pEventName, mode, ppEvent);
    // Handled apart from the general check so that the message names the bad event. Returning here
    // also avoids reporting the same failure twice.
    if (result == FMOD_ERR_INVALID_PARAM)
    {
        VQASSERT(false, "SoundSystem: unknown FMOD event \"%s\" requested", pEventName);
        return false;
    }
    FMOD_ERRCHECK(result, pEventName);
    return result == FMOD_OK && *ppEvent;
}
} // namespace

bool SoundSystem::PlayDesignerSound(const char* pEventName, const Vector* pPosition)
{
    if (!m_pEventSystem)
        return false;
    FMOD::Event* pEvent = nullptr;
    if (pPosition)
    {
        // A new instance starts from the information-only instance's placement.
        if (!GetKitEvent(m_pEventSystem, pEventName, FMOD_EVENT_INFOONLY, &pEvent))
            return false;
        FMOD_VECTOR position;
        ToFMODVector(&position, *pPosition);
        FMOD_ERRCHECK(pEvent->set3DAttributes(&position, nullptr, nullptr), pEventName);
    }
    // Reuses the pointer, which GetKitEvent clears first, so what gets started is the new instance
    // and never the information-only one. No wrapper is involved, so the caller gets nothing to
    // stop or fade the sound with.
    if (!GetKitEvent(m_pEventSystem, pEventName, FMOD_EVENT_DEFAULT, &pEvent))
        return false;
    FMOD_RESULT result = pEvent->start();
    FMOD_ERRCHECK(result, pEventName);
    return result == FMOD_OK;
}

void SoundSystem::FadeDesignerEvent(DesignerEvent* pEvent, float targetVolume, float seconds)
{
    // The start value is read at the moment of the call, so a fade that replaces a running one
    // continues from the volume reached so far without a jump.
    CreateAudModFadeDesignerEvent(pEvent, seconds, pEvent->GetVolume(), targetVolume, false);
}

void SoundSystem::RemoveAudModsForEvent(DesignerEvent* pEvent)
{
    // Runs backwards because removal shifts later records down: with matches at 1 and 2, a forward
    // loop would remove 1, move the other into its place and step past it. The type is tested
    // before pEvent because that field shares a union with the channel and group pointers.
    for (int i = m_AudioModList.GetSize() - 1; i >= 0; --i)
        if (m_AudioModList[i].type == AudioModType_FadeEvent && m_AudioModList[i].pEvent == pEvent)
            m_AudioModList.Remove(i);
}
