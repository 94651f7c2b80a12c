#pragma once
// Internal state of the audio kit, shared by its source files.
#include "Platform/Console/DVD.h"
#include "Platform/FMOD/FMOD.h"
#include "Platform/FMOD/FMODBank.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace FMODKit
{
/// The kit's one lock, taken by every call: a loader thread may create and release sounds while the
/// sound system mixes. Recursive, since END callbacks run inside `update` and call back into the kit.
std::recursive_mutex& ApiMutex();
class ApiLock
{
public:
    ApiLock() { ApiMutex().lock(); }
    ~ApiLock() { ApiMutex().unlock(); }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;
};

/// Kit memory: through the Memory_Initialize hooks, else the C library.
void* Alloc(size_t size);
void Free(void* p);

template <class T> struct Allocator
{
    typedef T value_type;
    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) {}
    T* allocate(size_t n)
    {
        void* p = Alloc(n * sizeof(T));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { Free(p); }
    template <class U> bool operator==(const Allocator<U>&) const { return true; }
    template <class U> bool operator!=(const Allocator<U>&) const { return false; }
};
template <class T> using Vector = std::vector<T, Allocator<T>>;

template <class T, class... A> T* New(A&&... args)
{
    void* p = Alloc(sizeof(T));
    return p ? new (p) T(std::forward<A>(args)...) : nullptr;
}
template <class T> void Delete(T* p)
{
    if (p)
    {
        p->~T();
        Free(p);
    }
}

const uint32_t kOutputRate = 48000;
const uint32_t kStreamRingFrames = 8192;

struct SystemImpl;
struct GroupImpl;

/// A disc file region being streamed: the bank header, and a window of decoded frames of the one
/// sub-sound playing, refilled from the disc when the mixer leaves it.
struct Stream
{
    DVDFileInfo file{};
    bool fileOpen = false;
    uint32_t regionOffset = 0;
    Vector<int16_t> ring;
    uint32_t ringStart = 0;
    uint32_t ringFrames = 0;
    bool readFailed = false;
};

struct SoundImpl : FMOD::Sound
{
    SystemImpl* system = nullptr;
    SoundImpl* parent = nullptr;
    Vector<SoundImpl*> subs;
    FMOD_MODE mode = 0;
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    bool isStream = false;
    // A non-blocking open waiting for the next update.
    bool pendingOpen = false;
    Vector<char> path;
    Vector<uint8_t> image; // memory opens keep their copy until decoded
    uint32_t fileOffset = 0;
    uint32_t length = 0;
    // Sub-sounds: their description and, in memory, their samples.
    FMODBankSubSound info{};
    Vector<int16_t> pcm;
    Stream* stream = nullptr; // owned by the parent, shared by its sub-sounds
    float defFrequency = 0.0f;
    float defVolume = 1.0f;
    float defPan = 0.0f;
    int defPriority = 128;
    int loopCount = -1;
    void* userData = nullptr;
    FMOD_RESULT openResult = FMOD_OK;
};

struct ChannelSend
{
    FMOD_REVERB_CHANNELPROPERTIES props[2];
};

struct Voice
{
    uint32_t generation = 0;
    bool active = false;
    SoundImpl* sound = nullptr;
    GroupImpl* group = nullptr;
    uint64_t startSequence = 0;
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    int priority = 128;
    int loopCount = -1;
    FMOD_MODE mode = 0;
    bool paused = false;
    FMOD_VECTOR position{};
    FMOD_VECTOR velocity{};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float dopplerLevel = 1.0f;
    ChannelSend reverb{};
    int direct = 0; // dry level of the last reverb record set, millibels
    // Position in source frames, 32.32 fixed point; `backwards` while a bidirectional loop returns.
    uint64_t cursor = 0;
    bool backwards = false;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    void* userData = nullptr;
};

/// A voice that has ended and waits for its END callback in the next update.
struct EndedVoice
{
    uint64_t handle;
    FMOD_CHANNEL_CALLBACK callback;
    void* userData;
};

struct GroupImpl : FMOD::ChannelGroup
{
    SystemImpl* system = nullptr;
    char name[64] = {};
    GroupImpl* parent = nullptr;
    Vector<GroupImpl*> children;
    float volume = 1.0f;
    bool paused = false;
};

struct Reverb
{
    FMOD_REVERB_PROPERTIES props{};
    Vector<float> comb[2][4];
    uint32_t combPos[2][4] = {};
    Vector<float> early;
    uint32_t earlyPos = 0;
    bool dirty = false; // holds samples to clear once the instance is silenced
};

class Sink;

struct SystemImpl : FMOD::System
{
    uint32_t serial = 0;
    bool initialised = false;
    int dvdPriority = 1;
    FMOD_SPEAKERMODE speakerMode = FMOD_SPEAKERMODE_STEREO;
    Vector<Voice> voices;
    Vector<EndedVoice> ended;
    Vector<EndedVoice> dispatching;
    uint64_t playSequence = 0;
    GroupImpl* master = nullptr;
    Vector<GroupImpl*> groups; // every group but the master, in creation order
    Vector<SoundImpl*> sounds; // every parent sound, in creation order
    Reverb reverbs[2];
    FMOD_VECTOR listenerPos{};
    FMOD_VECTOR listenerVel{};
    FMOD_VECTOR listenerForward{0.0f, 0.0f, 1.0f};
    FMOD_VECTOR listenerUp{0.0f, 1.0f, 0.0f};
    double clockSeconds = 0.0;
    uint64_t mixedFrames = 0;
    Vector<float> mixBuffer;
    Vector<float> sendBuffer[2];
    Vector<int16_t> outBuffer;
    Sink* sink = nullptr;
};

extern SystemImpl* g_System;

/// Copies a name into a caller's buffer of `size` bytes, cut and terminated.
FMOD_RESULT CopyName(const char* name, char* out, int size);

// Voices and handles.
uint64_t MakeHandle(const SystemImpl* system, uint32_t index, uint32_t generation);
FMOD::Channel* ToChannel(uint64_t handle);
/// Ends a voice: silent at once; its END callback waits for the next update.
void EndVoice(SystemImpl* system, uint32_t index);
/// Runs the END callbacks of voices ended before this update.
void DispatchEnded(SystemImpl* system);
void StopVoicesOfSound(SystemImpl* system, const SoundImpl* sound);
bool GroupIsBelow(const GroupImpl* group, const GroupImpl* ancestor);

// Sounds.
FMOD_RESULT FinishOpen(SoundImpl* sound);
void DestroySound(SoundImpl* sound);
/// Drops the event system's bank registrations of a sound (or its sub-sounds) being destroyed.
void ForgetEventBank(const SoundImpl* sound);
/// Frame `frame` of a sub-sound (channel `c`), from memory or the stream's window.
int16_t SampleAt(SoundImpl* sound, uint32_t frame, uint32_t c);
void DefaultReverb(FMOD_REVERB_PROPERTIES* props, int instance);

// Mixing.
void Mix(SystemImpl* system, uint32_t frames);
/// Gain of a 3-D sound at `distance` from the listener, by the roll-off bit of `mode`.
float DistanceGain(float distance, float minDistance, float maxDistance, FMOD_MODE mode);
float ListenerDistance(const SystemImpl* system, const FMOD_VECTOR& position);
void ResetReverb(Reverb* reverb);

// Sinks.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual void Write(const int16_t* samples, uint32_t frames) = 0;
};
Sink* CreateNullSink();
/// Null when the file cannot be made.
Sink* CreateWavSink(const char* path);
Sink* CreateMemorySink();
/// False when the sink is not a memory sink.
bool GetMemorySinkSamples(Sink* sink, const int16_t** samples, uint64_t* frames);
} // namespace FMODKit
