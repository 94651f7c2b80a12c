#pragma once
// Sampled animations (uniform samples over the duration, interpolated between them), with an
// optional track of extracted motion; bindings of tracks to bones; the container a pack holds.
#include "Platform/Havok/Animation/hkaSkeleton.h"

class hkaChunkCache;

class hkaAnimation : public hkReferencedObject
{
public:
    /// Tracks per frame and frames are at most these (a pack is refused past them).
    static const int MAX_TRACKS = hkaSkeleton::MAX_BONES;
    static const int MAX_FRAMES = 1 << 20;

    /// `numFrames` samples of `numTracks` tracks spread evenly over `duration` seconds (one frame
    /// holds still). Every sample starts at the identity. Counts out of range are a kit error and
    /// give an empty animation.
    hkaAnimation(hkReal duration, int numTracks, int numFrames);
    ~hkaAnimation() override = default;

    hkReal m_duration;

    int getNumberOfTransformTracks() const { return m_numTracks; }
    int getNumFrames() const { return m_numFrames; }
    /// Sample `track` of `frame`, for writing.
    hkQsTransform& accessSample(int frame, int track) { return m_samples[frame * m_numTracks + track]; }
    const hkQsTransform& getSample(int frame, int track) const { return m_samples[frame * m_numTracks + track]; }

    /// Every track at `time` (clamped to the duration) into `out` (one per track). The cache, when
    /// given, counts the lookup.
    void sampleTracks(hkReal time, hkQsTransform* out, hkaChunkCache* cache = nullptr) const;

    /// Extracted motion: one reference-frame sample per frame, absent until enabled.
    void enableExtractedMotion();
    bool hasExtractedMotion() const { return !m_motion.isEmpty(); }
    hkQsTransform& accessMotionSample(int frame) { return m_motion[frame]; }
    const hkQsTransform& getMotionSample(int frame) const { return m_motion[frame]; }
    /// The reference frame at `time` (clamped), identity without extracted motion.
    void getExtractedMotionReferenceFrame(hkReal time, hkQsTransform& out) const;
    /// The motion from `time0` to `time1` seen from the frame at `time0`, where the clip wrapped
    /// `loops` times in between: forwards (loops > 0) the rest of the clip, loops - 1 whole clips,
    /// then the start of the clip up to `time1`; backwards (loops < 0) the same the other way.
    void getExtractedMotionDeltaReferenceFrame(hkReal time0, hkReal time1, int loops, hkQsTransform& out) const;

private:
    void frameAt(hkReal time, int& frame, hkReal& fraction) const;

    int m_numTracks;
    int m_numFrames;
    hkArray<hkQsTransform> m_samples;
    hkArray<hkQsTransform> m_motion;
};

class hkaAnimationBinding : public hkReferencedObject
{
public:
    /// Takes a reference to the animation. Tracks start unbound (-1), or bound track i to bone i
    /// when `identity`.
    explicit hkaAnimationBinding(hkaAnimation* animation, bool identity = true);
    ~hkaAnimationBinding() override;

    hkaAnimation* m_animation;
    /// The bone of each track, -1 for none.
    hkArray<hkInt16> m_transformTrackToBoneIndices;
};

class hkaAnimationContainer : public hkReferencedObject
{
public:
    hkaAnimationContainer() = default;
    /// Releases the references it holds.
    ~hkaAnimationContainer() override;

    /// Each takes a reference.
    void addSkeleton(hkaSkeleton* skeleton);
    void addAnimation(hkaAnimation* animation);
    void addBinding(hkaAnimationBinding* binding);

    hkArray<hkaSkeleton*> m_skeletons;
    hkArray<hkaAnimation*> m_animations;
    hkArray<hkaAnimationBinding*> m_bindings;
};

extern const hkClass hkaAnimationClass;
extern const hkClass hkaAnimationBindingClass;
extern const hkClass hkaAnimationContainerClass;

/// Registers the four kinds with the pack container (done on its own once the pack code is
/// linked; call it where only the classes are referred to by name).
void hkaRegisterAnimationPackClasses();
