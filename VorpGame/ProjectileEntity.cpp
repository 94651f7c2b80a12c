/*
 * Flies a projectile from launch to impact. Fire places and enables it, then runs the first
 * PostTick and Resolve itself. PostTick adds up the active time and either moves the body along a
 * computed line or arc, casting a ray over the step, or leaves a simulated body to the physics. A
 * ray hit goes through Hit, which places the projectile, disables it and starts the impact effect,
 * while physics contacts come in through the two collision event methods. The body is the
 * authority on position: Resolve copies its matrix to the proposed matrix and the model.
 */
#include "VorpGame/ProjectileEntity.h"

#include "Platform/Havok/Physics/hkpCharacterProxy.h"
#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Platform/Havok/Physics/hkpWorldObject.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/PlacedModel.h"
#include "VorpGame/TraversalPlaneEntity.h"

#include <cstring>

Resource::DefaultSerializer<ProjectileEntity> ProjectileEntity::s_Serializer("QN.Data.Level.ProjectileEntityData");

VQ_DEFINE_RESOURCE_TYPE(ProjectileEntity, "ProjectileEntity", "Entity", &ProjectileEntity::s_Serializer)

namespace
{
const Vector kWorldUp(0.0f, 1.0f, 0.0f);

/// A debug switch under `Projectiles`, false unless a registry file sets it.
bool DebugSwitch(const char* pValue)
{
    RegistryHandle* pHandle = Registry::Instance()->GetHandle("Projectiles", pValue, false);
    bool on = false;
    // A value of another type is not read, so the switch stays off.
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_Bool)
        pHandle->GetValue(&on);
    return on;
}

// The w component is not carried over, so anything a caller keeps there is left behind.
hkVector4 ToHk(const Vector& v)
{
    hkVector4 out;
    out.set(v.GetX(), v.GetY(), v.GetZ());
    return out;
}

Vector FromHk(const hkVector4& v)
{
    return Vector(v(0), v(1), v(2));
}

bool IsEnabledComponent(const Component* pComponent)
{
    return pComponent && pComponent->GetState().IsEnabled();
}

hkpRigidBody* RootRigidBody(PhysicsBase* pBody)
{
    hkpWorldObject* pRoot = pBody ? pBody->GetRootWorldObject() : nullptr;
    // A world object can also be a phantom, which is no rigid body, so isEntity has to be asked
    // before the static cast.
    return pRoot && pRoot->isEntity() ? static_cast<hkpRigidBody*>(pRoot) : nullptr;
}

/// The furthest the shape reaches along +z from its centre.
float ReachAlongZ(const hkpShape* pShape)
{
    // Spheres and boxes are convex shapes as well, so the general convex test has to come last. A
    // box caught by it would report just its convex radius: with a half extent of 0.5 in z and a
    // radius of 0.05 the answer should be 0.55, not 0.05. Any other shape gives 0.
    if (const hkpSphereShape* pSphere = dynamic_cast<const hkpSphereShape*>(pShape))
        return pSphere->getRadius();
    if (const hkpBoxShape* pBox = dynamic_cast<const hkpBoxShape*>(pShape))
        return pBox->getHalfExtents()(2) + pBox->getRadius();
    if (const hkpConvexShape* pConvex = dynamic_cast<const hkpConvexShape*>(pShape))
        return pConvex->getRadius();
    return 0.0f;
}
} // namespace

ProjectileEntity::ProjectileEntity()
    : m_BaseMuzzleVelocity(0.0f), m_TypeName{}, m_SimulationType(ProjectileSimulationType_Linear),
      m_MaxTravelDistance(0.0f), m_MaxLifetime(0.0f), m_HitRadius(0.0f), m_TimeScale(1.0f), m_pOwner(nullptr),
      m_pTraversalPlaneHandle(nullptr), m_Active(false), m_ActiveTime(0.0f), m_MuzzleVelocity(0.0f),
      m_KillWhenLeavingView(false), m_LaunchPoint(0.0f, 0.0f, 0.0f), m_LaunchDirection(0.0f, 0.0f, 1.0f),
      m_LaunchUp(0.0f, 1.0f, 0.0f), m_ProposedWorldMatrix(Math::IdentityMatrix), m_MatrixModified(false),
      m_BodyMatrix(Math::IdentityMatrix), m_pPhysicsComponent(nullptr), m_pImpactEffectComponent(nullptr),
      m_pFlightEffectComponent(nullptr), m_pModelComponent(nullptr)
{
}

