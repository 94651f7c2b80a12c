#pragma once
// Carries the entity that plays the tree onto a target transform during a window of its input's
// animation, through the entity's impulses, and drops the input's root motion while it moves.
#include "Platform/Havok/HavokMath.h"
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
class MoveToNode : public PassThroughNode
{
public:
    /// "StartFrame" and "EndFrame" as seconds (-1 stays -1), "InputFrom" and "VariableName" (31
    /// characters kept).
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Holds the entity; the target becomes the identity, not drawn, and nothing moves until a
    /// target is set. A tree without an entity asserts and the node only passes through.
    void Initialize(const InitializeDesc* pDesc) override;
    void Uninitialize() override;
    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    /// The target matrix; null switches the move off. The input always receives the same pointer.
    bool SetVariable(const char* pVariableName, const Matrix* pValue) override;
    bool GetVariable(const char* pVariableName, Matrix* pValue) override;
    /// "RenderMoveTo": draw the target.
    bool SetVariable(const char* pVariableName, int value) override;
    bool GetVariable(const char* pVariableName, int* pValue) override;
    bool GetVariable(const char* pVariableName, bool* pValue) override;
    /// The input's, then a new run: not landed, enabled, window recomputed.
    void ResetAnimation() override;
    /// The input's, then the window recomputed; the landing stays.
    void ResetLoopCount() override;
    /// The input's tick, then the push towards the target for the fraction of the window passed.
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;

    /// The window's end: -1 without a window (the move then lands on every tick).
    void ResetTargetEndTime();

    ResourceHandle* GetResourceHandle() const { return m_pResourceHandle; }
    const hkQsTransform& GetDesiredTransform() const { return m_DesiredTransform; }
    float GetInverseDelta() const { return m_InverseDelta; }
    float GetTargetEndTime() const { return m_TargetEndTime; }
    bool IsMoveToCompleted() const { return m_MoveToCompleted; }
    bool IsDisabled() const { return m_Disabled; }

private:
    ResourceHandle* m_pResourceHandle;
    hkQsTransform m_DesiredTransform;
    float m_InverseDelta;
    float m_StartTime;
    float m_EndTime;
    float m_TargetEndTime;
    bool m_RenderMoveTo;
    bool m_MoveToCompleted;
    bool m_Disabled;
    char m_VariableName[32];
};
} // namespace AnimTreeNodes
