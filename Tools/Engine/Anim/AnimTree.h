#pragma once
// One playing instance of an anim-tree asset: a private copy of the asset's node block, ticked
// from its output node, with loop counting, variables routed into the nodes, and what the
// component and the compositor keep per tree. Main thread only; the lock guards against re-entry
// from callbacks during a tick.
#include "Tools/Engine/Anim/AnimTreeNode.h"

class ArgList;

namespace AnimTreeNodes
{
class OutputNode;
}

class AnimTree
{
public:
    struct InitializeDesc
    {
        /// The `AnimTreeAsset`.
        ResourceHandle* pAnimTreeHandle;
        /// The resource that plays the tree.
        ResourceHandle* pResourceHandle;
        Ragdoll* pRagdoll;
    };

    AnimTree();
    /// Asserts when still initialised, then uninitialises.
    ~AnimTree();
    AnimTree(const AnimTree&) = delete;
    AnimTree& operator=(const AnimTree&) = delete;

    /// Copies the asset's block node by node and initialises the copy from its output node. An
    /// asset that is not loaded asserts and leaves the tree uninitialised (a later access retries).
    void Initialize(const InitializeDesc* pDesc);
    void Uninitialize();
    /// Initialises from the kept descriptor first when not initialised; null when the asset has
    /// no output node (a refused tree).
    AnimTreeNodes::OutputNode* LazyGetParentNode();
    bool IsInitialized() const { return m_pHandle != nullptr; }
    /// True while the tree ticks or resets (callbacks of its nodes run then).
    bool IsLocked() const { return m_Locked; }
    /// The asset handle it was initialised with, also after `Uninitialize`.
    ResourceHandle* GetAnimTreeHandle() const { return m_InitializeDesc.pAnimTreeHandle; }

    /// False when the tree has finished (or has no output node). `*pLooped` is 1 on the tick in
    /// which one pass ends and another begins.
    bool Tick(float deltaSeconds, int* pLooped);

    bool SetVariable(const char* pVariableName, int value);
    bool SetVariable(const char* pVariableName, float value);
    bool SetVariable(const char* pVariableName, const Vector* pValue);
    bool SetVariable(const char* pVariableName, const Matrix* pValue);
    bool SetVariable(const char* pVariableName, const char* pValue);
    bool GetVariable(const char* pVariableName, int* pValue);
    bool GetVariable(const char* pVariableName, bool* pValue);
    bool GetVariable(const char* pVariableName, float* pValue);
    bool GetVariable(const char* pVariableName, Vector* pValue);
    bool GetVariable(const char* pVariableName, Matrix* pValue);
    bool GetVariable(const char* pVariableName, const char** ppValue);

    /// Back to the start, then one tick of 0 seconds so the result shows the first frame.
    void ResetAnimations();
    void ResetLoop(int loopCount)
    {
        m_LoopCount = loopCount;
        m_CurrentLoop = 0;
    }
    int GetLoopCount() const { return m_LoopCount; }
    int GetCurrentLoop() const { return m_CurrentLoop; }
    void ResetBlendOut(float blendOutDuration)
    {
        m_BlendOutDuration = blendOutDuration;
        m_CurrentBlendOutTime = 0.0f;
    }
    void SetCurrentBlendOutTime(float seconds) { m_CurrentBlendOutTime = seconds; }
    float GetCurrentBlendOutTime() const { return m_CurrentBlendOutTime; }
    float GetBlendOutDuration() const { return m_BlendOutDuration; }
    void SetAdditiveBlendAmount(float amount) { m_AdditiveBlendAmount = amount; }
    float GetAdditiveBlendAmount() const { return m_AdditiveBlendAmount; }

    /// The asset's name up to its first ".".
    const char* GetStateName() const { return m_StateName; }
    /// The asset's resource name; "" when not initialised.
    const char* GetFullName() const;

    AnimTreeNodes::IBlendedAnim* GetBlendedAnim() const { return m_pAnimOutput; }
    int GetBoneIndex(const char* pBoneName);
    const hkQsTransform* GetBoneModelSpace(int boneIndex);
    const hkQsTransform* GetDeltaTransform();
    void ClearDeltaTransform();
    bool UseDeltaTransform();
    void IncludeDeltaTransform(bool include);
    /// The root motion between two times, as a matrix.
    void GetDeltaMatrix(float startTime, float endTime, Matrix* pMatrix);
    /// See `OutputNode::GetUsedBoneIndices`.
    void GetUsedBoneIndices(short* pIndices, int* pCount);
    void GetUnusedBoneIndices(short* pIndices, int* pCount);
    void AddBonesToPartialBlend(const char* pBoneName, bool propogateToChildren);
    void RemoveBonesFromPartialBlend(const char* pBoneName, bool propogateToChildren);
    float GetDuration();
    float GetCurrentTime();

    /// "AssetReloaded": the tree's own asset restarts it at the next access; another asset is
    /// passed to the nodes.
    void OnAssetReloaded(const ArgList& args);

private:
    template <class T> bool SetNodeVariable(const char* pVariableName, T value);
    template <class T> bool GetNodeVariable(const char* pVariableName, T* pValue);
    void Listen(bool listen);
    void FreeBlock();

    ResourceHandle* m_pHandle;
    AnimTreeNodes::IBlendedAnim* m_pAnimOutput;
    AnimTreeNodes::OutputNode* m_pParentNode;
    unsigned char* m_pNodeBlock;
    bool m_Locked;
    bool m_Listening;
    int m_LoopCount;
    int m_CurrentLoop;
    float m_AdditiveBlendAmount;
    float m_BlendOutDuration;
    float m_CurrentBlendOutTime;
    InitializeDesc m_InitializeDesc;
    char m_StateName[37];
};
