/*
 * Gives single-input nodes one side job each while the input does the playing: marking a tick's
 * root motion as taken, holding a resource handle, or sending a channel event at a frame. The
 * playing state the input's tick returns goes back to the caller unchanged. References added in
 * Initialize are dropped in Uninitialize, so the two calls have to come in pairs. The event node
 * takes its armed frame from a reset, not from Initialize, so a reset has to come before the first
 * tick.
 */
#include "Tools/Engine/Anim/PassThroughNodes.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace AnimTreeNodes
{
bool MotionExtractionNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    // An empty slot tells a terminated input from one that ticked; only a result of this tick
    // has motion to take.
    *pOutput = nullptr;
    const bool playing = m_pChild->Tick(pDeltaSeconds, pOutput);
    if (*pOutput)
        (*pOutput)->ExtractMotion();
    return playing;
}

void SnapMatrixNode::Initialize(const InitializeDesc* pDesc)
{
    // The link is relocated first because the input is called through it at the end.
    RelocateLink(&m_pChild, pDesc);
    VQASSERT(NULL != pDesc->pResourceHandle, "SnapMatrix node must be given a valid Entity");
    m_pResourceHandle = pDesc->pResourceHandle;
    if (m_pResourceHandle)
        m_pResourceHandle->AddRef();
    m_pChild->Initialize(pDesc);
}

void SnapMatrixNode::Uninitialize()
{
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
    // Cleared so that the getter no longer hands out a handle this node has given up, and a
    // repeated release finds nothing.
    m_pResourceHandle = nullptr;
    m_pChild->Uninitialize();
}

void TimeScaleNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    PassThroughNode::Read(pSerializer, pContext);
    if (pSerializer->ReadResourceHandle("Animation", &m_pAnimHandle, true))
        pContext->AddDependency(m_pAnimHandle);
}

void TimeScaleNode::Initialize(const InitializeDesc* pDesc)
{
    RelocateLink(&m_pChild, pDesc);
    if (m_pAnimHandle)
        m_pAnimHandle->AddRef();
    m_pChild->Initialize(pDesc);
}

void TimeScaleNode::Uninitialize()
{
    // The pointer stays set after the release: it comes from the node's data, not from the
    // description, and the next Initialize adds its reference through it.
    if (m_pAnimHandle)
        m_pAnimHandle->Release();
    m_pChild->Uninitialize();
}

void EventNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    int frame = 0;
    pSerializer->ReadInt("EventFrame", &frame);
    m_EventFrame = static_cast<float>(frame);
    PassThroughNode::Read(pSerializer, pContext);
    ReadName(pSerializer, "EventName", m_EventName, sizeof(m_EventName));
}

void EventNode::Initialize(const InitializeDesc* pDesc)
{
    m_pResourceHandle = pDesc->pResourceHandle;
    if (m_pResourceHandle)
        m_pResourceHandle->AddRef();
    PassThroughNode::Initialize(pDesc);
}

void EventNode::Uninitialize()
{
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
    m_pResourceHandle = nullptr;
    m_pChild->Uninitialize();
}

void EventNode::ResetAnimation()
{
    m_EventFrameCheck = m_EventFrame;
    m_pChild->ResetAnimation();
}

void EventNode::ResetLoopCount()
{
    m_EventFrameCheck = m_EventFrame;
    m_pChild->ResetLoopCount();
}

bool EventNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    const bool playing = m_pChild->Tick(pDeltaSeconds, pOutput);
    // Read after the input's tick: a speed of 0 below stops the node too.
    if (*pDeltaSeconds > 0.0f)
    {
        // With event frame 10, frame 9.7 floors to 9 and does not fire; 10.2 floors to 10 and
        // fires, as does a jump from 9.7 to 12.3.
        const float currentFrame = std::floor(m_pChild->GetCurrentFrame());
        if (currentFrame >= m_EventFrameCheck)
        {
            // Disarmed first: a listener may tick other trees, or reset this one.
            m_EventFrameCheck = FLT_MAX;
            SendEvent();
        }
        else if (currentFrame < m_EventFrame)
        {
            // Playback that is back below the frame, say at 2 after a loop, arms the event again.
            // A fired node still at or past the frame takes neither branch, so it does not repeat.
            m_EventFrameCheck = m_EventFrame;
        }
    }
    return playing;
}

void EventNode::SendEvent()
{
    // A resource that has left the system keeps its handle but has no channel.
    Channel* pChannel = m_pResourceHandle ? m_pResourceHandle->GetChannel() : nullptr;
    if (!pChannel)
        return;
    ArgList list("AnimTreeEvent");
    list.PackResourceHandle(m_pResourceHandle);
    list.PackString(m_EventName);
    pChannel->SendEvent(list);
}
} // namespace AnimTreeNodes
