/*
 * Gives physics components their common lifecycle and default behaviour. Init stores the settings,
 * calls InitializePhysics to build the bodies and then listens for asset reloads; Uninit undoes
 * this in reverse. Adding to and removing from the world use the system and its root object
 * together, and do nothing while either is missing. The motion setters here only assert, while the
 * mass and velocity getters return zero. Drawing goes from Render to CustomRender, filtered first
 * by layer and then by camera distance.
 */
#include "Tools/Engine/Physics/PhysicsBase.h"

#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Platform/Havok/Physics/hkpWorldObject.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Physics/CollisionRenderer.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Render/RenderSystem.h"

namespace
{
RegistryFloat s_RenderCollisionMaxDistance("Debug\\Collision", "RenderCollisionMaxDistance", 300.0f);

// Init and Uninit both build their event map from this, so that the listener removed has the same
// signature as the one added.
ArgSig PostAssetReloadedSig()
{
    ArgSig sig("PostAssetReloaded");
    sig.AddResourceHandle();
    return sig;
}

/// The camera of "MainViewport", or null while the render system has none.
Camera* MainCamera()
{
    RenderSystem* pRender = RenderSystem::Instance();
    IViewport* pViewport = pRender ? pRender->GetViewport("MainViewport") : nullptr;
    return pViewport ? pViewport->GetCamera() : nullptr;
}
} // namespace

PhysicsBase::PhysicsBase()
    : m_LocalMatrix(Math::IdentityMatrix), m_LastPhysicsMatrix(Math::IdentityMatrix), m_pRootWorldObject(nullptr),
      m_pSystem(nullptr), m_pAttachedComponent(nullptr), m_pPhysicsHandle(nullptr),
      m_CollisionLayer(CollisionLayer_EnvironmentFixed), m_SurfaceDamage(0.0f), m_KeyframedMotion(false)
{
    m_RootWorldObjectOffset.setIdentity();
}

void PhysicsBase::NotImplemented(const char* pFunction)
{
    VQASSERT(false, "This function [%s] should be implemented in the derived class", pFunction);
}

void PhysicsBase::Init(ResourceHandle* pPhysicsHandle, CollisionLayer layer, float surfaceDamage,
                       Component* pAttachedComponent, const Matrix& localMatrix)
{
    // Nothing is released here, only cleared, so an object that is initialised again must have
    // gone through Uninit first or its old references are lost.
    m_pRootWorldObject = nullptr;
    m_pSystem = nullptr;
    m_KeyframedMotion = false;
    m_RootWorldObjectOffset.setIdentity();
    m_SurfaceDamage = surfaceDamage;
    m_pAttachedComponent = pAttachedComponent;
    m_CollisionLayer = layer;
    m_pPhysicsHandle = pPhysicsHandle;
    m_LocalMatrix = localMatrix;
    // Follows the assignments above, so the code that builds the bodies can read the handle, layer
    // and matrix.
    InitializePhysics();
    // The bodies exist by now, so an overriding version can pass the layer on to them.
    ChangeCollisionLayer(m_CollisionLayer);
    // Registered last, so a reload event cannot reach a half-built object.
    ResourceSystem::Instance()->GetChannel()->AddEventListener(
        EventMap<PhysicsBase>(PostAssetReloadedSig(), this, &PhysicsBase::OnPostAssetReloaded));
}

void PhysicsBase::Uninit()
{
    // The listener goes first, so no reload can rebuild the bodies during teardown. The map must
    // name the same signature, object and method as in Init.
    ResourceSystem::Instance()->GetChannel()->RemoveEventListener(
        EventMap<PhysicsBase>(PostAssetReloadedSig(), this, &PhysicsBase::OnPostAssetReloaded));
    UninitializePhysics();
}

void PhysicsBase::UninitializePhysics()
{
    // Removal needs both the system and the root object, so it comes before either pointer is
    // released and cleared.
    RemovePhysicsSystemFromWorld();
    if (m_pSystem)
    {
        // Dropping the last reference destroys kit objects, so it is done under the world lock.
        HavokWorldScopedWriteLock lock;
        m_pSystem->removeReference();
        m_pSystem = nullptr;
    }
    if (m_pRootWorldObject)
    {
        HavokWorldScopedWriteLock lock;
        m_pRootWorldObject->removeReference();
        m_pRootWorldObject = nullptr;
    }
}