ProjectileEntity::~ProjectileEntity()
{
    if (m_pOwner)
        m_pOwner->Release();
    if (m_pTraversalPlaneHandle)
        m_pTraversalPlaneHandle->Release();
}

void ProjectileEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The scope ends with this block, so the base class reads its fields in the Entity
        // namespace and the reads below are back in the caller's.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_pPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent"));
    m_pImpactEffectComponent = dynamic_cast<EffectComponent*>(GetComponent("ImpactEffectComponent"));
    m_pFlightEffectComponent = dynamic_cast<EffectComponent*>(GetComponent("FlightEffectComponent"));
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    pSerializer->ReadFloat("BaseMuzzleVelocity", &m_BaseMuzzleVelocity);
    pSerializer->ReadString("TypeName", m_TypeName, sizeof(m_TypeName));
    const char* pSimulation = pSerializer->GetEnumPointer("SimulationType");
    // Linear is set first and stays in force when the name is missing or unknown, after the assert
    // has reported it.
    m_SimulationType = ProjectileSimulationType_Linear;
    if (pSimulation && std::strcmp(pSimulation, "Simulated") == 0)
        m_SimulationType = ProjectileSimulationType_Simulated;
    else if (pSimulation && std::strcmp(pSimulation, "Parabolic") == 0)
        m_SimulationType = ProjectileSimulationType_Parabolic;
    else if (!pSimulation || std::strcmp(pSimulation, "Linear") != 0)
        VQASSERT(FALSE, "No matching enum found for %s", pSimulation ? pSimulation : "(null)");
    pSerializer->ReadFloat("MaxTravelDistance", &m_MaxTravelDistance);
    pSerializer->ReadFloat("MaxLifetime", &m_MaxLifetime);
    pSerializer->ReadFloat("TimeScale", &m_TimeScale);
    pSerializer->ReadBool("KillWhenLeavingView", &m_KillWhenLeavingView);
    ResourceID plane;
    pSerializer->ReadResourceID("TraversalPlane", &plane);
    m_pTraversalPlaneHandle = plane.IsEmpty() ? nullptr : ResourceSystem::Instance()->GetHandle(plane);
}

PhysicsBase* ProjectileEntity::GetBody() const
{
    return m_pPhysicsComponent ? m_pPhysicsComponent->GetPhysicsBase() : nullptr;
}

float ProjectileEntity::GetSurfaceDamage() const
{
    PhysicsBase* pBody = GetBody();
    return pBody ? pBody->GetSurfaceDamage() : 0.0f;
}

void ProjectileEntity::Bind()
{
    Entity::Bind();
    SetProposedWorldMatrix(&Math::IdentityMatrix);
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_ProposedWorldMatrix);
    PhysicsBase* pBody = GetBody();
    hkpWorldObject* pRoot = pBody ? pBody->GetRootWorldObject() : nullptr;
    // Measured once per bind from the root body's shape. FlyLinear lengthens its ray by ten times
    // this radius, so a missing body, which gives 0, means no extra reach.
    m_HitRadius = pRoot ? ReachAlongZ(pRoot->getCollidable()->getShape()) : 0.0f;
    SetCanTick(true);
    StopFlightEffect();
    StopImpactEffect();
    if (m_pTraversalPlaneHandle)
        SnapProposedToPlane();
    VQASSERT(pBody != nullptr,
             "CollisionEntity::Bind - %s does not have physics (needs to have a physics asset or UseVolume = T in "
             "the entity).",
             GetName());
    if (pBody)
    {
        HavokWorldScopedWriteLock lock;
        // The body is snapped after the plane alignment, because GetWorldMatrix answers from the
        // body whenever there is one.
        pBody->SnapRootToMatrix(m_ProposedWorldMatrix);
        m_pPhysicsComponent->Render();
    }
    m_MatrixModified = false;
}

