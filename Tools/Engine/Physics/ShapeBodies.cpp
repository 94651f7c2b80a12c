/*
 * Provides three single-object bodies made from a Volume instead of an asset: a rigid body, a
 * phantom and a character proxy. The rigid body keeps its volume and build parameters, so
 * InitializePhysics can build it again when ResizeVolume swaps the body; the other two build their
 * object once in Init and leave InitializePhysics empty. Entering and leaving the world is checked
 * against the object's current world, so a repeated call changes nothing. The character's phantom
 * is held by its proxy and must leave the world before the proxy is released.
 */
#include "Tools/Engine/Physics/ShapeBodies.h"

#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Physics/CollisionRenderer.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

namespace
{
hkTransform ToTransform(const Matrix& m)
{
    hkTransform transform;
    Math::MatrixToHkTransform(&transform, m);
    return transform;
}

// Only the layer goes into the filter word; the group and subsystem parts stay 0.
unsigned int FilterInfo(CollisionLayer layer)
{
    return hkpGroupFilter::calcFilterInfo(layer, 0, 0, 0);
}

/// Adds or removes a phantom so that its world membership is `inWorld`. Locked.
void PlacePhantomInWorld(hkpPhantom* pPhantom, bool inWorld)
{
    if (!pPhantom)
        return;
    // The membership test happens under the lock, together with the change it decides on. Adding
    // needs a current world and is skipped without one; removing uses the world the phantom itself
    // reports.
    HavokWorldScopedWriteLock lock;
    if (inWorld && !pPhantom->getWorld() && lock.GetWorld())
        lock.GetWorld()->addPhantom(pPhantom);
    else if (!inWorld && pPhantom->getWorld())
        pPhantom->getWorld()->removePhantom(pPhantom);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ShapeRigidBody

ShapeRigidBody::ShapeRigidBody()
    : m_Mass(0.0f), m_Friction(0.0f), m_Restitution(0.0f), m_LinearDampening(0.0f), m_AngularDampening(0.0f),
      m_MotionType(hkpMotion::MOTION_INVALID), m_ColQualityType(HK_COLLIDABLE_QUALITY_INVALID),
      m_AllowedPenetrationDepth(-1.0f), m_ProcessContactCallbackDelay(0)
{
}

void ShapeRigidBody::Init(const Volume& volume, ResourceHandle* pPhysicsHandle, CollisionLayer layer,
                          float surfaceDamage, Component* pAttachedComponent, const Matrix& localMatrix, float mass,
                          float friction, float restitution, float linearDampening, float angularDampening,
                          hkpMotion::MotionType motionType, hkpCollidableQualityType qualityType,
                          float allowedPenetrationDepth, unsigned short callbackDelay)
{
    // The parameters are stored before the base Init because InitializePhysics builds the body
    // from these members, not from arguments. They also outlive this call, so that ResizeVolume
    // can rebuild the body with the same values.
    m_Volume = volume;
    m_Mass = mass;
    m_Friction = friction;
    m_Restitution = restitution;
    m_LinearDampening = linearDampening;
    m_AngularDampening = angularDampening;
    m_MotionType = motionType;
    m_ColQualityType = qualityType;
    m_AllowedPenetrationDepth = allowedPenetrationDepth;
    m_ProcessContactCallbackDelay = callbackDelay;
    PhysicsBase::Init(pPhysicsHandle, layer, surfaceDamage, pAttachedComponent, localMatrix);
}

void ShapeRigidBody::Uninit()
{
    PhysicsBase::Uninit();
}

void ShapeRigidBody::InitializePhysics()
{
    // The result can be null, which is why the other methods test the root before use. The body is
    // only built here; AddPhysicsSystemToWorld puts it into the world.
    m_pRootWorldObject = HavokManager::GetRigidBodyFromVolume(
        &m_Volume, nullptr, m_pAttachedComponent, FilterInfo(m_CollisionLayer), m_Mass, m_Friction, m_Restitution,
        m_LinearDampening, m_AngularDampening, m_MotionType, m_ColQualityType, m_AllowedPenetrationDepth,
        m_ProcessContactCallbackDelay);
    m_RootWorldObjectOffset = ToTransform(m_LocalMatrix);
}

// There is a single body and no system, so the root is added directly. A body already in a world
// is left alone, which makes a second call harmless.
void ShapeRigidBody::AddPhysicsSystemToWorld()
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (!pRoot)
        return;
    HavokWorldScopedWriteLock lock;
    if (!pRoot->getWorld() && lock.GetWorld())
        lock.GetWorld()->addEntity(pRoot, HK_ENTITY_ACTIVATION_DO_ACTIVATE);
}

void ShapeRigidBody::RemovePhysicsSystemFromWorld()
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (!pRoot)
        return;
    // The body is removed from the world it reports, and nothing happens if it is in none. The
    // root pointer stays, so it can be added again later.
    HavokWorldScopedWriteLock lock;
    if (hkpWorld* pWorld = pRoot->getWorld())
        pWorld->removeEntity(pRoot);
}

