/*
 * Keeps an entity's world matrix and its physics body in agreement over a frame. AddImpulse sums
 * movement into m_Impulses, PostTick aims a keyframed body at the moved matrix, and Resolve
 * settles matrix and body after the step and clears the sum. A traversal plane, if set, has the
 * last word over the matrix in both Bind and Resolve. Steps that need the body do without it when
 * the component or its physics object is missing.
 */
#include "Tools/Engine/Physics/CollisionEntity.h"

#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/ShapeBodies.h"

Resource::DefaultSerializer<CollisionEntity> CollisionEntity::s_Serializer("QN.Data.Level.CollisionEntityData");

VQ_DEFINE_RESOURCE_TYPE(CollisionEntity, "CollisionEntity", "Entity", &CollisionEntity::s_Serializer)

CollisionEntity::AlignToPlaneHook CollisionEntity::s_pAlignToPlane = nullptr;

namespace
{
const Impulse kNoImpulse(Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f, 0.0f));

// Exact comparison of x, y and z; w is ignored. An impulse of (0, 0.001, 0) already counts as
// movement.
bool IsZero(const Vector& v)
{
    return v.vector.x == 0.0f && v.vector.y == 0.0f && v.vector.z == 0.0f;
}
} // namespace

CollisionEntity::CollisionEntity()
    : m_Impulses(kNoImpulse), m_pPhysicsComponent(nullptr), m_WorldMatrix(Math::IdentityMatrix),
      m_pTraversalPlaneHandle(nullptr)
{
}

CollisionEntity::~CollisionEntity() {}

void CollisionEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The scope closes before "WorldMatrix" is read, so only the base part is read inside the
        // Entity namespace.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    // The cast also gives null when a component of that name has another class, which then counts
    // as having none.
    m_pPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent"));
    // Level data without the component: every later step skips the body.
    VQASSERT(m_pPhysicsComponent, "CollisionEntity::Init - %s has no PhysicsComponent", GetName());
    ResourceID plane;
    pSerializer->ReadResourceID("TraversalPlane", &plane);
    m_pTraversalPlaneHandle = plane.IsEmpty() ? nullptr : ResourceSystem::Instance()->GetHandle(plane);
    m_Impulses = kNoImpulse;
}

void CollisionEntity::Uninit()
{
    // Passing null releases the held plane handle and clears the member before the base class is
    // torn down.
    SetTraversalPlane(nullptr);
    Entity::Uninit();
}

void CollisionEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    // Pinning comes first, so that the snap at the end of Bind places the body at the aligned
    // matrix and not at the one from the level data.
    if (m_pTraversalPlaneHandle)
        SnapToTraversalPlane();
    if (!m_pPhysicsComponent)
        return;
    VQASSERT(m_pPhysicsComponent->GetPhysicsBase() != NULL,
             "CollisionEntity::Bind - %s does not have physics (needs to have a physics asset or UseVolume = T in the "
             "entity).",
             GetName());
    if (PhysicsBase* pBody = m_pPhysicsComponent->GetPhysicsBase())
        pBody->SnapRootToMatrix(m_WorldMatrix);
}

void CollisionEntity::Unbind()
{
    Entity::Unbind();
}

PhysicsBase* CollisionEntity::GetPhysicsBase()
{
    return m_pPhysicsComponent ? m_pPhysicsComponent->GetPhysicsBase() : nullptr;
}

void CollisionEntity::SetTraversalPlane(ResourceHandle* pHandle)
{
    // The new reference first, so setting the same plane again never frees it.
    if (pHandle)
        pHandle->AddRef();
    if (m_pTraversalPlaneHandle)
        m_pTraversalPlaneHandle->Release();
    m_pTraversalPlaneHandle = pHandle;
}

void CollisionEntity::SnapToTraversalPlane()
{
    Resource* pPlane = ResourceHandle::GetResource(m_pTraversalPlaneHandle, __FILE__, __LINE__);
    if (!pPlane)
        return;
    // The plane's type is looked up by name and fetched only if it is registered. Without it
    // isPlane stays false and the matrix is left as it was.
    ResourceSystem* pResources = ResourceSystem::Instance();
    ResourceType* pPlaneType = pResources->DoesTypeExist("TraversalPlaneEntity")
                                   ? pResources->GetResourceType("TraversalPlaneEntity")
                                   : nullptr;
    const bool isPlane = pPlaneType && pPlane->GetResourceType() && pPlane->GetResourceType()->IsTypeOf(*pPlaneType);
    Entity* pEntity = dynamic_cast<Entity*>(pPlane);
    m_pTraversalPlaneHandle->AssertCast(__FILE__, __LINE__, typeid(Entity), isPlane && pEntity);
    if (!isPlane || !pEntity || !s_pAlignToPlane)
        return;
    // The hook takes its input by reference and writes to m_WorldMatrix, so it gets a copy;
    // otherwise it would overwrite its own input while still reading it.
    const Matrix matrix = m_WorldMatrix;
    s_pAlignToPlane(pEntity, &m_WorldMatrix, matrix);
}

