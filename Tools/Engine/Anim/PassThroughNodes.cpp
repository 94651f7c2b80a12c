#include "Tools/Engine/Anim/PassThroughNodes.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"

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
    if (m_pAnimHandle)
        m_pAnimHandle->Release();
    m_pChild->Uninitialize();
}
} // namespace AnimTreeNodes
