#include "Tools/Engine/Physics/PhysicsComponent.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Physics/RigidBody.h"
#include "Tools/Engine/Physics/ShapeBodies.h"

#include <cstring>

Component::DefaultSerializer<PhysicsComponent> PhysicsComponent::s_Serializer("QN.Data.Level.PhysicsComponentData");

VQ_DEFINE_COMPONENT_TYPE(PhysicsComponent, "PhysicsComponent", "Component", &PhysicsComponent::s_Serializer)

PhysicsComponent::~PhysicsComponent()
{
    // Normally unbound first; a component freed while bound still frees its body.
    FreeBody();
}

void PhysicsComponent::FreeBody()
{
    if (!m_pPhysicsBase)
        return;
    m_pPhysicsBase->Uninit();
    // The bodies have no virtual destructor: free each as the class it was made as.
    switch (m_Type)
    {
    case TypeShapePhantom:
        delete static_cast<ShapePhantom*>(m_pPhysicsBase);
        break;
    case TypeShapeRigidBody:
        delete static_cast<ShapeRigidBody*>(m_pPhysicsBase);
        break;
    case TypeCharacterProxy:
        delete static_cast<CharacterProxy*>(m_pPhysicsBase);
        break;
    default:
        delete static_cast<RigidBody*>(m_pPhysicsBase);
        break;
    }
    m_pPhysicsBase = nullptr;
}

void PhysicsComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    m_pPhysicsHandle = nullptr;
    m_pVolumeMaterialHandle = nullptr;
    m_pPhysicsBase = nullptr;

    // Enumerations arrive as their names; a missing one converts as empty text.
    const char* pText = pSerializer->GetEnumPointer("CollisionLayer");
    VQASSERT(pText, "An entity has no collision layer, the level must be reexported");
    m_CollisionLayer = CollisionLayerFromString(pText ? pText : "");
    pSerializer->ReadResourceHandle("PhysicsAsset", &m_pPhysicsHandle, false);
    pSerializer->ReadMatrix("LocalMatrix", &m_LocalMatrix);
    pText = pSerializer->GetEnumPointer("TraversableType");
    VQASSERT(pText, "An entity has no traversable type layer, the level must be reexported");
    m_TraversableType = TraversableTypeFromString(pText ? pText : "");
    pSerializer->ReadFloat("SurfaceDamage", &m_SurfaceDamage);
    pSerializer->ReadBool("UseWelding", &m_UseWelding);
    pSerializer->ReadVolume("Volume", &m_Volume);
    pSerializer->ReadBool("UseVolume", &m_UseVolume);
    pSerializer->ReadBool("RenderVolume", &m_RenderVolume);
    pSerializer->ReadBool("DisableCallbackOptimization", &m_DisableCallbackOptimization);
    m_AllowedPenetrationDepth = -1.0f;
    pSerializer->ReadFloat("AllowedPenetrationDepth", &m_AllowedPenetrationDepth);
    pSerializer->ReadFloat("CrushIncursionThreshold", &m_CrushIncursionThreshold);
    pSerializer->ReadFloat("VolumeMass", &m_VolumeMass);
    pSerializer->ReadFloat("VolumeFriction", &m_VolumeFriction);
    pSerializer->ReadFloat("VolumeRestitution", &m_VolumeRestitution);
    pSerializer->ReadFloat("VolumeLinearDamping", &m_VolumeLinearDamping);
    pSerializer->ReadFloat("VolumeAngularDamping", &m_VolumeAngularDamping);
    if (m_UseVolume && m_RenderVolume)
        pSerializer->ReadResourceHandle("VolumeMaterialAsset", &m_pVolumeMaterialHandle, false);
    m_MotionType = hkpMotion::MOTION_INVALID;
    m_ColQualityType = HK_COLLIDABLE_QUALITY_INVALID;
    m_Type = TypeInvalid;
    if (m_UseVolume)
    {
        pText = pSerializer->GetEnumPointer("VolumeType");
        const char* pType = pText ? pText : "";
        if (std::strcmp(pType, "Phantom") == 0)
            m_Type = TypeShapePhantom;
        else if (std::strcmp(pType, "RigidBody") == 0)
            m_Type = TypeShapeRigidBody;
        else if (std::strcmp(pType, "CharacterProxy") == 0)
            m_Type = TypeCharacterProxy;
    }
}