void CollisionEntity::AddImpulse(const Impulse& impulse)
{
    Math::Add(&m_Impulses.linear, m_Impulses.linear, impulse.linear);
    Math::Add(&m_Impulses.angular, m_Impulses.angular, impulse.angular);
}

// Only sets the target for the coming step. m_WorldMatrix and m_Impulses stay untouched here: the
// matrix is read back from the body in Resolve, and the impulses are cleared there.
void CollisionEntity::PostTick(float deltaSeconds)
{
    Entity::PostTick(deltaSeconds);
    PhysicsBase* pBody = GetPhysicsBase();
    if (!pBody || !pBody->GetKeyframedMotion())
        return;
    Matrix target;
    Math::CalculateMatrix(&target, m_WorldMatrix, m_Impulses);
    pBody->ApplyKeyFramedMotion(target, deltaSeconds);
}

void CollisionEntity::Resolve()
{
    Entity::Resolve();
    PhysicsBase* pBody = GetPhysicsBase();
    if (pBody)
    {
        // A keyframed body had its impulses applied in PostTick, so it takes the other branch;
        // moving it here as well would count them twice. Any other body is moved only by a nonzero
        // sum: a linear sum of (0, 1, 0) moves matrix and body, while all zeros let the matrix
        // follow the simulation.
        if (!pBody->GetKeyframedMotion() && (!IsZero(m_Impulses.linear) || !IsZero(m_Impulses.angular)))
        {
            Matrix moved;
            Math::CalculateMatrix(&moved, m_WorldMatrix, m_Impulses);
            m_WorldMatrix = moved;
            pBody->SnapRootToMatrix(m_WorldMatrix);
        }
        else
        {
            pBody->GetPhysicsMatrix(&m_WorldMatrix);
        }
        if (m_pTraversalPlaneHandle)
        {
            // The matrix found above may have drifted off the plane. It is aligned again and the
            // body snapped to it, so both start the next frame in the same place.
            SnapToTraversalPlane();
            pBody->SnapRootToMatrix(m_WorldMatrix);
        }
        // Comes after the last change to the body, so the models are updated from the final
        // placement.
        if (m_pPhysicsComponent)
            m_pPhysicsComponent->UpdateRenderableModels();
    }
    // Cleared even without a body, so that impulses never pile up over several frames.
    m_Impulses = kNoImpulse;
}

void CollisionEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    PhysicsBase* pBody = GetPhysicsBase();
    if (!pBody)
        return;
    // One lock spans all three calls, so velocities and position change together as far as other
    // users of the world lock can see.
    HavokWorldScopedWriteLock lock;
    pBody->SetAngularVelocity(Vector(0.0f, 0.0f, 0.0f, 0.0f));
    pBody->SetLinearVelocity(Vector(0.0f, 0.0f, 0.0f, 0.0f));
    pBody->SnapRootToMatrix(matrix);
}

void CollisionEntity::ResizePhysics(Vector& dimensions)
{
    if (!m_pPhysicsComponent)
        return;
    ShapeRigidBody* pBody = m_pPhysicsComponent->GetShapeRigidBody();
    VQASSERT(pBody, "CollisionEntity::ResizePhysics - %s has no shape rigid body to resize", GetName());
    if (!pBody)
        return;
    // The body rejoins the world only if the component is as enabled and visible as before.
    const ObjectState state = m_pPhysicsComponent->GetState();
    m_pPhysicsComponent->SetState(ObjectState());
    Volume volume;
    volume.SetShape(ShapeType_Box);
    volume.SetDimensions(dimensions);
    pBody->ResizeVolume(volume);
    m_pPhysicsComponent->SetState(state);
}

float CollisionEntity::GetSurfaceDamage()
{
    PhysicsBase* pBody = GetPhysicsBase();
    return pBody ? pBody->GetSurfaceDamage() : 0.0f;
}

void CollisionEntity::FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                                 hkpContactPointConfirmedEvent* pEvent, int bodyIndex,
                                                 int otherBodyIndex, Vector normal, float distance)
{
    // The contact point is dereferenced below, so an event without one is dropped along with the
    // other contact types.
    if (!pEvent || pEvent->m_type != hkpContactPointEventBase::TYPE_MANIFOLD || !pEvent->m_contactPoint)
        return;
    ResourceHandleScope self(this);
    ResourceHandle* pSelf = self.GetHandle();
    if (!pSelf || !pSelf->GetChannel())
        return;
    const hkVector4& at = pEvent->m_contactPoint->getPosition();
    const Vector position(at(0), at(1), at(2));
    // An empty name stands for a missing component, so the event argument is never a null string.
    const char* pOtherName = pOtherComponent ? pOtherComponent->GetName() : "";
    pSelf->GetChannel()->QueueEvent(ArgList("OnCollisionDetected", pSelf, pOther, pOtherName, position, normal,
                                            normal.constant, pEvent->getProjectedVelocity(), bodyIndex,
                                            otherBodyIndex));
}
