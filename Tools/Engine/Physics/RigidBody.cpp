/*
 * Builds and drives the bodies of a physics asset. InitializePhysics clones the asset's first
 * system under the world lock, takes its first body as the root, replaces constraints that lack a
 * second body and settles the collision layer; AddPhysicsSystemToWorld later refreshes the
 * filters. Mass, velocity and impulse calls go to the root alone, while ChangeCollisionLayer
 * reaches each body of the copy. Entity matrices pass through RootFromEntity on the way in and
 * EntityFromRoot on the way out, which hides the root's offset from callers.
 */
#include "Tools/Engine/Physics/RigidBody.h"

#include "Platform/Havok/Common/hkRootLevelContainer.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpKeyFrameUtility.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsAsset.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

#include <strings.h>

namespace
{
hkTransform ToTransform(const Matrix& m)
{
    hkTransform transform;
    Math::MatrixToHkTransform(&transform, m);
    return transform;
}

// The property holds a bare pointer and owns nothing. PhysicsSystem::CastRay casts it back from
// void* to Component*, so it must be stored from exactly that type and not from a derived class.
hkpPropertyValue ComponentProperty(Component* pComponent)
{
    return hkpPropertyValue(static_cast<void*>(pComponent));
}

/// A fixed anchor at `transform` in place of the world for constraint `index` of the system; the
/// old constraint goes and the new one takes the end of the list.
void ReanchorConstraint(hkpPhysicsSystem* pSystem, int index, Component* pComponent)
{
    hkpConstraintInstance* pOld = pSystem->getConstraints()[index];
    hkpRigidBody* pFirst = static_cast<hkpRigidBody*>(pOld->getEntityA());
    hkpRigidBodyCinfo info;
    info.m_motionType = hkpMotion::MOTION_FIXED;
    // The anchor takes the placement that the constraint's first body has at this moment; being
    // fixed, it does not follow that body later.
    const hkTransform place = pFirst->getTransform();
    info.m_position = place.m_translation;
    hkQuaternionFromRotation(info.m_rotation, place.m_rotation);
    hkpRigidBody* pAnchor = new hkpRigidBody(info);
    pAnchor->addProperty(PhysicsSystem::kComponentProperty, ComponentProperty(pComponent));
    // The new constraint shares the old one's data object instead of copying it.
    hkpConstraintInstance* pNew =
        new hkpConstraintInstance(pFirst, pAnchor, pOld->getData(), hkpConstraintInstance::PRIORITY_PSI);
    pSystem->addRigidBody(pAnchor);
    pSystem->addConstraint(pNew);
    // A new Havok object starts with one reference, held by its creator. The system took its own
    // when the object was added, so these calls leave the system as the holder.
    pAnchor->removeReference();
    pNew->removeReference();
    // Removal comes last because it may release the old constraint, from which the first body and
    // the data were read above.
    pSystem->removeConstraint(index);
}
} // namespace

hkpRigidBody* RigidBody::GetRootRigidBody() const
{
    // The cast is unchecked; it holds because InitializePhysics sets the root from the system's
    // list of rigid bodies.
    return static_cast<hkpRigidBody*>(m_pRootWorldObject);
}

