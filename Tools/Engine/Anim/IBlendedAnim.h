#pragma once
// What an animation gives the rest of the animation system: a local time, a pose (or, for keyframe
// animations, a table of values), the root motion of the last step, and blending of two results.
#include "Platform/Havok/HavokMath.h"

namespace AnimTreeNodes
{
class IBlendedAnim
{
public:
    enum Type
    {
        Havok = 0,
        Keyframe = 1,
    };

    virtual ~IBlendedAnim() {}
    virtual Type GetType() = 0;
    /// Advances by the step and samples.
    virtual void Tick(float deltaSeconds, bool shouldLoop) = 0;
    virtual void SetLocalTime(float localTime) = 0;
    /// Makes this the blend of A and B; `weight` is B's share.
    virtual void Blend(const IBlendedAnim* pAnimA, const IBlendedAnim* pAnimB, float weight) = 0;
    /// -1 when absent.
    virtual int GetBoneIndex(const char* pBoneName) = 0;
    virtual const hkQsTransform* GetBoneLocalSpace(int boneIndex) = 0;
    virtual const hkQsTransform* GetBoneModelSpace(int boneIndex) = 0;
    virtual int GetBoneCount() = 0;
    virtual float GetLocalTime() = 0;
    /// A new instance on the same asset with fresh state; the caller owns it.
    virtual IBlendedAnim* Copy() = 0;
    /// The root motion has been taken: the delta frame becomes identity.
    virtual void ExtractMotion() = 0;
    virtual const hkQsTransform* GetDeltaFrame() const = 0;
    /// Root motion between two local times of the animation.
    virtual void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) = 0;
    /// Asserts: only implementations that keep a delta frame support it.
    virtual void ClearDeltaFrame();
    /// Asserts: only implementations that keep a delta frame support it.
    virtual void SetDeltaFrame(const hkQsTransform* pDeltaFrame);
    virtual hkQsTransform* WriteDeltaFrame() = 0;
    virtual float GetDuration() = 0;
};
} // namespace AnimTreeNodes
