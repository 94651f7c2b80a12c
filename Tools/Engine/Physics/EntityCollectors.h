#pragma once
// Collectors that turn the kit's query findings into entity handles or entity contact points. Each
// ignores the bodies of one entity (the one running the query) and objects that belong to no
// component. Every handle in a result list carries a reference the collector added: `Reset`
// releases them and empties the list (the kit's own `reset` leaves the lists alone).
#include "Platform/Havok/Physics/hkpCollectors.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Component;
class ResourceHandle;

/// One contact point of an entity found by a closest-point query.
struct ClosestEntityPoint
{
    ResourceHandle* m_pResourceHandle;
    Vector m_Position;
    Vector m_Normal;
    float m_Distance;
};

/// The component owning the root collidable of `body`, or null when it has none.
Component* GetOwningComponent(const hkpCdBody& body);

/// Every other entity owning a body that overlaps the query.
class EntityBodyPairCollector : public hkpCdBodyPairCollector
{
public:
    explicit EntityBodyPairCollector(ResourceHandle* pResourceHandle);
    ~EntityBodyPairCollector() override;

    void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) override;

    /// The entity whose own bodies are ignored (may be null).
    void SetOwner(ResourceHandle* pResourceHandle) { m_pResourceHandle = pResourceHandle; }
    /// Releases the found handles and empties the list.
    void Reset();

    ContainerList<ResourceHandle*> m_Found;

protected:
    EntityBodyPairCollector(ResourceHandle* pResourceHandle, int capacity);
    /// Whether an entity owning this component is kept; every one here.
    virtual bool Keeps(Component* pComponent) const;

    ResourceHandle* m_pResourceHandle;

private:
    void AddBody(const hkpCdBody& body);
};

/// Like the entity collector, keeping only entities whose body belongs to a physics component on
/// `EnvironmentFixed` or `EnvironmentMovable`.
class EnvironmentBodyPairCollector : public EntityBodyPairCollector
{
public:
    explicit EnvironmentBodyPairCollector(ResourceHandle* pResourceHandle);

protected:
    bool Keeps(Component* pComponent) const override;
};

/// One contact point per other entity: the first one reported stays, even if a later one is closer.
class ClosestEntityPointCollector : public hkpCdPointCollector
{
public:
    explicit ClosestEntityPointCollector(ResourceHandle* pResourceHandle);
    ~ClosestEntityPointCollector() override;

    void addCdPoint(const hkpCdPoint& point) override;

    void SetOwner(ResourceHandle* pResourceHandle) { m_pResourceHandle = pResourceHandle; }
    /// Releases the found handles and empties the list.
    void Reset();

    ContainerList<ClosestEntityPoint> m_Found;

private:
    ResourceHandle* m_pResourceHandle;
};
