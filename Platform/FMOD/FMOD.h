#pragma once
// The audio kit: our own software mixer behind the kit's names. One system at a time; no threads of
// its own. Every call takes the kit's one lock, so any thread may call it (package loaders create
// and release sounds while the sound system runs); END callbacks run inside `update` on its caller's
// thread. The memory hooks may be entered from any thread. Sounds play from banks ("SBNK", see
// FMODBank.h) or RIFF/WAVE images, in memory or streamed from a disc file region; `update` mixes exactly the time the host
// advanced with FMOD_Host_AdvanceClock, at 48 kHz stereo, into the output sink.
//
// Values the callers pass keep the kit's numbers (mode bits, open states, callback types, reverb
// flags, the 112-byte `cbsize`); result codes other than FMOD_OK are ours.

#define F_CALLBACK

typedef unsigned int FMOD_MODE;
typedef unsigned int FMOD_TIMEUNIT;
typedef unsigned int FMOD_INITFLAGS;
typedef unsigned int FMOD_MEMORY_TYPE;
typedef unsigned int FMOD_DEBUGLEVEL;

enum FMOD_RESULT
{
    FMOD_OK = 0,
    FMOD_ERR_INVALID_PARAM,
    FMOD_ERR_INVALID_HANDLE,
    FMOD_ERR_MEMORY,
    FMOD_ERR_UNINITIALIZED,
    FMOD_ERR_INITIALIZED,
    FMOD_ERR_UNSUPPORTED,
    FMOD_ERR_FILE_NOTFOUND,
    FMOD_ERR_FILE_BAD,
    FMOD_ERR_FILE_EOF,
    FMOD_ERR_FORMAT,
    FMOD_ERR_NOTREADY,
    FMOD_ERR_CHANNEL_ALLOC,
    FMOD_ERR_INVALID_POSITION,
    FMOD_ERR_SUBSOUNDS,
    FMOD_ERR_REVERB_INSTANCE,
    FMOD_ERR_NEEDSHARDWARE,
    FMOD_ERR_OUTPUT_INIT,
    FMOD_ERR_INTERNAL,
    FMOD_ERR_EVENT_FAILED,
    FMOD_ERR_EVENT_INFOONLY,
    FMOD_ERR_EVENT_NOTFOUND,
    FMOD_RESULT_COUNT
};

// Mode bits (the kit's values).
enum : unsigned int
{
    FMOD_DEFAULT = 0x0,
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_LOOP_BIDI = 0x4,
    FMOD_2D = 0x8,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_OPENMEMORY = 0x800,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_3D_LOGROLLOFF = 0x100000,
    FMOD_3D_LINEARROLLOFF = 0x200000,
    FMOD_LOWMEM = 0x8000000,
};

enum : unsigned int
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_PCMBYTES = 0x4,
};

enum : unsigned int
{
    FMOD_INIT_NORMAL = 0x0,
};

enum : unsigned int
{
    FMOD_MEMORY_NORMAL = 0x0,
    FMOD_MEMORY_ALL = 0xFFFFFFFF,
};

enum FMOD_OPENSTATE
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING,
    FMOD_OPENSTATE_ERROR,
};

enum FMOD_CHANNEL_CALLBACKTYPE
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

enum FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO,
    FMOD_SPEAKERMODE_STEREO,
    FMOD_SPEAKERMODE_QUAD,
    FMOD_SPEAKERMODE_SURROUND,
    FMOD_SPEAKERMODE_5POINT1,
    FMOD_SPEAKERMODE_7POINT1,
    FMOD_SPEAKERMODE_PROLOGIC,
};

/// Channel index for `playSound`: any free voice, stealing one when none is free.
enum FMOD_CHANNELINDEX
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

struct FMOD_VECTOR
{
    float x, y, z;
};

/// Extra open information. `cbsize` must be 112 (the record's size on the console, whatever
/// `sizeof` is here). `fileoffset` and `length` give the region of a file that holds the image
/// (length 0: to the file's end); for a memory image `length` is its size.
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    int format;
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    void* userdata;
};

/// System reverb; `Instance` selects instance 0 or 1. Our reverb reads `Room` (output level,
/// millibels; -10000 silences the instance), `DecayTime` (seconds to fall by 60 dB),
/// `Reflections` (early reflection level, millibels) and `ReflectionsDelay` (seconds); the other
/// fields are kept and read back.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvSize;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    float ReflectionsPan[3];
    int Reverb;
    float ReverbDelay;
    float ReverbPan[3];
    float EchoTime;
    float EchoDepth;
    float ModulationTime;
    float ModulationDepth;
    float AirAbsorptionHF;
    float HFReference;
    float LFReference;
    float RoomRolloffFactor;
    float Diffusion;
    float Density;
    unsigned int Flags;
};

/// Flags of a channel's reverb record: the instances it applies to (none given: instance 0).
enum : unsigned int
{
    FMOD_REVERB_CHANNELFLAGS_INSTANCE0 = 0x10,
    FMOD_REVERB_CHANNELFLAGS_INSTANCE1 = 0x20,
};

/// A channel's send to a reverb instance. Our mixer reads `Room` (send level, millibels; -10000 or
/// less sends nothing) and `Direct` (the channel's dry level, millibels: the last record set
/// decides it); the rest is kept and read back.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int DirectHF;
    int Room;
    int RoomHF;
    int Obstruction;
    float ObstructionLFRatio;
    int Occlusion;
    float OcclusionLFRatio;
    float OcclusionRoomRatio;
    float OcclusionDirectRatio;
    int Exclusion;
    float ExclusionLFRatio;
    int OutsideVolumeHF;
    float DopplerFactor;
    float RolloffFactor;
    float RoomRolloffFactor;
    float AirAbsorptionFactor;
    unsigned int Flags;
    void* ConnectionPoint;
};