void ProjectileEntity::SetOwner(ResourceHandle* pOwner)
{
    // The new reference first: the same handle given again keeps its count.
    if (pOwner)
        pOwner->AddRef();
    if (m_pOwner)
        m_pOwner->Release();
    m_pOwner = pOwner;
}

void ProjectileEntity::Unbind()
{
    // The pointers are cleared along with their references, so the destructor finds nothing left
    // to release after an Unbind.
    if (m_pOwner)
        m_pOwner->Release();
    m_pOwner = nullptr;
    SetTraversalPlane(nullptr);
    Entity::Unbind();
}

const Matrix* ProjectileEntity::GetWorldMatrix()
{
    PhysicsBase* pBody = GetBody();
    if (!pBody)
        return &m_ProposedWorldMatrix;
    // The result points into this object and is overwritten by the next call, so a caller that
    // needs the old matrix must copy it. Without a body the proposed matrix stands in.
    pBody->GetPhysicsMatrix(&m_BodyMatrix);
    return &m_BodyMatrix;
}

void ProjectileEntity::SetProposedWorldMatrix(const Matrix* pMatrix)
{
    m_ProposedWorldMatrix = *pMatrix;
    m_MatrixModified = true;
}

void ProjectileEntity::GetRenderables(ContainerList<Renderable*>* pList)
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    if (!pModel)
        return;
    pList->Add(pModel);
    pModel->GetRenderables(pList);
}

void ProjectileEntity::SetTraversalPlane(ResourceHandle* pHandle)
{
    // Taken before the old reference is dropped, as in SetOwner, so that setting the same plane
    // again cannot free it.
    if (pHandle)
        pHandle->AddRef();
    if (m_pTraversalPlaneHandle)
        m_pTraversalPlaneHandle->Release();
    m_pTraversalPlaneHandle = pHandle;
}

void ProjectileEntity::SnapProposedToPlane()
{
    TraversalPlaneEntity* pPlane =
        m_pTraversalPlaneHandle && m_pTraversalPlaneHandle->m_pResource
            ? GetResourceAs<TraversalPlaneEntity>(m_pTraversalPlaneHandle, __FILE__, __LINE__)
            : nullptr;
    if (!pPlane)
        return;
    // Copied first, because the aligned matrix is written to the very member that is being read.
    // Without a loaded plane the proposed matrix stays as it was.
    const Matrix source = m_ProposedWorldMatrix;
    pPlane->GetAlignedMatrix(&m_ProposedWorldMatrix, source);
    m_MatrixModified = true;
}

void ProjectileEntity::StartFlightEffect()
{
    if (!m_pFlightEffectComponent)
        return;
    // GetHandle returns a reference that this method owns, hence the release once the effect has
    // been started.
    ResourceHandle* pSelf = GetHandle();
    m_pFlightEffectComponent->StartRelativeToResource(pSelf, nullptr, true, false);
    pSelf->Release();
}

void ProjectileEntity::StopFlightEffect()
{
    if (m_pFlightEffectComponent)
        m_pFlightEffectComponent->Stop();
}

void ProjectileEntity::StartImpactEffect()
{
    if (!m_pImpactEffectComponent)
        return;
    ResourceHandle* pSelf = GetHandle();
    m_pImpactEffectComponent->StartRelativeToResource(pSelf, nullptr, true, true);
    pSelf->Release();
}

void ProjectileEntity::StopImpactEffect()
{
    if (m_pImpactEffectComponent)
        m_pImpactEffectComponent->Stop();
}

