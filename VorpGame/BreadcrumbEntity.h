#pragma once
// A waypoint of the optimised configuration: a trigger volume with the waypoints that follow it. It
// queues "Entered" on its channel when a human-driven character enters it and "MarkedAsNext" when
// it is marked as the next waypoint. The type is compiled into the optimised game only and never
// registered, so no level can create it. Main thread, but for the enter callback (below).
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ArgList;
class TriggerComponent;

class BreadcrumbEntity : public Entity
{
public:
    /// "QN.Data.Level.BreadcrumbEntityData".
    static DefaultSerializer<BreadcrumbEntity> s_Serializer;
    /// Looks the type up by name; null while it is not registered, as always in the game.
    static ResourceType* StaticType();
    ResourceType* GetResourceType() const override;

    BreadcrumbEntity();
    ~BreadcrumbEntity() override;
    /// The entity part, the component "TriggerComponent" (given this entity's callbacks and handle),
    /// "WorldMatrix" (handed to the trigger) and the id list "NextBreadcrumbNodes".
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Adds the channel method "MarkAsNext"(handle); Unbind removes it.
    void Bind() override;
    void Unbind() override;
    /// Ticks the trigger and draws it while `Entity\Breadcrumb` "RenderHelpers" is set.
    void Tick(float deltaSeconds) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    const ContainerList<ResourceID>& GetNextBreadcrumbs() const { return m_NextBreadcrumbs; }
    TriggerComponent* GetTriggerComponent() const { return m_pTriggerComponent; }

    void OnMarkAsNext(const ArgList& list);
    /// May come from the physics system's contact processing: it only queues.
    static void OnEntered(TriggerComponent* pTrigger, ResourceHandle* pEntering, void* pOwnHandle);
    static void OnExited(TriggerComponent*, ResourceHandle*, void*) {}

private:
    TriggerComponent* m_pTriggerComponent;
    Matrix m_WorldMatrix;
    ContainerList<ResourceID> m_NextBreadcrumbs;
};