/// The console driver record handed to `init`; the stand-in takes `dvdreadpriority` for its
/// stream reads and keeps the rest.
struct FMOD_WII_INFO
{
    int dvdreadpriority;
    int muteremotespeakerifnosound;
    int audiolibsinitialized;
};

struct FMOD_CHANNEL;
typedef FMOD_RESULT(F_CALLBACK* FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type,
                                                       void* commanddata1, void* commanddata2);
typedef void*(F_CALLBACK* FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type);
typedef void*(F_CALLBACK* FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type);
typedef void(F_CALLBACK* FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type);

#define FMOD_VERSION 0x00042600

/// Text of a result (never null).
const char* FMOD_ErrorString(FMOD_RESULT result);

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;

/// Routes all kit memory through the hooks (all three, or none for the C library's). Only while
/// no system exists; a pool is not supported.
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                              FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                              FMOD_MEMORY_TYPE memtypeflags = FMOD_MEMORY_ALL);
/// Bytes the kit holds now and at most since start.
FMOD_RESULT Memory_GetStats(int* currentalloced, int* maxalloced);
FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level);
/// Makes the system; FMOD_ERR_INITIALIZED while another exists.
FMOD_RESULT System_Create(System** system);

class System
{
public:
    /// Stops every voice, releases every sound and group and frees all kit memory. End callbacks
    /// still waiting for an update are dropped.
    FMOD_RESULT release();
    /// `maxchannels` voices (1 to 4096); `extradriverdata` may be an FMOD_WII_INFO. The output is
    /// the WAV file VQ_AUDIO_WAV names (FMOD_ERR_OUTPUT_INIT when it cannot be written), else none.
    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    /// Runs pending end callbacks, finishes non-blocking opens, then mixes the advanced time.
    FMOD_RESULT update();
    FMOD_RESULT getVersion(unsigned int* version);
    /// Recorded; the output stays stereo.
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    /// From a memory image (FMOD_OPENMEMORY, `exinfo->length` bytes, copied) or a disc file region.
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    /// A disc file region read while playing through a bounded buffer.
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    /// A new group under the master group; the name is copied.
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    /// `channelid` FMOD_CHANNEL_FREE, FMOD_CHANNEL_REUSE (the voice of `*channel`, if live) or a
    /// voice index. A bank plays its first sub-sound.
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT getChannel(int channelid, Channel** channel);
    FMOD_RESULT getChannelsPlaying(int* channels);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_PROPERTIES* prop);
    /// Reads the instance named by `prop->Instance`.
    FMOD_RESULT getReverbProperties(FMOD_REVERB_PROPERTIES* prop);
    /// Listener 0 only; null arguments keep their values.
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);
};

class Sound
{
public:
    /// Stops the voices playing it and frees it with its sub-sounds (a sub-sound alone: FMOD_ERR_SUBSOUNDS).
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    /// FMOD_ERR_NOTREADY while opening.
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving);
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
    /// Loop points in frames or ms, end inclusive.
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
                              FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setLoopCount(int loopcount);
    FMOD_RESULT getLoopCount(int* loopcount);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
};

/// A voice handle. Once its voice has gone every call answers FMOD_ERR_INVALID_HANDLE. A voice
/// that ended (by itself, `stop` or being stolen) is silent at once; until its END callback has
/// run in the next `update` its handle still answers `isPlaying` (false), `stop`, the user data
/// and the callback calls; the other calls answer FMOD_ERR_INVALID_HANDLE.
class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    /// Playback rate of the sound in Hz (its own rate by default).
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    /// -1 left to 1 right; 2-D voices only take it into account.
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    /// 0 most important, 256 least.
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    /// -1 loops for ever, 0 plays once, n repeats the loop n more times (loop modes only).
    FMOD_RESULT setLoopCount(int loopcount);
    FMOD_RESULT getLoopCount(int* loopcount);
    /// Loop mode (FMOD_LOOP_OFF, _NORMAL, _BIDI) and 2-D/3-D and roll-off bits.
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    /// Kept, not applied: the mixer does not shift pitch.
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT get3DDopplerLevel(float* level);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    /// Reads the instance named by `prop->Flags` (instance 0 when none).
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    /// Null: the master group.
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    /// Called with FMOD_CHANNEL_CALLBACKTYPE_END on the `update` thread; null clears it.
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT getCurrentSound(Sound** sound);
    FMOD_RESULT getIndex(int* index);
};

class ChannelGroup
{
public:
    /// Its voices and child groups move to the master group (which cannot be released).
    FMOD_RESULT release();
    /// Multiplies the volumes of everything below it.
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    /// A paused group silences and holds everything below it.
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    /// Stops the voices of this group and of its children.
    FMOD_RESULT stop();
    FMOD_RESULT getName(char* name, int namelen);
    /// Voices directly in this group, in voice order.
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getChannel(int index, Channel** channel);
    /// Sets the reverb record on every voice below the group now.
    FMOD_RESULT overrideReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    /// Moves `group` under this one (a cycle is refused).
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
};
} // namespace FMOD

/// Host clock: the time `update` mixes next. The sound system advances it by the frame's time so
/// audio time is game time. Negative or not-finite seconds are refused.
FMOD_RESULT FMOD_Host_AdvanceClock(FMOD::System* system, float seconds);

/// Host output beside the sink (the speakers): gets every block `update` mixes, the same
/// interleaved 16-bit stereo frames at 48 kHz the sink gets, on `update`'s thread, with the kit's
/// lock held, so it must not call the kit. Null removes it; any system uses it, set before or after.
typedef void (*FMOD_HOST_OUTPUT)(const short* samples, unsigned int frames);
void FMOD_Host_SetOutput(FMOD_HOST_OUTPUT output);
