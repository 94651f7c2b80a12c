/*
 * Opens, describes and destroys sounds, and supplies their samples to the mixer. CreateSound
 * checks the arguments and registers a parent sound; FinishOpen then opens it at once, or later
 * for a non-blocking open, from a copied memory image or from the disc. The bank becomes one
 * sub-sound per entry, either fully decoded or sharing the parent's Stream, whose window SampleAt
 * refills on demand. Opening state and errors live on the parent, so calls on a sub-sound look
 * there. The public methods take the kit's lock before touching this state, while the helpers rely
 * on their caller holding it.
 */
#include "Platform/FMOD/FMODInternal.h"
#include "Platform/FMOD/FMODTest.h"

#include <cmath>
#include <cstring>

namespace FMODKit
{
namespace
{
// The only cbsize that CreateSound accepts.
const int kExInfoSize = 112;
// The most one disc request reads, alignment padding included. It must stay a multiple of 32 so
// that rounding a request up cannot outgrow the scratch buffer.
const uint32_t kReadChunk = 65536;

// Switches for tests, set by the functions at the end. The two counters go down by one for each
// creation they make fail.
bool s_HoldOpens = false;
unsigned s_FailOpens = 0;
FMOD_RESULT s_FailResult = FMOD_ERR_FILE_BAD;
unsigned s_FailHardware = 0;

// Reads `size` bytes at `offset` of an open disc file. Disc reads want 32-byte aligned buffers
// and lengths and 4-byte aligned offsets, so whole aligned blocks go through a scratch buffer.
bool ReadDisc(DVDFileInfo* file, int prio, uint64_t offset, uint32_t size, uint8_t* out)
{
    uint8_t* raw = static_cast<uint8_t*>(Alloc(kReadChunk + 64));
    if (raw == nullptr)
        return false;
    // The spare 64 bytes allow the start to move up to 31 bytes to an aligned address. The raw
    // pointer is kept, as that is the one to free.
    uint8_t* scratch = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 31) & ~uintptr_t(31));
    bool ok = true;
    while (size > 0 && ok)
    {
        // Widens the request to whole blocks: offset 100 with size 10 reads 32 bytes from 96, then
        // copies 10 after skipping 4. After the first pass the offset is aligned and skip is 0.
        uint64_t aligned = offset & ~uint64_t(31);
        uint32_t skip = uint32_t(offset - aligned);
        uint32_t take = size < kReadChunk - skip ? size : kReadChunk - skip;
        uint32_t want = (skip + take + 31) & ~31u;
        // The disc call takes signed 32-bit offsets, so a request that would end beyond that range
        // fails here instead of wrapping.
        if (aligned + want > 0x7FFFFFFF)
        {
            ok = false;
            break;
        }
        s32 got = DVDReadPrio(file, scratch, s32(want), s32(aligned), prio);
        if (got < 0)
        {
            ok = false;
            break;
        }
        std::memcpy(out, scratch + skip, take);
        out += take;
        offset += take;
        size -= take;
    }
    Free(raw);
    return ok;
}

// Moves the stream's window so that it starts at `frame`. The frame must lie inside the sub-sound,
// or the unsigned subtraction below wraps to a huge count.
void FillStream(SoundImpl* sound, uint32_t frame)
{
    Stream* stream = sound->stream;
    const FMODBankSubSound& sub = sound->info;
    uint32_t count = sub.frames - frame < kStreamRingFrames ? sub.frames - frame : kStreamRingFrames;
    uint32_t bytes = count * sub.channels * 2;
    // The ring's first half receives decoded samples and its second half the raw bytes, so a
    // refill allocates nothing for them. Each half holds 8192 stereo frames, or 32768 bytes.
    uint8_t* raw = reinterpret_cast<uint8_t*>(stream->ring.data() + kStreamRingFrames * 2);
    uint64_t at = uint64_t(stream->regionOffset) + sub.dataOffset + uint64_t(frame) * sub.channels * 2;
    if (ReadDisc(&stream->file, sound->system->dvdPriority, at, bytes, raw))
        FMODBank_Decode(sub, raw, count, stream->ring.data());
    else
    {
        // A failed read plays as silence rather than stale samples.
        stream->readFailed = true;
        std::memset(stream->ring.data(), 0, size_t(count) * sub.channels * 2);
    }
    // Set after a failed read as well, so the mixer plays through the silent window instead of
    // retrying the disc for every sample.
    stream->ringStart = frame;
    stream->ringFrames = count;
}