// The layer is stored even without a body, and InitializePhysics builds the next body's filter
// word from it.
void ShapeRigidBody::ChangeCollisionLayer(CollisionLayer layer)
{
    if (m_pRootWorldObject)
    {
        HavokWorldScopedWriteLock lock;
        m_pRootWorldObject->setCollisionFilterInfo(FilterInfo(layer));
    }
    m_CollisionLayer = layer;
}

void ShapeRigidBody::SetAllowedPenetrationDepth(float depth)
{
    // A negative depth brings back the value given to Init. With 0.05 from Init, a call with 0.2
    // sets 0.2, and a later call with -1 returns to 0.05, because the member itself is not
    // overwritten.
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->setAllowedPenetrationDepth(depth >= 0.0f ? depth : m_AllowedPenetrationDepth);
}

// One body: no index within a system, and no bones.
int ShapeRigidBody::GetWorldObjectIndex(hkpWorldObject* pObject)
{
    return PhysicsBase::GetWorldObjectIndex(pObject);
}

int ShapeRigidBody::GetWorldObjectIndex(const char* pName)
{
    return PhysicsBase::GetWorldObjectIndex(pName);
}

int ShapeRigidBody::GetMappedBoneIndex(const char* pBoneName)
{
    return PhysicsBase::GetMappedBoneIndex(pBoneName);
}

// The colour is looked up from the current layer at each call, so a layer change shows up at the
// next render.
void ShapeRigidBody::CustomRender()
{
    if (ShouldCustomRender())
        CollisionRenderer::RenderRigidBody(GetRootRigidBody(), CollisionRenderer::GetRenderColor(m_CollisionLayer));
}

void ShapeRigidBody::ResizeVolume(const Volume& volume)
{
    // Stored first, since InitializePhysics reads the volume from this member on both paths below.
    m_Volume = volume;
    hkpRigidBody* pOld = GetRootRigidBody();
    // With no earlier body there is no state to carry over. The new one is built but not added to
    // the world.
    if (!pOld)
    {
        InitializePhysics();
        ChangeCollisionLayer(m_CollisionLayer);
        return;
    }
    // Held over the whole swap, so that no step under the same lock runs while the body is
    // missing. The methods called below take the lock again, so this relies on the lock being able
    // to nest.
    HavokWorldScopedWriteLock lock;
    // The state is copied by value before the old body is released, because that release may
    // destroy it.
    const bool inWorld = pOld->getWorld() != nullptr;
    const hkTransform placement = pOld->getTransform();
    const hkVector4 linear = pOld->getLinearVelocity();
    const hkVector4 angular = pOld->getAngularVelocity();
    const hkpMotion::MotionType motion = pOld->getMotionType();
    // The body leaves the world before its reference is dropped. The removal finds it through the
    // root pointer, so that pointer is cleared only afterwards.
    RemovePhysicsSystemFromWorld();
    pOld->removeReference();
    m_pRootWorldObject = nullptr;
    InitializePhysics();
    hkpRigidBody* pNew = GetRootRigidBody();
    if (!pNew)
        return;
    ChangeCollisionLayer(m_CollisionLayer);
    // The motion type may have been switched since Init, so the old body's current type wins over
    // the stored m_MotionType. Mass, friction, restitution and damping are not read from the old
    // body; they come from the values stored by Init.
    if (pNew->getMotionType() != motion)
        pNew->setMotionType(motion);
    pNew->setTransform(placement);
    pNew->setLinearVelocity(linear);
    pNew->setAngularVelocity(angular);
    // The new body joins the world last, with its placement and velocities already set. A body
    // that was outside the world stays outside.
    if (inWorld)
        AddPhysicsSystemToWorld();
}

// ---------------------------------------------------------------------------------------------
// ShapePhantom

void ShapePhantom::Init(const Volume& volume, ResourceHandle* pPhysicsHandle, CollisionLayer layer, float surfaceDamage,
                        Component* pAttachedComponent, const Matrix& localMatrix)
{
    // The base call comes first, since the layer and the local matrix are read from the members
    // right after it.
    PhysicsBase::Init(pPhysicsHandle, layer, surfaceDamage, pAttachedComponent, localMatrix);
    m_pRootWorldObject =
        HavokManager::GetPhantomFromVolume(&volume, nullptr, pAttachedComponent, FilterInfo(m_CollisionLayer));
    m_RootWorldObjectOffset = ToTransform(m_LocalMatrix);
}

// Init has already built the phantom, and the volume is not kept, so there is nothing to rebuild
// from here.
void ShapePhantom::InitializePhysics() {}

