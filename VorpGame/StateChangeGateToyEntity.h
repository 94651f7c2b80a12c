#pragma once
// The form-change gate: two sides, left and right, each with a trigger volume, a model, an anim-tree
// asset, the hero form it stands for and a move-to place in the gate's own space. One side is active
// at a time; only its model is shown and animated. Entering the active side queues "GateTriggered"
// (the entity, the side's form, the move-to place in world space) and flips the gate; leaving either
// side queues "GateExited" with that side's form. The gate never touches the hero: the level's
// scripts switch the form on these events. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class AnimTreeComponent;
class ModelComponent;
class Renderable;
class ResourceHandle;
class TriggerComponent;

class StateChangeGateToyEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    /// The hero's forms, shared with the hero and the scripts.
    enum PlibStateType
    {
        Locomotion = 0,
        Balloon = 1,
        RolyPoly = 2,
        Bubble = 3,
    };

    static DefaultSerializer<StateChangeGateToyEntity> s_Serializer;

    /// "Locomotion", "Balloon", "RolyPoly" or "Bubble", case counting; other text asserts and gives
    /// `Locomotion`, as does no text.
    static PlibStateType PlibStateTypeFromString(const char* pText);
    /// Outside 0 to 3 asserts and gives "Locomotion".
    static const char* PlibStateTypeToString(PlibStateType state);

    StateChangeGateToyEntity();
    ~StateChangeGateToyEntity() override;
    /// The five components, then the level keys; a missing anim-tree asset asserts and leaves that
    /// side with no tree.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Releases the two anim-tree assets.
    void Uninit() override;
    /// Starts the active side's tree, hooks both triggers and shows the active side.
    void Bind() override;
    void Unbind() override;
    /// Both triggers, left first (their callbacks run inside).
    void Tick(float deltaSeconds) override;
    void PostTick(float deltaSeconds) override;
    void Resolve() override;
    /// The gate ignores impulses.
    void AddImpulse(const Impulse&) override {}
    /// Moves the models and triggers; the move-to places stay relative to the gate.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// The active model's box; returns its bounding radius.
    float GetBoundingBox(Vector* pCenter, Vector* pHalfExtents) override;
    /// The active model, then its own renderables.
    virtual void GetRenderables(ContainerList<Renderable*>* pList);

    /// Shows `right` (true) or the left side and restarts that side's tree from its start.
    void ActivateRight(bool right);
    /// Starts `pAnimTree` on the active model after stopping the last tree; without a handle only the
    /// stop happens and the tree name is left empty.
    void Play(ResourceHandle* pAnimTree);
    void Stop();

    bool IsRightSideActive() const { return m_RightSideActive; }
    PlibStateType GetLeftState() const { return m_LeftState; }
    PlibStateType GetRightState() const { return m_RightState; }
    const char* GetAnimTreeName() const { return m_AnimTreeName; }
    const Matrix& GetLeftMoveTo() const { return m_LeftMoveTo; }
    const Matrix& GetRightMoveTo() const { return m_RightMoveTo; }
    ResourceHandle* GetActiveAnimTreeHandle() const;
    ModelComponent* GetActiveModelComponent() const;
    TriggerComponent* GetActiveTriggerComponent() const;
    PlibStateType GetActivePlibState() const;
    const Matrix& GetActiveMoveTo() const;
    ModelComponent* GetLeftModelComponent() const { return m_pLeftModelComponent; }
    ModelComponent* GetRightModelComponent() const { return m_pRightModelComponent; }
    TriggerComponent* GetLeftTriggerComponent() const { return m_pLeftTriggerComponent; }
    TriggerComponent* GetRightTriggerComponent() const { return m_pRightTriggerComponent; }
    AnimTreeComponent* GetAnimTreeComponent() const { return m_pAnimTreeComponent; }

    /// The triggers' callbacks; `pGate` is the gate.
    static void OnTriggerEntered(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pGate);
    static void OnTriggerExited(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pGate);

private:
    bool ActiveModelHasSkeleton() const;
    void ApplyActivePose();
    void StartTree(ResourceHandle* pAnimTree);
    void ChannelMethods(bool add);
    void OnActivateRight(const ArgList& list);
    void OnActivateLeft(const ArgList& list);

    Matrix m_WorldMatrix;
    ResourceHandle* m_pLeftAnimTreeHandle;
    ResourceHandle* m_pRightAnimTreeHandle;
    ModelComponent* m_pLeftModelComponent;
    ModelComponent* m_pRightModelComponent;
    TriggerComponent* m_pLeftTriggerComponent;
    TriggerComponent* m_pRightTriggerComponent;
    AnimTreeComponent* m_pAnimTreeComponent;
    bool m_RightSideActive;
    PlibStateType m_LeftState;
    PlibStateType m_RightState;
    char m_AnimTreeName[37];
    Matrix m_LeftMoveTo;
    Matrix m_RightMoveTo;
};