// Builds the sub-sounds from a bank's bytes. `available` is how much is in memory and `total` the
// full size of the bank; they differ for streams, where only the header part is loaded. On failure
// the sub-sounds made so far stay in `subs` for FinishOpen to delete.
FMOD_RESULT MakeSubSounds(SoundImpl* sound, const uint8_t* bytes, size_t available, size_t total, bool decode)
{
    FMODBankInfo info;
    if (!FMODBank_Parse(bytes, available, total, &info))
        return FMOD_ERR_FORMAT;
    for (uint32_t i = 0; i < info.count; ++i)
    {
        SoundImpl* sub = New<SoundImpl>();
        if (sub == nullptr)
            return FMOD_ERR_MEMORY;
        // Listed before anything else can fail, so that cleanup finds it.
        sound->subs.push_back(sub);
        sub->system = sound->system;
        sub->parent = sound;
        sub->mode = sound->mode;
        sub->isStream = sound->isStream;
        // Copied here, so OpenFile must set the parent's stream before calling this. Sub-sounds
        // only borrow it.
        sub->stream = sound->stream;
        FMODBank_GetSubSound(bytes, available, total, info, i, &sub->info);
        sub->defFrequency = float(sub->info.rate);
        if (decode)
        {
            sub->pcm.resize(size_t(sub->info.frames) * sub->info.channels);
            FMODBank_Decode(sub->info, bytes + sub->info.dataOffset, sub->info.frames, sub->pcm.data());
        }
    }
    // The parent takes on the first sub-sound's description, so length, name and loop queries on
    // the parent answer for that one.
    sound->info = sound->subs[0]->info;
    sound->defFrequency = float(sound->info.rate);
    return FMOD_OK;
}

FMOD_RESULT OpenFile(SoundImpl* sound)
{
    DVDFileInfo file{};
    s32 entry = DVDConvertPathToEntrynum(sound->path.data());
    if (entry < 0 || !DVDFastOpen(entry, &file))
        return FMOD_ERR_FILE_NOTFOUND;
    uint64_t fileLength = file.length;
    // A length of 0 means everything from the offset to the end of the file. The sums are 64-bit,
    // so a large offset plus length cannot wrap past the check below.
    uint64_t length =
        sound->length ? sound->length : (fileLength > sound->fileOffset ? fileLength - sound->fileOffset : 0);
    if (sound->fileOffset > fileLength || sound->fileOffset + length > fileLength || length < 12)
    {
        DVDClose(&file);
        return FMOD_ERR_FILE_BAD;
    }
    uint32_t headerBytes = uint32_t(length < kFMODBankMaxHeaderBytes ? length : kFMODBankMaxHeaderBytes);
    Vector<uint8_t>& bytes = sound->image;
    // A stream loads only the header part now and reads its samples later; other sounds load the
    // whole region.
    bytes.resize(sound->isStream ? headerBytes : size_t(length));
    if (!ReadDisc(&file, sound->system->dvdPriority, sound->fileOffset, uint32_t(bytes.size()), bytes.data()))
    {
        DVDClose(&file);
        return FMOD_ERR_FILE_BAD;
    }
    if (!sound->isStream)
    {
        // All the bytes are in memory, so the file can be closed before decoding.
        DVDClose(&file);
        return MakeSubSounds(sound, bytes.data(), bytes.size(), bytes.size(), true);
    }
    Stream* stream = New<Stream>();
    if (stream == nullptr)
    {
        DVDClose(&file);
        return FMOD_ERR_MEMORY;
    }
    sound->stream = stream;
    // The stream now owns the open file and needs it for each refill; DestroySound closes it. That
    // also covers a failure in MakeSubSounds below.
    stream->file = file;
    stream->fileOpen = true;
    stream->regionOffset = sound->fileOffset;
    // Decoded frames, then room for the raw bytes of one refill.
    stream->ring.resize(kStreamRingFrames * 2 * 2);
    return MakeSubSounds(sound, bytes.data(), bytes.size(), size_t(length), false);
}

