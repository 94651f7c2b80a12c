/*
 * Reads and keeps the settings of the physics-related single-input nodes, and ties what they
 * borrow to the life of the tree. Ticking is left to the base class. The ground node counts a
 * reference on the entity, the ragdoll node keeps a plain pointer, and the hot bone node points at
 * an array that the asset frees.
 */
#include "Tools/Engine/Anim/PhysicalNodes.h"

#include "Tools/Engine/Anim/AnimTreeNodeKinds.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/IXMLReader.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

namespace AnimTreeNodes
{
void FootIKNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    PassThroughNode::Read(pSerializer, pContext);
    ReadFrame(pSerializer, "Frame", &m_Frame);
    pSerializer->ReadBool("Enable", &m_Enable);
}

void BlendToGroundNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadFrameAsSeconds(pSerializer, "StartFrame", &m_StartTime);
    ReadFrameAsSeconds(pSerializer, "EndFrame", &m_EndTime);
    PassThroughNode::Read(pSerializer, pContext);
}

void BlendToGroundNode::Initialize(const InitializeDesc* pDesc)
{
    PassThroughNode::Initialize(pDesc);
    VQASSERT(NULL != pDesc->pResourceHandle, "BlendToGround anim node must be given a valid Entity");
    m_pResourceHandle = pDesc->pResourceHandle;
    if (m_pResourceHandle)
        m_pResourceHandle->AddRef();
}

void BlendToGroundNode::Uninitialize()
{
    // The entity is let go before the input shuts down, the reverse of Initialize, where the input
    // comes first.
    if (m_pResourceHandle)
        m_pResourceHandle->Release();
    m_pResourceHandle = nullptr;
    m_pChild->Uninitialize();
}

void RagdollBlendNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    ReadName(pSerializer, "WeightVariable", m_WeightVariable, sizeof(m_WeightVariable));
    pSerializer->ReadFloat("Weight", &m_Weight);
    ReadFrame(pSerializer, "Frame", &m_Frame);
    PassThroughNode::Read(pSerializer, pContext);
}

void RagdollBlendNode::Initialize(const InitializeDesc* pDesc)
{
    // No reference is taken, so the ragdoll has to outlive the tree's use of this node.
    m_pRagdoll = pDesc->pRagdoll;
    VQASSERT(NULL != m_pRagdoll, "Ragdoll Toggle Node was not supplied a valid ragdoll");
    PassThroughNode::Initialize(pDesc);
}

bool RagdollBlendNode::SetVariable(const char* pVariableName, float value)
{
    return SetOwned(pVariableName, m_WeightVariable, value, &m_Weight);
}

bool RagdollBlendNode::GetVariable(const char* pVariableName, float* pValue)
{
    return GetOwned(pVariableName, m_WeightVariable, m_Weight, pValue);
}

void HotBoneNode::Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext)
{
    PassThroughNode::Read(pSerializer, pContext);
    const int count = pSerializer->EnumChildren("EnabledHotBones");
    // A count of zero or less becomes 0 before the unsigned conversion; a negative one would
    // otherwise turn into a huge array size.
    m_NumBoneIndices = count > 0 ? static_cast<unsigned int>(count) : 0u;
    // In the heap current while the asset loads; the asset frees it.
    m_pSystemEnableBoneIndices = new int[m_NumBoneIndices]();
    IXMLReader* pReader = pSerializer->GetXMLReader();
    // The index is tested before EnumNext, so the array is never overrun. If the enumeration ends
    // early, the remaining entries keep the 0 they were created with.
    for (unsigned int i = 0; i < m_NumBoneIndices && pSerializer->EnumNext(); ++i)
        pReader->GetTagValue(pReader->GetCurrentTag(), &m_pSystemEnableBoneIndices[i], 1);
    pSerializer->EnumEnd();
    // Handed over even when the list is empty, because an array of length 0 is still an allocation
    // that has to be freed.
    pContext->AddHotBoneList(m_pSystemEnableBoneIndices);
    ReadName(pSerializer, "PhysicsName", m_PhysicsAssetName, sizeof(m_PhysicsAssetName));
    pSerializer->ReadInt("NumIterations", &m_NumIterations);
}

void HotBoneNode::Uninitialize()
{
    m_pChild->Uninitialize();
    // Dropped without a delete, since the asset owns the array; the count goes to 0 with it so
    // that no reader indexes a null list.
    m_pSystemEnableBoneIndices = nullptr;
    m_NumBoneIndices = 0;
}
} // namespace AnimTreeNodes
