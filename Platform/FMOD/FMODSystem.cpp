/*
 * Implements the system object of the audio kit together with its memory layer, host hooks and
 * test probes. One system lives at a time: it is created, given its voices and output sink by
 * init, and then driven by a clock that the host advances. Each update runs pending end callbacks,
 * finishes pending opens, then mixes in blocks until the mixed frame count catches up with the
 * clock, handing each block to the sink and to the host's output if one is set. The public calls
 * take one shared lock, while the allocation counters are atomics updated outside it.
 */
#include "Platform/Console/HostSettings.h"
#include "Platform/FMOD/FMODInternal.h"
#include "Platform/FMOD/FMODTest.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace FMODKit
{
// The one live system, or null. System_Create sets it only once the object is fully built, and
// release clears it, which is what allows another create.
SystemImpl* g_System = nullptr;
// Outside the system: the host's speakers stay across systems made and released.
std::atomic<FMOD_HOST_OUTPUT> g_HostOutput{nullptr};

namespace
{
// Each block carries its size in front, so the hooks' callers can count live bytes.
const size_t kBlockHeader = 16;

// Atomic because Alloc and Free use the hooks and counters without taking the API lock themselves.
std::atomic<FMOD_MEMORY_ALLOCCALLBACK> s_AllocHook{nullptr};
std::atomic<FMOD_MEMORY_FREECALLBACK> s_FreeHook{nullptr};
std::atomic<unsigned long long> s_Allocs{0};
std::atomic<unsigned long long> s_Reallocs{0};
std::atomic<unsigned long long> s_Frees{0};
std::atomic<long long> s_LiveBlocks{0};
std::atomic<long long> s_LiveBytes{0};
// High-water mark of s_LiveBytes. Free leaves it alone, so it does not fall when blocks are
// returned.
std::atomic<long long> s_MaxBytes{0};
// Raised for each system created and mixed into channel handles, so a handle kept from a released
// system differs from those of its successor.
uint32_t s_Serial = 0;
} // namespace

// Recursive because one thread can enter the API again while holding the lock, as when a callback
// run by update releases a sound. The function-local static is built on first use, so it works
// during static initialisation too.
std::recursive_mutex& ApiMutex()
{
    static std::recursive_mutex s_Mutex;
    return s_Mutex;
}

// Returns a pointer 16 bytes into the real block, with the requested size stored at its start. A
// request for 100 bytes asks the hook for 116, adds 100 to the live bytes and returns raw + 16.
// The result must go back through Free, not std::free. Returns null when the request is too large
// or the allocator fails.
void* Alloc(size_t size)
{
    // Keeps header plus payload within 0x7FFFFFFF, so the sum cannot wrap and the cast to unsigned
    // for the hook loses nothing.
    if (size > 0x7FFFFFFF - kBlockHeader)
        return nullptr;
    size_t total = size + kBlockHeader;
    FMOD_MEMORY_ALLOCCALLBACK hook = s_AllocHook.load();
    void* raw = hook ? hook(unsigned(total), FMOD_MEMORY_NORMAL) : std::malloc(total);
    // Counted before the null check, so failed attempts count as calls, while the live counters
    // grow only on success.
    s_Allocs++;
    if (raw == nullptr)
        return nullptr;
    std::memcpy(raw, &size, sizeof(size));
    s_LiveBlocks++;
    long long live = s_LiveBytes += (long long)size;
    long long peak = s_MaxBytes.load();
    // Raises the peak without a lock. A failed exchange reloads peak with the current value, so
    // the loop ends when this thread stores its total or another has stored one at least as high.
    while (live > peak && !s_MaxBytes.compare_exchange_weak(peak, live))
    {
    }
    return static_cast<uint8_t*>(raw) + kBlockHeader;
}

// Steps back over the header to find the real block. Accepts null, and otherwise only pointers
// that Alloc returned.
void Free(void* p)
{
    if (p == nullptr)
        return;
    uint8_t* raw = static_cast<uint8_t*>(p) - kBlockHeader;
    size_t size;
    // The size must be read before the block is released, because the header goes with it.
    std::memcpy(&size, raw, sizeof(size));
    s_Frees++;
    s_LiveBlocks--;
    s_LiveBytes -= (long long)size;
    FMOD_MEMORY_FREECALLBACK hook = s_FreeHook.load();
    if (hook)
        hook(raw, FMOD_MEMORY_NORMAL);
    else
        std::free(raw);
}

// Packs the serial's low 16 bits at the top, the generation in the middle 32 and index + 1 in the
// low 16. Serial 1, generation 2, index 0 gives 0x0001000000020001. The + 1 keeps the handle of
// voice 0 from having empty low bits, and init's limit of 4096 voices keeps the index within its
// field.
uint64_t MakeHandle(const SystemImpl* system, uint32_t index, uint32_t generation)
{
    return (uint64_t(system->serial & 0xFFFF) << 48) | (uint64_t(generation) << 16) | uint64_t(index + 1);
}

// Copies at most size - 1 characters and always terminates: "music" into a size of 4 gives "mus",
// and a size of 1 gives an empty string.
FMOD_RESULT CopyName(const char* name, char* out, int size)
{
    if (out == nullptr || size < 1)
        return FMOD_ERR_INVALID_PARAM;
    std::strncpy(out, name, size_t(size) - 1);
    out[size - 1] = '\0';
    return FMOD_OK;
}

// The pointer is only a carrier for the handle's bits. It addresses no object and must not be
// dereferenced.
FMOD::Channel* ToChannel(uint64_t handle)
{
    return reinterpret_cast<FMOD::Channel*>(uintptr_t(handle));
}

// Fields not set below stay zero from the memset. The instance must equal the slot in the system's
// reverbs array, since the getter and setter use it as the index.
void DefaultReverb(FMOD_REVERB_PROPERTIES* p, int instance)
{
    std::memset(p, 0, sizeof(*p));
    p->Instance = instance;
    p->EnvSize = 7.5f;
    p->EnvDiffusion = 1.0f;
    p->Room = -10000;
    p->DecayTime = 1.49f;
    p->DecayHFRatio = 0.83f;
    p->DecayLFRatio = 1.0f;
    p->Reflections = -2602;
    p->ReflectionsDelay = 0.007f;
    p->ReverbDelay = 0.011f;
    p->HFReference = 5000.0f;
    p->LFReference = 250.0f;
    p->Diffusion = 100.0f;
    p->Density = 100.0f;
}

namespace
{
// An unchecked downcast, valid because the systems handed out by System_Create are SystemImpl
// objects.
SystemImpl* Self(FMOD::System* system)
{
    return static_cast<SystemImpl*>(system);
}

// Builds a group and links it under its parent; a null parent makes a root, as for the master.
// Names too long for the field are cut. Listing the group in the system's groups is left to the
// caller.
GroupImpl* NewGroup(SystemImpl* system, const char* name, GroupImpl* parent)
{
    GroupImpl* group = New<GroupImpl>();
    if (group == nullptr)
        return nullptr;
    group->system = system;
    std::strncpy(group->name, name, sizeof(group->name) - 1);
    group->parent = parent;
    if (parent)
        parent->children.push_back(group);
    return group;
}
} // namespace
} // namespace FMODKit

