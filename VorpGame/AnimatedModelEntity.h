#pragma once
// A placed model driven by anim trees: its "AnimTreeComponent" plays named trees on the skeleton of
// its "ModelComponent", the entity moves by the playing tree's root motion and by the impulses
// given to it, and the body of its "PhysicsComponent" (when there is one) follows as a keyframed
// body, at the entity's origin or at the bone "PhysicsBone". Scripts and channel methods start,
// switch and stop trees, move it onto another entity and swap materials; cameras read its bones.
// Debug views of its matrix, box and skeleton are drawn under `AnimatedModelEntity` "RenderMatrix",
// "RenderBoundingBox" and "RenderSkeleton". Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class AnimTreeComponent;
class Model;
class ModelComponent;
class PhysicsBase;
class PhysicsComponent;
class Renderable;
class ResourceHandle;

class AnimatedModelEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<AnimatedModelEntity> s_Serializer;

    AnimatedModelEntity();
    ~AnimatedModelEntity() override;
    /// The entity part, the components "PhysicsComponent", "ModelComponent" and "AnimTreeComponent"
    /// (a missing anim-tree component asserts), "BeginAnimated", "PhysicsBone", "AnimTreeAsset" (one
    /// reference held) and "WorldMatrix".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Lets go of the tree asset's reference.
    void Uninit() override;
    /// Gives the anim-tree component the model's asset, binds the entity part and, with
    /// "BeginAnimated", starts the tree named by the asset id cut at its last "." (one pass,
    /// no blend-out) and puts its first pose on the model; the body is snapped onto its target.
    void Bind() override;
    void Unbind() override;
    /// Debug drawing only: the components tick in PostTick.
    void Tick(float deltaSeconds) override;
    /// Ticks the anim-tree component and, while enabled, drives the body (see PostTickHelper).
    void PostTick(float deltaSeconds) override;
    /// While a tree plays: its pose goes to the model's skeleton and the entity moves by the tick's
    /// root motion (the delta first, then the world matrix), then by the frame's impulses; the
    /// model takes the world matrix.
    void Resolve() override;
    /// Kept for the next PostTick and Resolve; impulses of one frame add up.
    void AddImpulse(const Impulse& impulse) override;
    /// The model goes there and the body is snapped onto its target and stopped.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// The model's box; returns its bounding radius.
    float GetBoundingBox(Vector* pCenter, Vector* pHalfExtents) override;
    /// Queues "OnCollisionDetected" for manifold contacts only, as the model entity does.
    void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                    hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                    Vector normal, float distance) override;
    /// The model, then the model's own renderables.
    virtual void GetRenderables(ContainerList<Renderable*>* pList);

    /// Stops the current tree (by name, with its own blend-out), holds `pTree` as the current tree
    /// (one reference) and starts it once with `blendOutTime` (unit: s); the body follows at once.
    /// A model without a skeleton asserts and nothing changes.
    void Play(ResourceHandle* pTree, float blendOutTime = 0.0f);
    /// The same by the tree asset's id text.
    void Play(const char* pTreeId, float blendOutTime = 0.0f);
    /// Stops every tree.
    void Stop();
    bool IsAnimTreePlaying();
    AnimTreeComponent* GetAnimTreeComponent() const { return m_pAnimTreeComponent; }
    ModelComponent* GetModelComponent() const { return m_pModelComponent; }
    PhysicsComponent* GetPhysicsComponent() const { return m_pPhysicsComponent; }
    /// The world matrix of `pBone`: the anim-tree component's bone matrix (in the current tree while
    /// it plays, else outside any tree; an unknown bone asserts there) followed by the entity's
    /// world matrix. False, with the world matrix, without an anim-tree component.
    bool GetBoneMatrix(Matrix* pMatrix, const char* pBone);
    /// Sets a bone by hand while no tree drives it (`boneWorldMatrix` in world space).
    void SetBoneMatrix(Matrix& boneWorldMatrix, const char* pBone, bool propagate);
    void SetBonePosition(Matrix& boneWorldMatrix, const char* pBone, bool propagate);
    /// Applies bones set by hand, then puts the pose on the model's skeleton.
    void SyncSetBoneMatrix();
    /// The cameras' bone reader (CutCamera::SetBoneMatrixReader) for this type and those derived.
    static bool ReadBoneMatrix(Entity* pEntity, const char* pBone, Matrix* pMatrix);
    /// The current tree's name; empty when there is none.
    const char* GetAnimTreeName() const { return m_AnimTreeName; }
    const char* GetPhysicsBone() const { return m_PhysicsBone; }
    ResourceHandle* GetAnimTreeHandle() const { return m_pAnimTreeHandle; }
    const Impulse& GetImpulses() const { return m_Impulses; }

    /// Snaps the body onto its target (the physics bone's world matrix, or the world matrix) and
    /// stops it; nothing without a body. `deltaSeconds` is the frame's (unit: s).
    void UpdatePhysicsPose(float deltaSeconds);
    /// The anim-tree component's tick, then, while enabled: with a tree playing a keyframed body is
    /// driven over the step to the root-motion target (at the physics bone, moved by the impulses);
    /// with none the body's velocities become the impulses.
    void PostTickHelper(float deltaSeconds);

private:
    void ApplyPose();
    void PlaceModel();
    PhysicsBase* GetBody() const;
    /// The bone's matrix in the current tree while one plays, else outside any tree.
    void GetPhysicsBoneMatrix(Matrix* pMatrix);
    bool HasSkeleton(Model** ppModel);
    void ChannelMethods(bool add);
    void OnPlay(const ArgList& list);
    void OnStop(const ArgList& list);
    void OnPlayAnimtree(const ArgList& list);
    void OnPlayAnimtree2(const ArgList& list);
    void OnSwapMaterial(const ArgList& list);

    Impulse m_Impulses;
    Matrix m_WorldMatrix;
    /// One counted reference; null without a tree.
    ResourceHandle* m_pAnimTreeHandle;
    ModelComponent* m_pModelComponent;
    PhysicsComponent* m_pPhysicsComponent;
    AnimTreeComponent* m_pAnimTreeComponent;
    bool m_SpawnCollisionEvents;
    bool m_BeginAnimated;
    char m_PhysicsBone[37];
    char m_AnimTreeName[37];
};
