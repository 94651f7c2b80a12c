/*
 * Turns the active voices into a block of interleaved 16-bit stereo at the output rate. Mix clears
 * the float buffers, lets each active voice add itself to the dry mix and to two reverb sends,
 * runs each send through its reverb into the same mix, then rounds and clamps the sum into
 * outBuffer. What carries over from block to block is the voices' cursors and the reverbs' delay
 * lines, so blocks must be mixed in order. ResetReverb has to size the delay lines before the
 * first Mix, since the reverb indexes them without checking.
 */
#include "Platform/FMOD/FMODInternal.h"

#include <algorithm>
#include <cmath>

namespace FMODKit
{
namespace
{
// Comb delays of the reverb (samples at 48 kHz); the right side is spread a little for width.
const uint32_t kCombDelays[4] = {1694, 1760, 1623, 1548};
const uint32_t kStereoSpread = 25;
const float kMaxReflectionsDelay = 0.3f;

// Millibels are hundredths of a decibel: 0 gives 1.0 and -2000 gives 0.1. From -10000 down the
// result is exact silence, which lets MixVoice skip a send.
float Millibels(int mb)
{
    return mb <= -10000 ? 0.0f : std::pow(10.0f, float(mb) / 2000.0f);
}

// Multiplies the volumes from the voice's group up to the root. One paused group anywhere on the
// way returns false and leaves *volume unwritten, so callers must test the result first.
bool GroupChain(const GroupImpl* group, float* volume)
{
    float v = 1.0f;
    for (; group; group = group->parent)
    {
        if (group->paused)
            return false;
        v *= group->volume;
    }
    *volume = v;
    return true;
}

float Length(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

// Distance attenuation and pan of a 3-D voice from the listener.
void Position3D(const SystemImpl* system, const Voice& v, float* attenuation, float* pan)
{
    float dx = v.position.x - system->listenerPos.x;
    float dy = v.position.y - system->listenerPos.y;
    float dz = v.position.z - system->listenerPos.z;
    float d = Length(dx, dy, dz);
    *attenuation = DistanceGain(d, v.minDistance, v.maxDistance, v.mode);
    *pan = 0.0f;
    // At the listener's own position there is no direction, so the pan stays centred and the
    // division below is avoided.
    if (d > 1e-6f)
    {
        // Left-handed: with forward +Z and up +Y, right is +X.
        const FMOD_VECTOR& f = system->listenerForward;
        const FMOD_VECTOR& u = system->listenerUp;
        float rx = u.y * f.z - u.z * f.y;
        float ry = u.z * f.x - u.x * f.z;
        float rz = u.x * f.y - u.y * f.x;
        float rl = Length(rx, ry, rz);
        // The pan is the cosine of the angle to the right axis: 1 at the right, -1 at the left, 0
        // both straight ahead and straight behind. Parallel forward and up vectors have no right
        // axis and leave the pan centred.
        if (rl > 1e-6f)
            *pan = std::max(-1.0f, std::min(1.0f, (dx * rx + dy * ry + dz * rz) / (d * rl)));
    }
}

// A loopCount of 0 means no repeats are left, and a negative one never runs out because Advance
// only decrements positive counts.
bool Loops(const Voice& v)
{
    return (v.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0 && v.loopCount != 0;
}

// Moves the cursor by one output frame; false when the sound has ended.
bool Advance(Voice& v, uint64_t step)
{
    const FMODBankSubSound& info = v.sound->info;
    uint64_t loopStart = uint64_t(info.loopStart) << 32;
    // loopEnd is the last frame inside the loop, so the boundary lies one frame after it.
    uint64_t loopEndNext = (uint64_t(info.loopEnd) + 1) << 32;
    if (v.backwards)
    {
        // Cursors stay below 2^63 (frames fit in 31 bits), so signed arithmetic is safe here.
        int64_t c = int64_t(v.cursor) - int64_t(step);
        if (c < int64_t(loopStart))
        {
            // Reflects the overshoot: with loopStart 10, a cursor at 9.5 becomes 10.5 and plays
            // forwards again.
            c = 2 * int64_t(loopStart) - c;
            v.backwards = false;
            // A step longer than the loop would bounce past its end.
            if (c >= int64_t(loopEndNext))
                c = int64_t(loopStart);
        }
        v.cursor = uint64_t(c);
        return true;
    }
    v.cursor += step;
    // A step longer than the loop may wrap several times, and each wrap uses up one repeat.
    while (Loops(v) && v.cursor >= loopEndNext)
    {
        if (v.loopCount > 0)
            --v.loopCount;
        if (v.mode & FMOD_LOOP_NORMAL)
            v.cursor -= loopEndNext - loopStart;
        else
        {
            // Folds the overshoot back from the last frame. For a loop of frames 0 to 9, a cursor
            // of 10.5 is 0.5 over and returns to 8.5. Overshoots longer than the loop stop at
            // loopStart.
            uint64_t over = v.cursor - loopEndNext;
            uint64_t last = loopEndNext - (uint64_t(1) << 32);
            v.cursor = last > over && last - over >= loopStart ? last - over : loopStart;
            v.backwards = true;
            break;
        }
    }
    return (v.cursor >> 32) < info.frames;
}

// The frame after `frame` in the direction of play, for interpolation.
uint32_t NextFrame(const Voice& v, uint32_t frame)
{
    const FMODBankSubSound& info = v.sound->info;
    if (v.backwards)
        return frame > info.loopStart ? frame - 1 : frame;
    // Blends the last loop frame into the first, so the seam of a repeating loop does not click.
    if (frame == info.loopEnd && Loops(v) && (v.mode & FMOD_LOOP_NORMAL))
        return info.loopStart;
    // The final frame is its own neighbour, which keeps the read inside the sample data.
    return frame + 1 < info.frames ? frame + 1 : frame;
}

void MixVoice(SystemImpl* system, uint32_t index, uint32_t frames)
{
    Voice& v = system->voices[index];
    // A paused voice or group returns before the cursor moves, so playback resumes at the same
    // frame.
    float chain;
    if (v.paused || !GroupChain(v.group, &chain))
        return;
    float attenuation = 1.0f, pan = v.pan;
    if (v.mode & FMOD_3D)
        Position3D(system, v, &attenuation, &pan);
    // Works as a balance control: the centre leaves both sides at full gain, and a pan of 0.5
    // gives left 0.5 and right 1.
    float left = std::min(1.0f, 1.0f - pan), right = std::min(1.0f, 1.0f + pan);
    float level = v.volume * chain * attenuation;
    float dry = level * Millibels(v.direct);
    float send[2] = {level * Millibels(v.reverb.props[0].Room), level * Millibels(v.reverb.props[1].Room)};
    // Source frames per output frame in 32.32 fixed point: 24000 Hz gives 0.5, or 2147483648.
    uint64_t step = uint64_t(double(v.frequency) * 4294967296.0 / double(kOutputRate) + 0.5);
    uint32_t channels = v.sound->info.channels;
    // Samples in memory are read directly; a stream's go through its window.
    const int16_t* pcm = v.sound->stream ? nullptr : v.sound->pcm.data();
    float* out = system->mixBuffer.data();
    for (uint32_t i = 0; i < frames; ++i)
    {
        uint32_t frame = uint32_t(v.cursor >> 32);
        uint32_t next = NextFrame(v, frame);
        float t = float(uint32_t(v.cursor)) * (1.0f / 4294967296.0f);
        float s[2] = {0.0f, 0.0f};
        for (uint32_t c = 0; c < channels; ++c)
        {
            float a = float(pcm ? pcm[size_t(frame) * channels + c] : SampleAt(v.sound, frame, c));
            float b = float(pcm ? pcm[size_t(next) * channels + c] : SampleAt(v.sound, next, c));
            s[c] = (a + (b - a) * t) * (1.0f / 32768.0f);
        }
        if (channels == 1)
            s[1] = s[0];
        float l = s[0] * left, r = s[1] * right;
        out[i * 2] += l * dry;
        out[i * 2 + 1] += r * dry;
        for (int k = 0; k < 2; ++k)
            if (send[k] > 0.0f)
            {
                system->sendBuffer[k][i * 2] += l * send[k];
                system->sendBuffer[k][i * 2 + 1] += r * send[k];
            }
        // The rest of the block keeps what other voices added; this one contributes nothing more.
        if (!Advance(v, step))
        {
            EndVoice(system, index);
            return;
        }
    }
}

void MixReverb(Reverb& reverb, const float* in, float* out, uint32_t frames)
{
    const FMOD_REVERB_PROPERTIES& p = reverb.props;
    if (p.Room <= -10000)
    {
        // A silenced instance stops at once and starts clean when it is given settings again.
        if (reverb.dirty)
        {
            for (auto& side : reverb.comb)
                for (auto& line : side)
                    std::fill(line.begin(), line.end(), 0.0f);
            std::fill(reverb.early.begin(), reverb.early.end(), 0.0f);
            reverb.dirty = false;
        }
        return;
    }
    reverb.dirty = true;
    float wet = Millibels(p.Room);
    float early = Millibels(p.Reflections);
    float decay = std::max(0.1f, std::min(20.0f, p.DecayTime));
    float feedback[2][4];
    // Each comb loses 60 dB over the decay time, whatever its length. A 1694-sample line with a 1
    // s decay gets about 0.784 per pass.
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 4; ++k)
            feedback[s][k] = std::pow(10.0f, -3.0f * float(reverb.comb[s][k].size()) / (decay * float(kOutputRate)));
    float delaySeconds = std::max(0.0f, std::min(kMaxReflectionsDelay, p.ReflectionsDelay));
    uint32_t delay = uint32_t(delaySeconds * float(kOutputRate));
    uint32_t earlySize = uint32_t(reverb.early.size());
    for (uint32_t i = 0; i < frames; ++i)
    {
        float mono = (in[i * 2] + in[i * 2 + 1]) * 0.5f;
        // Stored before the read below, so a delay of 0 returns the current sample. Adding
        // earlySize there keeps the unsigned subtraction from wrapping.
        reverb.early[reverb.earlyPos] = mono;
        float reflection = reverb.early[(reverb.earlyPos + earlySize - delay) % earlySize];
        reverb.earlyPos = (reverb.earlyPos + 1) % earlySize;
        for (int s = 0; s < 2; ++s)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                Vector<float>& line = reverb.comb[s][k];
                uint32_t& pos = reverb.combPos[s][k];
                // The slot about to be overwritten holds the oldest sample, so the delay equals
                // the line's length.
                float y = line[pos];
                line[pos] = mono + y * feedback[s][k];
                pos = pos + 1 == line.size() ? 0 : pos + 1;
                sum += y;
            }
            out[i * 2 + s] += wet * (sum * 0.25f + early * reflection);
        }
    }
}
} // namespace

