/*
 * Plays one animation through an IBlendedAnim that the node creates in Initialize and deletes in
 * Uninitialize. The output's local time keeps running across passes, while m_CurrentLoop counts
 * the passes made; GetCurrentTime combines the two into a time within the window from m_StartTime
 * to m_EndTime. Tick advances the output and counts passes, and SetVariable moves the window.
 * Initialize must come before ticking, resetting or asking for the time, as these use m_pOutput
 * unchecked.
 */
#include "Tools/Engine/Anim/AnimNode.h"

#include "Tools/Engine/Anim/AnimAsset.h"
#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Anim/HavokBlendedAnim.h"
#include "Tools/Engine/Anim/KeyframeBlendedAnim.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>

namespace AnimTreeNodes
{
namespace
{
// Truncates, so a time part way through a frame gives the frame it lies in.
int ToFrame(float seconds)
{
    return Math::TruncateToInt(seconds * kFramesPerSecond);
}
} // namespace

void AnimNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    if (pSerializer->ReadResourceHandle("Animation", &m_pAnimHandle, true))
        pContext->AddDependency(m_pAnimHandle);
    pSerializer->ReadInt("LoopCount", &m_LoopCount);
}

void AnimNode::Initialize(const InitializeDesc* pDesc)
{
    m_ClampAtEnd = false;
    AnimAsset* pAsset = m_pAnimHandle ? GetResourceAs<AnimAsset>(m_pAnimHandle, __FILE__, __LINE__) : nullptr;
    const bool hasData = pAsset && (pAsset->GetAnimHavok() || pAsset->GetAnimKeyframe());
    VQASSERT(hasData, "AnimTree %s: an anim node's animation %s holds no data",
             pDesc && pDesc->pAnimTreeName ? pDesc->pAnimTreeName : "",
             m_pAnimHandle ? m_pAnimHandle->GetResourceID().ToString() : "(none)");
    if (!hasData)
        m_pOutput = new KeyframeBlendedAnim(nullptr);
    else if (pAsset->GetAnimHavok())
        m_pOutput = new HavokBlendedAnim(m_pAnimHandle);
    else
        m_pOutput = new KeyframeBlendedAnim(m_pAnimHandle);
    // Taken even when the animation holds no data, so that the Release in Uninitialize has its
    // match.
    if (m_pAnimHandle)
        m_pAnimHandle->AddRef();
    m_StartTime = 0.0f;
    // The window starts as the whole clip, so any window set before Initialize is replaced.
    m_EndTime = m_pOutput->GetDuration();
    m_CurrentLoop = 0;
}

// m_pAnimHandle itself is kept, so Initialize can build a new output from it later.
void AnimNode::Uninitialize()
{
    if (m_pAnimHandle)
        m_pAnimHandle->Release();
    delete m_pOutput;
    m_pOutput = nullptr;
}

bool AnimNode::SetVariable(const char* pVariableName, int value)
{
    if (std::strcmp(pVariableName, "%startFrame") == 0)
    {
        m_StartTime = static_cast<float>(value) / kFramesPerSecond;
        return true;
    }
    if (std::strcmp(pVariableName, "%endFrame") == 0)
    {
        const float end = static_cast<float>(value) / kFramesPerSecond;
        const float duration = m_pOutput ? m_pOutput->GetDuration() : 0.0f;
        // The end is limited to the clip's length, but the start is stored as given.
        m_EndTime = end < duration ? end : duration;
        return true;
    }
    if (std::strcmp(pVariableName, "%clampAtEnd") == 0)
    {
        m_ClampAtEnd = value != 0;
        return true;
    }
    return false;
}

bool AnimNode::SetVariable(const char* pVariableName, float value)
{
    if (std::strcmp(pVariableName, "%startTime") == 0)
    {
        m_StartTime = value;
        return true;
    }
    if (std::strcmp(pVariableName, "%endTime") == 0)
    {
        const float duration = m_pOutput ? m_pOutput->GetDuration() : 0.0f;
        m_EndTime = value < duration ? value : duration;
        return true;
    }
    // Other names go on as whole numbers: 0.5 written to "%clampAtEnd" becomes 0 and turns
    // clamping off.
    return SetVariable(pVariableName, Math::TruncateToInt(value));
}

bool AnimNode::GetVariable(const char* pVariableName, int* pValue)
{
    if (std::strcmp(pVariableName, "%startFrame") == 0)
    {
        *pValue = ToFrame(m_StartTime);
        return true;
    }
    if (std::strcmp(pVariableName, "%endFrame") == 0)
    {
        *pValue = ToFrame(m_EndTime);
        return true;
    }
    return false;
}

bool AnimNode::GetVariable(const char* pVariableName, float* pValue)
{
    if (std::strcmp(pVariableName, "%startTime") == 0)
    {
        *pValue = m_StartTime;
        return true;
    }
    if (std::strcmp(pVariableName, "%endTime") == 0)
    {
        *pValue = m_EndTime;
        return true;
    }
    // A frame variable read as a float is a whole number. On an unknown name *pValue stays
    // untouched.
    int frame = 0;
    if (!GetVariable(pVariableName, &frame))
        return false;
    *pValue = static_cast<float>(frame);
    return true;
}

void AnimNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    m_pOutput->GetDeltaFrame(startTime, endTime, pDeltaFrame);
}

void AnimNode::ResetAnimation()
{
    m_pOutput->SetLocalTime(m_StartTime);
    m_CurrentLoop = 0;
}

void AnimNode::ResetLoopCount()
{
    // The time must be read before the counter is cleared, since GetCurrentTime subtracts the
    // passes made. With a window of 0 to 2, two passes and a local time of 4.1, playback resumes
    // at 0.1.
    const float time = GetCurrentTime();
    m_pOutput->SetLocalTime(time);
    m_CurrentLoop = 0;
}

float AnimNode::GetCurrentTime()
{
    // With a window of 1 to 3, a local time of 3.5 after one pass gives 3.5 - 2 = 1.5, half a
    // second past the start.
    return m_pOutput->GetLocalTime() - static_cast<float>(m_CurrentLoop) * GetDuration();
}

bool AnimNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    float step = *pDeltaSeconds;
    const float current = GetCurrentTime();
    // A loop count of 0 plays without end. Otherwise, once the passes are used up, the step
    // becomes 0 and the pose holds.
    if (m_LoopCount == 0 || m_CurrentLoop != m_LoopCount)
    {
        // Reaching the end exactly completes the pass; at most one pass counts per tick.
        if (current + step >= m_EndTime)
        {
            ++m_CurrentLoop;
            // Clamping applies to the final pass only, so it needs a non-zero loop count. At 1.9
            // with an end of 2.0, a step of 0.3 is cut to 0.1. The cut stays local: *pDeltaSeconds
            // is not written back.
            if (m_ClampAtEnd && m_CurrentLoop == m_LoopCount)
                step = m_EndTime - current;
        }
    }
    else
    {
        step = 0.0f;
    }
    *pOutput = m_pOutput;
    m_pOutput->Tick(step, m_CurrentLoop != m_LoopCount);
    return m_LoopCount == 0 || m_CurrentLoop != m_LoopCount;
}

// Reloads of other assets are ignored; for its own, only the pass count restarts.
void AnimNode::OnAssetReloaded(ResourceHandle* pResourceHandle)
{
    if (pResourceHandle == m_pAnimHandle)
        m_CurrentLoop = 0;
}
} // namespace AnimTreeNodes
