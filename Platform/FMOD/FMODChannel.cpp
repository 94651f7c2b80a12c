/*
 * Implements playing sounds on a fixed table of voices, and the calls on channels and channel
 * groups. playSound claims a voice, copies the sound's defaults into it and returns a handle;
 * channel setters then change that one play, not the sound. Each channel call turns its handle
 * back into a voice through Find. A voice that stops or is displaced goes through EndVoice, which
 * queues a record that keeps the handle usable until DispatchEnded has run the END callbacks.
 * Groups form a tree under the system's master group, and each active voice points at one group.
 */
#include "Platform/FMOD/FMODInternal.h"

#include <cmath>
#include <cstring>

namespace FMODKit
{
namespace
{
// Result of resolving a channel handle. At most one of `voice` and `ended` is set, and both are
// null for a stale handle even though `system` and `index` may be filled. The pointers reach into
// the system's vectors, so they must not be kept across calls that end voices.
struct Ref
{
    SystemImpl* system = nullptr;
    uint32_t index = 0;
    Voice* voice = nullptr;      // a live voice
    EndedVoice* ended = nullptr; // an ended voice waiting for its END callback
};

// A Channel pointer is a packed number and is not dereferenced: the low 16 bits hold the voice
// index plus one, the next 32 the generation, the top 16 the system's serial. Index 4 with
// generation 7 has 5 in its low bits and 7 above them. The plus one makes a null pointer invalid.
Ref Find(const FMOD::Channel* channel)
{
    Ref ref;
    SystemImpl* system = g_System;
    uint64_t handle = uint64_t(reinterpret_cast<uintptr_t>(channel));
    if (system == nullptr || (handle >> 48) != (system->serial & 0xFFFF) || (handle & 0xFFFF) == 0)
        return ref;
    ref.system = system;
    ref.index = uint32_t(handle & 0xFFFF) - 1;
    uint32_t generation = uint32_t(handle >> 16);
    if (ref.index < system->voices.size())
    {
        Voice& voice = system->voices[ref.index];
        // The generation differs for each play in a slot, so an old handle doesn't reach the sound
        // now using the same voice.
        if (voice.active && voice.generation == generation)
        {
            ref.voice = &voice;
            return ref;
        }
    }
    // Both lists are searched because a record moves to `dispatching` while callbacks run, and a
    // callback must still be able to use its own channel, for instance to read its user data.
    for (Vector<EndedVoice>* list : {&system->ended, &system->dispatching})
        for (EndedVoice& ended : *list)
            if (ended.handle == handle)
            {
                ref.ended = &ended;
                return ref;
            }
    return ref;
}

// Gives both reverb slots the same starting values, each marked with its own instance flag.
void DefaultSend(ChannelSend* send)
{
    for (int i = 0; i < 2; ++i)
    {
        std::memset(&send->props[i], 0, sizeof(send->props[i]));
        send->props[i].Room = -10000;
        send->props[i].Flags = i == 0 ? FMOD_REVERB_CHANNELFLAGS_INSTANCE0 : FMOD_REVERB_CHANNELFLAGS_INSTANCE1;
    }
}

// Stores the settings in each reverb slot named by the flags, or in slot 0 if none is named.
// `direct` exists once per voice, so the latest call sets it whichever slot it names.
void ApplySend(Voice* voice, const FMOD_REVERB_CHANNELPROPERTIES& prop)
{
    unsigned instances = prop.Flags & (FMOD_REVERB_CHANNELFLAGS_INSTANCE0 | FMOD_REVERB_CHANNELFLAGS_INSTANCE1);
    if (instances == 0)
        instances = FMOD_REVERB_CHANNELFLAGS_INSTANCE0;
    voice->direct = prop.Direct;
    if (instances & FMOD_REVERB_CHANNELFLAGS_INSTANCE0)
        voice->reverb.props[0] = prop;
    if (instances & FMOD_REVERB_CHANNELFLAGS_INSTANCE1)
        voice->reverb.props[1] = prop;
}

bool Finite(float v)
{
    return std::isfinite(v);
}

// NaN fails both comparisons and would come back unchanged, so the setters reject non-finite
// values before calling this.
float Clamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Converts at the sound's own rate, not the voice's current frequency, and rounds down. At 48000
// Hz, 1500 ms is frame 72000; 10 bytes of stereo is frame 2.
uint32_t ToFrames(const SoundImpl* sound, unsigned int value, FMOD_TIMEUNIT unit, bool* ok)
{
    *ok = true;
    if (unit == FMOD_TIMEUNIT_PCM)
        return value;
    // The product needs 64 bits: 100000 ms at 48000 Hz is 4.8 billion before the division.
    if (unit == FMOD_TIMEUNIT_MS)
        return uint32_t(uint64_t(value) * sound->info.rate / 1000);
    if (unit == FMOD_TIMEUNIT_PCMBYTES)
        return value / (sound->info.channels * 2);
    *ok = false;
    return 0;
}

// Picks the voice for a new sound: a free one, else the least important (highest priority number,
// then the oldest) when it is no more important than the new sound.
bool PickVoice(SystemImpl* system, int priority, uint32_t* index)
{
    for (uint32_t i = 0; i < system->voices.size(); ++i)
        if (!system->voices[i].active)
        {
            *index = i;
            return true;
        }
    uint32_t best = 0;
    for (uint32_t i = 1; i < system->voices.size(); ++i)
    {
        const Voice& a = system->voices[i];
        const Voice& b = system->voices[best];
        // On equal priority the lower start sequence, meaning the older sound, is chosen.
        if (a.priority > b.priority || (a.priority == b.priority && a.startSequence < b.startSequence))
            best = i;
    }
    // Equal priority still gives way. With voices at 128, 128 and 64, a new sound at 128 replaces
    // the older 128, while one at 200 is refused and nothing is ended.
    if (system->voices[best].priority < priority)
        return false;
    EndVoice(system, best);
    *index = best;
    return true;
}
} // namespace

// Frees the voice at once but leaves the callback to DispatchEnded. An inactive voice is ignored,
// so each play queues one record. The generation stays in the slot for playSound to advance.
void EndVoice(SystemImpl* system, uint32_t index)
{
    Voice& voice = system->voices[index];
    if (!voice.active)
        return;
    // Saved before the fields below are cleared. A record is queued even without a callback,
    // because it also keeps the handle valid until the next dispatch.
    system->ended.push_back({MakeHandle(system, index, voice.generation), voice.callback, voice.userData});
    voice.active = false;
    voice.sound = nullptr;
    voice.group = nullptr;
    voice.callback = nullptr;
    voice.userData = nullptr;
}

void DispatchEnded(SystemImpl* system)
{
    // Voices ending inside a callback wait for the next update.
    system->dispatching.swap(system->ended);
    // Voices ended by a callback are added to `ended`, so this list doesn't grow or move during
    // the loop. The entries stay until all callbacks have run, so setCallback can still change one
    // that is waiting its turn.
    for (size_t i = 0; i < system->dispatching.size(); ++i)
    {
        EndedVoice& ended = system->dispatching[i];
        if (ended.callback)
            ended.callback(reinterpret_cast<FMOD_CHANNEL*>(uintptr_t(ended.handle)), FMOD_CHANNEL_CALLBACKTYPE_END,
                           nullptr, nullptr);
    }
    system->dispatching.clear();
}

void StopVoicesOfSound(SystemImpl* system, const SoundImpl* sound)
{
    for (uint32_t i = 0; i < system->voices.size(); ++i)
    {
        const SoundImpl* playing = system->voices[i].sound;
        // `active` is tested first because an ended voice has a null sound. Matching the parent
        // makes stopping a container also stop its sub-sounds.
        if (system->voices[i].active && (playing == sound || playing->parent == sound))
            EndVoice(system, i);
    }
}

// Walks up the parents and counts a group as below itself. A null group gives false. The walk ends
// only because addGroup refuses cycles.
bool GroupIsBelow(const GroupImpl* group, const GroupImpl* ancestor)
{
    for (; group; group = group->parent)
        if (group == ancestor)
            return true;
    return false;
}
} // namespace FMODKit