// The shape comes from a volume and not from the asset, so a reload changes nothing here.
void ShapePhantom::OnPostAssetReloaded(const ArgList&) {}

void ShapePhantom::GetPhysicsMatrix(Matrix* pMatrix)
{
    if (!m_pRootWorldObject)
    {
        *pMatrix = Math::IdentityMatrix;
        return;
    }
    // The root is a phantom, so its transform is read through hkpPhantom and not through a rigid
    // body cast.
    Matrix root;
    root = static_cast<hkpPhantom*>(m_pRootWorldObject)->getTransform();
    EntityFromRoot(root, pMatrix);
}

void ShapePhantom::AddPhysicsSystemToWorld()
{
    PlacePhantomInWorld(static_cast<hkpPhantom*>(m_pRootWorldObject), true);
}

void ShapePhantom::RemovePhysicsSystemFromWorld()
{
    PlacePhantomInWorld(static_cast<hkpPhantom*>(m_pRootWorldObject), false);
}

void ShapePhantom::SnapRootToMatrix(const Matrix& matrix)
{
    if (!m_pRootWorldObject)
        return;
    // The entity matrix is turned into the root's placement first; only the write to the phantom
    // needs the lock.
    Matrix root;
    RootFromEntity(matrix, &root);
    HavokWorldScopedWriteLock lock;
    static_cast<hkpPhantom*>(m_pRootWorldObject)->setTransform(ToTransform(root));
}

int ShapePhantom::GetMappedBoneIndex(const char*)
{
    return -1;
}

// A phantom has no motion of its own: it moves when SnapRootToMatrix places it, so integration and
// friction do nothing.
void ShapePhantom::Integrate(const hkStepInfo&) {}

void ShapePhantom::IntegrateWithCollectors(const hkStepInfo&, hkpAllCdPointCollector*, hkpAllCdPointCollector*) {}

void ShapePhantom::SetStaticFriction(float) {}

void ShapePhantom::CustomRender()
{
    if (ShouldCustomRender())
        CollisionRenderer::RenderShapePhantom(static_cast<hkpShapePhantom*>(m_pRootWorldObject),
                                              CollisionRenderer::GetRenderColor(m_CollisionLayer));
}

// ---------------------------------------------------------------------------------------------
// CharacterProxy

CharacterProxy::CharacterProxy() : m_pCharacterProxy(nullptr) {}

void CharacterProxy::Init(const Volume& volume, ResourceHandle* pPhysicsHandle, CollisionLayer layer,
                          float surfaceDamage, Component* pAttachedComponent, const Matrix& localMatrix,
                          float dynamicFriction, float staticFriction, Vector* pUnused)
{
    PhysicsBase::Init(pPhysicsHandle, layer, surfaceDamage, pAttachedComponent, localMatrix);
    // The layer comes from the member and not from the parameter, so the base Init has to run
    // before this.
    m_pCharacterProxy = HavokManager::GetCharacterProxyFromVolume(
        &volume, nullptr, pAttachedComponent, FilterInfo(m_CollisionLayer), dynamicFriction, staticFriction, pUnused);
    // The proxy holds the phantom; the root is not referenced again.
    m_pRootWorldObject = m_pCharacterProxy ? m_pCharacterProxy->getShapePhantom() : nullptr;
    // The construction put the phantom into the world: it waits outside until the component is
    // enabled and visible.
    RemovePhysicsSystemFromWorld();
    m_RootWorldObjectOffset = ToTransform(m_LocalMatrix);
}

void CharacterProxy::Uninit()
{
    // The order matters. The phantom is reached through the proxy, so it must leave the world
    // while the proxy is still alive.
    RemovePhysicsSystemFromWorld();
    if (m_pCharacterProxy)
    {
        HavokWorldScopedWriteLock lock;
        m_pCharacterProxy->removeReference();
        m_pCharacterProxy = nullptr;
    }
    // This class took no reference of its own on the phantom, so the root is cleared before the
    // base Uninit can see it.
    m_pRootWorldObject = nullptr;
    PhysicsBase::Uninit();
}

// Asks the proxy each time instead of keeping a second pointer, so it gives null before Init and
// after Uninit.
hkpShapePhantom* CharacterProxy::GetPhantom() const
{
    return m_pCharacterProxy ? m_pCharacterProxy->getShapePhantom() : nullptr;
}

// The proxy is built in Init from the volume, so neither this nor an asset reload has anything to
// do.
void CharacterProxy::InitializePhysics() {}

void CharacterProxy::OnPostAssetReloaded(const ArgList&) {}