using namespace FMODKit;

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    // Indexed by result code, so the texts must stay in the order of the FMOD_RESULT values. A new
    // code needs its text at the same position.
    static const char* const kTexts[FMOD_RESULT_COUNT] = {
        "No errors.",
        "An invalid parameter was passed to this function.",
        "An invalid object handle was used (the channel or object has gone).",
        "Not enough memory or resources.",
        "The system has not been initialized.",
        "The system or memory has already been initialized.",
        "This operation is not supported.",
        "The file or disc path was not found or leaves the disc.",
        "Error loading file: the file could not be read.",
        "End of file reached unexpectedly.",
        "The sound bank or wave format is damaged or not supported.",
        "The sound is still opening; try again after an update.",
        "No channel could be found or stolen for the sound.",
        "The position is outside the sound.",
        "The operation is not allowed on a sound with or of sub-sounds.",
        "The reverb instance does not exist.",
        "Hardware mixing is not available for this sound.",
        "The output could not be opened.",
        "An internal error occurred.",
        "The event could not be played: its playback limit was reached and it may not steal.",
        "The operation is not allowed on an information-only event.",
        "The event category, parameter, bank or sound named was not found.",
    };
    // The unsigned compare also catches negative values, which turn into very large ones.
    if (unsigned(result) >= unsigned(FMOD_RESULT_COUNT))
        return "Unknown error.";
    return kTexts[result];
}

