#pragma once
// What entities and components need of the subsystems above the core, which the core cannot reach:
// the searchable interface of drawn models, the hook through which an entity finds its components'
// models, and the service through which the entity's effect commands reach the effect component
// (doing nothing until the effects system installs it).
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"

// The physics kit's contact events pass through the entity's collision hooks untouched.
class hkpContactPointAddedEvent;
class hkpContactPointConfirmedEvent;
class hkpContactProcessEvent;
class PhysicsBase;
class ResourceHandle;

/// What the visibility search handles: renderables and the pieces of a model. No data.
class Searchable
{
public:
    virtual ~Searchable() {}
    /// Where the bounding box is placed. The base: the identity.
    virtual const Matrix* GetWorldMatrix();
    /// Points the two pointers at the box's centre and half-size in the searchable's own space and
    /// returns the radius of its bounding sphere. The base: zero box, radius 0.
    virtual float GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents);
    /// The box placed by the world matrix, in opaque cyan through the debug graphics.
    void DrawBoundingBoxes();
};

/// Filled by the model code, which the core cannot reach: the drawn model of a model component,
/// null for any other component (and while no model code is linked).
struct ModelHooks
{
    Searchable* (*m_pGetComponentModel)(Component* pComponent);
};
extern ModelHooks g_ModelHooks;

// The physics component lives with the physics system; the core only passes pointers to it.
class PhysicsComponent;

/// The effects system as the entity's effect commands reach it; the effect component lives above
/// the core. `pComponent` is the component the command names, of any type (the service ignores
/// other than effect components); `pOperation` the command ("ModifyEffectEmissionRate", ...),
/// `pValues` its `count` float arguments in order.
class IEffectsService
{
public:
    virtual ~IEffectsService() {}
    virtual void ModifyEffect(Component* pComponent, const char* pOperation, const char* pElementName,
                              const float* pValues, int count)
    {
    }
};

/// Installs the effects service (the effect component's registration does); null restores the
/// default, which does nothing. Main thread.
void SetEffectsService(IEffectsService* pService);
IEffectsService* GetEffectsService();
