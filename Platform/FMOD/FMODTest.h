#pragma once
// Test control of the audio kit: read its voices and groups, hold or fail opens and hardware
// creates, count the memory hooks, and capture the mix in memory. The listener and the reverb
// instances read back through the system's own getters.
#include "Platform/FMOD/FMOD.h"

struct FMOD_TestVoice
{
    bool active;
    FMOD::Channel* channel;
    FMOD::Sound* sound;
    FMOD::ChannelGroup* group;
    float volume;
    float frequency;
    float pan;
    int priority;
    int loopCount;
    FMOD_MODE mode;
    bool paused;
    FMOD_VECTOR position;
    FMOD_VECTOR velocity;
    float minDistance;
    float maxDistance;
    float dopplerLevel;
    FMOD_REVERB_CHANNELPROPERTIES reverb[2];
    unsigned int positionFrames;
    void* userData;
};

/// Voice `index` of the system (inactive voices read `active` false).
FMOD_RESULT FMOD_Test_GetVoice(FMOD::System* system, int index, FMOD_TestVoice* out);
int FMOD_Test_GetVoiceCount(FMOD::System* system);
/// Ended voices whose END callback waits for the next update.
int FMOD_Test_GetEndedCount(FMOD::System* system);
/// Groups other than the master, in creation order.
int FMOD_Test_GetGroupCount(FMOD::System* system);
FMOD::ChannelGroup* FMOD_Test_GetGroup(FMOD::System* system, int index);

/// While held, non-blocking opens stay FMOD_OPENSTATE_LOADING through updates.
void FMOD_Test_HoldOpens(bool hold);
/// The next `count` opens fail with `result` (a non-blocking one ends in FMOD_OPENSTATE_ERROR).
void FMOD_Test_FailOpens(unsigned int count, FMOD_RESULT result);
/// The next `count` creates asking for FMOD_HARDWARE fail with FMOD_ERR_NEEDSHARDWARE.
void FMOD_Test_FailHardwareCreates(unsigned int count);

struct FMOD_TestMemoryStats
{
    unsigned long long allocs;
    unsigned long long reallocs;
    unsigned long long frees;
    long long liveBlocks;
    long long liveBytes;
};
/// Calls made into the hooks (or the C library) since the last reset, and what is still held.
void FMOD_Test_GetMemoryStats(FMOD_TestMemoryStats* out);
/// Drops held or failing opens and failing hardware creates.
void FMOD_Test_Reset();

/// Replaces the output sink by one that keeps every mixed frame in memory.
FMOD_RESULT FMOD_Test_UseMemorySink(FMOD::System* system);
/// Replaces the output sink by a WAV file, as VQ_AUDIO_WAV does.
FMOD_RESULT FMOD_Test_UseWavSink(FMOD::System* system, const char* path);
/// Interleaved stereo frames captured by the memory sink.
FMOD_RESULT FMOD_Test_GetMemorySink(FMOD::System* system, const short** samples, unsigned long long* frames);
/// Frames mixed since `init`.
unsigned long long FMOD_Test_GetMixedFrames(FMOD::System* system);
