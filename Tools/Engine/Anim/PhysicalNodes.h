#pragma once
// Single-input nodes that keep data for foot placement, blending to the ground, ragdolls and hot
// bones, and pass their input's playback through unchanged.
#include "Tools/Engine/Anim/AnimTreeNode.h"

namespace AnimTreeNodes
{
class FootIKNode : public PassThroughNode
{
public:
    /// "InputFrom", "Frame" and "Enable", kept.
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);

    bool IsEnabled() const { return m_Enable; }
    float GetFrame() const { return m_Frame; }

private:
    bool m_Enable;
    float m_Frame;
};

/// Holds the playing entity while initialised.
class BlendToGroundNode : public PassThroughNode
{
public:
    /// "StartFrame" and "EndFrame" as seconds (-1 stays -1), kept; "InputFrom".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    /// A tree without an entity asserts and holds nothing.
    void Initialize(const InitializeDesc* pDesc) override;
    void Uninitialize() override;

    ResourceHandle* GetResourceHandle() const { return m_pResourceHandle; }
    float GetStartTime() const { return m_StartTime; }
    float GetEndTime() const { return m_EndTime; }

private:
    ResourceHandle* m_pResourceHandle;
    float m_StartTime;
    float m_EndTime;
};

/// Needs a ragdoll from the tree and answers a float weight variable.
class RagdollBlendNode : public PassThroughNode
{
public:
    /// "WeightVariable" (31 characters kept), "Weight", "Frame" and "InputFrom".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    /// Asserts without a ragdoll; the tree plays on.
    void Initialize(const InitializeDesc* pDesc) override;
    using PassThroughNode::GetVariable;
    using PassThroughNode::SetVariable;
    /// The node answers first; the input is always asked too.
    bool SetVariable(const char* pVariableName, float value) override;
    bool GetVariable(const char* pVariableName, float* pValue) override;

    float GetWeight() const { return m_Weight; }
    float GetFrame() const { return m_Frame; }

private:
    char m_WeightVariable[32];
    float m_Frame;
    float m_Weight;
    Ragdoll* m_pRagdoll;
};

/// Keeps a list of bone indices that the asset owns outside the node block.
class HotBoneNode : public PassThroughNode
{
public:
    /// "InputFrom", "EnabledHotBones" (a list of ints, handed to the asset), "PhysicsName" (36
    /// characters kept) and "NumIterations".
    void Read(ObjectSerializer* pSerializer, NodeBuildContext* pContext);
    /// Forgets the asset's list in this tree's copy only.
    void Uninitialize() override;

    unsigned int GetNumBoneIndices() const { return m_NumBoneIndices; }
    const int* GetBoneIndices() const { return m_pSystemEnableBoneIndices; }
    int GetNumIterations() const { return m_NumIterations; }
    const char* GetPhysicsAssetName() const { return m_PhysicsAssetName; }

private:
    unsigned int m_NumBoneIndices;
    int* m_pSystemEnableBoneIndices;
    int m_NumIterations;
    char m_PhysicsAssetName[37];
};
} // namespace AnimTreeNodes
