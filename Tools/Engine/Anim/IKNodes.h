#pragma once
// Single-input nodes that correct the pose of their input with the animation kit's IK solvers after
// it ticks: a bone that looks at a point, and a chain that reaches for a position. Both fade in and
// out over frames of the input's animation and work on kit results only, in place.
#include "Tools/Engine/Anim/AnimTreeNode.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Entity;
class hkaPose;

namespace AnimTreeNodes
{
/// The fade of an IK node at `frame`: rising from the blend-in start to its end (1 throughout when
/// they are equal), then from the blend-out start falling to 0 at its end (0 at once when they are
/// equal).
float IkFadeWeight(float frame, float blendInStart, float blendInEnd, float blendOutStart, float blendOutEnd);

/// Turns one named bone towards a world-space point, which a vector variable moves and the node
/// follows by a fixed fraction per tick.
class LookAtIKNode : public PassThroughNode
{
public:
    /// The look, weight and fade keys and the nested "IkSetup" object.
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Keeps the playing entity (no reference: the tree's owner outlives it).
    void Initialize(const InitializeDesc* pDesc) override;
    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    // The node answers first; the input is always asked too.
    bool SetVariable(const char* pVariableName, float value) override;
    bool GetVariable(const char* pVariableName, float* pValue) override;
    bool SetVariable(const char* pVariableName, const Vector* pValue) override;
    bool GetVariable(const char* pVariableName, Vector* pValue) override;
    /// Starts looking straight at the current point.
    void ResetAnimation() override;
    /// The input's tick, then the turn on the result it stored.
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;

    /// The fade at the input's frame times the overall weight; the weight alone when all four fade
    /// frames are 0.
    float GetFadeWeight();
    const Vector& GetLookAt() const { return m_LookAt; }
    /// The filtered point the bone turns to, in world space.
    const Vector& GetLastLookAt() const { return m_LastLookAt; }

private:
    void Solve(hkaPose* pPose, int boneIndex, float weight, Entity* pEntity);

    ResourceHandle* m_pResourceHandle;
    Vector m_LookAt;
    Vector m_LastLookAt;
    float m_LookAtFilter;
    float m_Weight;
    Vector m_ForwardLocalSpace;
    Vector m_EyePositionLocalSpace;
    /// In the space of the bone's parent.
    Vector m_LimitAxis;
    float m_LimitAngle;
    char m_LookVariable[16];
    char m_WeightVariable[16];
    char m_BoneName[32];
    float m_BlendInStartFrame;
    float m_BlendInEndFrame;
    float m_BlendOutStartFrame;
    float m_BlendOutEndFrame;
};

/// Bends the chain from a start bone to an end bone so that the end bone reaches the translation of
/// a world-space matrix, which a matrix variable sets.
class ReachForIKNode : public PassThroughNode
{
public:
    /// The reach, bone and fade keys.
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Keeps the playing entity (no reference).
    void Initialize(const InitializeDesc* pDesc) override;
    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    bool SetVariable(const char* pVariableName, const Matrix* pValue) override;
    bool GetVariable(const char* pVariableName, Matrix* pValue) override;
    /// The input's tick, then the solved chain blended in by the fade weight.
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;

    /// The fade at the input's frame (no fade frames: 1 before frame 0, then 0).
    float GetFadeWeight();

private:
    void Solve(hkaPose* pPose, float weight, Entity* pEntity);

    ResourceHandle* m_pResourceHandle;
    Matrix m_ReachFor;
    char m_ReachVariable[16];
    char m_StartBoneName[32];
    char m_EndBoneName[32];
    float m_BlendInStartFrame;
    float m_BlendInEndFrame;
    float m_BlendOutStartFrame;
    float m_BlendOutEndFrame;
};
} // namespace AnimTreeNodes