FMOD_RESULT CreateSound(FMOD::System* system, const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                        FMOD::Sound** sound, bool isStream)
{
    SystemImpl* self = static_cast<SystemImpl*>(system);
    if (sound == nullptr || name_or_data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!self->initialised)
        return FMOD_ERR_UNINITIALIZED;
    if (exinfo && exinfo->cbsize != kExInfoSize)
        return FMOD_ERR_INVALID_PARAM;
    bool memory = (mode & FMOD_OPENMEMORY) != 0;
    // Raw memory carries no size of its own, so the length must come from exinfo.
    if (memory && (exinfo == nullptr || exinfo->length == 0))
        return FMOD_ERR_INVALID_PARAM;
    if ((mode & FMOD_HARDWARE) && s_FailHardware > 0)
    {
        --s_FailHardware;
        return FMOD_ERR_NEEDSHARDWARE;
    }
    bool nonBlocking = (mode & FMOD_NONBLOCKING) != 0;
    FMOD_RESULT injected = FMOD_OK;
    // An injected failure answers a blocking call at once. A non-blocking call still gets its
    // sound, and the failure travels in openResult until FinishOpen reports it.
    if (s_FailOpens > 0)
    {
        --s_FailOpens;
        injected = s_FailResult;
        if (!nonBlocking)
            return injected;
    }

    SoundImpl* s = New<SoundImpl>();
    if (s == nullptr)
        return FMOD_ERR_MEMORY;
    // Fills in the defaults, 2-D and no looping, only where the caller chose neither alternative.
    if (!(mode & (FMOD_2D | FMOD_3D)))
        mode |= FMOD_2D;
    if (!(mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)))
        mode |= FMOD_LOOP_OFF;
    s->system = self;
    s->mode = mode;
    // Data already in memory gains nothing from a stream, so createStream decodes it like
    // createSound does.
    s->isStream = isStream && !memory;
    s->openResult = injected;
    self->sounds.push_back(s);
    // The copy lets a non-blocking open run after the caller has reused or freed its buffer.
    if (memory)
        s->image.assign(reinterpret_cast<const uint8_t*>(name_or_data),
                        reinterpret_cast<const uint8_t*>(name_or_data) + exinfo->length);
    else
    {
        // The terminator is stored too, so even an empty name leaves `path` non-empty. FinishOpen
        // uses that to tell files from memory images.
        s->path.assign(name_or_data, name_or_data + std::strlen(name_or_data) + 1);
        s->fileOffset = exinfo ? exinfo->fileoffset : 0;
        s->length = exinfo ? exinfo->length : 0;
    }
    if (nonBlocking)
    {
        // Success here means only that the open is queued. A missing file or bad bank shows up
        // later through getOpenState, or as the result of calls that need an opened sound.
        s->state = FMOD_OPENSTATE_LOADING;
        s->pendingOpen = true;
        *sound = s;
        return FMOD_OK;
    }
    FMOD_RESULT result = FinishOpen(s);
    if (result != FMOD_OK)
    {
        DestroySound(s);
        return result;
    }
    *sound = s;
    return FMOD_OK;
}

SoundImpl* Impl(FMOD::Sound* sound)
{
    return static_cast<SoundImpl*>(sound);
}

// Sub-sounds have no children of their own, so one step up always reaches the sound that holds the
// open state.
SoundImpl* Top(SoundImpl* sound)
{
    return sound->parent ? sound->parent : sound;
}

// Calls that need an opened sound answer NOTREADY while opening and the open's failure after.
FMOD_RESULT Ready(SoundImpl* sound)
{
    SoundImpl* top = Top(sound);
    if (top->state == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    return top->state == FMOD_OPENSTATE_ERROR ? top->openResult : FMOD_OK;
}

uint32_t FromFrames(const FMODBankSubSound& info, uint32_t frames, FMOD_TIMEUNIT unit)
{
    // Multiplies in 64 bits, because frames times 1000 overflows 32 bits after about 89 seconds at
    // 48 kHz. For example, 24000 frames at 48000 Hz give 500 ms. The rate must not be zero.
    if (unit == FMOD_TIMEUNIT_MS)
        return uint32_t(uint64_t(frames) * 1000 / info.rate);
    // Samples are 16-bit, so a stereo frame takes 4 bytes.
    if (unit == FMOD_TIMEUNIT_PCMBYTES)
        return frames * info.channels * 2;
    return frames;
}
} // namespace

// Completes an open, whether called directly or for a pending sound. On failure the sound itself
// survives in the error state: CreateSound destroys it for a blocking open, while a non-blocking
// one stays until its owner releases it.
FMOD_RESULT FinishOpen(SoundImpl* sound)
{
    // A held open stays pending and unchanged, so the call can simply be repeated later. Blocking
    // opens are not affected.
    if (sound->pendingOpen && s_HoldOpens)
        return FMOD_ERR_NOTREADY;
    sound->pendingOpen = false;
    FMOD_RESULT result = sound->openResult;
    if (result == FMOD_OK)
        result = sound->path.empty()
                     ? MakeSubSounds(sound, sound->image.data(), sound->image.size(), sound->image.size(), true)
                     : OpenFile(sound);
    // The samples (or a stream's header) are decoded; the image is no longer needed.
    sound->image.clear();
    // Clearing alone would keep the capacity, and with it the memory of the whole bank.
    sound->image.shrink_to_fit();
    if (result != FMOD_OK)
    {
        for (SoundImpl* sub : sound->subs)
            Delete(sub);
        // Emptied so that DestroySound does not delete the same sub-sounds again.
        sound->subs.clear();
        sound->openResult = result;
        sound->state = FMOD_OPENSTATE_ERROR;
        return result;
    }
    sound->state = FMOD_OPENSTATE_READY;
    return FMOD_OK;
}

