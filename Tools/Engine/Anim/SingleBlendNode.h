#pragma once
// Mixes two inputs by a weight a float variable sets, playing them at rates that keep their cycles
// in step: both finish a cycle in the weight-interpolated cycle length.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
class SingleBlendNode : public TwoInputNode
{
public:
    /// "VariableName" (15 characters kept), "InputFromA", "InputFromB" and "Weight" (not limited).
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    /// Initialises A then B, checks their bone counts and makes its result as a copy of A's.
    void Initialize(const InitializeDesc* pDesc) override;
    void Uninitialize() override;
    using TwoInputNode::GetVariable;
    using TwoInputNode::SetVariable;
    // The non-float forms ask B only when A declined.
    bool SetVariable(const char* pVariableName, int value) override;
    /// The weight variable stores the value clamped to 0..1; both inputs always get it unclamped.
    bool SetVariable(const char* pVariableName, float value) override;
    bool GetVariable(const char* pVariableName, int* pValue) override;
    bool GetVariable(const char* pVariableName, bool* pValue) override;
    /// Asks the node, A and B in turn; the last that holds the name gives the value.
    bool GetVariable(const char* pVariableName, float* pValue) override;
    /// The inputs' motion over their spans at their rates, blended by the weight.
    void GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame) override;
    float GetDuration() override;
    float GetCurrentFrame() override;
    float GetCurrentTime() override;
    /// Ticks both inputs at their rates and blends their results; the step left at
    /// `pDeltaSeconds` is the inputs' steps mixed by the weight.
    bool Tick(float* pDeltaSeconds, IBlendedAnim** pOutput) override;
    IBlendedAnim* GetIBlendedAnim() override { return m_pOutput; }

    float GetWeight() const { return m_Weight; }
    /// The rates at which A and B play for the current weight and durations; 1 and 1 when the
    /// cycle length is 0.
    void GetRates(float* pRateA, float* pRateB);

private:
    float Mix(float a, float b) const { return (1.0f - m_Weight) * a + m_Weight * b; }

    float m_Weight;
    char m_VariableName[16];
    IBlendedAnim* m_pOutput;
};
} // namespace AnimTreeNodes
