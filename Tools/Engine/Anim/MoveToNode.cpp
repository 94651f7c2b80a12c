/*
 * Moves an entity towards a target by giving it an impulse on each tick inside a time window.
 * `SetVariable` stores the target and the inverse length of the window, and `Tick` lets the child
 * advance first, turns the child's time into a fraction and blends the entity's present transform
 * towards the target by it. Landing sets a flag that `ResetAnimation` clears and `ResetLoopCount`
 * keeps.
 */
#include "Tools/Engine/Anim/MoveToNode.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"

#include <cstring>

namespace AnimTreeNodes
{
namespace
{
const char kRenderMoveTo[] = "RenderMoveTo";
/// Fractions of the window at or below this move nothing.
const float kMinimumFraction = 0.001f;
} // namespace

void MoveToNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadFrameAsSeconds(pSerializer, "StartFrame", &m_StartTime);
    ReadFrameAsSeconds(pSerializer, "EndFrame", &m_EndTime);
    PassThroughNode::Read(pSerializer, pContext);
    ReadName(pSerializer, "VariableName", m_VariableName, sizeof(m_VariableName));
}

void MoveToNode::Initialize(const InitializeDesc* pDesc)
{
    PassThroughNode::Initialize(pDesc);
    VQASSERT(NULL != pDesc->pResourceHandle, "Move To anim node must be given a valid Resource");
    m_pResourceHandle = pDesc->pResourceHandle;
    // This reference is given back in `Uninitialize`, which also nulls the pointer so that a
    // second call cannot release it twice.
    if (m_pResourceHandle)
        m_pResourceHandle->AddRef();
    m_DesiredTransform.setIdentity();
    m_RenderMoveTo = false;
    // A zero inverse keeps the fraction of a timed window at 0 until `SetVariable` works out the
    // real one.
    m_InverseDelta = 0.0f;
}

void MoveToNode::Uninitialize()
{
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
    m_pResourceHandle = nullptr;
    m_pChild->Uninitialize();
}

void MoveToNode::ResetTargetEndTime()
{
    // Both ends must be negative to mean that there is no window; otherwise the order of the two
    // is asserted.
    if (m_StartTime < 0.0f && m_EndTime < 0.0f)
    {
        m_TargetEndTime = -1.0f;
        return;
    }
    VQASSERT(m_StartTime <= m_EndTime, "EndTime (%.2f) must be >= StartTime (%.2f)", m_EndTime, m_StartTime);
    m_TargetEndTime = m_EndTime;
}

bool MoveToNode::SetVariable(const char* pVariableName, const Matrix* pValue)
{
    bool found = false;
    if (std::strcmp(pVariableName, m_VariableName) == 0)
    {
        found = true;
        if (!pValue)
            m_Disabled = true;
        else
        {
            Math::MatrixToHkTransform(&m_DesiredTransform, *pValue);
            const float span = m_EndTime - m_StartTime;
            // A window from 1.0 to 1.5 seconds gives 2. An empty one falls back to 1, which avoids
            // a division by zero.
            m_InverseDelta = span > 0.0f ? 1.0f / span : 1.0f;
            m_Disabled = false;
            ResetTargetEndTime();
        }
    }
    // The child is called on the left of the `||`, so a match here cannot short-circuit it away.
    return m_pChild->SetVariable(pVariableName, pValue) || found;
}

bool MoveToNode::GetVariable(const char* pVariableName, Matrix* pValue)
{
    Matrix target;
    target = m_DesiredTransform;
    return GetOwned(pVariableName, m_VariableName, target, pValue);
}

bool MoveToNode::SetVariable(const char* pVariableName, int value)
{
    return SetOwned(pVariableName, kRenderMoveTo, value, &m_RenderMoveTo);
}

bool MoveToNode::GetVariable(const char* pVariableName, int* pValue)
{
    return GetOwned(pVariableName, kRenderMoveTo, m_RenderMoveTo ? 1 : 0, pValue);
}

bool MoveToNode::GetVariable(const char* pVariableName, bool* pValue)
{
    return GetOwned(pVariableName, kRenderMoveTo, m_RenderMoveTo, pValue);
}

void MoveToNode::ResetAnimation()
{
    m_pChild->ResetAnimation();
    m_MoveToCompleted = false;
    m_Disabled = false;
    ResetTargetEndTime();
}

void MoveToNode::ResetLoopCount()
{
    m_pChild->ResetLoopCount();
    ResetTargetEndTime();
}

bool MoveToNode::Tick(float* pDeltaSeconds, IBlendedAnim** pOutput)
{
    // Must come first: the fraction below needs the child's time after this tick, and
    // `ClearDeltaFrame` needs the output it stores.
    const bool playing = m_pChild->Tick(pDeltaSeconds, pOutput);
    // Without an entity there is nothing to move.
    if (m_Disabled || !m_pResourceHandle)
        return playing;

    float t = 0.0f;
    if (m_TargetEndTime == -1.0f)
        t = 1.0f;
    else
    {
        // For a window from 1.0 to 1.5, a child time of 1.25 gives 0.25 * 2 = 0.5. At 1.6 the
        // result of 1.2 is cut to 1 once, and later values above 1 fail the range test below.
        const float elapsed = m_pChild->GetCurrentTime() - m_StartTime;
        if (elapsed > 0.0f)
            t = elapsed * m_InverseDelta;
        // The first tick past the end lands; later ones of the same run leave the entity alone.
        if (t > 1.0f && !m_MoveToCompleted)
        {
            t = 1.0f;
            m_MoveToCompleted = true;
        }
    }

    if (t > kMinimumFraction && t <= 1.0f)
    {
        Entity* pEntity = GetResourceAs<Entity>(m_pResourceHandle, __FILE__, __LINE__);
        const Matrix* pWorld = pEntity ? pEntity->GetWorldMatrix() : nullptr;
        if (pWorld)
        {
            const Matrix world = *pWorld;
            hkQsTransform current;
            Math::MatrixToHkTransform(&current, world);
            hkQsTransform next;
            // Starts from where the entity is now, not where it stood when the window opened, so
            // `t` is a share of the distance still left.
            next.setInterpolate4(current, m_DesiredTransform, t);
            Matrix nextMatrix;
            nextMatrix = next;
            Impulse impulse;
            Math::CalculateImpulse(&impulse, world, nextMatrix);
            pEntity->AddImpulse(impulse);
        }
        // Root motion from the child would otherwise be added on top of the impulse.
        if (*pOutput)
            (*pOutput)->ClearDeltaFrame();
    }
    // There is no upper limit here, so the target stays drawn after the landing.
    if (t > kMinimumFraction && m_RenderMoveTo)
    {
        Matrix target;
        target = m_DesiredTransform;
        DebugGraphics::Instance()->RenderMatrix(&target, 2.0f, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF);
    }
    return playing;
}
} // namespace AnimTreeNodes