void RigidBody::InitializePhysics()
{
    m_KeyframedMotion = false;
    PhysicsAsset* pAsset = GetResourceAs<PhysicsAsset>(m_pPhysicsHandle, __FILE__, __LINE__);
    hkRootLevelContainer* pRoot = pAsset ? pAsset->GetRootContainer() : nullptr;
    // The id's text lives in the id: keep the id for the messages below.
    const ResourceID id = m_pPhysicsHandle ? m_pPhysicsHandle->GetResourceID() : ResourceID::m_Empty;
    const char* pId = id.ToString();
    const hkpPhysicsData* physics =
        pRoot ? static_cast<const hkpPhysicsData*>(pRoot->findObjectByType(hkpPhysicsDataClass.getName())) : nullptr;
    VQASSERT(physics, "Could not find physics data in %s", pId);
    if (!physics)
        return;
    const hkArray<hkpPhysicsSystem*>& psys = physics->getPhysicsSystems();
    VQASSERT(psys.getSize() > 0, "No physics system in %s", pId);
    if (psys.getSize() == 0)
        return;

    // From here on the kit's allocations run in the Havok scope, and the lock below covers the
    // cloning and all the set-up that follows.
    AllocationScope scope("Havok", "RigidBody::InitializePhysics");
    HavokWorldScopedWriteLock lock;
    // The asset's system serves as a template: the changes below to properties, constraints,
    // filters and qualities go to the copy.
    m_pSystem = HavokManager::ClonePhysicsSystem(psys[0]);
    const hkArray<hkpRigidBody*>& bodies = m_pSystem->getRigidBodies();
    for (hkpRigidBody* pBody : bodies)
        pBody->addProperty(PhysicsSystem::kComponentProperty, ComponentProperty(m_pAttachedComponent));
    if (bodies.getSize() > 0)
    {
        m_pRootWorldObject = bodies[0];
        // The root is held through its own reference, apart from the one the system has on the
        // same body.
        m_pRootWorldObject->addReference();
        m_RootWorldObjectOffset = ToTransform(m_LocalMatrix);
    }
    else
        VQASSERT(0, "Unable to find root rigid body for model");

    // The index stays put after a replacement, because that slot now holds another constraint or
    // lies past the ones still to check. The count does not change, as one constraint is added and
    // one removed. The loop ends because a replacement has a second body: each pass either removes
    // one constraint without it or moves on.
    for (int i = 0; i < m_pSystem->getConstraints().getSize();)
    {
        if (!m_pSystem->getConstraints()[i]->getEntityB())
            ReanchorConstraint(m_pSystem, i, m_pAttachedComponent);
        else
            ++i;
    }

    // This must be known before the layer loop: with a keyframed root, massless bodies keep their
    // layer instead of turning into fixed scenery.
    hkpRigidBody* pRoot0 = GetRootRigidBody();
    if (pRoot0 && pRoot0->getMotionType() == hkpMotion::MOTION_KEYFRAMED)
        m_KeyframedMotion = true;

    // The list is fetched again and now also holds the anchors that ReanchorConstraint appended
    // after the asset's own bodies.
    for (hkpRigidBody* pBody : m_pSystem->getRigidBodies())
    {
        // A massless body on an ordinary layer is fixed scenery; the layer stays so for the bodies
        // after it too, and is what Init then applies to every body.
        if (pBody->getMass() == 0.0f && m_CollisionLayer != CollisionLayer_EnvironmentFoliage &&
            m_CollisionLayer != CollisionLayer_CameraOnly && !m_KeyframedMotion)
            m_CollisionLayer = CollisionLayer_EnvironmentFixed;
        pBody->setCollisionFilterInfo(hkpGroupFilter::calcFilterInfo(m_CollisionLayer, 0, 0));
        // On layers other than these three the body keeps the quality type that came with the
        // asset.
        if (m_CollisionLayer == CollisionLayer_EnvironmentFixed)
            pBody->setQualityType(HK_COLLIDABLE_QUALITY_FIXED);
        else if (m_CollisionLayer == CollisionLayer_EnvironmentMovable || m_CollisionLayer == CollisionLayer_EnvironmentDebris)
            pBody->setQualityType(m_KeyframedMotion ? HK_COLLIDABLE_QUALITY_KEYFRAMED : HK_COLLIDABLE_QUALITY_MOVING);
    }
}

void RigidBody::GetPhysicsMatrix(Matrix* pMatrix)
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (!pRoot)
    {
        *pMatrix = Math::IdentityMatrix;
        return;
    }
    Matrix root;
    root = pRoot->getTransform();
    // Undoes the offset that RootFromEntity applies, so a matrix given to SnapRootToMatrix reads
    // back here as the same entity placement.
    EntityFromRoot(root, pMatrix);
}

void RigidBody::SnapRootToMatrix(const Matrix& matrix)
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (!pRoot)
        return;
    Matrix root;
    RootFromEntity(matrix, &root);
    // The target is worked out before the lock is taken, which keeps the locked part to the one
    // write. No velocity is set here.
    HavokWorldScopedWriteLock lock;
    pRoot->setTransform(ToTransform(root));
}

