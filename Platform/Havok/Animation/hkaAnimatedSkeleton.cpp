/*
 * Plays animations on a skeleton by weighted averaging: each contributing control adds its
 * transforms times its weight to a zeroed sum, which is then renormalized by the total weight.
 * Controls keep the local time, and the skeleton walks its list of them to step, to measure root
 * motion and to sample. Root motion is worked out from the time before the step, so
 * getDeltaReferenceFrame has to be called before stepDeltaTime with the same delta.
 */
#include "Platform/Havok/Animation/hkaAnimatedSkeleton.h"

#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"
#include "Platform/Havok/Common/hkError.h"

#include <cmath>

namespace
{
// A control without a binding or an animation gets duration 0, which makes Wrap hold its time at
// 0.
hkReal DurationOf(const hkaAnimationBinding* binding)
{
    return binding && binding->m_animation ? binding->m_animation->m_duration : 0.0f;
}

// Wraps `time` into [0, duration) and counts the wraps; big jumps are counted, not looped over.
void Wrap(hkReal time, hkReal duration, hkReal& timeOut, int& loopsOut)
{
    loopsOut = 0;
    // The negated comparison also catches a NaN duration.
    if (!(duration > 0.0f) || !std::isfinite(time))
    {
        timeOut = 0.0f;
        return;
    }
    if (time >= 0.0f && time < duration)
    {
        timeOut = time;
        return;
    }
    // floor rounds towards minus infinity, so a time before the start still lands inside the clip:
    // -0.5 s on a 2 s clip gives cycles -1 and a wrapped time of 1.5.
    double cycles = std::floor(static_cast<double>(time) / duration);
    // Keeps the count within the range of int for the cast at the end.
    if (cycles > 1e9)
        cycles = 1e9;
    if (cycles < -1e9)
        cycles = -1e9;
    hkReal wrapped = static_cast<hkReal>(static_cast<double>(time) - cycles * duration);
    // Rounding back to hkReal can give the duration itself, for example for a tiny negative time,
    // and a clamped count leaves a far larger remainder. Both go to 0 to keep the range half-open.
    if (!(wrapped >= 0.0f) || wrapped >= duration)
        wrapped = 0.0f;
    timeOut = wrapped;
    loopsOut = static_cast<int>(cycles);
}
} // namespace

hkaDefaultAnimationControl::hkaDefaultAnimationControl(const hkaAnimationBinding* binding, hkBool enabled, int)
    : m_binding(binding), m_enabled(enabled)
{
    if (binding)
        binding->addReference();
}

hkaDefaultAnimationControl::~hkaDefaultAnimationControl()
{
    if (m_binding)
        m_binding->removeReference();
}

void hkaDefaultAnimationControl::setLocalTime(hkReal time)
{
    int loops;
    Wrap(time, DurationOf(m_binding), m_localTime, loops);
}

void hkaDefaultAnimationControl::getFutureTime(hkReal deltaTime, hkReal& timeOut, int& loopsOut) const
{
    // At speed 1.5 and local time 1.8 in a 2 s clip, a step of 0.2 reaches 2.1, so the result is
    // time 0.1 and 1 loop.
    Wrap(m_localTime + deltaTime * m_playbackSpeed, DurationOf(m_binding), timeOut, loopsOut);
}

void hkaDefaultAnimationControl::stepDeltaTime(hkReal deltaTime)
{
    int loops;
    // m_localTime is both input and output: the new time is summed by value before Wrap writes the
    // result.
    getFutureTime(deltaTime, m_localTime, loops);
}

hkaAnimatedSkeleton::hkaAnimatedSkeleton(const hkaSkeleton* skeleton) : m_skeleton(skeleton)
{
    if (skeleton)
    {
        skeleton->addReference();
        m_boneWeights.setSize(skeleton->getNumBones());
    }
}

hkaAnimatedSkeleton::~hkaAnimatedSkeleton()
{
    for (hkaDefaultAnimationControl* control : m_controls)
        control->removeReference();
    if (m_skeleton)
        m_skeleton->removeReference();
}

void hkaAnimatedSkeleton::addAnimationControl(hkaDefaultAnimationControl* control)
{
    if (!control)
        return;
    // There is no check for duplicates: a control added twice is stepped twice per tick and counts
    // double in the blends.
    control->addReference();
    m_controls.pushBack(control);
}

void hkaAnimatedSkeleton::removeAnimationControl(hkaDefaultAnimationControl* control)
{
    int index = m_controls.indexOf(control);
    if (index < 0)
        return;
    m_controls.removeAtAndCopy(index);
    control->removeReference();
}