void ProjectileEntity::Fire(Vector* pLaunchPoint, Vector* pDirection, Vector* pUp, ResourceHandle* pOwner,
                            ResourceHandle* pTraversalPlane, float speed)
{
    // The launch frame is aligned to the plane for the body and the effect, but m_LaunchPoint and
    // m_LaunchDirection below keep the values as given. The flight methods compute the path from
    // those and align each new position themselves.
    Matrix launch;
    launch.Set(*pLaunchPoint, *pDirection, *pUp);
    SetTraversalPlane(pTraversalPlane);
    SetProposedWorldMatrix(&launch);
    if (pTraversalPlane)
        SnapProposedToPlane();
    // The effect gets its parent matrix before StartFlightEffect runs below, so it begins at the
    // muzzle and not where the last shot ended.
    if (m_pFlightEffectComponent)
        m_pFlightEffectComponent->SetParentMatrix(m_ProposedWorldMatrix);
    if (PhysicsBase* pBody = GetBody())
    {
        HavokWorldScopedWriteLock lock;
        pBody->SnapRootToMatrix(m_ProposedWorldMatrix);
    }
    // Enabled before the PostTick below, which returns at once for a disabled projectile.
    Enable(true);
    // A speed of exactly -1 asks for the base muzzle velocity from the data. Any other value is
    // used as it is, 0 included.
    m_MuzzleVelocity = speed == -1.0f ? m_BaseMuzzleVelocity : speed;
    // One reference from this shot to the next (or to Unbind): a shooter unloaded in flight leaves
    // a handle that is still there to compare, without a resource.
    if (pOwner)
        pOwner->AddRef();
    if (m_pOwner)
        m_pOwner->Release();
    m_pOwner = pOwner;
    m_LaunchPoint = *pLaunchPoint;
    m_LaunchDirection = *pDirection;
    m_LaunchUp = *pUp;
    // Zero also marks a shot that has not moved yet: PostTick gives a simulated body its launch
    // velocity only while this is 0.
    m_ActiveTime = 0.0f;
    StopImpactEffect();
    StartFlightEffect();
    // On its path in the frame it is fired.
    PostTick(Engine::Instance()->GetDeltaSeconds());
    // Brings the model to where the first step left the body. If that step already hit something,
    // Hit has snapped the body to the impact point, and that is the place copied here.
    Resolve();
}

void ProjectileEntity::PostTick(float deltaSeconds)
{
    if (!IsEnabled())
        return;
    AllocationScope heap(GetHeapID(), "ProjectileEntity::PostTick");
    // Held for the whole step. A ray hit ends in Hit, which takes the same lock again inside this
    // one.
    HavokWorldScopedWriteLock lock;
    PhysicsBase* pBody = GetBody();
    // A step of no time would keyframe with 1/dt and report L/dt: nothing flies in it.
    if (deltaSeconds > 0.0f && pBody)
    {
        // Done once per shot, since the time is advanced right after. A step of zero length skips
        // this block, so the launch velocity then waits for the first real step.
        if (m_SimulationType == ProjectileSimulationType_Simulated && m_ActiveTime == 0.0f)
            pBody->SetLinearVelocity(m_LaunchDirection * m_MuzzleVelocity);
        m_ActiveTime += deltaSeconds;
        if (m_SimulationType == ProjectileSimulationType_Linear)
            FlyLinear(deltaSeconds);
        else if (m_SimulationType == ProjectileSimulationType_Parabolic)
            FlyParabolic(deltaSeconds);
    }
    // A hit in this step has retired it already.
    if (!IsEnabled() || !pBody)
        return;
    Matrix current;
    pBody->GetPhysicsMatrix(&current);
    Vector travelled;
    Math::Subtract(&travelled, current.GetTranslation(), m_LaunchPoint);
    // The distance is the straight line from the launch point, not the length of the path, and is
    // compared squared to save a root: a limit of 50 is tested as 2500. A limit of 0 does not mean
    // unlimited, it ends the flight on the first step.
    if (m_ActiveTime >= m_MaxLifetime || Math::MagnitudeSquared(travelled) >= m_MaxTravelDistance * m_MaxTravelDistance)
        Enable(false);
    if (DebugSwitch("RenderDebugMatrix"))
        DebugGraphics::Instance()->RenderMatrix(&current, 10.0f, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu);
}