using namespace FMODKit;

// Checks the sound, settles on a voice slot, then resets the slot for the new play. The slot is
// chosen before the stream takeover, so a failed choice leaves a playing stream alone.
FMOD_RESULT FMOD::System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    FMODKit::ApiLock apiLock;
    SystemImpl* self = static_cast<SystemImpl*>(this);
    if (!self->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // For REUSE the old handle is still needed below, so it isn't cleared and stays as it was if
    // the call fails.
    if (channel && channelid != FMOD_CHANNEL_REUSE)
        *channel = nullptr;
    SoundImpl* s = static_cast<SoundImpl*>(sound);
    // The load state is read from the parent when there is one, so a sub-sound can't play until
    // its container has loaded.
    SoundImpl* top = s->parent ? s->parent : s;
    if (top->state == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    if (top->state == FMOD_OPENSTATE_ERROR)
        return top->openResult;
    // Playing a container plays its first sub-sound; from here on `s` is the sound actually heard.
    if (!s->subs.empty())
        s = s->subs[0];

    uint32_t index = 0;
    // An explicit index takes that voice whatever its priority, ending the sound on it.
    if (channelid >= 0)
    {
        if (size_t(channelid) >= self->voices.size())
            return FMOD_ERR_INVALID_PARAM;
        index = uint32_t(channelid);
        EndVoice(self, index);
    }
    else if (channelid == FMOD_CHANNEL_REUSE && channel && *channel)
    {
        Ref ref = Find(*channel);
        // A live handle gives up its own voice, again without a priority check. A stale one falls
        // back to the usual choice.
        if (ref.voice)
        {
            index = ref.index;
            EndVoice(self, index);
        }
        else if (!PickVoice(self, s->defPriority, &index))
            return FMOD_ERR_CHANNEL_ALLOC;
    }
    else if (channelid == FMOD_CHANNEL_FREE || channelid == FMOD_CHANNEL_REUSE)
    {
        if (!PickVoice(self, s->defPriority, &index))
            return FMOD_ERR_CHANNEL_ALLOC;
    }
    else
        return FMOD_ERR_INVALID_PARAM;

    // A stream reads one place of its file: a second play takes it over from the first.
    if (s->stream)
    {
        for (uint32_t i = 0; i < self->voices.size(); ++i)
            if (self->voices[i].active && self->voices[i].sound->stream == s->stream)
                EndVoice(self, i);
        // Drops the buffered frames, which belong to the previous play's position.
        s->stream->ringFrames = 0;
    }

    Voice& v = self->voices[index];
    // Read before the reset below, which would lose it. Wraps from 0xFFFFFFFF to 1, skipping 0.
    uint32_t generation = v.generation + 1 == 0 ? 1 : v.generation + 1;
    v = Voice();
    v.generation = generation;
    v.active = true;
    v.sound = s;
    v.group = self->master;
    // Increases with each play; PickVoice uses it to find the oldest sound.
    v.startSequence = ++self->playSequence;
    v.volume = s->defVolume;
    v.frequency = s->defFrequency;
    v.pan = s->defPan;
    v.priority = s->defPriority;
    v.loopCount = s->loopCount;
    v.mode = s->mode;
    v.paused = paused;
    DefaultSend(&v.reverb);
    if (channel)
        *channel = ToChannel(MakeHandle(self, index, generation));
    return FMOD_OK;
}

// Channel calls: a live voice, or (where the class comment allows) an ended one.
#define LIVE_VOICE(v)                                                                                                  \
    Ref ref_ = Find(this);                                                                                             \
    if (ref_.voice == nullptr)                                                                                         \
        return FMOD_ERR_INVALID_HANDLE;                                                                                \
    Voice* v = ref_.voice;

// Succeeds without effect on a voice that has ended but not yet been dispatched. After dispatch
// the handle is invalid.
FMOD_RESULT FMOD::Channel::stop()
{
    FMODKit::ApiLock apiLock;
    Ref ref = Find(this);
    if (ref.voice)
        EndVoice(ref.system, ref.index);
    else if (ref.ended == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    return FMOD_OK;
}

// Writes false even for an invalid handle, so the result code is what separates a sound that just
// ended from an unknown channel.
FMOD_RESULT FMOD::Channel::isPlaying(bool* isplaying)
{
    FMODKit::ApiLock apiLock;
    Ref ref = Find(this);
    if (isplaying)
        *isplaying = ref.voice != nullptr;
    return ref.voice || ref.ended ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
}

// An ended voice still accepts a callback, since its END call may not have been made yet.
FMOD_RESULT FMOD::Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    FMODKit::ApiLock apiLock;
    Ref ref = Find(this);
    if (ref.voice)
        ref.voice->callback = callback;
    else if (ref.ended)
        ref.ended->callback = callback;
    else
        return FMOD_ERR_INVALID_HANDLE;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setUserData(void* userdata)
{
    FMODKit::ApiLock apiLock;
    Ref ref = Find(this);
    if (ref.voice)
        ref.voice->userData = userdata;
    else if (ref.ended)
        ref.ended->userData = userdata;
    else
        return FMOD_ERR_INVALID_HANDLE;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getUserData(void** userdata)
{
    FMODKit::ApiLock apiLock;
    Ref ref = Find(this);
    // Checked ahead of the handle, so a null pointer gives the parameter error even on a stale
    // channel.
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (ref.voice)
        *userdata = ref.voice->userData;
    else if (ref.ended)
        *userdata = ref.ended->userData;
    else
        return FMOD_ERR_INVALID_HANDLE;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPaused(bool paused)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    v->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPaused(bool* paused)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = v->paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setVolume(float volume)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (!Finite(volume))
        return FMOD_ERR_INVALID_PARAM;
    // Out-of-range values are pulled to the nearest limit and the call succeeds: 1.5 is stored as
    // 1.
    v->volume = Clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getVolume(float* volume)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = v->volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setFrequency(float frequency)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    // The upper limit is four times the highest bank rate, 192000 * 4 = 768000 Hz. Zero and
    // negative values are refused, so this call can't stop a sound or play it backwards.
    if (!Finite(frequency) || frequency <= 0.0f || frequency > float(kFMODBankMaxRate) * 4.0f)
        return FMOD_ERR_INVALID_PARAM;
    v->frequency = frequency;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getFrequency(float* frequency)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (frequency == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *frequency = v->frequency;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPan(float pan)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (!Finite(pan))
        return FMOD_ERR_INVALID_PARAM;
    v->pan = Clamp(pan, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPan(float* pan)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (pan == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *pan = v->pan;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPriority(int priority)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    // Lower numbers are more important: PickVoice gives up the highest number first. A change here
    // affects who is displaced by the next playSound.
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    v->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPriority(int* priority)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (priority == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *priority = v->priority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setLoopCount(int loopcount)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    // Values from -1 up are stored as given, for this play only.
    if (loopcount < -1)
        return FMOD_ERR_INVALID_PARAM;
    v->loopCount = loopcount;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getLoopCount(int* loopcount)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (loopcount == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *loopcount = v->loopCount;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setMode(FMOD_MODE mode)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    // Each entry is a set of alternative bits. Passing FMOD_3D replaces 2D or 3D but leaves the
    // loop and rolloff bits, and bits outside these sets are ignored.
    const FMOD_MODE groups[] = {FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI, FMOD_2D | FMOD_3D,
                                FMOD_3D_LOGROLLOFF | FMOD_3D_LINEARROLLOFF};
    for (FMOD_MODE bits : groups)
        if (mode & bits)
            v->mode = (v->mode & ~bits) | (mode & bits);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getMode(FMOD_MODE* mode)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = v->mode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    bool ok;
    uint32_t frame = ToFrames(v->sound, position, postype, &ok);
    if (!ok)
        return FMOD_ERR_INVALID_PARAM;
    // Frames count from 0, so a position equal to the length is already past the end.
    if (frame >= v->sound->info.frames)
        return FMOD_ERR_INVALID_POSITION;
    // The cursor is fixed point, with the frame in the high 32 bits and the fraction in the low
    // 32; seeking clears the fraction. Clearing `backwards` makes play continue forwards from the
    // new place.
    v->cursor = uint64_t(frame) << 32;
    v->backwards = false;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Drops the fraction, and the conversions round down again, so a position may not read back as
    // set: 1 ms at 44100 Hz is stored as frame 44, which reads as 0 ms.
    uint64_t frame = v->cursor >> 32;
    if (postype == FMOD_TIMEUNIT_PCM)
        *position = unsigned(frame);
    else if (postype == FMOD_TIMEUNIT_MS)
        *position = unsigned(frame * 1000 / v->sound->info.rate);
    else if (postype == FMOD_TIMEUNIT_PCMBYTES)
        *position = unsigned(frame * v->sound->info.channels * 2);
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    // Either pointer may be null to leave that value alone. A bad position returns before the
    // velocity is stored, so nothing changes on failure.
    if (pos)
    {
        if (!Finite(pos->x) || !Finite(pos->y) || !Finite(pos->z))
            return FMOD_ERR_INVALID_PARAM;
        v->position = *pos;
    }
    if (vel)
        v->velocity = *vel;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (pos)
        *pos = v->position;
    if (vel)
        *vel = v->velocity;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    // Equal distances are allowed; a maximum below the minimum is not. Both are checked before
    // either is stored.
    if (!Finite(mindistance) || !Finite(maxdistance) || mindistance < 0.0f || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    v->minDistance = mindistance;
    v->maxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (mindistance)
        *mindistance = v->minDistance;
    if (maxdistance)
        *maxdistance = v->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::set3DDopplerLevel(float level)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (!Finite(level) || level < 0.0f || level > 5.0f)
        return FMOD_ERR_INVALID_PARAM;
    v->dopplerLevel = level;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::get3DDopplerLevel(float* level)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = v->dopplerLevel;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    ApplySend(v, *prop);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *prop = v->reverb.props[(prop->Flags & FMOD_REVERB_CHANNELFLAGS_INSTANCE1) ? 1 : 0];
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    // Null returns the voice to the master group, so an active voice keeps a group. `ref_` is
    // declared by the LIVE_VOICE macro.
    v->group = channelgroup ? static_cast<GroupImpl*>(channelgroup) : ref_.system->master;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *channelgroup = v->group;
    return FMOD_OK;
}

// Gives the sub-sound being played, which differs from the sound passed to playSound when that was
// a container.
FMOD_RESULT FMOD::Channel::getCurrentSound(Sound** sound)
{
    FMODKit::ApiLock apiLock;
    LIVE_VOICE(v);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = v->sound;
    return FMOD_OK;
}

// Also answers for an ended voice, whose slot may already hold another sound, because the index is
// taken from the handle itself.
FMOD_RESULT FMOD::Channel::getIndex(int* index)
{
    FMODKit::ApiLock apiLock;
    Ref ref = Find(this);
    if (index == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!ref.voice && !ref.ended)
        return FMOD_ERR_INVALID_HANDLE;
    *index = int(ref.index);
    return FMOD_OK;
}

// Channel groups.

namespace
{
// Unlike a channel, a group pointer is the address of a real object, so there is no stale-handle
// check and a released group must not be used.
GroupImpl* Group(FMOD::ChannelGroup* group)
{
    return static_cast<GroupImpl*>(group);
}

// Keeps the order of the remaining entries and does nothing when the group isn't in the list.
void Unlink(Vector<GroupImpl*>& list, GroupImpl* group)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == group)
        {
            list.erase(list.begin() + long(i));
            return;
        }
}
} // namespace

// Moves the group's voices and child groups to the master, then unlinks and deletes it. Everything
// pointing at the group must be moved before Delete. The children go to the master, not to this
// group's parent. The master itself can't be released.
FMOD_RESULT FMOD::ChannelGroup::release()
{
    FMODKit::ApiLock apiLock;
    GroupImpl* self = Group(this);
    SystemImpl* system = self->system;
    if (self == system->master)
        return FMOD_ERR_INVALID_PARAM;
    for (Voice& voice : system->voices)
        if (voice.active && voice.group == self)
            voice.group = system->master;
    for (GroupImpl* child : self->children)
    {
        child->parent = system->master;
        system->master->children.push_back(child);
    }
    Unlink(self->parent->children, self);
    Unlink(system->groups, self);
    Delete(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setVolume(float volume)
{
    FMODKit::ApiLock apiLock;
    if (!Finite(volume))
        return FMOD_ERR_INVALID_PARAM;
    // Changes the group's own value and leaves the volumes stored in its voices alone.
    Group(this)->volume = Clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getVolume(float* volume)
{
    FMODKit::ApiLock apiLock;
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = Group(this)->volume;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::setPaused(bool paused)
{
    FMODKit::ApiLock apiLock;
    Group(this)->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getPaused(bool* paused)
{
    FMODKit::ApiLock apiLock;
    if (paused == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *paused = Group(this)->paused;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::stop()
{
    FMODKit::ApiLock apiLock;
    GroupImpl* self = Group(this);
    SystemImpl* system = self->system;
    // Includes voices in groups further down the tree. EndVoice clears entries without resizing
    // the voice table, so looping over it is fine.
    for (uint32_t i = 0; i < system->voices.size(); ++i)
        if (system->voices[i].active && GroupIsBelow(system->voices[i].group, self))
            EndVoice(system, i);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getName(char* name, int namelen)
{
    FMODKit::ApiLock apiLock;
    return CopyName(Group(this)->name, name, namelen);
}

// Counts voices placed directly in this group, not those in child groups, which matches the
// indices getChannel accepts.
FMOD_RESULT FMOD::ChannelGroup::getNumChannels(int* numchannels)
{
    FMODKit::ApiLock apiLock;
    GroupImpl* self = Group(this);
    if (numchannels == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    int count = 0;
    for (const Voice& voice : self->system->voices)
        count += voice.active && voice.group == self ? 1 : 0;
    *numchannels = count;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getChannel(int index, Channel** channel)
{
    FMODKit::ApiLock apiLock;
    GroupImpl* self = Group(this);
    SystemImpl* system = self->system;
    if (channel == nullptr || index < 0)
        return FMOD_ERR_INVALID_PARAM;
    *channel = nullptr;
    for (uint32_t i = 0; i < system->voices.size(); ++i)
    {
        const Voice& voice = system->voices[i];
        // The index is counted down only for voices of this group. If it owns voices 0, 3 and 5,
        // index 1 passes over voice 0 and returns voice 3. Indices shift as voices end, so one may
        // have no channel by the next call.
        if (voice.active && voice.group == self && index-- == 0)
        {
            *channel = ToChannel(MakeHandle(system, i, voice.generation));
            return FMOD_OK;
        }
    }
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT FMOD::ChannelGroup::overrideReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    FMODKit::ApiLock apiLock;
    GroupImpl* self = Group(this);
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Applies once to the voices active now in this group and the groups below it; sounds started
    // or moved here later keep their own settings.
    for (Voice& voice : self->system->voices)
        if (voice.active && GroupIsBelow(voice.group, self))
            ApplySend(&voice, *prop);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::addGroup(ChannelGroup* group)
{
    FMODKit::ApiLock apiLock;
    GroupImpl* self = Group(this);
    GroupImpl* child = Group(group);
    // Refuses a group that is this one or one of its ancestors, as that would close a loop in the
    // tree and GroupIsBelow would not end.
    if (child == nullptr || child == self->system->master || GroupIsBelow(self, child))
        return FMOD_ERR_INVALID_PARAM;
    // Taken from its old parent first, so a group is listed under one parent only. Adding it again
    // to the same parent moves it to the end of the list.
    Unlink(child->parent->children, child);
    child->parent = self;
    self->children.push_back(child);
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getParentGroup(ChannelGroup** group)
{
    FMODKit::ApiLock apiLock;
    if (group == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *group = Group(this)->parent;
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getNumGroups(int* numgroups)
{
    FMODKit::ApiLock apiLock;
    if (numgroups == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numgroups = int(Group(this)->children.size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    FMODKit::ApiLock apiLock;
    GroupImpl* self = Group(this);
    // Covers direct children only. Indices follow the order of adding and shift when a child is
    // removed.
    if (group == nullptr || index < 0 || size_t(index) >= self->children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = self->children[size_t(index)];
    return FMOD_OK;
}
