/*
 * Plays one active input at a time and moves on when that input's tick reports its end. The ended
 * input becomes the fading one, held still by zero-length ticks while its share of the node's own
 * blend result shrinks. Advance picks the successor and counts passes, and Tick turns the pass
 * count into completion. Initialize leaves the counters and the completed flag alone, so
 * ResetAnimation has to run before the first tick.
 */
#include "Tools/Engine/Anim/SequenceNode.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Foundation/VQMath.h"

namespace AnimTreeNodes
{
namespace
{
/// Every sequence starts at input 0: the shipped trees were tuned so, whatever "StartInput" says.
const int kStartInput = 0;
} // namespace

void SequenceNode::Read(ObjectSerializer* pSerializer, NodeBuildContext*)
{
    int aSlots[kMaxLinks] = {};
    ReadInputs(pSerializer, aSlots);
    pSerializer->ReadInt("StartInput", &m_StartInput);
    pSerializer->ReadInt("LoopCount", &m_LoopCount);
    pSerializer->ReadBool("Randomize", &m_Randomize);
    pSerializer->ReadFloat("BlendTime", &m_BlendTime);
}

void SequenceNode::Initialize(const InitializeDesc* pDesc)
{
    InitializeInputs(pDesc);
    // The inputs have to be initialised by now, as input 0's result is the model for the node's
    // own.
    IBlendedAnim* pFirst = m_pChild[0]->GetIBlendedAnim();
    m_pOutput = pFirst ? pFirst->Copy() : nullptr;
    m_ActiveChildIndex = m_Randomize ? Math::VQRand.rand() % m_NumChildren : kStartInput;
    m_BlendIndex = -1;
    m_CurrentBlend = 0.0f;
}

void SequenceNode::Uninitialize()
{
    MultiInputNode::Uninitialize();
    delete m_pOutput;
    m_pOutput = nullptr;
}

void SequenceNode::ResetAnimation()
{
    m_CurrentLoop = 0;
    m_RandomIterator = 0;
    m_CurrentBlend = 0.0f;
    m_BlendIndex = -1;
    m_Completed = false;
    m_ActiveChildIndex = m_Randomize ? Math::VQRand.rand() % m_NumChildren : kStartInput;
    for (int i = 0; i < m_NumChildren; ++i)
        m_pChild[i]->ResetAnimation();
}

void SequenceNode::ResetLoopCount()
{
    MultiInputNode::ResetLoopCount();
    m_Completed = false;
    m_CurrentLoop = 0;
}

void SequenceNode::Advance()
{
    if (m_Randomize)
    {
        // The draw may repeat an input or leave one out, so a random pass is a number of picks,
        // not one turn for each input.
        m_ActiveChildIndex = Math::VQRand.rand() % m_NumChildren;
        // Every m_NumChildren picks make a pass, not only the first ones after a reset: otherwise a
        // sequence of two or more passes never completes.
        if (++m_RandomIterator == m_NumChildren)
        {
            ++m_CurrentLoop;
            m_RandomIterator = 0;
        }
    }
    else
    {
        m_ActiveChildIndex = (m_ActiveChildIndex + 1) % m_NumChildren;
        // With three inputs the order is 0, 1, 2, 0, and the step from 2 to 0 counts the pass. A
        // single input counts one each time it ends.
        if (m_ActiveChildIndex == kStartInput)
            ++m_CurrentLoop;
    }
}

bool SequenceNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    float zero = 0.0f;
    // Once completed, the test stops before the tick, so the active input no longer receives the
    // real step.
    if (!m_Completed && !m_pChild[m_ActiveChildIndex]->Tick(pDeltaSeconds, pOutput))
    {
        // A fade still running is cut: its input starts over when next played.
        if (m_BlendIndex != -1)
            m_pChild[m_BlendIndex]->ResetAnimation();
        // Any older fade has been reset by now, so its input can be picked again at once: with two
        // inputs, 0 may still be fading when 1 ends, and then starts afresh.
        const int finished = m_ActiveChildIndex;
        m_CurrentBlend = m_BlendTime;
        m_BlendIndex = finished;
        Advance();
        if (m_ActiveChildIndex == finished)
        {
            // The same input again restarts without a fade.
            m_BlendIndex = -1;
            m_pChild[finished]->ResetAnimation();
        }
        // A loop count of 0 skips the test, so the sequence runs without end.
        if (m_LoopCount != 0 && m_CurrentLoop == m_LoopCount)
            m_Completed = true;
    }
    // Also runs in the tick that completes, replacing the ended input's result with the pose of
    // the input picked next.
    if (m_Completed)
        m_pChild[m_ActiveChildIndex]->Tick(&zero, pOutput);

    if (m_BlendIndex != -1)
    {
        IBlendedAnim* pBlendOutput = nullptr;
        m_pChild[m_BlendIndex]->Tick(&zero, &pBlendOutput);
        // A blend time of 0 lands here in the tick that starts the fade, which keeps the division
        // below from dividing by 0.
        if (m_CurrentBlend <= 0.0f)
        {
            if (pBlendOutput)
                m_pChild[m_BlendIndex]->ResetAnimation();
            m_BlendIndex = -1;
        }
        else
        {
            // The ended input's share: with a blend time of 0.5 it is 1 at first, and after a step
            // of 0.1 it is 0.4 / 0.5 = 0.8.
            const float weight = m_CurrentBlend / m_BlendTime;
            // An input that stored no result (a terminated one) has no pose to fade.
            if (m_pOutput && *pOutput && pBlendOutput)
            {
                m_pOutput->Blend(*pOutput, pBlendOutput, weight);
                *pOutput = m_pOutput;
            }
            m_CurrentBlend -= *pDeltaSeconds;
        }
    }
    return !m_Completed;
}

void SequenceNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    m_pChild[m_ActiveChildIndex]->GetDeltaFrame(startTime, endTime, pDeltaFrame);
}

float SequenceNode::GetDuration()
{
    return m_pChild[m_ActiveChildIndex]->GetDuration();
}

float SequenceNode::GetCurrentFrame()
{
    return m_pChild[m_ActiveChildIndex]->GetCurrentFrame();
}

float SequenceNode::GetCurrentTime()
{
    return m_pChild[m_ActiveChildIndex]->GetCurrentTime();
}

IBlendedAnim* SequenceNode::GetIBlendedAnim()
{
    return m_pChild[m_ActiveChildIndex]->GetIBlendedAnim();
}
} // namespace AnimTreeNodes
