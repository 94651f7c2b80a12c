#pragma once
// Small stand-ins for what entities and components need of the physics, model and effects
// subsystems, until those subsystems land and replace them: the component classes that the core
// names (their type names and serializer namespaces are final), the drawn model's interface, the
// hook through which an entity finds its components' models, and a hook through which the effect
// component reaches the effects system (doing nothing by default).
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

class EffectComponent;

/// The effects system as the effect component sees it. `pOperation` is the effects system's
/// operation ("ModifyEffectEmissionRate", ...), `pValues` its `count` float arguments in order.
class IEffectsService
{
public:
    virtual ~IEffectsService() {}
    virtual void ModifyEffect(EffectComponent* pComponent, const char* pOperation, const char* pElementName,
                              const float* pValues, int count)
    {
    }
};

/// Installs the effects service; null restores the default, which does nothing. Main thread.
void SetEffectsService(IEffectsService* pService);
IEffectsService* GetEffectsService();

class EffectComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<EffectComponent> s_Serializer;

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;

    // An empty element name addresses every particle element of the playing effect.
    void ModifyEffectEmissionRate(const char* pElementName, float minimum, float maximum);
    void ModifyEffectGravity(const char* pElementName, float x, float y, float z);
    void ModifyEffectEmissionSpeed(const char* pElementName, float minimum, float maximum);
    void ModifyEffectLifeSpan(const char* pElementName, float minimum, float maximum);
    void ModifyEffectDrag(const char* pElementName, float drag);
    /// The effects system has no fade operation: the value goes to its drag, as ModifyEffectDrag does.
    void ModifyEffectFadeIn(const char* pElementName, float value);
    /// As ModifyEffectFadeIn.
    void ModifyEffectFadeOut(const char* pElementName, float value);
    void ModifyEffectRotationSpeed(const char* pElementName, float minimum, float maximum);
    void ModifyEffectRotationDrag(const char* pElementName, float drag);
    void ModifyEffectSize(const char* pElementName, float first, float second);
};