void ProjectileEntity::MoveBody(const Vector& position, const Matrix* pRotation, float deltaSeconds)
{
    PhysicsBase* pBody = GetBody();
    Matrix target;
    // Without a rotation the body keeps its present one, and only the translation is replaced. The
    // body must exist, which PostTick has checked before it calls the flight methods.
    if (pRotation)
        target = *pRotation;
    else
        pBody->GetPhysicsMatrix(&target);
    target.SetTranslation(position);
    pBody->ApplyKeyFramedMotion(target, deltaSeconds);
}

void ProjectileEntity::FlyLinear(float deltaSeconds)
{
    const float v = m_MuzzleVelocity;
    // Both ends of the step are computed from the launch point and not from the last position, so
    // rounding and plane alignment do not build up. At speed 30 with steps of 0.1 s, the third
    // step has an active time of 0.3 and runs from d0 = 6 to d = 9.
    const float d = v * m_ActiveTime;
    const float d0 = v * (m_ActiveTime - deltaSeconds);
    const Vector from = m_LaunchPoint + m_LaunchDirection * d0;
    Vector to = m_LaunchPoint + m_LaunchDirection * d;
    if (m_pTraversalPlaneHandle && m_pTraversalPlaneHandle->m_pResource)
    {
        if (TraversalPlaneEntity* pPlane = dynamic_cast<TraversalPlaneEntity*>(m_pTraversalPlaneHandle->m_pResource))
        {
            const Vector unaligned = to;
            pPlane->GetAlignedPosition(&to, unaligned);
        }
    }
    MoveBody(to, nullptr, deltaSeconds);
    // The ray covers the step plus ten hit radii: a step of 3 with a radius of 0.1 is cast over 4
    // units. A fast projectile would otherwise jump over thin objects between two steps.
    CastStepRay(from, m_LaunchDirection, (d - d0) + 10.0f * m_HitRadius, v);
}

void ProjectileEntity::FlyParabolic(float deltaSeconds)
{
    const float v = m_MuzzleVelocity;
    // The time scale changes how fast the arc is flown, not its shape, because both the launch
    // speed and the drop use the scaled time. With a scale of 2, an active time of 0.5 gives the
    // point for s = 1.
    const float t = m_ActiveTime * m_TimeScale;
    const float t0 = (m_ActiveTime - deltaSeconds) * m_TimeScale;
    auto offset = [this, v](float s)
    {
        return Vector(m_LaunchDirection.GetX() * v * s, m_LaunchDirection.GetY() * v * s - kHalfGravity * s * s,
                      m_LaunchDirection.GetZ() * v * s);
    };
    const Vector from = m_LaunchPoint + offset(t0);
    Vector to = m_LaunchPoint + offset(t);
    Vector step;
    Math::Subtract(&step, to, from);
    // Taken before the plane moves `to`, so the ray and the facing follow the free arc.
    const float length = Math::Magnitude(step);
    if (m_pTraversalPlaneHandle && m_pTraversalPlaneHandle->m_pResource)
    {
        if (TraversalPlaneEntity* pPlane = dynamic_cast<TraversalPlaneEntity*>(m_pTraversalPlaneHandle->m_pResource))
        {
            const Vector unaligned = to;
            pPlane->GetAlignedPosition(&to, unaligned);
        }
    }
    // A step without length cannot be normalised. A time scale of 0 leads here, since both ends
    // are then the launch point. The body is still keyframed, but no ray is cast.
    if (!(length > 0.0f))
    {
        MoveBody(to, nullptr, deltaSeconds);
        return;
    }
    Vector direction;
    Math::Normalize(&direction, step);
    Vector side;
    // Both vectors have unit length, so the length of the cross product is the sine of the angle
    // between the flight and world up. The squared limit of 1e-12 stands for a sine of one
    // millionth.
    Math::CrossProduct(&side, kWorldUp, direction);
    // Straight up or down has no side: the body keeps its rotation.
    if (Math::MagnitudeSquared(side) > 1e-12f)
    {
        Matrix oriented;
        oriented.Set(to, direction, kWorldUp);
        MoveBody(to, &oriented, deltaSeconds);
    }
    else
    {
        MoveBody(to, nullptr, deltaSeconds);
    }
    // The velocity handed on is the real speed over this step, time scale included: 0.5 units in
    // 0.1 s gives 5.
    CastStepRay(from, direction, length, length / deltaSeconds);
}

