#pragma once
// Plays anim trees by name on an animated entity: up to 16 playing, at most two more fading out
// after a stop, composited each tick onto the model's skeleton with weights that sum to 1. Offers
// the pose, the root-motion delta and bone matrices to the entity, routes variables into playing
// trees and reports "AnimTreeStarted" and "AnimTreeEnded" on the entity's channel. Main thread only.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class AnimTree;
class AnimTreeComposite;
class Channel;
class hkaPose;
class ResourceHandle;
class Skeleton;

/// `OutputAnimTreeMessages` under `AnimTreeComponent` (default false): log starts and stops.
extern RegistryBool g_OutputAnimTreeMessages;

class AnimTreeComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static constexpr int MaxTrees = 16;
    static constexpr int MaxBlendingOutTrees = 2;
    typedef ContainerHashTable<const char*, AnimTree*, NoCaseHash<const char*>> TreeTable;

    static DefaultSerializer<AnimTreeComponent> s_Serializer;

    AnimTreeComponent();
    ~AnimTreeComponent() override;

    /// Reads "TargetComponentName" (up to 64 characters; empty: none).
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    void Uninit() override;
    void Prebind() override;
    /// Takes the model of the target model component unless a model is set already.
    void Bind() override;
    /// Deletes every tree without events.
    void Unbind() override;
    void Tick(float deltaSeconds) override;

    /// A playing or fading tree restarts; 0 loops plays without end; `blendOutTime` is the fade
    /// used when it ends by itself or is stopped with -1.
    void StartAnimTree(const char* pAnimTreeName, int loopAmount = 0, float blendOutTime = 0.0f);
    /// -1: the tree's own blend-out; 0 or less: removed at once. A third fading tree evicts the
    /// one furthest along.
    void StopAnimTree(const char* pAnimTreeName, float blendOutTime = -1.0f, bool ranToEnd = false);
    void StopAllAnimTrees();
    void SetAnimTreeBlendOutTime(const char* pAnimTreeName, float blendOutTime);
    void ResetAnimations();
    bool IsAnimTreePlaying(const char* pAnimTreeName);
    bool IsAnimTreePlaying();
    bool IsAnimTreeBlendingOut(const char* pAnimTreeName);
    void PrintCurrentAnimTrees();
    float GetAnimTreeDuration(const char* pAnimTreeName);
    float GetAnimTreeCurrentTime(const char* pAnimTreeName);
    bool GetAnimTreeDeltaFrame(const char* pAnimTreeName, float startTime, float endTime, Matrix* pMatrix);
    void AddBonesToPartialBlend(const char* pAnimTreeName, const char* pBoneName, bool propogateToChildren);
    void RemoveBonesFromPartialBlend(const char* pAnimTreeName, const char* pBoneName, bool propogateToChildren);
    void IncludeDeltaTransform(const char* pAnimTreeName, bool includeDeltaTransform);
    /// The playing or fading tree of that name, or null.
    AnimTree* FindAnimTree(const char* pAnimTreeName);

    void SetAnimTreeInt(const char* pAnimTreeName, const char* pVariableName, int value, bool debugOuput = false);
    void SetAnimTreeFloat(const char* pAnimTreeName, const char* pVariableName, float value, bool debugOuput = false);
    void SetAnimTreeBool(const char* pAnimTreeName, const char* pVariableName, bool value, bool debugOuput = false);
    void SetAnimTreeVector(const char* pAnimTreeName, const char* pVariableName, const Vector* pValue,
                           bool debugOuput = false);
    /// A null matrix reaches the nodes as null.
    void SetAnimTreeMatrix(const char* pAnimTreeName, const char* pVariableName, const Matrix* pValue,
                           bool debugOuput = false);
    void SetAnimTreeString(const char* pAnimTreeName, const char* pVariableName, const char* pValue,
                           bool debugOuput = false);
    void SetAnimTreeNullMatrix(const char* pAnimTreeName, const char* pVariableName);
    int GetAnimTreeInt(const char* pAnimTreeName, const char* pVariableName);
    float GetAnimTreeFloat(const char* pAnimTreeName, const char* pVariableName);
    bool GetAnimTreeBool(const char* pAnimTreeName, const char* pVariableName);
    /// The out argument is unchanged when not found.
    void GetAnimTreeVector(const char* pAnimTreeName, const char* pVariableName, Vector* pValue);
    void GetAnimTreeMatrix(const char* pAnimTreeName, const char* pVariableName, Matrix* pValue);
    const char* GetAnimTreeString(const char* pAnimTreeName, const char* pVariableName);
    bool HasAnimTreeInt(const char* pAnimTreeName, const char* pVariableName);
    bool HasAnimTreeFloat(const char* pAnimTreeName, const char* pVariableName);
    bool HasAnimTreeBool(const char* pAnimTreeName, const char* pVariableName);
    bool HasAnimTreeVector(const char* pAnimTreeName, const char* pVariableName);
    bool HasAnimTreeMatrix(const char* pAnimTreeName, const char* pVariableName);
    bool HasAnimTreeString(const char* pAnimTreeName, const char* pVariableName);

    // Values held in tree assets ("%s.animtree"); no component needed.
    static int GetAnimTreeAssetInt(const char* pAnimTreeName, const char* pVariableName);
    static float GetAnimTreeAssetFloat(const char* pAnimTreeName, const char* pVariableName);
    static bool GetAnimTreeAssetBool(const char* pAnimTreeName, const char* pVariableName);
    static const char* GetAnimTreeAssetString(const char* pAnimTreeName, const char* pVariableName);
    static bool HasAnimTreeAssetInt(const char* pAnimTreeName, const char* pVariableName);
    static bool HasAnimTreeAssetFloat(const char* pAnimTreeName, const char* pVariableName);
    static bool HasAnimTreeAssetBool(const char* pAnimTreeName, const char* pVariableName);
    static bool HasAnimTreeAssetString(const char* pAnimTreeName, const char* pVariableName);

    /// A model already set is let go first; the handle gets one reference.
    void SetModelAsset(ResourceHandle* pModelAsset);
    ResourceHandle* GetModelAsset() const { return m_pModelAsset; }
    void ApplyPose(Skeleton* pSkeleton);
    void GetDeltaMatrix(Matrix* pMatrix) const { *pMatrix = m_DeltaMatrix; }
    hkaPose* GetPose();
    AnimTreeComposite* GetComposite() const { return m_pAnimTreeComposite; }
    void RenderSkeleton(const Matrix& worldMatrix, float boneSize);
    /// Without a tree name, the model's rig is asked.
    bool HasBone(const char* pAnimTreeName, const char* pBoneName);
    /// Model space. An unknown tree warns and gives identity.
    void GetBoneMatrix(Matrix* pResult, const char* pBoneName, const char* pAnimTreeName);
    void GetBoneMatrixNoAnimtree(Matrix* pMatrix, const char* pBoneName);
    /// Poses a bone of the composite by hand from a world matrix; with `propagate` its descendants
    /// move along.
    void SetBoneMatrixNoAnimtree(const Matrix& boneWorldMatrix, const char* pBoneName, bool propagate);
    /// Only the translation; the bone keeps its rotation.
    void SetBonePositionNoAnimtree(const Matrix& boneWorldMatrix, const char* pBoneName, bool propagate);
    void SyncSetBoneMatrix();

    const TreeTable& GetPlayingTrees() const { return m_AnimTrees_Playing; }
    const TreeTable& GetBlendingOutTrees() const { return m_AnimTrees_BlendingOut; }

private:
    ResourceHandle* GetOwnerHandle() const;
    Channel* GetOwnerChannel() const;
    const char* GetEntityName() const;
    /// Uninitialises and deletes, or, while the component ticks, only keeps it for the tick's end.
    void DestroyTree(AnimTree* pTree);
    void DeletePendingTrees();
    AnimTree* GetPlaying(const char* pAnimTreeName);
    /// The weight each fading tree has now, and their sum.
    float GetBlendOutWeight(AnimTree* pTree, int numBlendingOut) const;
    bool SetBoneModelSpace(const Matrix& boneWorldMatrix, const char* pBoneName, bool propagate, bool onlyPosition);

    TreeTable m_AnimTrees_Playing;
    TreeTable m_AnimTrees_BlendingOut;
    Matrix m_DeltaMatrix;
    ResourceHandle* m_pModelAsset;
    AnimTreeComposite* m_pAnimTreeComposite;
    char m_TargetComponentName[64];
    /// Trees unlisted while the component ticks; deleted when the tick ends.
    ContainerList<AnimTree*> m_PendingDeletes;
    bool m_Ticking;
};
