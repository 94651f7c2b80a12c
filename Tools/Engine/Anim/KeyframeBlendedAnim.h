#pragma once
// Plays one keyframe animation asset: keeps a table of current controller values that callers read
// by controller name (camera paths, the engine's time scaler). No skeleton and no root motion.
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Foundation/VQMath.h"

class AnimKeyframe;
class ResourceHandle;

class KeyframeBlendedAnim : public AnimTreeNodes::IBlendedAnim
{
public:
    /// Binds the asset (or none, for a null handle).
    explicit KeyframeBlendedAnim(ResourceHandle* pAnimResourceHandle);
    ~KeyframeBlendedAnim() override;
    KeyframeBlendedAnim(const KeyframeBlendedAnim&) = delete;
    KeyframeBlendedAnim& operator=(const KeyframeBlendedAnim&) = delete;

    /// Binds another asset (or none) and rebuilds the value table; both times go back to 0. A handle
    /// whose asset is not loaded or is kit data has no controllers.
    void SetAnimAsset(ResourceHandle* pAnimResourceHandle);
    ResourceHandle* GetAnimAsset() const { return m_pAnimResourceHandle; }

    /// Every controller's value at that time into the table.
    void CalculateKeyframes(float totalTime);
    /// Copies the named controller's current value; a missing name asserts, leaves the output
    /// unchanged and gives false. `GetValueMatrix` also refuses a controller that holds no matrix.
    bool GetValueFloat(const char* pName, float* pValue) const;
    bool GetValueMatrix(const char* pName, Matrix* pValue) const;

    Type GetType() override { return Keyframe; }
    /// The table receives each controller's change since the last tick.
    void Tick(float deltaSeconds, bool shouldLoop) override;
    void SetLocalTime(float localTime) override { m_LocalTime = localTime; }
    void Blend(const IBlendedAnim* pAnimA, const IBlendedAnim* pAnimB, float weight) override;
    int GetBoneIndex(const char*) override { return -1; }
    const hkQsTransform* GetBoneLocalSpace(int) override { return nullptr; }
    const hkQsTransform* GetBoneModelSpace(int) override { return nullptr; }
    int GetBoneCount() override { return 0; }
    float GetLocalTime() override { return m_LocalTime; }
    IBlendedAnim* Copy() override;
    void ExtractMotion() override;
    const hkQsTransform* GetDeltaFrame() const override;
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    hkQsTransform* WriteDeltaFrame() override;
    float GetDuration() override;

private:
    const AnimKeyframe* GetKeyframe() const;
    void FreeTables();
    int FindController(const char* pName) const;
    /// Every controller's value at `time` into `pData`, laid out as the table.
    void Sample(float time, unsigned char* pData) const;

    ResourceHandle* m_pAnimResourceHandle;
    float m_LocalTime;
    float m_LastLocalTime;
    int m_NumControllers;
    unsigned char** m_pCurrentControllerValue;
    unsigned char* m_pControllerData;
    /// Scratch for the value at the previous time while ticking, sized as the table.
    unsigned char* m_pPreviousData;
    int m_DataSize;
};