void PhysicsBase::AddPhysicsSystemToWorld()
{
    if (!m_pSystem || !m_pRootWorldObject)
        return;
    HavokWorldScopedWriteLock lock;
    // The root object's own world tells whether the system is already in, so a second call adds
    // nothing.
    if (lock.GetWorld() && !m_pRootWorldObject->getWorld())
        lock.GetWorld()->addPhysicsSystem(m_pSystem);
}

void PhysicsBase::RemovePhysicsSystemFromWorld()
{
    if (!m_pSystem || !m_pRootWorldObject)
        return;
    HavokWorldScopedWriteLock lock;
    // Asks the root for its world, so a system that was never added, or is already out, is left
    // alone.
    if (hkpWorld* pWorld = m_pRootWorldObject->getWorld())
        pWorld->removePhysicsSystem(m_pSystem);
}

int PhysicsBase::GetWorldObjectIndex(hkpWorldObject*)
{
    // -1 stands for "no such object"; callers must test for it before using the result as an
    // index.
    return -1;
}

int PhysicsBase::GetWorldObjectIndex(const char*)
{
    return -1;
}

int PhysicsBase::GetMappedBoneIndex(const char*)
{
    return -1;
}

void PhysicsBase::ChangeCollisionLayer(CollisionLayer layer)
{
    // Only records the layer: this version does not touch the filter info of bodies that already
    // exist.
    m_CollisionLayer = layer;
}

void PhysicsBase::SetMass(float)
{
    NotImplemented("SetMass");
}

float PhysicsBase::GetMass()
{
    return 0.0f;
}

void PhysicsBase::SetGravityFactor(float)
{
    NotImplemented("SetGravityFactor");
}

void PhysicsBase::ApplyLinearImpulse(const Vector&)
{
    NotImplemented("ApplyLinearImpulse");
}

void PhysicsBase::ApplyAngularImpulse(const Vector&)
{
    NotImplemented("ApplyAngularImpulse");
}

void PhysicsBase::ApplyPointImpulse(const Vector&, const Vector&)
{
    NotImplemented("ApplyPointImpulse");
}

void PhysicsBase::ApplyForce(const Vector&, float)
{
    NotImplemented("ApplyForce");
}

void PhysicsBase::ApplyTorque(const Vector&, float)
{
    NotImplemented("ApplyTorque");
}

void PhysicsBase::CopyVelocity(PhysicsBase*)
{
    NotImplemented("CopyVelocity");
}

void PhysicsBase::GetLinearVelocity(Vector* pVelocity)
{
    *pVelocity = Math::ZeroVector;
}

void PhysicsBase::SetLinearVelocity(const Vector&)
{
    NotImplemented("SetLinearVelocity");
}

float PhysicsBase::GetMaxLinearVelocity()
{
    return 0.0f;
}

void PhysicsBase::SetMaxLinearVelocity(float)
{
    NotImplemented("SetMaxLinearVelocity");
}

void PhysicsBase::GetAngularVelocity(Vector* pVelocity)
{
    *pVelocity = Math::ZeroVector;
}

void PhysicsBase::SetAngularVelocity(const Vector&)
{
    NotImplemented("SetAngularVelocity");
}

float PhysicsBase::GetMaxAngularVelocity()
{
    return 0.0f;
}

void PhysicsBase::SetMaxAngularVelocity(float)
{
    NotImplemented("SetMaxAngularVelocity");
}

bool PhysicsBase::GetKeyframedMotion()
{
    return m_KeyframedMotion;
}

void PhysicsBase::SetKeyframedMotion(bool)
{
    // The stored flag stays as it was, so GetKeyframedMotion keeps its old answer unless an
    // override changes the member.
    NotImplemented("SetKeyframedMotion");
}

void PhysicsBase::ApplyKeyFramedMotion(const Matrix&, float)
{
    NotImplemented("ApplyKeyFramedMotion");
}