void hkaAnimatedSkeleton::stepDeltaTime(hkReal deltaTime)
{
    // Disabled and zero-weight controls advance too, so one that is enabled later joins at the
    // time it has reached meanwhile.
    for (hkaDefaultAnimationControl* control : m_controls)
        control->stepDeltaTime(deltaTime);
}

void hkaAnimatedSkeleton::getDeltaReferenceFrame(hkReal deltaTime, hkQsTransform& deltaOut) const
{
    hkQsTransform sum;
    sum.setZero();
    hkReal total = 0.0f;
    for (const hkaDefaultAnimationControl* control : m_controls)
    {
        const hkaAnimationBinding* binding = control->getAnimationBinding();
        hkReal weight = control->getMasterWeight();
        if (!control->isEnabled() || !(weight > 0.0f) || !binding || !binding->m_animation)
            continue;
        hkReal future;
        int loops;
        control->getFutureTime(deltaTime, future, loops);
        hkQsTransform delta;
        binding->m_animation->getExtractedMotionDeltaReferenceFrame(control->getLocalTime(), future, loops, delta);
        // Weights need not add up to 1, as the total divides out below: weights 1 and 3 blend as
        // 0.25 and 0.75.
        sum.blendAddMul(delta, weight);
        total += weight;
    }
    if (total > 0.0f)
    {
        sum.fastRenormalize(total);
        deltaOut = sum;
    }
    else
        deltaOut.setIdentity();
}

void hkaAnimatedSkeleton::sampleAndCombineAnimations(hkQsTransform* poseLocalSpaceOut, hkaChunkCache* cache) const
{
    int numBones = m_skeleton ? m_skeleton->getNumBones() : 0;
    // Also guards &m_boneWeights[0] below, which needs at least one element.
    if (numBones == 0 || !poseLocalSpaceOut)
        return;
    // Bones added to the skeleton after this object was made still get a weight.
    if (m_boneWeights.getSize() < numBones)
        m_boneWeights.setSize(numBones);
    hkReal* weights = &m_boneWeights[0];
    for (int b = 0; b < numBones; ++b)
    {
        poseLocalSpaceOut[b].setZero();
        weights[b] = 0.0f;
    }
    for (const hkaDefaultAnimationControl* control : m_controls)
    {
        const hkaAnimationBinding* binding = control->getAnimationBinding();
        hkReal weight = control->getMasterWeight();
        if (!control->isEnabled() || !(weight > 0.0f) || !binding || !binding->m_animation)
            continue;
        const hkaAnimation* animation = binding->m_animation;
        int numTracks = animation->getNumberOfTransformTracks();
        if (binding->m_transformTrackToBoneIndices.getSize() < numTracks)
            numTracks = binding->m_transformTrackToBoneIndices.getSize();
        if (numTracks == 0)
            continue;
        // sampleTracks writes every track of the animation, bound or not, so the buffer is sized
        // by the animation and not by numTracks.
        if (m_trackSamples.getSize() < animation->getNumberOfTransformTracks())
            m_trackSamples.setSize(animation->getNumberOfTransformTracks());
        hkQsTransform* samples = &m_trackSamples[0];
        animation->sampleTracks(control->getLocalTime(), samples, cache);
        for (int t = 0; t < numTracks; ++t)
        {
            int bone = binding->m_transformTrackToBoneIndices[t];
            if (bone < 0)
                continue;
            if (bone >= numBones)
            {
                HK_ERROR(HK_ANIMATION_ERROR, "binding: track %d drives bone %d of a skeleton of %d bones", t, bone,
                         numBones);
                continue;
            }
            poseLocalSpaceOut[bone].blendAddMul(samples[t], weight);
            // Summed per bone, since a clip may drive just some of them. With controls of weight 1
            // and 3 where only the first drives bone 5, that bone's sum is 1 and it follows the
            // first control fully.
            weights[bone] += weight;
        }
    }
    const hkQsTransform* reference = m_skeleton->getReferencePose();
    for (int b = 0; b < numBones; ++b)
    {
        if (weights[b] > 0.0f)
            poseLocalSpaceOut[b].fastRenormalize(weights[b]);
        else
            poseLocalSpaceOut[b] = reference[b];
        if (m_skeleton->getBone(b).m_lockTranslation)
            poseLocalSpaceOut[b].m_translation = reference[b].m_translation;
    }
}