void RigidBody::AddPhysicsSystemToWorld()
{
    // The base call comes first, since a body has a world only once it has been added; bodies
    // without one are skipped in the loop below.
    PhysicsBase::AddPhysicsSystemToWorld();
    if (!m_pSystem)
        return;
    HavokWorldScopedWriteLock lock;
    for (hkpRigidBody* pBody : m_pSystem->getRigidBodies())
    {
        if (hkpWorld* pWorld = pBody->getWorld())
            pWorld->updateCollisionFilterOnEntity(pBody, HK_UPDATE_FILTER_ON_ENTITY_FULL_CHECK,
                                                  HK_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    }
}

int RigidBody::GetWorldObjectIndex(hkpWorldObject* pObject)
{
    VQASSERT(pObject, "No skeleton loaded");
    if (!pObject || !m_pSystem)
        return -1;
    // Compares by address. The result follows the order of the copied system, so the root has
    // index 0 and the anchors come after the asset's bodies.
    const hkArray<hkpRigidBody*>& bodies = m_pSystem->getRigidBodies();
    for (int i = 0; i < bodies.getSize(); ++i)
        if (bodies[i] == pObject)
            return i;
    return -1;
}

int RigidBody::GetWorldObjectIndex(const char* pName)
{
    if (!pName || !m_pSystem)
        return -1;
    const hkArray<hkpRigidBody*>& bodies = m_pSystem->getRigidBodies();
    // Unnamed bodies are skipped, as strcasecmp must not be given a null pointer.
    for (int i = 0; i < bodies.getSize(); ++i)
        if (bodies[i]->getName() && strcasecmp(bodies[i]->getName(), pName) == 0)
            return i;
    return -1;
}

// There is no skeleton mapping here, so each name gives -1.
int RigidBody::GetMappedBoneIndex(const char*)
{
    return -1;
}

// Rewrites the filter words but leaves the quality types as InitializePhysics chose them. Without
// a system the layer is still stored, and a later InitializePhysics starts from it.
void RigidBody::ChangeCollisionLayer(CollisionLayer layer)
{
    if (m_pSystem)
    {
        HavokWorldScopedWriteLock lock;
        for (hkpRigidBody* pBody : m_pSystem->getRigidBodies())
            pBody->setCollisionFilterInfo(hkpGroupFilter::calcFilterInfo(layer, 0, 0));
    }
    m_CollisionLayer = layer;
}

void RigidBody::SetMass(float mass)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->setMass(mass);
}

float RigidBody::GetMass()
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    return pRoot ? pRoot->getMass() : 0.0f;
}

void RigidBody::SetGravityFactor(float factor)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->setGravityFactor(factor);
}

void RigidBody::ApplyLinearImpulse(const Vector& impulse)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->applyLinearImpulse(impulse);
}

void RigidBody::ApplyAngularImpulse(const Vector& impulse)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->applyAngularImpulse(impulse);
}

void RigidBody::ApplyPointImpulse(const Vector& impulse, const Vector& point)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->applyPointImpulse(impulse, point);
}

// Havok takes the time first, hence the swapped arguments. A force acts like an impulse of force
// times time: 10 over 0.5 s changes the momentum by 5.
void RigidBody::ApplyForce(const Vector& force, float deltaSeconds)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->applyForce(deltaSeconds, force);
}

void RigidBody::ApplyTorque(const Vector& torque, float deltaSeconds)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->applyTorque(deltaSeconds, torque);
}

void RigidBody::CopyVelocity(PhysicsBase* pOther)
{
    // The cast is unchecked, so the other object's root must be a rigid body and not a phantom.
    hkpRigidBody* pSource = pOther ? static_cast<hkpRigidBody*>(pOther->GetRootWorldObject()) : nullptr;
    VQASSERT(pSource, "No skeleton loaded");
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (!pSource || !pRoot)
        return;
    // One lock spans both reads and both writes, so no world step that takes the lock can fall
    // between the two velocities.
    HavokWorldScopedWriteLock lock;
    pRoot->setAngularVelocity(pSource->getAngularVelocity());
    pRoot->setLinearVelocity(pSource->getLinearVelocity());
}