float DistanceGain(float distance, float minDistance, float maxDistance, FMOD_MODE mode)
{
    float d = distance, lo = minDistance, hi = maxDistance;
    // Testing against both ends first means equal distances never divide by zero. With 10 and 110,
    // a distance of 60 gives 0.5.
    if (mode & FMOD_3D_LINEARROLLOFF)
        return d <= lo ? 1.0f : (d >= hi ? 0.0f : (hi - d) / (hi - lo));
    // Inverse roll-off, held beyond the maximum: with 1 and 100, distance 4 gives 0.25 and
    // anything past 100 stays at 0.01.
    return d <= lo ? 1.0f : lo / std::min(d, hi);
}

float ListenerDistance(const SystemImpl* system, const FMOD_VECTOR& position)
{
    return Length(position.x - system->listenerPos.x, position.y - system->listenerPos.y,
                  position.z - system->listenerPos.z);
}

void ResetReverb(Reverb* reverb)
{
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 4; ++k)
        {
            reverb->comb[s][k].assign(kCombDelays[k] + (s ? kStereoSpread : 0), 0.0f);
            reverb->combPos[s][k] = 0;
        }
    // One slot more than the longest delay, so that delay reads the oldest sample and not the one
    // just written.
    reverb->early.assign(uint32_t(kMaxReflectionsDelay * float(kOutputRate)) + 1, 0.0f);
    reverb->earlyPos = 0;
    reverb->dirty = false;
}

void Mix(SystemImpl* system, uint32_t frames)
{
    system->mixBuffer.assign(size_t(frames) * 2, 0.0f);
    for (auto& send : system->sendBuffer)
        send.assign(size_t(frames) * 2, 0.0f);
    for (uint32_t i = 0; i < system->voices.size(); ++i)
        if (system->voices[i].active)
            MixVoice(system, i, frames);
    for (int k = 0; k < 2; ++k)
        MixReverb(system->reverbs[k], system->sendBuffer[k].data(), system->mixBuffer.data(), frames);
    system->outBuffer.resize(size_t(frames) * 2);
    for (size_t i = 0; i < size_t(frames) * 2; ++i)
    {
        // Rounds to the nearest integer. The clamp must come before the cast, as loud mixes exceed
        // the 16-bit range.
        float v = std::floor(system->mixBuffer[i] * 32767.0f + 0.5f);
        system->outBuffer[i] = int16_t(std::max(-32768.0f, std::min(32767.0f, v)));
    }
}
} // namespace FMODKit
