/*
 * Sends each playback query and tick to the one selected input. Read fills the weights and the
 * default, Initialize puts the selection at input 0, and ResetAnimation makes the real choice from
 * the default or by a draw. Between resets a write to the query variable can move the selection.
 * Because that write also stores the default, a node that drew at random stays on the written
 * input through later resets.
 */
#include "Tools/Engine/Anim/SwitchNode.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>

namespace AnimTreeNodes
{
namespace
{
const int kMaxTenths = 10;

/// A weight as tenths: 10 × weight truncated in single precision (0.7 gives 7), held to 0..10 so
/// that the four fill at most the table.
unsigned int ToTenths(float weight)
{
    const float tenths = 10.0f * weight;
    return static_cast<unsigned int>(Math::Clamp(Math::TruncateToInt(tenths), 0, kMaxTenths));
}
} // namespace

void SwitchNode::Read(ObjectSerializer* pSerializer, NodeBuildContext*)
{
    float aWeights[kMaxLinks] = {};
    // A list that does not give exactly four floats is dropped whole, so a short one cannot favour
    // the inputs it happened to reach.
    if (pSerializer->ReadFloatArray("Weight", aWeights, kMaxLinks) != kMaxLinks)
        for (float& weight : aWeights)
            weight = 0.0f;
    int aSlots[kMaxLinks] = {};
    ReadInputs(pSerializer, aSlots);
    // Child i takes the weight at aSlots[i], not at i: with aSlots starting 0, 2, child 1 gets
    // aWeights[2].
    for (int i = 0; i < m_NumChildren; ++i)
        m_Weight[i] = ToTenths(aWeights[aSlots[i]]);
    pSerializer->ReadInt("Default", &m_Default);
    ReadName(pSerializer, "QueryVariable", m_QueryVariable, sizeof(m_QueryVariable));
}

void SwitchNode::Initialize(const InitializeDesc* pDesc)
{
    InitializeInputs(pDesc);
    m_SelectedIndex = 0;
}

bool SwitchNode::SetVariable(const char* pVariableName, int value)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_QueryVariable) == 0)
    {
        const bool connected = value >= 0 && value < m_NumChildren;
        VQASSERT(connected, "Can't set switch node index to %d - there aren't that many connections.", value);
        if (connected)
        {
            m_SelectedIndex = value;
            m_Default = value;
        }
        // Set even when the value was refused: the result tells whether the name is known, not
        // whether the selection moved.
        found = true;
    }
    // SetEvery stands left of the || so that a match here cannot skip it.
    return SetEvery(pVariableName, value) || found;
}

bool SwitchNode::GetVariable(const char* pVariableName, int* pValue)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_QueryVariable) == 0)
    {
        *pValue = m_SelectedIndex;
        found = true;
    }
    return GetEvery(pVariableName, pValue) || found;
}

void SwitchNode::ResetAnimation()
{
    if (m_Default == -1)
    {
        unsigned char table[kMaxTableEntries];
        int numEntries = 0;
        // Each input fills as many entries as it has tenths, so an even draw over the table is a
        // weighted one. Weights 0.5 and 0.25 become 5 and 2 tenths: seven entries, of which input
        // 0 holds five. The weights need not add up to 1.
        for (int i = 0; i < m_NumChildren; ++i)
            for (unsigned int k = 0; k < m_Weight[i] && numEntries < kMaxTableEntries; ++k)
                table[numEntries++] = static_cast<unsigned char>(i);
        // No tenths at all: nothing to draw from.
        m_SelectedIndex = numEntries > 0 ? table[Math::VQRand.rand() % numEntries] : 0;
    }
    else
    {
        m_SelectedIndex = m_Default >= 0 && m_Default < m_NumChildren ? m_Default : 0;
    }
    // Inputs not chosen are reset too, so one selected later by a write starts from its reset
    // state.
    for (int i = 0; i < m_NumChildren; ++i)
        m_pChild[i]->ResetAnimation();
}

void SwitchNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    Selected()->GetDeltaFrame(startTime, endTime, pDeltaFrame);
}

float SwitchNode::GetDuration()
{
    return Selected()->GetDuration();
}

float SwitchNode::GetCurrentFrame()
{
    return Selected()->GetCurrentFrame();
}

float SwitchNode::GetCurrentTime()
{
    return Selected()->GetCurrentTime();
}

bool SwitchNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    return Selected()->Tick(pDeltaSeconds, pOutput);
}

IBlendedAnim* SwitchNode::GetIBlendedAnim()
{
    return Selected()->GetIBlendedAnim();
}
} // namespace AnimTreeNodes