void ProjectileEntity::CastStepRay(const Vector& from, const Vector& direction, float length, float projectedVelocity)
{
    if (!m_pPhysicsComponent)
        return;
    Vector hitPoint, hitNormal;
    Component* pHitComponent = nullptr;
    // The ray uses the projectile's own collision layer, so it is filtered like the body itself.
    const float distance =
        PhysicsSystem::Instance()->CastRay(static_cast<short>(m_pPhysicsComponent->GetCollisionLayer()), from,
                                           direction, &hitPoint, &hitNormal, length, &pHitComponent, "All");
    if (DebugSwitch("RenderDebugRays"))
    {
        DebugGraphics::Instance()->SetColor(0xFFFFFF00u);
        DebugGraphics::Instance()->RenderVector(from, from + direction * length);
    }
    if (distance == PhysicsSystem::kNoHit || !pHitComponent)
        return;
    Resource* pHit = pHitComponent->GetParentResource();
    // This reference has to be released on each way out from here on, the early return for an
    // ignored target included.
    ResourceHandle* pSelf = GetHandle();
    ResourceHandleScope hit(pHit);
    ResourceHandle* pHitHandle = hit.GetHandle();
    // Its own body, where the ray starts, is no target either.
    if (!pHit || pHit == this || (m_pOwner && pHitHandle == m_pOwner))
    {
        pSelf->Release();
        return;
    }
    // A character is told directly and before Hit, while the projectile is still enabled and its
    // body has not yet been moved to the hit point.
    if (CharacterEntity* pCharacter = dynamic_cast<CharacterEntity*>(pHit))
    {
        hkpCharacterObjectInteractionEvent event;
        event.m_position = ToHk(hitPoint);
        event.m_normal = ToHk(hitNormal);
        event.m_body = RootRigidBody(GetBody());
        event.m_projectedVelocity = projectedVelocity;
        pCharacter->FireProjectileCollisionDetected(pSelf, &event, nullptr);
    }
    // Stays empty when the target is no entity or has no component named "PhysicsComponent".
    char layer[32] = "";
    if (Entity* pEntity = dynamic_cast<Entity*>(pHit))
    {
        if (PhysicsComponent* pPhysics = dynamic_cast<PhysicsComponent*>(pEntity->GetComponent("PhysicsComponent")))
            CollisionLayerToString(pPhysics->GetCollisionLayer(), layer, sizeof(layer));
    }
    Hit(pSelf, m_TypeName, pHitHandle, layer, hitPoint, hitNormal);
    pSelf->Release();
}

