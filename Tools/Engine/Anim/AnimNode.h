#pragma once
// The leaf of an anim tree: plays one animation asset through a result of its own, within a window
// of the clip, counting passes against a loop count.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
class AnimNode : public Node
{
public:
    /// Reads "Animation" (also a dependency of the tree) and "LoopCount".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Makes the result: a kit or keyframe player, or, for an animation that does not resolve or
    /// holds no data (asserted), an empty keyframe result of duration 0.
    void Initialize(const InitializeDesc* pDesc) override;
    void Uninitialize() override;
    /// "%startFrame", "%endFrame" and "%clampAtEnd"; a float write of another name than
    /// "%startTime" or "%endTime" arrives as an int write of the value truncated.
    bool SetVariable(const char* pVariableName, int value) override;
    bool SetVariable(const char* pVariableName, const Vector* pValue) override { return false; }
    bool SetVariable(const char* pVariableName, const Matrix* pValue) override { return false; }
    bool SetVariable(const char* pVariableName, float value) override;
    bool SetVariable(const char* pVariableName, const char* pValue) override { return false; }
    bool GetVariable(const char* pVariableName, int* pValue) override;
    bool GetVariable(const char* pVariableName, bool* pValue) override { return false; }
    bool GetVariable(const char* pVariableName, Vector* pValue) override { return false; }
    bool GetVariable(const char* pVariableName, Matrix* pValue) override { return false; }
    bool GetVariable(const char* pVariableName, float* pValue) override;
    bool GetVariable(const char* pVariableName, const char** ppValue) override { return false; }
    /// The clip's motion between the two times, not shifted by the window.
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    void ResetAnimation() override;
    /// Resumes at the current time of the pass (the overshoot past the end carries over).
    void ResetLoopCount() override;
    float GetDuration() override { return m_EndTime - m_StartTime; }
    float GetCurrentFrame() override { return kFramesPerSecond * GetCurrentTime(); }
    float GetCurrentTime() override;
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;
    IBlendedAnim* GetIBlendedAnim() override { return m_pOutput; }
    void OnAssetReloaded(ResourceHandle* pResourceHandle) override;
    void FixUpChildren(Node** pList) override {}

    ResourceHandle* GetAnimHandle() const { return m_pAnimHandle; }
    int GetLoopCount() const { return m_LoopCount; }
    int GetCurrentLoop() const { return m_CurrentLoop; }
    float GetStartTime() const { return m_StartTime; }
    float GetEndTime() const { return m_EndTime; }
    bool GetClampAtEnd() const { return m_ClampAtEnd; }

private:
    IBlendedAnim* m_pOutput;
    ResourceHandle* m_pAnimHandle;
    int m_LoopCount;
    int m_CurrentLoop;
    float m_StartTime;
    float m_EndTime;
    bool m_ClampAtEnd;
};
} // namespace AnimTreeNodes
