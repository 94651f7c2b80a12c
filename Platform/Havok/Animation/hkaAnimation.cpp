/*
 * Stores uniformly spaced transforms and reads them back at any time by interpolating between two
 * neighbouring frames. frameAt turns a time into a frame and a fraction for both track samples and
 * extracted motion, and the delta function composes motion across clip wraps from single reference
 * frames. Bindings and containers keep what they point to alive through reference counts.
 */
#include "Platform/Havok/Animation/hkaAnimation.h"

#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"
#include "Platform/Havok/Common/hkError.h"

#include <cmath>

hkaAnimation::hkaAnimation(hkReal duration, int numTracks, int numFrames)
    : m_duration(duration), m_numTracks(numTracks), m_numFrames(numFrames)
{
    // The product is taken in long long so that the check itself cannot overflow. It caps the
    // samples at 16,777,216: a clip of 1 << 20 frames can have at most 16 tracks.
    if (numTracks < 0 || numTracks > MAX_TRACKS || numFrames < 1 || numFrames > MAX_FRAMES ||
        static_cast<long long>(numTracks) * numFrames > (1LL << 24) || !std::isfinite(duration) || duration < 0.0f)
    {
        HK_ERROR(HK_ANIMATION_ERROR, "animation: %d tracks, %d frames over %g s are out of range", numTracks, numFrames,
                 static_cast<double>(duration));
        m_duration = 0.0f;
        m_numTracks = 0;
        // One frame and not zero, so that frame 0, the fallback of frameAt, still exists for
        // extracted motion.
        m_numFrames = 1;
    }
    m_samples.setSize(m_numTracks * m_numFrames);
    for (hkQsTransform& t : m_samples)
        t.setIdentity();
}

void hkaAnimation::frameAt(hkReal time, int& frame, hkReal& fraction) const
{
    frame = 0;
    fraction = 0.0f;
    // Written with negated comparisons so that a NaN time also ends at frame 0.
    if (m_numFrames < 2 || !(m_duration > 0.0f) || !(time > 0.0f))
        return;
    if (time >= m_duration)
    {
        frame = m_numFrames - 1;
        return;
    }
    // N frames have N - 1 gaps between them. With 5 frames over 2 s, time 0.75 gives position 1.5:
    // frame 1, fraction 0.5.
    hkReal position = time / m_duration * static_cast<hkReal>(m_numFrames - 1);
    frame = static_cast<int>(position);
    // Rounding can lift a time just below the duration onto the last frame. Fraction 0 then keeps
    // callers from reading frame + 1 past the end.
    if (frame >= m_numFrames - 1)
    {
        frame = m_numFrames - 1;
        return;
    }
    fraction = position - static_cast<hkReal>(frame);
}

void hkaAnimation::sampleTracks(hkReal time, hkQsTransform* out, hkaChunkCache* cache) const
{
    int frame;
    hkReal fraction;
    frameAt(time, frame, fraction);
    // Keyed by this object's address and the frame. The samples come from m_samples with or
    // without a cache.
    if (cache)
        cache->lookup(reinterpret_cast<hkUlong>(this), frame);
    for (int t = 0; t < m_numTracks; ++t)
    {
        if (fraction == 0.0f)
            out[t] = getSample(frame, t);
        else
            out[t].setInterpolate4(getSample(frame, t), getSample(frame + 1, t), fraction);
    }
}

void hkaAnimation::enableExtractedMotion()
{
    // A second call keeps the motion already written.
    if (!m_motion.isEmpty())
        return;
    m_motion.setSize(m_numFrames);
    for (hkQsTransform& t : m_motion)
        t.setIdentity();
}

void hkaAnimation::getExtractedMotionReferenceFrame(hkReal time, hkQsTransform& out) const
{
    if (m_motion.isEmpty())
    {
        out.setIdentity();
        return;
    }
    int frame;
    hkReal fraction;
    frameAt(time, frame, fraction);
    if (fraction == 0.0f)
        out = m_motion[frame];
    else
        out.setInterpolate4(m_motion[frame], m_motion[frame + 1], fraction);
}

void hkaAnimation::getExtractedMotionDeltaReferenceFrame(hkReal time0, hkReal time1, int loops,
                                                         hkQsTransform& out) const
{
    hkQsTransform at0, at1;
    getExtractedMotionReferenceFrame(time0, at0);
    getExtractedMotionReferenceFrame(time1, at1);
    if (loops == 0)
    {
        // The pose at time1 expressed in the frame of time0: inverse(at0) times at1.
        out.setMulInverseMul(at0, at1);
        return;
    }
    hkQsTransform start, end;
    getExtractedMotionReferenceFrame(0.0f, start);
    getExtractedMotionReferenceFrame(m_duration, end);
    // Forwards: time0 to the end, whole clips, the start to time1. Backwards: time0 to the start,
    // whole clips backwards, the end to time1.
    const hkQsTransform& turn = loops > 0 ? end : start;
    const hkQsTransform& resume = loops > 0 ? start : end;
    hkQsTransform whole;
    whole.setMulInverseMul(resume, turn);
    hkQsTransform delta;
    // On a 2 s clip going from 1.8 to 0.1 with 1 loop, delta covers 1.8 to 2, no whole clip
    // follows, and last covers 0 to 0.1.
    delta.setMulInverseMul(at0, turn);
    // Whole clips by repeated squaring: a clip of a tiny duration may wrap a billion times a step.
    long long wholeClips = (loops > 0 ? static_cast<long long>(loops) : -static_cast<long long>(loops)) - 1;
    // Each set bit of wholeClips multiplies in the power that whole has reached. 6 loops leave 5
    // whole clips, binary 101, so delta takes the first and the fourth power in three rounds.
    while (wholeClips > 0)
    {
        if (wholeClips & 1)
            delta.setMul(delta, whole);
        whole.setMul(whole, whole);
        wholeClips >>= 1;
    }
    hkQsTransform last;
    last.setMulInverseMul(resume, at1);
    out.setMul(delta, last);
}

hkaAnimationBinding::hkaAnimationBinding(hkaAnimation* animation, bool identity) : m_animation(animation)
{
    int tracks = 0;
    if (animation)
    {
        animation->addReference();
        tracks = animation->getNumberOfTransformTracks();
    }
    m_transformTrackToBoneIndices.setSize(tracks);
    for (int i = 0; i < tracks; ++i)
        m_transformTrackToBoneIndices[i] = static_cast<hkInt16>(identity ? i : -1);
}

hkaAnimationBinding::~hkaAnimationBinding()
{
    if (m_animation)
        m_animation->removeReference();
}

hkaAnimationContainer::~hkaAnimationContainer()
{
    // A binding holds its own reference to its animation, so the order of these loops does not
    // matter.
    for (hkaSkeleton* s : m_skeletons)
        s->removeReference();
    for (hkaAnimation* a : m_animations)
        a->removeReference();
    for (hkaAnimationBinding* b : m_bindings)
        b->removeReference();
}

void hkaAnimationContainer::addSkeleton(hkaSkeleton* skeleton)
{
    // Null is not accepted here, unlike in the binding's constructor: the pointer is used at once.
    skeleton->addReference();
    m_skeletons.pushBack(skeleton);
}

void hkaAnimationContainer::addAnimation(hkaAnimation* animation)
{
    animation->addReference();
    m_animations.pushBack(animation);
}

void hkaAnimationContainer::addBinding(hkaAnimationBinding* binding)
{
    binding->addReference();
    m_bindings.pushBack(binding);
}
