#pragma once
// Routes playback through input A or B by comparing two named float operands. Each operand write
// re-runs the comparison; a switch is a hard cut, and the input not chosen is not ticked (it
// resumes where it stood when chosen again).
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
class ConditionalNode : public TwoInputNode
{
public:
    /// "VariableOneName", "VariableTwoName" (15 characters kept), "ConditionalExpression" (7),
    /// "VariableOne", "VariableTwo", "InputFromA" and "InputFromB".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Initialises A then B, then chooses.
    void Initialize(const InitializeDesc* pDesc) override;
    using TwoInputNode::GetVariable;
    using TwoInputNode::SetVariable;
    /// An operand's name stores the value (converted to float) and chooses again; the write always
    /// reaches A and then B.
    bool SetVariable(const char* pVariableName, int value) override;
    bool SetVariable(const char* pVariableName, float value) override;
    /// Operands truncated toward zero; A and B are asked after the node, and a holder below wins.
    bool GetVariable(const char* pVariableName, int* pValue) override;
    /// The operands are no bools: asked of A, then B.
    bool GetVariable(const char* pVariableName, bool* pValue) override;
    bool GetVariable(const char* pVariableName, float* pValue) override;
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    float GetDuration() override;
    float GetCurrentFrame() override;
    float GetCurrentTime() override;
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;
    IBlendedAnim* GetIBlendedAnim() override;

    /// Evaluates the expression and chooses A or B.
    void PerformTest();
    bool IsASelected() const { return m_pSelectedChild == m_pChildA; }

private:
    template <class T> bool SetOperand(const char* pVariableName, T value);
    template <class T> bool GetOperand(const char* pVariableName, T* pValue);

    Node* m_pSelectedChild;
    char m_ConditionalExpression[8];
    char m_VariableOneName[16];
    char m_VariableTwoName[16];
    float m_VariableOne;
    float m_VariableTwo;
};
} // namespace AnimTreeNodes
