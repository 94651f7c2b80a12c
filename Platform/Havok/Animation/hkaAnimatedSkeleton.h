#pragma once
// Playback: controls that keep a local time on a binding's animation, and the animated skeleton
// that steps them, takes their root motion and blends their samples into a pose.
#include "Platform/Havok/Animation/hkaAnimation.h"

class hkaChunkCache;

class hkaDefaultAnimationControl : public hkReferencedObject
{
public:
    /// Takes a reference to the binding. `maxCycles` -1 is unlimited (the only mode: time always
    /// wraps modulo the duration).
    hkaDefaultAnimationControl(const hkaAnimationBinding* binding, hkBool enabled = true, int maxCycles = -1);
    ~hkaDefaultAnimationControl() override;

    const hkaAnimationBinding* getAnimationBinding() const { return m_binding; }
    hkReal getLocalTime() const { return m_localTime; }
    /// Wrapped into [0, duration).
    void setLocalTime(hkReal time);
    hkReal getPlaybackSpeed() const { return m_playbackSpeed; }
    void setPlaybackSpeed(hkReal speed) { m_playbackSpeed = speed; }
    hkReal getMasterWeight() const { return m_masterWeight; }
    void setMasterWeight(hkReal weight) { m_masterWeight = weight; }
    hkBool isEnabled() const { return m_enabled; }
    void setEnabled(hkBool enabled) { m_enabled = enabled; }

    /// Where `deltaTime` of playback would take the control: the new local time and how many times
    /// the clip wraps on the way (negative when playing backwards).
    void getFutureTime(hkReal deltaTime, hkReal& timeOut, int& loopsOut) const;
    void stepDeltaTime(hkReal deltaTime);

private:
    const hkaAnimationBinding* m_binding;
    hkReal m_localTime = 0.0f;
    hkReal m_playbackSpeed = 1.0f;
    hkReal m_masterWeight = 1.0f;
    hkBool m_enabled;
};

class hkaAnimatedSkeleton : public hkReferencedObject
{
public:
    explicit hkaAnimatedSkeleton(const hkaSkeleton* skeleton);
    ~hkaAnimatedSkeleton() override;

    const hkaSkeleton* getSkeleton() const { return m_skeleton; }
    /// Takes a reference to the control.
    void addAnimationControl(hkaDefaultAnimationControl* control);
    /// Gives the reference back; a control not added is ignored.
    void removeAnimationControl(hkaDefaultAnimationControl* control);
    int getNumAnimationControls() const { return m_controls.getSize(); }
    hkaDefaultAnimationControl* getAnimationControl(int i) const { return m_controls[i]; }

    void stepDeltaTime(hkReal deltaTime);
    /// The root motion the coming step of `deltaTime` makes, across a wrap of the clip: the
    /// weighted blend of the enabled controls' extracted motion (identity without any).
    void getDeltaReferenceFrame(hkReal deltaTime, hkQsTransform& deltaOut) const;
    /// The weighted blend of the enabled controls' samples at their local times into one local
    /// transform per bone. Bones no track drives keep the reference pose; bones with locked
    /// translation keep its translation. Tracks bound to no bone or to a bone outside the skeleton
    /// are skipped (the latter after a kit error). Allocates only when a control brings more tracks
    /// than any before it: the scratch space is the skeleton's own.
    void sampleAndCombineAnimations(hkQsTransform* poseLocalSpaceOut, hkaChunkCache* cache = nullptr) const;

private:
    const hkaSkeleton* m_skeleton;
    hkArray<hkaDefaultAnimationControl*> m_controls;
    // Scratch for sampling: a weight per bone (sized at construction) and the samples of the
    // largest clip seen so far, so a tick allocates nothing.
    mutable hkArray<hkReal> m_boneWeights;
    mutable hkArray<hkQsTransform> m_trackSamples;
};