FMOD_RESULT FMOD::Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                    FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                    FMOD_MEMORY_TYPE)
{
    FMODKit::ApiLock apiLock;
    // Hooks may change only while nothing is allocated. Otherwise a block obtained from one
    // allocator would be freed through another.
    if (g_System != nullptr || s_LiveBlocks.load() != 0)
        return FMOD_ERR_INITIALIZED;
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_UNSUPPORTED;
    bool any = useralloc || userrealloc || userfree;
    // The hooks come as a full set or not at all. Passing three nulls goes back to malloc and
    // free.
    if (any && !(useralloc && userrealloc && userfree))
        return FMOD_ERR_INVALID_PARAM;
    // The kit never grows a block in place, so the realloc hook is accepted but not called.
    s_AllocHook = useralloc;
    s_FreeHook = userfree;
    return FMOD_OK;
}

// Reports payload bytes without the block headers. Either pointer may be null to skip that figure.
FMOD_RESULT FMOD::Memory_GetStats(int* currentalloced, int* maxalloced)
{
    FMODKit::ApiLock apiLock;
    if (currentalloced)
        *currentalloced = int(s_LiveBytes.load());
    if (maxalloced)
        *maxalloced = int(s_MaxBytes.load());
    return FMOD_OK;
}

FMOD_RESULT FMOD::Debug_SetLevel(FMOD_DEBUGLEVEL)
{
    FMODKit::ApiLock apiLock;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System_Create(System** system)
{
    FMODKit::ApiLock apiLock;
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    if (g_System != nullptr)
        return FMOD_ERR_INITIALIZED;
    SystemImpl* self = New<SystemImpl>();
    if (self == nullptr)
        return FMOD_ERR_MEMORY;
    self->serial = ++s_Serial;
    // A failed master group is checked only after the reverbs are filled, which touch nothing but
    // the system itself. On failure the system is deleted before g_System is set, so a later
    // create can try again.
    self->master = NewGroup(self, "master", nullptr);
    for (int i = 0; i < 2; ++i)
        DefaultReverb(&self->reverbs[i].props, i);
    if (self->master == nullptr)
    {
        Delete(self);
        return FMOD_ERR_MEMORY;
    }
    g_System = self;
    *system = self;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::release()
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(this);
    // Relies on DestroySound taking the sound out of the list; that is what ends the loop. Sounds
    // go before the groups because voices hold pointers to both.
    while (!self->sounds.empty())
        DestroySound(self->sounds.back());
    for (GroupImpl* group : self->groups)
        Delete(group);
    // The master is not in the groups list, so it needs its own delete.
    Delete(self->master);
    Delete(self->sink);
    g_System = nullptr;
    Delete(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::init(int maxchannels, FMOD_INITFLAGS, void* extradriverdata)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(this);
    if (self->initialised)
        return FMOD_ERR_INITIALIZED;
    // The upper limit also matters to MakeHandle, which has 16 bits for index + 1.
    if (maxchannels < 1 || maxchannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    if (extradriverdata)
        self->dvdPriority = static_cast<FMOD_WII_INFO*>(extradriverdata)->dvdreadpriority;
    const char* wav = VQHostSetting("VQ_AUDIO_WAV", "");
    // A non-empty setting names a WAV file to write. Otherwise a null sink takes the frames, so
    // update has a sink to write to in both cases.
    self->sink = *wav ? CreateWavSink(wav) : CreateNullSink();
    if (self->sink == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    // Sets the number of voices. A position in this array is the channel id and part of each
    // handle, so entries must not be moved.
    self->voices.resize(size_t(maxchannels));
    for (Reverb& reverb : self->reverbs)
        ResetReverb(&reverb);
    // Set last: if the sink fails, the system stays uninitialised and init can be called again.
    self->initialised = true;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::update()
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(this);
    if (!self->initialised)
        return FMOD_ERR_UNINITIALIZED;
    // Runs before the mixing below, so voices that end while this update mixes get their callback
    // in the next one.
    DispatchEnded(self);
    // A callback may release sounds, so walk by index.
    for (size_t i = 0; i < self->sounds.size(); ++i)
        if (self->sounds[i]->pendingOpen)
            FinishOpen(self->sounds[i]);
    // The target comes from the total clock, rounded to the nearest frame, not from the time since
    // the last update. Rounding errors therefore do not add up over many short steps, and an
    // update with no clock advance mixes nothing.
    uint64_t target = uint64_t(std::floor(self->clockSeconds * double(kOutputRate) + 0.5));
    while (self->mixedFrames < target)
    {
        // Blocks hold at most 1024 frames: a gap of 2500 is mixed as 1024, 1024 and 452.
        uint32_t frames = uint32_t(target - self->mixedFrames > 1024 ? 1024 : target - self->mixedFrames);
        Mix(self, frames);
        self->sink->Write(self->outBuffer.data(), frames);
        // Loaded anew for each block, and handed the same samples the sink has just received.
        if (FMOD_HOST_OUTPUT output = FMODKit::g_HostOutput.load())
            output(self->outBuffer.data(), frames);
        self->mixedFrames += frames;
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getVersion(unsigned int* version)
{
    FMODKit::ApiLock apiLock;
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = FMOD_VERSION;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    FMODKit::ApiLock apiLock;
    if (unsigned(speakermode) > unsigned(FMOD_SPEAKERMODE_PROLOGIC))
        return FMOD_ERR_INVALID_PARAM;
    Self(this)->speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    FMODKit::ApiLock apiLock;
    if (speakermode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *speakermode = Self(this)->speakerMode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(this);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    // A null name becomes an empty one. New groups hang directly under the master and are also
    // listed in creation order.
    GroupImpl* group = NewGroup(self, name ? name : "", self->master);
    if (group == nullptr)
        return FMOD_ERR_MEMORY;
    self->groups.push_back(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    FMODKit::ApiLock apiLock;
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = Self(this)->master;
    return FMOD_OK;
}

// Gives a handle for the slot's current generation whether or not the voice is active. Before init
// there are no voices, so every id is refused.
FMOD_RESULT FMOD::System::getChannel(int channelid, Channel** channel)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(this);
    if (channel == nullptr || channelid < 0 || size_t(channelid) >= self->voices.size())
        return FMOD_ERR_INVALID_PARAM;
    *channel = ToChannel(MakeHandle(self, uint32_t(channelid), self->voices[size_t(channelid)].generation));
    return FMOD_OK;
}

// Counts active voices without looking at their paused flag.
FMOD_RESULT FMOD::System::getChannelsPlaying(int* channels)
{
    FMODKit::ApiLock apiLock;
    if (channels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    int count = 0;
    for (const Voice& voice : Self(this)->voices)
        count += voice.active ? 1 : 0;
    *channels = count;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setReverbProperties(const FMOD_REVERB_PROPERTIES* prop)
{
    FMODKit::ApiLock apiLock;
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Checked before the value is used as an array index.
    if (prop->Instance != 0 && prop->Instance != 1)
        return FMOD_ERR_REVERB_INSTANCE;
    if (!std::isfinite(prop->DecayTime) || !std::isfinite(prop->ReflectionsDelay))
        return FMOD_ERR_INVALID_PARAM;
    Reverb& reverb = Self(this)->reverbs[prop->Instance];
    // Replaces the whole set at once, so a caller changing one field should start from
    // getReverbProperties.
    reverb.props = *prop;
    return FMOD_OK;
}

// The caller fills in Instance first to choose which set to read; the rest of the struct is
// overwritten.
FMOD_RESULT FMOD::System::getReverbProperties(FMOD_REVERB_PROPERTIES* prop)
{
    FMODKit::ApiLock apiLock;
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (prop->Instance != 0 && prop->Instance != 1)
        return FMOD_ERR_REVERB_INSTANCE;
    *prop = Self(this)->reverbs[prop->Instance].props;
    return FMOD_OK;
}

// There is one listener, number 0. A null pointer leaves that attribute as it was, so a caller can
// move the listener without turning it.
FMOD_RESULT FMOD::System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                                  const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (pos)
        self->listenerPos = *pos;
    if (vel)
        self->listenerVel = *vel;
    if (forward)
        self->listenerForward = *forward;
    if (up)
        self->listenerUp = *up;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel,
                                                  FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (pos)
        *pos = self->listenerPos;
    if (vel)
        *vel = self->listenerVel;
    if (forward)
        *forward = self->listenerForward;
    if (up)
        *up = self->listenerUp;
    return FMOD_OK;
}

// Only adds to the clock; the sound for that time is mixed by the next update. Negative or
// non-finite steps are refused, since update needs a clock that never runs backwards and converts
// to a frame count.
FMOD_RESULT FMOD_Host_AdvanceClock(FMOD::System* system, float seconds)
{
    FMODKit::ApiLock apiLock;
    if (system == nullptr || system != g_System || !std::isfinite(seconds) || seconds < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    Self(system)->clockSeconds += double(seconds);
    return FMOD_OK;
}

// Null turns the host output off. No system needs to exist, and the choice carries over to the
// next one.
void FMOD_Host_SetOutput(FMOD_HOST_OUTPUT output)
{
    // Under the kit's lock: once this returns, no update is still calling the old output.
    FMODKit::ApiLock apiLock;
    FMODKit::g_HostOutput.store(output);
}

// Test control.

FMOD_RESULT FMOD_Test_GetVoice(FMOD::System* system, int index, FMOD_TestVoice* out)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(system);
    if (out == nullptr || index < 0 || size_t(index) >= self->voices.size())
        return FMOD_ERR_INVALID_PARAM;
    const Voice& v = self->voices[size_t(index)];
    // Clearing first means an inactive voice reads as all zeros, with FMOD_OK as the result.
    std::memset(out, 0, sizeof(*out));
    out->active = v.active;
    if (!v.active)
        return FMOD_OK;
    out->channel = ToChannel(MakeHandle(self, uint32_t(index), v.generation));
    out->sound = v.sound;
    out->group = v.group;
    out->volume = v.volume;
    out->frequency = v.frequency;
    out->pan = v.pan;
    out->priority = v.priority;
    out->loopCount = v.loopCount;
    out->mode = v.mode;
    out->paused = v.paused;
    out->position = v.position;
    out->velocity = v.velocity;
    out->minDistance = v.minDistance;
    out->maxDistance = v.maxDistance;
    out->dopplerLevel = v.dopplerLevel;
    out->reverb[0] = v.reverb.props[0];
    out->reverb[1] = v.reverb.props[1];
    // The cursor is fixed point with 32 fraction bits, so the shift keeps whole frames:
    // 0x0000000A80000000 is 10.5 and reads as 10.
    out->positionFrames = uint32_t(v.cursor >> 32);
    out->userData = v.userData;
    return FMOD_OK;
}

int FMOD_Test_GetVoiceCount(FMOD::System* system)
{
    FMODKit::ApiLock apiLock;
    return int(Self(system)->voices.size());
}

int FMOD_Test_GetEndedCount(FMOD::System* system)
{
    FMODKit::ApiLock apiLock;
    return int(Self(system)->ended.size());
}

int FMOD_Test_GetGroupCount(FMOD::System* system)
{
    FMODKit::ApiLock apiLock;
    return int(Self(system)->groups.size());
}

// Indexes the groups list, which leaves out the master. An index out of range gives null.
FMOD::ChannelGroup* FMOD_Test_GetGroup(FMOD::System* system, int index)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(system);
    return index >= 0 && size_t(index) < self->groups.size() ? self->groups[size_t(index)] : nullptr;
}

void FMOD_Test_GetMemoryStats(FMOD_TestMemoryStats* out)
{
    FMODKit::ApiLock apiLock;
    out->allocs = s_Allocs.load();
    out->reallocs = s_Reallocs.load();
    out->frees = s_Frees.load();
    out->liveBlocks = s_LiveBlocks.load();
    out->liveBytes = s_LiveBytes.load();
}

FMOD_RESULT FMOD_Test_UseMemorySink(FMOD::System* system)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(system);
    // The new sink is made before the old one is deleted, so a failure leaves the current output
    // working. The new sink starts with the next mixed block, while the system's mixed frame count
    // runs on.
    Sink* sink = CreateMemorySink();
    if (sink == nullptr)
        return FMOD_ERR_MEMORY;
    Delete(self->sink);
    self->sink = sink;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Test_UseWavSink(FMOD::System* system, const char* path)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(system);
    Sink* sink = CreateWavSink(path);
    if (sink == nullptr)
        return FMOD_ERR_OUTPUT_INIT;
    Delete(self->sink);
    self->sink = sink;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Test_GetMemorySink(FMOD::System* system, const short** samples, unsigned long long* frames)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = Self(system);
    uint64_t count = 0;
    // With no sink, or one that does not keep its samples in memory, the call returns
    // FMOD_ERR_INVALID_PARAM. The frames pointer is written either way, so it must not be null.
    bool memory = self->sink && GetMemorySinkSamples(self->sink, samples, &count);
    *frames = count;
    return memory ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}

unsigned long long FMOD_Test_GetMixedFrames(FMOD::System* system)
{
    FMODKit::ApiLock apiLock;
    return Self(system)->mixedFrames;
}
