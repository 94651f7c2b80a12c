#pragma once
// Plays exactly one of up to four inputs, chosen by an int variable, a fixed default or a weighted
// draw at each reset. A change of input is a hard cut that resets nothing: the inputs not chosen
// are not ticked, and one chosen again resumes where it stood.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
class SwitchNode : public MultiInputNode
{
public:
    /// Most entries of the weighted table: four inputs of at most ten tenths.
    static const int kMaxTableEntries = 40;

    /// "Weight" (four floats, kept as tenths 0..10 in input order), "InputFrom", "Default" and
    /// "QueryVariable" (31 characters kept).
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Initialises the inputs, then selects input 0 (the tree's reset that follows chooses).
    void Initialize(const InitializeDesc* pDesc) override;
    using MultiInputNode::GetVariable;
    using MultiInputNode::SetVariable;
    /// The query variable selects the input and makes it the default for later resets; a value
    /// naming no connected input asserts and changes nothing. The write always reaches every input.
    bool SetVariable(const char* pVariableName, int value) override;
    /// The query variable reads the selected input; every input is asked after the node.
    bool GetVariable(const char* pVariableName, int* pValue) override;
    /// The selected input.
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    /// Chooses again (the default, or a draw from `Math::VQRand` when it is -1), then resets every
    /// input. A default naming no connected input, and weights of no tenths, choose input 0.
    void ResetAnimation() override;
    float GetDuration() override;
    float GetCurrentFrame() override;
    float GetCurrentTime() override;
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;
    IBlendedAnim* GetIBlendedAnim() override;

    int GetSelectedIndex() const { return m_SelectedIndex; }
    int GetDefault() const { return m_Default; }
    unsigned int GetWeight(int input) const { return m_Weight[input]; }

private:
    Node* Selected() const { return m_pChild[m_SelectedIndex]; }

    unsigned int m_Weight[kMaxLinks];
    int m_Default;
    int m_SelectedIndex;
    char m_QueryVariable[32];
};
} // namespace AnimTreeNodes
