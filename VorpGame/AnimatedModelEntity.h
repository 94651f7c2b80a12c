#pragma once
// A placed model driven by anim trees, as a stand-in until the game's entities land: its anim-tree
// component plays the tree the level names on the model's skeleton, each frame's pose goes to the
// model and the entity moves by the tree's root motion. Its type name and serializer namespace are
// final; physics, impulses, the channel methods and the debug views come with the game's entities.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class AnimTreeComponent;
class ModelComponent;
class ResourceHandle;

class AnimatedModelEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<AnimatedModelEntity> s_Serializer;

    AnimatedModelEntity();
    ~AnimatedModelEntity() override;
    /// The entity part, the components "ModelComponent" and "AnimTreeComponent" (a missing one
    /// asserts), "BeginAnimated", "AnimTreeAsset" (one reference held) and "WorldMatrix".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Lets go of the tree asset's reference.
    void Uninit() override;
    /// Gives the anim-tree component the model's asset, binds the entity part and, with
    /// "BeginAnimated", starts the tree named by the asset id cut at its last "." (one pass,
    /// no blend-out) and puts its first pose on the model.
    void Bind() override;
    /// The anim-tree component ticks in PostTick only, so the entity part's tick is not run.
    void Tick(float) override {}
    /// Ticks the anim-tree component.
    void PostTick(float deltaSeconds) override;
    /// While a tree plays: its pose goes to the model's skeleton and the entity moves by the tick's
    /// root motion (the delta first, then the world matrix); the model takes the world matrix.
    void Resolve() override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    void ResetWorldMatrix(const Matrix& matrix) override;

    AnimTreeComponent* GetAnimTreeComponent() const { return m_pAnimTreeComponent; }
    ModelComponent* GetModelComponent() const { return m_pModelComponent; }
    /// The world matrix of `pBone`: the anim-tree component's bone matrix (in the current tree while
    /// it plays, else outside any tree; an unknown bone asserts there) followed by the entity's
    /// world matrix. False, with the world matrix, without an anim-tree component.
    bool GetBoneMatrix(Matrix* pMatrix, const char* pBone);
    /// The cameras' bone reader (CutCamera::SetBoneMatrixReader) for this type and those derived.
    static bool ReadBoneMatrix(Entity* pEntity, const char* pBone, Matrix* pMatrix);
    /// The current tree's name; empty when there is none.
    const char* GetAnimTreeName() const { return m_AnimTreeName; }

private:
    void ApplyPose();
    void PlaceModel();

    Matrix m_WorldMatrix;
    /// One counted reference; null without a tree.
    ResourceHandle* m_pAnimTreeHandle;
    ModelComponent* m_pModelComponent;
    AnimTreeComponent* m_pAnimTreeComponent;
    bool m_BeginAnimated;
    char m_AnimTreeName[37];
};