void DestroySound(SoundImpl* sound)
{
    SystemImpl* system = sound->system;
    // Voices and bank registrations refer to this sound or its sub-sounds, so both must go while
    // those objects still exist.
    StopVoicesOfSound(system, sound);
    ForgetEventBank(sound);
    for (SoundImpl* sub : sound->subs)
        Delete(sub);
    // Freed through the parent only, after the sub-sounds that point to it are gone.
    if (sound->stream)
    {
        if (sound->stream->fileOpen)
            DVDClose(&sound->stream->file);
        Delete(sound->stream);
    }
    for (size_t i = 0; i < system->sounds.size(); ++i)
        if (system->sounds[i] == sound)
        {
            system->sounds.erase(system->sounds.begin() + long(i));
            break;
        }
    Delete(sound);
}

int16_t SampleAt(SoundImpl* sound, uint32_t frame, uint32_t c)
{
    uint32_t channels = sound->info.channels;
    if (sound->stream == nullptr)
        return sound->pcm[size_t(frame) * channels + c];
    Stream* stream = sound->stream;
    // The window starts out empty, so the first read fills it. With frames 0 to 8191 loaded,
    // asking for 8192 loads the window from there, and a loop back to 0 loads it again. The disc
    // read happens inside the mix, which waits for it.
    if (frame < stream->ringStart || frame >= stream->ringStart + stream->ringFrames)
        FillStream(sound, frame);
    return stream->ring[size_t(frame - stream->ringStart) * channels + c];
}
} // namespace FMODKit

using namespace FMODKit;

FMOD_RESULT FMOD::System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                      Sound** sound)
{
    FMODKit::ApiLock apiLock;
    return CreateSound(this, name_or_data, mode, exinfo, sound, false);
}

FMOD_RESULT FMOD::System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                       Sound** sound)
{
    FMODKit::ApiLock apiLock;
    return CreateSound(this, name_or_data, mode, exinfo, sound, true);
}