void PhysicsBase::Integrate(const hkStepInfo&)
{
    NotImplemented("Integrate");
}

void PhysicsBase::IntegrateWithCollectors(const hkStepInfo&, hkpAllCdPointCollector*, hkpAllCdPointCollector*)
{
    NotImplemented("IntegrateWithCollectors");
}

void PhysicsBase::SetStaticFriction(float)
{
    NotImplemented("SetStaticFriction");
}

void PhysicsBase::SetCharacterProxyListener(hkpCharacterProxyListener*)
{
    NotImplemented("SetCharacterProxyListener");
}

void PhysicsBase::UnsetCharacterProxyListener(hkpCharacterProxyListener*)
{
    NotImplemented("UnsetCharacterProxyListener");
}

void PhysicsBase::SetAllowedPenetrationDepth(float)
{
    NotImplemented("SetAllowedPenetrationDepth");
}

bool PhysicsBase::ShouldCustomRender()
{
    // Something outside the world is not drawn, which covers hidden or disabled entities.
    if (!m_pRootWorldObject || !m_pRootWorldObject->getWorld())
        return false;
    // Without a main viewport there is no camera to measure from: everything enabled is drawn.
    Camera* pCamera = MainCamera();
    if (!pCamera)
        return true;
    Vector eye;
    pCamera->GetPosition(&eye);
    const Vector offset = GetPhysicsMatrix().GetTranslation() - eye;
    const float maxDistance = s_RenderCollisionMaxDistance;
    // Squares are compared to spare a square root. At the default limit of 300, an offset of (100,
    // 200, 200) gives 90000, which is not below 90000, so an object exactly at the limit is not
    // drawn.
    return Math::MagnitudeSquared(offset) < maxDistance * maxDistance;
}

void PhysicsBase::CustomRender()
{
    if (m_pSystem && ShouldCustomRender())
        CollisionRenderer::RenderSystem(m_pSystem, CollisionRenderer::GetRenderColor(m_CollisionLayer));
}

void PhysicsBase::OnPostAssetReloaded(const ArgList& args)
{
    // The event comes for other assets too, so anything but this object's own handle is ignored.
    if (!m_pPhysicsHandle || args.GetResourceHandle(0) != m_pPhysicsHandle)
        return;
    Matrix matrix;
    // Read before the teardown, because the root object that holds the current placement is about
    // to be released.
    GetPhysicsMatrix(&matrix);
    // A body of a hidden or disabled entity is out of the world and stays out.
    const bool inWorld = m_pRootWorldObject && m_pRootWorldObject->getWorld();
    UninitializePhysics();
    InitializePhysics();
    // Placed before it is added again, so the rebuilt system enters the world where the old one
    // stood.
    SnapRootToMatrix(matrix);
    if (inWorld)
        AddPhysicsSystemToWorld();
}

const Matrix& PhysicsBase::GetPhysicsMatrix()
{
    // The returned reference is to a member that the next call overwrites; copy the result to keep
    // it or to compare two.
    GetPhysicsMatrix(&m_LastPhysicsMatrix);
    return m_LastPhysicsMatrix;
}

void PhysicsBase::Render()
{
    if (CollisionRenderer::RenderLayerEnabled(m_CollisionLayer))
        CustomRender();
}

void PhysicsBase::RootFromEntity(const Matrix& matrix, Matrix* pRoot) const
{
    Matrix offset;
    offset = m_RootWorldObjectOffset;
    // The offset is applied in the entity's space: with an offset of (0, 1, 0) and an unrotated
    // entity at (5, 0, 0), the root lands at (5, 1, 0).
    Math::Multiply(pRoot, offset, matrix);
}

void PhysicsBase::EntityFromRoot(const Matrix& root, Matrix* pMatrix) const
{
    Matrix offset, inverse;
    offset = m_RootWorldObjectOffset;
    // Undoes RootFromEntity: putting the inverse in front cancels the offset, so a root at (5, 1,
    // 0) with an offset of (0, 1, 0) gives the entity back at (5, 0, 0). The offset must therefore
    // be invertible.
    Math::Inverse(&inverse, offset);
    Math::Multiply(pMatrix, inverse, root);
}