void RigidBody::GetLinearVelocity(Vector* pVelocity)
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (pRoot)
        *pVelocity = pRoot->getLinearVelocity();
    else
        *pVelocity = Math::ZeroVector;
}

void RigidBody::SetLinearVelocity(const Vector& velocity)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->setLinearVelocity(velocity);
}

float RigidBody::GetMaxLinearVelocity()
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    return pRoot ? pRoot->getMaxLinearVelocity() : 0.0f;
}

void RigidBody::SetMaxLinearVelocity(float velocity)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->setMaxLinearVelocity(velocity);
}

void RigidBody::GetAngularVelocity(Vector* pVelocity)
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (pRoot)
        *pVelocity = pRoot->getAngularVelocity();
    else
        *pVelocity = Math::ZeroVector;
}

void RigidBody::SetAngularVelocity(const Vector& velocity)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->setAngularVelocity(velocity);
}

float RigidBody::GetMaxAngularVelocity()
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    return pRoot ? pRoot->getMaxAngularVelocity() : 0.0f;
}

void RigidBody::SetMaxAngularVelocity(float velocity)
{
    if (hkpRigidBody* pRoot = GetRootRigidBody())
        pRoot->setMaxAngularVelocity(velocity);
}

void RigidBody::SetKeyframedMotion(bool keyframed)
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    // The motion type is switched only on a real change, but the flag is stored even without a
    // root. InitializePhysics resets it and takes the value from the new root.
    if (pRoot && keyframed != m_KeyframedMotion)
    {
        HavokWorldScopedWriteLock lock;
        pRoot->setMotionType(keyframed ? hkpMotion::MOTION_KEYFRAMED : hkpMotion::MOTION_DYNAMIC,
                             HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    }
    m_KeyframedMotion = keyframed;
}

void RigidBody::ApplyKeyFramedMotion(const Matrix& matrix, float deltaSeconds)
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (!pRoot)
        return;
    // A zero or negative time has no usable inverse, so the root jumps to the placement instead of
    // getting a velocity.
    if (deltaSeconds <= 0.0f)
    {
        SnapRootToMatrix(matrix);
        return;
    }
    Matrix root;
    RootFromEntity(matrix, &root);
    const hkTransform target = ToTransform(root);
    hkQuaternion rotation;
    hkQuaternionFromRotation(rotation, target.m_rotation);
    HavokWorldScopedWriteLock lock;
    // Takes the inverse of the time: for a target 1 unit away and 0.02 s the factor is 50, which
    // gives 50 units per second. The velocity stays on the body afterwards, so a moving target
    // needs a new call for each step.
    hkpKeyFrameUtility::applyHardKeyFrame(target.m_translation, rotation, 1.0f / deltaSeconds, pRoot);
}

// Nothing to do here or in the collector form: the world step itself moves rigid bodies.
void RigidBody::Integrate(const hkStepInfo&) {}

void RigidBody::IntegrateWithCollectors(const hkStepInfo&, hkpAllCdPointCollector*, hkpAllCdPointCollector*) {}

void RigidBody::SetStaticFriction(float) {}

// The lock is taken only when the root is asleep. Activating a body in Havok wakes its whole
// simulation island, so bodies touching it wake too.
void RigidBody::ResetSimulationIsland()
{
    hkpRigidBody* pRoot = GetRootRigidBody();
    if (pRoot && !pRoot->isActive())
    {
        HavokWorldScopedWriteLock lock;
        pRoot->activate();
    }
}

// Both operations of this class only assert; where asserts do nothing, they return without any
// effect.
void RigidBodyHierarchy::Snap()
{
    VQASSERT(false, "ERROR: Ragdoll physics not supported in rigid body hierarchy!");
}

void RigidBodyHierarchy::UpdatePose(float, const hkaPose*, const Matrix&, int)
{
    VQASSERT(false, "ERROR: Ragdoll physics not supported in rigid body hierarchy!");
}