void ProjectileEntity::Tick(float deltaSeconds)
{
    if (m_KillWhenLeavingView && m_pModelComponent)
    {
        Camera* pCamera = CameraBehaviorEntity::GetMainViewportCamera();
        if (pCamera && pCamera->GetFrustum())
        {
            Vector center, halfExtents;
            PlacedModel::GetBoundingBox(m_pModelComponent, &center, &halfExtents);
            // The box is in the model's own space, so the world matrix goes with it. Any overlap
            // with the frustum keeps the projectile alive; it is retired once the whole box is
            // outside.
            if (!BoxInFrustum(center, halfExtents, GetWorldMatrix(), pCamera->GetFrustum(), nullptr))
                Enable(false);
        }
    }
    if (IsEnabledComponent(m_pPhysicsComponent))
        m_pPhysicsComponent->Tick(deltaSeconds);
    if (IsEnabledComponent(m_pFlightEffectComponent))
    {
        // An id of 0 means no effect is running. A running one is moved to the body before its
        // component ticks.
        if (m_pFlightEffectComponent->GetEffectID() != 0)
        {
            Vector position = GetWorldMatrix()->GetTranslation();
            Effects::EffectsSystem::Instance()->UpdatePosition(m_pFlightEffectComponent->GetEffectID(), position);
        }
        m_pFlightEffectComponent->Tick(deltaSeconds);
    }
    if (IsEnabledComponent(m_pImpactEffectComponent))
        m_pImpactEffectComponent->Tick(deltaSeconds);
}

void ProjectileEntity::Resolve()
{
    PhysicsBase* pBody = GetBody();
    if (pBody)
    {
        Matrix body;
        pBody->GetPhysicsMatrix(&body);
        SetProposedWorldMatrix(&body);
    }
    // The linear and parabolic flights have already aligned their target to the plane. A simulated
    // body is moved by the physics alone and can drift off it, so it is pulled back here, and the
    // snap below hands the correction to the body.
    if (m_SimulationType == ProjectileSimulationType_Simulated && m_pTraversalPlaneHandle)
        SnapProposedToPlane();
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_ProposedWorldMatrix);
    if (pBody)
    {
        HavokWorldScopedWriteLock lock;
        pBody->SnapRootToMatrix(m_ProposedWorldMatrix);
    }
    if (m_pPhysicsComponent)
        m_pPhysicsComponent->Render();
}

void ProjectileEntity::Hit(const ResourceHandle*, const char*, const ResourceHandle*, const char*,
                           const Vector& position, const Vector& normal)
{
    // Starts from the proposed matrix, so without a plane path the projectile keeps its rotation
    // and only moves to the hit point.
    Matrix placed = m_ProposedWorldMatrix;
    placed.SetTranslation(position);
    TraversalPlaneEntity* pPlane =
        m_pTraversalPlaneHandle ? dynamic_cast<TraversalPlaneEntity*>(m_pTraversalPlaneHandle->m_pResource) : nullptr;
    const Spline* pPath = pPlane ? pPlane->GetPath() : nullptr;
    if (pPath)
    {
        // The tangent comes from two path points 0.05 to either side of the hit. The clamps keep
        // them in 0 to 1 and at least 0.05 apart, so the difference does not collapse at the ends:
        // t = 1 samples 0.95 and 1, and t = 0 samples 0 and 0.05.
        const float t = pPath->GetTValue(position);
        Vector first, second;
        pPath->GetPointSpline(Math::Clamp(t - 0.05f, 0.0f, 0.95f), &first);
        pPath->GetPointSpline(Math::Clamp(t + 0.05f, 0.05f, 1.0f), &second);
        Vector tangent, side;
        Math::Normalize(&tangent, second - first);
        // The matrix then faces across the path with the surface normal as its up direction, and
        // the plane aligns the result once more.
        Math::CrossProduct(&side, normal, tangent);
        Math::Normalize(&side, side);
        placed.Set(position, side, normal);
        const Matrix unaligned = placed;
        pPlane->GetAlignedMatrix(&placed, unaligned);
    }
    SetProposedWorldMatrix(&placed);
    if (PhysicsBase* pBody = GetBody())
    {
        HavokWorldScopedWriteLock lock;
        // The body has to be moved before the impact effect starts, because the effect is placed
        // relative to this resource. It also keeps a later Resolve from copying the position
        // before the hit back over the new one.
        pBody->SnapRootToMatrix(m_ProposedWorldMatrix);
    }
    Enable(false);
    StartImpactEffect();
}

