#pragma once
// Small stand-ins for what entities and components need of the model subsystem, until it lands and
// replaces them: the component class that the core names (its type name and serializer namespace
// are final) and the drawn model's interface; and the hook through which the entity's effect
// commands reach the effect component (doing nothing until the effects subsystem fills it).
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

class ModelComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<ModelComponent> s_Serializer;

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// The drawn model, or null while none is attached; not owned.
    Searchable* GetModel() const { return m_pModel; }
    void SetModel(Searchable* pModel) { m_pModel = pModel; }

private:
    Searchable* m_pModel = nullptr;
};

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