void CharacterProxy::GetPhysicsMatrix(Matrix* pMatrix)
{
    hkpShapePhantom* pPhantom = GetPhantom();
    if (!pPhantom)
    {
        *pMatrix = Math::IdentityMatrix;
        return;
    }
    // The lock covers the read, so the transform cannot change under it through a writer that
    // holds the same lock.
    HavokWorldScopedWriteLock lock;
    Matrix root;
    root = pPhantom->getTransform();
    EntityFromRoot(root, pMatrix);
}

void CharacterProxy::AddPhysicsSystemToWorld()
{
    PlacePhantomInWorld(GetPhantom(), true);
}

void CharacterProxy::RemovePhysicsSystemFromWorld()
{
    if (m_pRootWorldObject)
        PlacePhantomInWorld(GetPhantom(), false);
}

// Moves the phantom straight to the placement, without a sweep between the old and the new
// position. The proxy's velocity is not touched.
void CharacterProxy::SnapRootToMatrix(const Matrix& matrix)
{
    hkpShapePhantom* pPhantom = GetPhantom();
    if (!pPhantom)
        return;
    Matrix root;
    RootFromEntity(matrix, &root);
    HavokWorldScopedWriteLock lock;
    pPhantom->setTransform(ToTransform(root));
}

int CharacterProxy::GetMappedBoneIndex(const char*)
{
    return -1;
}

// The world step does not drive a proxy as it does a rigid body, so mass and gravity factor are
// ignored. Integrate passes the world's gravity instead.
void CharacterProxy::SetMass(float) {}

void CharacterProxy::SetGravityFactor(float) {}

void CharacterProxy::GetLinearVelocity(Vector* pVelocity)
{
    // Without a proxy the output is left as it was, unlike RigidBody's version, which writes zero;
    // a caller should set a value beforehand.
    if (!m_pCharacterProxy)
        return;
    HavokWorldScopedWriteLock lock;
    const hkVector4& v = m_pCharacterProxy->getLinearVelocity();
    pVelocity->Set(v(0), v(1), v(2));
}

void CharacterProxy::SetLinearVelocity(const Vector& velocity)
{
    if (!m_pCharacterProxy)
        return;
    HavokWorldScopedWriteLock lock;
    hkVector4 v;
    v.set(velocity.vector.x, velocity.vector.y, velocity.vector.z);
    // The velocity only takes effect when the proxy is next integrated; setting it moves nothing
    // by itself.
    m_pCharacterProxy->setLinearVelocity(v);
}

// This call is what moves the character, since stepping the world does not. It needs a world for
// the gravity and does nothing without one.
void CharacterProxy::Integrate(const hkStepInfo& stepInfo)
{
    if (!m_pCharacterProxy)
        return;
    HavokWorldScopedWriteLock lock;
    if (lock.GetWorld())
        m_pCharacterProxy->integrate(stepInfo, lock.GetWorld()->getGravity());
}

void CharacterProxy::IntegrateWithCollectors(const hkStepInfo& stepInfo, hkpAllCdPointCollector* pStartCollector,
                                             hkpAllCdPointCollector* pCastCollector)
{
    if (!m_pCharacterProxy)
        return;
    // A missing collector is the caller's fault; the proxy's own stands in, so the character moves.
    VQASSERT(pStartCollector && pCastCollector, "IntegrateWithCollectors: a collector is null");
    hkpAllCdPointCollector ownStart;
    hkpAllCdPointCollector ownCast;
    HavokWorldScopedWriteLock lock;
    if (lock.GetWorld())
        m_pCharacterProxy->integrateWithCollectors(stepInfo, lock.GetWorld()->getGravity(),
                                                   pStartCollector ? *pStartCollector : ownStart,
                                                   pCastCollector ? *pCastCollector : ownCast);
}

// Written straight into the proxy, to be used by later integrations. The dynamic friction is set
// only in Init.
void CharacterProxy::SetStaticFriction(float friction)
{
    if (m_pCharacterProxy)
        m_pCharacterProxy->m_staticFriction = friction;
}

// Havok keeps the bare pointer and does not own the listener, so it must be unset before it is
// destroyed. Before Init there is no proxy and the call is dropped, not remembered for later.
void CharacterProxy::SetCharacterProxyListener(hkpCharacterProxyListener* pListener)
{
    if (m_pCharacterProxy && pListener)
        m_pCharacterProxy->addCharacterProxyListener(pListener);
}

void CharacterProxy::UnsetCharacterProxyListener(hkpCharacterProxyListener* pListener)
{
    if (m_pCharacterProxy && pListener)
        m_pCharacterProxy->removeCharacterProxyListener(pListener);
}

void CharacterProxy::CustomRender()
{
    // Draws the phantom held by the proxy, in the colour of the current layer.
    if (ShouldCustomRender())
        CollisionRenderer::RenderShapePhantom(GetPhantom(), CollisionRenderer::GetRenderColor(m_CollisionLayer));
}