void ProjectileEntity::GetFirstEnabledLayerName(Entity* pEntity, char* pBuffer, unsigned long size)
{
    // Terminated first, so a null entity, or one without an enabled physics component, gives an
    // empty name.
    pBuffer[0] = '\0';
    if (!pEntity)
        return;
    ContainerList<Component*> physics(4);
    pEntity->GetComponents(PhysicsComponent::StaticType(), &physics);
    for (int i = 0; i < physics.GetSize(); ++i)
    {
        PhysicsComponent* pComponent = static_cast<PhysicsComponent*>(physics[i]);
        if (!pComponent->IsEnabled())
            continue;
        CollisionLayerToString(pComponent->GetCollisionLayer(), pBuffer, size);
        return;
    }
}

void ProjectileEntity::FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                                  hkpContactPointConfirmedEvent* pEvent, int bodyIndex,
                                                  int otherBodyIndex, Vector normal, float distance)
{
    // Without a contact point the projectile's own position stands in for it.
    const Vector position = pEvent && pEvent->m_contactPoint ? FromHk(pEvent->m_contactPoint->getPosition())
                                                             : GetWorldMatrix()->GetTranslation();
    float projected = pEvent ? pEvent->getProjectedVelocity() : 0.0f;
    // Slower contacts, and a missing event that starts from 0, are reported with this minimum.
    if (projected < kMinProjectedVelocity)
        projected = kMinProjectedVelocity;
    ResourceHandle* pSelf = GetHandle();
    GetChannel()->QueueEvent(ArgList("OnCollisionDetected", pSelf, pOther,
                                     pOtherComponent ? pOtherComponent->GetName() : "", position, normal, distance,
                                     projected, bodyIndex, otherBodyIndex));
    if (IsEnabledComponent(m_pImpactEffectComponent) && m_pImpactEffectComponent->GetEffectID() != 0)
        Effects::EffectsSystem::Instance()->UpdateMatrix(m_pImpactEffectComponent->GetEffectID(), GetWorldMatrix());
    Entity* pOtherEntity = pOther ? dynamic_cast<Entity*>(pOther->m_pResource) : nullptr;
    char layer[32];
    GetFirstEnabledLayerName(pOtherEntity, layer, sizeof(layer));
    // The first event goes to this projectile's own channel, this one to the channel of its
    // resource type, where a listener need not know the single projectile.
    GetResourceType()->GetChannel()->QueueEvent(ArgList("ProjectileCollision", pSelf,
                                                        static_cast<const char*>(m_TypeName), pOther,
                                                        static_cast<const char*>(layer), position, normal));
    if (CharacterEntity* pCharacter = dynamic_cast<CharacterEntity*>(pOtherEntity))
    {
        hkpCharacterObjectInteractionEvent event;
        event.m_position = ToHk(position);
        event.m_normal = ToHk(normal);
        event.m_body = RootRigidBody(GetBody());
        // The character gets the muzzle velocity of the shot, not the projected contact velocity
        // queued above.
        event.m_projectedVelocity = m_MuzzleVelocity;
        pCharacter->FireProjectileCollisionDetected(pSelf, &event, nullptr);
    }
    pSelf->Release();
}

void ProjectileEntity::FireCollisionTestedEvent(ResourceHandle* pOther, hkpContactPointAddedEvent* pEvent)
{
    if (!pEvent || !pOther)
        return;
    Resource* pResource = pOther->m_pResource;
    CharacterEntity* pCharacter = dynamic_cast<CharacterEntity*>(pResource);
    // Contacts with the shooter, with other projectiles and with invulnerable characters are
    // rejected, so the projectile passes through them. A handle whose resource is gone makes both
    // casts null, and then only the owner test can reject it.
    if ((m_pOwner && pOther == m_pOwner) || dynamic_cast<ProjectileEntity*>(pResource) ||
        (pCharacter && pCharacter->IsInvulnerable()))
        pEvent->m_status = HK_CONTACT_POINT_REJECT;
}
