#pragma once
// Small stand-ins for what entities and components need of the physics, model and effects
// subsystems, until those subsystems land and replace them: the component classes that the core
// names (their type names and serializer namespaces are final), the drawn model's interface and a
// hook through which the effect component reaches the effects system (doing nothing by default).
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

class PhysicsComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    enum Type
    {
        TypeInvalid = -1,
        TypeRigidBodyHierarchy = 0,
        TypeRigidBody = 1,
        TypeShapePhantom = 2,
        TypeShapeRigidBody = 3,
        TypeCharacterProxy = 4,
    };

    static DefaultSerializer<PhysicsComponent> s_Serializer;

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    /// For components made in code, enabled. The stand-in builds no body: it keeps the volume, the
    /// layer (a `CollisionLayer` value), the type (invalid when an asset is given) and the crush
    /// threshold; the other arguments are accepted for the real component's signature.
    void Init(const char* pName, Resource* pParent, ResourceHandle* pPhysicsAsset, const Volume& volume,
              int collisionLayer, Type type, const char* pTraversableType, const Matrix& localMatrix,
              float surfaceDamage, float volumeMass, float volumeFriction, float volumeRestitution,
              float volumeLinearDamping, float volumeAngularDamping, float crushIncursionThreshold,
              bool disableCallbackOptimization);
    using Component::Init;
    /// The component's own state.
    bool IsEnabled() const { return m_State.IsEnabled(); }
    const Volume& GetVolume() const { return m_Volume; }
    int GetCollisionLayer() const { return m_CollisionLayer; }
    Type GetType() const { return m_Type; }
    float GetCrushIncursionThreshold() const { return m_CrushIncursionThreshold; }

    /// The component's physics object; the stand-in builds none.
    PhysicsBase* GetPhysicsBase() const { return nullptr; }
    /// Stands in for moving the body (`RigidBody::SnapRootToMatrix`): records the matrix.
    void SnapRootToMatrix(const Matrix& matrix);
    /// Test control: snaps so far and the last matrix snapped to (identity before the first).
    int GetSnapCount() const { return m_SnapCount; }
    const Matrix& GetLastSnap() const { return m_LastSnap; }

private:
    Volume m_Volume;
    int m_CollisionLayer = 0;
    Type m_Type = TypeInvalid;
    float m_CrushIncursionThreshold = 0.0f;
    int m_SnapCount = 0;
    Matrix m_LastSnap = Math::IdentityMatrix;
};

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
