#pragma once
// An entity's physics: a body from a physics asset or from a simple volume, built at bind and kept
// in the physics world exactly while both the entity and the component are enabled and visible.
// Entities reach the body through GetPhysicsBase() and move it themselves.
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Physics/CollisionLayer.h"

class CharacterProxy;
class hkpShape;
class PhysicsBase;
class PhysicsModel;
class ResourceHandle;
class RigidBody;
class ShapeRigidBody;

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

    ~PhysicsComponent() override;
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    /// For components made in code. With an asset the body comes from it and `type` is ignored.
    void Init(const char* pName, Resource* pParent, ResourceHandle* pPhysicsAsset, const Volume& volume,
              CollisionLayer collisionLayer, Type type, const char* pTraversableType, const Matrix& localMatrix,
              float surfaceDamage, float volumeMass, float volumeFriction, float volumeRestitution,
              float volumeLinearDamping, float volumeAngularDamping, float crushIncursionThreshold,
              bool disableCallbackOptimization);
    using Component::Init;
    void Uninit() override;
    void Bind() override;
    void Unbind() override;
    void StateChanged() override;

    PhysicsBase* GetPhysicsBase() const { return m_pPhysicsBase; }
    RigidBody* GetRigidBody() const;
    ShapeRigidBody* GetShapeRigidBody() const;
    CharacterProxy* GetCharacterProxy() const;
    /// Never built from level data or code: always null.
    RigidBody* GetRigidBodyHierarchy() const;
    CollisionLayer GetCollisionLayer() const { return m_CollisionLayer; }
    TraversableType GetTraversableType() const { return m_TraversableType; }
    const Volume& GetVolume() const { return m_Volume; }
    Type GetType() const { return m_Type; }
    float GetCrushIncursionThreshold() const { return m_CrushIncursionThreshold; }
    float GetSurfaceDamage() const { return m_SurfaceDamage; }
    bool UsesVolume() const { return m_UseVolume; }
    bool UsesWelding() const { return m_UseWelding; }
    bool RendersVolume() const { return m_RenderVolume; }
    float GetAllowedPenetrationDepth() const { return m_AllowedPenetrationDepth; }
    /// The component's own state.
    bool IsEnabled() const { return m_State.IsEnabled(); }
    /// Steps between a shape rigid body's contact-process callbacks.
    unsigned short GetCallbackDelay() const { return m_DisableCallbackOptimization ? 0 : 65535; }

    /// Used when a shape rigid body is built at bind.
    void InitMotionType(hkpMotion::MotionType type) { m_MotionType = type; }
    void InitColQualityType(hkpCollidableQualityType type) { m_ColQualityType = type; }
    /// The body's debug drawing, when there is a body.
    void Render();
    /// Moves the volume's debug models to the body's current placement; entities call it after they
    /// move their body.
    void UpdateRenderableModels();
    /// Gives the triangle mesh of an asset-built body edge welding (see the definition).
    void ApplyWelding();

    /// The volume's debug models: made at bind when the volume is rendered, shown with the body.
    int GetNumModels() const { return m_NumModels; }
    PhysicsModel* GetModel(int index) const { return index >= 0 && index < m_NumModels ? m_pModelsArray[index] : nullptr; }

private:
    static const int kMaxModels = 3;

    /// Uninits and frees the body, if any, then the mesh that welding kept.
    void FreeBody();
    /// Makes the debug models of the volume's shape.
    void CreateModels();
    /// Takes the debug models out of the render system, unbinds and frees them.
    void FreeModels();

    Volume m_Volume;
    PhysicsBase* m_pPhysicsBase = nullptr;
    ResourceHandle* m_pPhysicsHandle = nullptr;
    CollisionLayer m_CollisionLayer = static_cast<CollisionLayer>(0);
    TraversableType m_TraversableType = TraversableType_None;
    float m_SurfaceDamage = 0.0f;
    bool m_UseWelding = false;
    Type m_Type = TypeInvalid;
    bool m_DisableCallbackOptimization = false;
    float m_CrushIncursionThreshold = 0.0f;
    bool m_UseVolume = false;
    bool m_RenderVolume = false;
    ResourceHandle* m_pVolumeMaterialHandle = nullptr;
    float m_VolumeMass = 0.0f;
    float m_VolumeFriction = 0.0f;
    float m_VolumeRestitution = 0.0f;
    float m_VolumeLinearDamping = 0.0f;
    float m_VolumeAngularDamping = 0.0f;
    hkpMotion::MotionType m_MotionType = hkpMotion::MOTION_INVALID;
    hkpCollidableQualityType m_ColQualityType = HK_COLLIDABLE_QUALITY_INVALID;
    float m_AllowedPenetrationDepth = -1.0f;
    PhysicsModel* m_pModelsArray[kMaxModels] = {};
    int m_NumModels = 0;
    /// The asset's mesh that a welded body's shape reads its triangles from (one reference).
    const hkpShape* m_pWeldedMesh = nullptr;
};
