/*
 * Blends two inputs into a result the node owns, with the weight as B's share. GetRates turns the
 * two durations and the weight into playback rates, and both Tick and GetDeltaFrame use them, so
 * poses and root motion stay on the same time scale. The weight can change between ticks through
 * the float variable, so the rates are worked out anew on each call. The result exists from
 * Initialize to Uninitialize and is null when A has none to copy.
 */
#include "Tools/Engine/Anim/SingleBlendNode.h"

#include "Platform/Havok/HavokMath.h"
#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>

namespace AnimTreeNodes
{
void SingleBlendNode::Read(ObjectSerializer* pSerializer, NodeBuildContext*)
{
    ReadName(pSerializer, "VariableName", m_VariableName, sizeof(m_VariableName));
    ReadLink(pSerializer, "InputFromA", &m_pChildA);
    ReadLink(pSerializer, "InputFromB", &m_pChildB);
    pSerializer->ReadFloat("Weight", &m_Weight);
}

void SingleBlendNode::Initialize(const InitializeDesc* pDesc)
{
    InitializeInputs(pDesc);
    // Inputs without a result (value nodes) have no bones to compare.
    if (m_pChildA->GetIBlendedAnim() && m_pChildB->GetIBlendedAnim())
        VQASSERT(m_pChildA->GetIBlendedAnim()->GetBoneCount() == m_pChildB->GetIBlendedAnim()->GetBoneCount(),
                 "AnimTreeNodes: %s has blended animations with differing bone counts!",
                 pDesc->pAnimTreeName ? pDesc->pAnimTreeName : "");
    // Copied only after the inputs are initialised; the node's result takes its form from A, hence
    // the bone count check above.
    IBlendedAnim* pResultA = m_pChildA->GetIBlendedAnim();
    m_pOutput = pResultA ? pResultA->Copy() : nullptr;
}

void SingleBlendNode::Uninitialize()
{
    TwoInputNode::Uninitialize();
    delete m_pOutput;
    m_pOutput = nullptr;
}

bool SingleBlendNode::SetVariable(const char* pVariableName, int value)
{
    return SetFirstHolder(pVariableName, value);
}

bool SingleBlendNode::SetVariable(const char* pVariableName, float value)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_VariableName) == 0)
    {
        // At most 1 first, then at least 0; NaN gives 0.
        m_Weight = Math::Clamp(value, 0.0f, 1.0f);
        found = true;
    }
    // SetBoth stands first so that it runs even when the node holds the name; the other way round,
    // the short circuit would keep the value from the inputs.
    return SetBoth(pVariableName, value) || found;
}

bool SingleBlendNode::GetVariable(const char* pVariableName, int* pValue)
{
    return GetFirstHolder(pVariableName, pValue);
}

bool SingleBlendNode::GetVariable(const char* pVariableName, bool* pValue)
{
    return GetFirstHolder(pVariableName, pValue);
}

bool SingleBlendNode::GetVariable(const char* pVariableName, float* pValue)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_VariableName) == 0)
    {
        *pValue = m_Weight;
        found = true;
    }
    // Called before found is looked at, so an input holding the same name can overwrite the node's
    // weight in pValue.
    return GetLastHolder(pVariableName, pValue) || found;
}

void SingleBlendNode::GetRates(float* pRateA, float* pRateB)
{
    const float durationA = m_pChildA->GetDuration();
    const float durationB = m_pChildB->GetDuration();
    // Always taken from the shorter duration: that order fixes the single-precision result.
    const float cycle = durationA >= durationB ? durationB + (1.0f - m_Weight) * (durationA - durationB)
                                               : durationA + m_Weight * (durationB - durationA);
    // Reached when both durations are 0, or when the weight rests wholly on an input of duration
    // 0; dividing would give infinity or NaN.
    if (cycle == 0.0f)
    {
        *pRateA = 1.0f;
        *pRateB = 1.0f;
        return;
    }
    *pRateA = durationA / cycle;
    *pRateB = durationB / cycle;
}

void SingleBlendNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    float rateA = 1.0f;
    float rateB = 1.0f;
    GetRates(&rateA, &rateB);
    hkQsTransform deltaA;
    hkQsTransform deltaB;
    // An input that writes no motion then counts as standing still instead of adding uninitialised
    // values.
    deltaA.setIdentity();
    deltaB.setIdentity();
    // The span is given in the blend's time, so each input gets it scaled to its own: at a rate of
    // 1.33, 0 to 0.3 becomes 0 to 0.4.
    m_pChildA->GetDeltaFrame(startTime * rateA, endTime * rateA, &deltaA);
    m_pChildB->GetDeltaFrame(startTime * rateB, endTime * rateB, &deltaB);
    // The weighted adds accumulate, so the sum has to start from zero, not identity. The
    // renormalise at the end makes the summed rotation a unit quaternion again; 1 is the total of
    // the two weights.
    pDeltaFrame->setZero();
    pDeltaFrame->blendAddMul(deltaA, 1.0f - m_Weight);
    pDeltaFrame->blendAddMul(deltaB, m_Weight);
    pDeltaFrame->fastRenormalize(1.0f);
}

float SingleBlendNode::GetDuration()
{
    // The same length as the cycle in GetRates, apart from rounding: durations 2 and 1 at weight
    // 0.5 give 1.5.
    return Mix(m_pChildA->GetDuration(), m_pChildB->GetDuration());
}

float SingleBlendNode::GetCurrentFrame()
{
    return Mix(m_pChildA->GetCurrentFrame(), m_pChildB->GetCurrentFrame());
}

float SingleBlendNode::GetCurrentTime()
{
    return Mix(m_pChildA->GetCurrentTime(), m_pChildB->GetCurrentTime());
}

bool SingleBlendNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    float rateA = 1.0f;
    float rateB = 1.0f;
    GetRates(&rateA, &rateB);
    // Each input gets its own copy of the step, which it may change. If neither does, the mix
    // below gives back the caller's delta: 0.1 at rates 1.33 and 0.67 makes 0.133 and 0.067, and
    // half of each adds up to 0.1.
    float stepA = *pDeltaSeconds * rateA;
    float stepB = *pDeltaSeconds * rateB;
    IBlendedAnim* pResultA = nullptr;
    IBlendedAnim* pResultB = nullptr;
    // Both inputs always tick.
    const bool playingA = TickInput(m_pChildA, &stepA, &pResultA);
    const bool playingB = TickInput(m_pChildB, &stepB, &pResultB);
    *pDeltaSeconds = stepA * (1.0f - m_Weight) + stepB * m_Weight;
    *pOutput = m_pOutput;
    // If either input stored nothing this tick, the blend is skipped and the node's result keeps
    // its previous pose.
    if (m_pOutput && pResultA && pResultB)
        m_pOutput->Blend(pResultA, pResultB, m_Weight);
    // The blend counts as playing until both inputs have ended.
    return playingA || playingB;
}

} // namespace AnimTreeNodes
