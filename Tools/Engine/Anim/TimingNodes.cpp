/*
 * Wraps a single child and alters time or playback on the way down to it. The speed node
 * multiplies times before the child sees them, the trim node hands its window to the child and
 * clamps motion queries, and the terminate node answers in the child's place while its flag is
 * set. In the speed and terminate nodes a variable request is first matched against the node's own
 * name and then passed to the child, and it counts as found if either knew it.
 */
#include "Tools/Engine/Anim/TimingNodes.h"

#include "Platform/Havok/HavokMath.h"
#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Core/ObjectSerializer.h"

#include <cstring>

namespace AnimTreeNodes
{
void SpeedModifierNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "VariableName", m_VariableName, sizeof(m_VariableName));
    PassThroughNode::Read(pSerializer, pContext);
    pSerializer->ReadFloat("Speed", &m_Speed);
}

bool SpeedModifierNode::SetVariable(const char* pVariableName, float value)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_VariableName) == 0)
    {
        m_Speed = value;
        found = true;
    }
    // The child is called first in the expression, so one write can drive several nodes that share
    // a variable name.
    return m_pChild->SetVariable(pVariableName, value) || found;
}

bool SpeedModifierNode::GetVariable(const char* pVariableName, float* pValue)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_VariableName) == 0)
    {
        *pValue = m_Speed;
        found = true;
    }
    return m_pChild->GetVariable(pVariableName, pValue) || found;
}

void SpeedModifierNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    // A span of this node's time covers m_Speed times as much of the child's: at speed 2, a query
    // for 0.5 to 1.0 asks the child for 1.0 to 2.0.
    m_pChild->GetDeltaFrame(startTime * m_Speed, endTime * m_Speed, pDeltaFrame);
}

float SpeedModifierNode::GetDuration()
{
    // The inverse of the scaling in GetDeltaFrame: a child of 3 seconds lasts 1.5 at speed 2. The
    // result is finite only for a speed other than zero.
    return m_pChild->GetDuration() / m_Speed;
}

bool SpeedModifierNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    *pDeltaSeconds = *pDeltaSeconds * m_Speed;
    // The child gets the same pointer, so nested speed nodes multiply: with factors 2 and 1.5 a
    // step of 0.1 ends up as 0.3.
    return m_pChild->Tick(pDeltaSeconds, pOutput);
}

void TrimNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    pSerializer->ReadInt("StartFrame", &m_StartFrame);
    pSerializer->ReadInt("EndFrame", &m_EndFrame);
    PassThroughNode::Read(pSerializer, pContext);
}

void TrimNode::Initialize(const InitializeDesc* pDesc)
{
    PassThroughNode::Initialize(pDesc);
    // Once, after the input set its full clip as its window; later writes of the tree replace it.
    m_pChild->SetVariable("%startFrame", m_StartFrame);
    m_pChild->SetVariable("%endFrame", m_EndFrame);
}

void TrimNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    // The window is kept in frames but the query is in seconds. The cast keeps the fraction of a
    // second whatever type the frame rate has.
    const float trimmedStart = static_cast<float>(m_StartFrame) / kFramesPerSecond;
    const float trimmedEnd = static_cast<float>(m_EndFrame) / kFramesPerSecond;
    if (startTime < trimmedStart)
        startTime = trimmedStart;
    else if (endTime > trimmedEnd)
        endTime = trimmedEnd;
    m_pChild->GetDeltaFrame(startTime, endTime, pDeltaFrame);
}

void TerminateNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "Variable", m_Variable, sizeof(m_Variable));
    PassThroughNode::Read(pSerializer, pContext);
    pSerializer->ReadBool("Terminate", &m_Terminate);
    // Kept apart because SetVariable overwrites m_Terminate, and ResetAnimation needs the data's
    // value back.
    m_DefaultValue = m_Terminate;
}

bool TerminateNode::SetVariable(const char* pVariableName, int value)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_Variable) == 0)
    {
        m_Terminate = value != 0;
        found = true;
    }
    return m_pChild->SetVariable(pVariableName, value) || found;
}

// One body serves int and bool reads, since 1 and 0 convert to both. The child's overload follows
// T, so a bool request goes on as a bool request.
template <class T> bool TerminateNode::GetFlag(const char* pVariableName, T* pValue)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_Variable) == 0)
    {
        *pValue = m_Terminate ? 1 : 0;
        found = true;
    }
    return m_pChild->GetVariable(pVariableName, pValue) || found;
}

bool TerminateNode::GetVariable(const char* pVariableName, int* pValue)
{
    return GetFlag(pVariableName, pValue);
}

bool TerminateNode::GetVariable(const char* pVariableName, bool* pValue)
{
    return GetFlag(pVariableName, pValue);
}

void TerminateNode::GetDeltaFrame(float startTime, float endTime, hkQsTransform* pDeltaFrame)
{
    // The identity is written rather than leaving the output alone, so the caller does not apply a
    // stale transform.
    if (m_Terminate)
        pDeltaFrame->setIdentity();
    else
        m_pChild->GetDeltaFrame(startTime, endTime, pDeltaFrame);
}

void TerminateNode::ResetAnimation()
{
    // A stop set through the variable lasts until this point, while a node whose data says
    // terminate is stopped again by it.
    m_Terminate = m_DefaultValue;
    m_pChild->ResetAnimation();
}

bool TerminateNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    // Leaving before the child is ticked keeps its time where it was, so clearing the flag lets
    // playback go on from there.
    if (m_Terminate)
        return false;
    return m_pChild->Tick(pDeltaSeconds, pOutput);
}
} // namespace AnimTreeNodes