FMOD_RESULT FMOD::Sound::release()
{
    FMODKit::ApiLock apiLock;
    SoundImpl* self = Impl(this);
    // Sub-sounds belong to their bank and are deleted with it, so releasing one alone is refused.
    if (self->parent)
        return FMOD_ERR_SUBSOUNDS;
    DestroySound(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getSystemObject(System** system)
{
    FMODKit::ApiLock apiLock;
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = Impl(this)->system;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getSubSound(int index, Sound** subsound)
{
    FMODKit::ApiLock apiLock;
    SoundImpl* self = Impl(this);
    if (subsound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *subsound = nullptr;
    // Checked before the index: while the bank is opening its list is empty, and a valid index
    // would otherwise be reported as a bad parameter.
    FMOD_RESULT ready = Ready(self);
    if (ready != FMOD_OK)
        return ready;
    if (index < 0 || size_t(index) >= self->subs.size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = self->subs[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getNumSubSounds(int* numsubsounds)
{
    FMODKit::ApiLock apiLock;
    SoundImpl* self = Impl(this);
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_RESULT ready = Ready(self);
    if (ready != FMOD_OK)
        return ready;
    *numsubsounds = int(self->subs.size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving)
{
    FMODKit::ApiLock apiLock;
    SoundImpl* top = Top(Impl(this));
    if (openstate)
        *openstate = top->state;
    // There is no partial progress: the value is 0 until the open has succeeded, and stays 0 if it
    // fails.
    if (percentbuffered)
        *percentbuffered = top->state == FMOD_OPENSTATE_READY ? 100 : 0;
    // Set once a refill from the disc has failed and silence was put in its place.
    if (starving)
        *starving = top->stream && top->stream->readFailed;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    FMODKit::ApiLock apiLock;
    SoundImpl* self = Impl(this);
    FMOD_RESULT ready = Ready(self);
    if (ready != FMOD_OK)
        return ready;
    if (length == nullptr ||
        (lengthtype != FMOD_TIMEUNIT_MS && lengthtype != FMOD_TIMEUNIT_PCM && lengthtype != FMOD_TIMEUNIT_PCMBYTES))
        return FMOD_ERR_INVALID_PARAM;
    *length = FromFrames(self->info, self->info.frames, lengthtype);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getName(char* name, int namelen)
{
    FMODKit::ApiLock apiLock;
    return CopyName(Impl(this)->info.name, name, namelen);
}

FMOD_RESULT FMOD::Sound::getMode(FMOD_MODE* mode)
{
    FMODKit::ApiLock apiLock;
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = Impl(this)->mode;
    return FMOD_OK;
}

// A bank's settings reach its sub-sounds, which are what plays.
FMOD_RESULT FMOD::Sound::setMode(FMOD_MODE mode)
{
    FMODKit::ApiLock apiLock;
    SoundImpl* self = Impl(this);
    // Stored on the parent too, because a bank still waiting to open hands this mode to the
    // sub-sounds it creates later.
    self->mode = mode;
    for (SoundImpl* sub : self->subs)
        sub->mode = mode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    FMODKit::ApiLock apiLock;
    SoundImpl* self = Impl(this);
    if (frequency)
        *frequency = self->defFrequency;
    if (volume)
        *volume = self->defVolume;
    if (pan)
        *pan = self->defPan;
    if (priority)
        *priority = self->defPriority;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    FMODKit::ApiLock apiLock;
    SoundImpl* self = Impl(this);
    // Non-finite values and a frequency of zero or less are refused outright, whereas volume and
    // pan outside their range are clamped below: a volume of 1.5 becomes 1.
    if (!std::isfinite(frequency) || frequency <= 0.0f || !std::isfinite(volume) || !std::isfinite(pan) ||
        priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    // Index 0 stands for the sound itself and the rest for its sub-sounds, so one loop covers
    // both.
    for (size_t i = 0; i <= self->subs.size(); ++i)
    {
        SoundImpl* target = i == 0 ? self : self->subs[i - 1];
        target->defFrequency = frequency;
        target->defVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
        target->defPan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
        target->defPriority = priority;
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend,
                                       FMOD_TIMEUNIT loopendtype)
{
    FMODKit::ApiLock apiLock;
    SoundImpl* self = Impl(this);
    FMOD_RESULT ready = Ready(self);
    if (ready != FMOD_OK)
        return ready;
    if (loopstart)
        *loopstart = FromFrames(self->info, self->info.loopStart, loopstarttype);
    if (loopend)
        *loopend = FromFrames(self->info, self->info.loopEnd, loopendtype);
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setLoopCount(int loopcount)
{
    FMODKit::ApiLock apiLock;
    // -1 is the lowest count allowed and stands for endless looping; 0 plays through once.
    if (loopcount < -1)
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* self = Impl(this);
    self->loopCount = loopcount;
    for (SoundImpl* sub : self->subs)
        sub->loopCount = loopcount;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getLoopCount(int* loopcount)
{
    FMODKit::ApiLock apiLock;
    if (loopcount == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *loopcount = Impl(this)->loopCount;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::setUserData(void* userdata)
{
    FMODKit::ApiLock apiLock;
    // Kept on this object alone; unlike the mode or loop count, it is not passed on to the
    // sub-sounds.
    Impl(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT FMOD::Sound::getUserData(void** userdata)
{
    FMODKit::ApiLock apiLock;
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = Impl(this)->userData;
    return FMOD_OK;
}

// Keeps non-blocking opens in the loading state until the hold is lifted. Lifting it opens nothing
// by itself; that happens at the next FinishOpen call.
void FMOD_Test_HoldOpens(bool hold)
{
    FMODKit::ApiLock apiLock;
    s_HoldOpens = hold;
}

// Makes the next `count` sounds fail to open with `result`. Creations turned down earlier for bad
// arguments do not use up the count.
void FMOD_Test_FailOpens(unsigned int count, FMOD_RESULT result)
{
    FMODKit::ApiLock apiLock;
    s_FailOpens = count;
    s_FailResult = result;
}

// Applies only to creations that ask for FMOD_HARDWARE; others pass through and leave the count as
// it is.
void FMOD_Test_FailHardwareCreates(unsigned int count)
{
    FMODKit::ApiLock apiLock;
    s_FailHardware = count;
}

// Clears the hold and both counters. The stored failure result may stay, since it is read only
// while the open counter is above zero.
void FMOD_Test_Reset()
{
    FMODKit::ApiLock apiLock;
    s_HoldOpens = false;
    s_FailOpens = 0;
    s_FailHardware = 0;
}
