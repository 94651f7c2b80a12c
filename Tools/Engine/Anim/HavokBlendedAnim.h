#pragma once
// Plays a kit animation asset: its own local time, pose and root-motion delta, sampled from the
// asset's one shared animated skeleton (each instance sets the shared control's time to its own
// before sampling). Main thread only: two instances of one asset must not tick at once.
#include "Tools/Engine/Anim/IBlendedAnim.h"

class hkaAnimatedSkeleton;
class hkaPose;
class hkaSkeleton;
class ResourceHandle;

class HavokBlendedAnim : public AnimTreeNodes::IBlendedAnim
{
public:
    /// On an `AnimAsset` of kit data; in the reference pose at time 0 with an identity delta.
    explicit HavokBlendedAnim(ResourceHandle* pAnimResourceHandle);
    ~HavokBlendedAnim() override;
    HavokBlendedAnim(const HavokBlendedAnim&) = delete;
    HavokBlendedAnim& operator=(const HavokBlendedAnim&) = delete;

    const hkaPose* GetPose() const { return m_pPose; }
    hkaPose* AccessPose() { return m_pPose; }
    /// The asset's shared animated skeleton; null when the asset holds no kit data.
    hkaAnimatedSkeleton* GetAnimatedSkeleton() const;

    Type GetType() override { return Havok; }
    void Tick(float deltaSeconds, bool shouldLoop) override;
    void SetLocalTime(float localTime) override { m_LocalTime = localTime; }
    /// A, B and this share one skeleton; a non-kit operand asserts and changes nothing.
    void Blend(const IBlendedAnim* pAnimA, const IBlendedAnim* pAnimB, float weight) override;
    int GetBoneIndex(const char* pBoneName) override;
    const hkQsTransform* GetBoneLocalSpace(int boneIndex) override;
    const hkQsTransform* GetBoneModelSpace(int boneIndex) override;
    int GetBoneCount() override;
    float GetLocalTime() override { return m_LocalTime; }
    IBlendedAnim* Copy() override;
    void ExtractMotion() override { m_DeltaFrame.setIdentity(); }
    const hkQsTransform* GetDeltaFrame() const override { return &m_DeltaFrame; }
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    void ClearDeltaFrame() override { m_DeltaFrame.setIdentity(); }
    void SetDeltaFrame(const hkQsTransform* pDeltaFrame) override { m_DeltaFrame = *pDeltaFrame; }
    hkQsTransform* WriteDeltaFrame() override { return &m_DeltaFrame; }
    float GetDuration() override;

private:
    /// (Re)builds the pose on the asset's current skeleton, in its reference pose.
    void BuildPose(const hkaSkeleton* pSkeleton);

    hkQsTransform m_DeltaFrame;
    ResourceHandle* m_pAnimResourceHandle;
    unsigned char* m_pPoseMemory;
    hkaPose* m_pPose;
    float m_LocalTime;
    /// Bones of the skeleton the pose was built on.
    int m_PoseBones;
};