void PhysicsComponent::Init(const char* pName, Resource* pParent, ResourceHandle* pPhysicsAsset, const Volume& volume,
                            CollisionLayer collisionLayer, Type type, const char* pTraversableType,
                            const Matrix& localMatrix, float surfaceDamage, float volumeMass, float volumeFriction,
                            float volumeRestitution, float volumeLinearDamping, float volumeAngularDamping,
                            float crushIncursionThreshold, bool disableCallbackOptimization)
{
    Component::Init(pName, pParent, true);
    m_pPhysicsHandle = pPhysicsAsset;
    m_pVolumeMaterialHandle = nullptr;
    m_pPhysicsBase = nullptr;
    m_LocalMatrix = localMatrix;
    m_Volume = volume;
    m_CollisionLayer = collisionLayer;
    m_TraversableType = TraversableTypeFromString(pTraversableType);
    m_SurfaceDamage = surfaceDamage;
    m_VolumeMass = volumeMass;
    m_VolumeFriction = volumeFriction;
    m_VolumeRestitution = volumeRestitution;
    m_VolumeLinearDamping = volumeLinearDamping;
    m_VolumeAngularDamping = volumeAngularDamping;
    m_CrushIncursionThreshold = crushIncursionThreshold;
    m_DisableCallbackOptimization = disableCallbackOptimization;
    m_UseVolume = pPhysicsAsset == nullptr;
    m_UseWelding = false;
    m_RenderVolume = false;
    m_MotionType = hkpMotion::MOTION_INVALID;
    m_ColQualityType = HK_COLLIDABLE_QUALITY_INVALID;
    m_AllowedPenetrationDepth = -1.0f;
    m_Type = m_UseVolume ? type : TypeInvalid;
}

void PhysicsComponent::Bind()
{
    Component::Bind();
    switch (m_Type)
    {
    case TypeShapePhantom:
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        ShapePhantom* pPhantom = new ShapePhantom;
        pPhantom->Init(m_Volume, m_pPhysicsHandle, m_CollisionLayer, m_SurfaceDamage, this, m_LocalMatrix);
        m_pPhysicsBase = pPhantom;
        break;
    }
    case TypeShapeRigidBody:
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        ShapeRigidBody* pBody = new ShapeRigidBody;
        pBody->Init(m_Volume, m_pPhysicsHandle, m_CollisionLayer, m_SurfaceDamage, this, m_LocalMatrix, m_VolumeMass,
                    m_VolumeFriction, m_VolumeRestitution, m_VolumeLinearDamping, m_VolumeAngularDamping,
                    m_MotionType, m_ColQualityType, m_AllowedPenetrationDepth, GetCallbackDelay());
        m_pPhysicsBase = pBody;
        break;
    }
    case TypeCharacterProxy:
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        CharacterProxy* pProxy = new CharacterProxy;
        pProxy->Init(m_Volume, m_pPhysicsHandle, m_CollisionLayer, m_SurfaceDamage, this, m_LocalMatrix,
                     m_VolumeFriction, 1.0f, nullptr);
        m_pPhysicsBase = pProxy;
        break;
    }
    default:
        if (m_pPhysicsHandle)
        {
            VQSetMemoryInfo(__FILE__, __LINE__);
            RigidBody* pBody = new RigidBody;
            pBody->Init(m_pPhysicsHandle, m_CollisionLayer, m_SurfaceDamage, this, m_LocalMatrix);
            m_pPhysicsBase = pBody;
            m_Type = TypeRigidBody;
        }
        break;
    }
}

void PhysicsComponent::StateChanged()
{
    if (!m_pPhysicsBase)
        return;
    Resource* pParent = GetParentResource();
    ObjectState entity = pParent ? pParent->GetState() : ObjectState::Activate();
    if (entity.IsEnabled() && entity.IsVisible() && m_State.IsEnabled() && m_State.IsVisible())
        m_pPhysicsBase->AddPhysicsSystemToWorld();
    else
        m_pPhysicsBase->RemovePhysicsSystemFromWorld();
}

void PhysicsComponent::Unbind()
{
    FreeBody();
    Component::Unbind();
}

void PhysicsComponent::Uninit()
{
    SetState(ObjectState::Deactivate());
    if (m_pPhysicsHandle)
    {
        m_pPhysicsHandle->Release();
        m_pPhysicsHandle = nullptr;
    }
    Component::Uninit();
}

RigidBody* PhysicsComponent::GetRigidBody() const
{
    if (m_Type == TypeRigidBodyHierarchy || m_Type == TypeRigidBody || m_Type == TypeShapeRigidBody)
        return static_cast<RigidBody*>(m_pPhysicsBase);
    return nullptr;
}

ShapeRigidBody* PhysicsComponent::GetShapeRigidBody() const
{
    return m_Type == TypeShapeRigidBody ? static_cast<ShapeRigidBody*>(m_pPhysicsBase) : nullptr;
}

CharacterProxy* PhysicsComponent::GetCharacterProxy() const
{
    return m_Type == TypeCharacterProxy ? static_cast<CharacterProxy*>(m_pPhysicsBase) : nullptr;
}

RigidBody* PhysicsComponent::GetRigidBodyHierarchy() const
{
    return nullptr;
}

void PhysicsComponent::Render()
{
    if (m_pPhysicsBase)
        m_pPhysicsBase->Render();
}
