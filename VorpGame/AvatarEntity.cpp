/*
 * Runs the hero's alternate body forms on top of the character's own behaviour. Init looks up the
 * form components by name, Bind prepares their physics bodies, and from then on each component's
 * enabled state decides which form is in charge. Resolve lines the active body up with the
 * traversal plane, copies its position to the hero, runs the character's resolve and then pulls
 * the unused bodies along. PostTick records a velocity for other code to read. Channel messages
 * set the two status flags, and the collision callback consults the crush history to turn surplus
 * contacts away.
 */
#include "VorpGame/AvatarEntity.h"

#include "Platform/Havok/Physics/hkpCollisionListener.h"
#include "Platform/Havok/Physics/hkpWorldObject.h"
#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Render/Renderable.h"
#include "VorpGame/TraversalPlaneEntity.h"

#include <initializer_list>
#include <strings.h>

Resource::DefaultSerializer<AvatarEntity> AvatarEntity::s_Serializer("QN.Data.Level.AvatarEntityData");

VQ_DEFINE_RESOURCE_TYPE(AvatarEntity, "AvatarEntity", "CharacterEntity", &AvatarEntity::s_Serializer)

namespace
{
const Vector kZero(0.0f, 0.0f, 0.0f, 0.0f);
// The axis the rolling and bubble bodies are kept aligned to; the forms turn about it within the
// XY plane.
const Vector kWorldZ(0.0f, 0.0f, 1.0f, 0.0f);

typedef MethodMap<AvatarEntity> AvatarMethod;

// A missing component counts as disabled, so callers can pass a pointer that Init left null.
bool IsComponentEnabled(const Component* pComponent)
{
    return pComponent && pComponent->GetState().IsEnabled();
}

PhysicsBase* BodyOf(const PhysicsComponent* pComponent)
{
    return pComponent ? pComponent->GetPhysicsBase() : nullptr;
}

// True only when the body exists, has a root object and that object has been added to a Havok
// world; Reset skips the bodies that fail this.
bool IsInWorld(const PhysicsBase* pBody)
{
    return pBody && pBody->GetRootWorldObject() && pBody->GetRootWorldObject()->getWorld();
}

void NameBody(PhysicsComponent* pComponent, const char* pName)
{
    PhysicsBase* pBody = BodyOf(pComponent);
    if (pBody && pBody->GetRootWorldObject())
        pBody->GetRootWorldObject()->setName(pName);
}

// Does nothing without a body, so it takes effect only once the body has been built.
void SetSpeedLimit(PhysicsComponent* pComponent, float limit)
{
    if (PhysicsBase* pBody = BodyOf(pComponent))
    {
        HavokWorldScopedWriteLock lock;
        pBody->SetMaxLinearVelocity(limit);
    }
}

// Moves the whole root transform, rotation included, under the world write lock; a null component
// or one without a body is skipped.
void SnapBody(PhysicsComponent* pComponent, const Matrix& matrix)
{
    if (PhysicsBase* pBody = BodyOf(pComponent))
    {
        HavokWorldScopedWriteLock lock;
        pBody->SnapRootToMatrix(matrix);
    }
}
} // namespace

AvatarEntity::AvatarEntity()
    : m_pBalloonAnimTreeComponent(nullptr), m_pBalloonModelComponent(nullptr), m_pBalloonPhysicsComponent(nullptr),
      m_pRolyPolyPhysicsComponent(nullptr), m_pBubblePhysicsComponent(nullptr), m_IsInvulnerable(false),
      m_IsBeingCrushed(false), m_PostTickLinearVel(kZero), m_IsRigidBody(false)
{
}

AvatarEntity::~AvatarEntity() {}

void AvatarEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The character's keys are read under its own serializer's namespace, so the scope covers
        // just the base call.
        SerializerScope scope(CharacterEntity::s_Serializer.GetNamespace(), pSerializer);
        CharacterEntity::Init(pSerializer);
    }
    // A component that is absent or of another type leaves its pointer null, and that form is then
    // treated as not enabled.
    m_pBalloonAnimTreeComponent = dynamic_cast<AnimTreeComponent*>(GetComponent("BalloonAnimTreeComponent"));
    m_pBalloonModelComponent = dynamic_cast<ModelComponent*>(GetComponent("BalloonModelComponent"));
    m_pBalloonPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("BalloonPhysicsComponent"));
    m_pRolyPolyPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("RolyPolyPhysicsComponent"));
    m_pBubblePhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("BubblePhysicsComponent"));
    if (m_pBalloonModelComponent)
    {
        m_pBalloonModelComponent->SetWorldMatrix(*GetWorldMatrix());
        // A model set to always visible keeps that setting; a model of another render type becomes
        // dynamic.
        Model* pModel = m_pBalloonModelComponent->GetModel();
        if (pModel && pModel->GetRenderType() != Renderable::RenderType_AlwaysVisible)
            pModel->SetRenderType(Renderable::RenderType_Dynamic);
    }
    // The ball's body is built at bind from these.
    if (m_pRolyPolyPhysicsComponent)
    {
        m_pRolyPolyPhysicsComponent->InitMotionType(hkpMotion::MOTION_STABILIZED_SPHERE_INERTIA);
        m_pRolyPolyPhysicsComponent->InitColQualityType(HK_COLLIDABLE_QUALITY_CRITICAL);
    }
    m_IsInvulnerable = false;
    m_IsBeingCrushed = false;
}

void AvatarEntity::Bind()
{
    // The character binds first because the naming and the speed limits below need existing bodies
    // and quietly do nothing without one. The bubble gets a name but no speed limit.
    CharacterEntity::Bind();
    ChannelMethods(true);
    NameBody(m_pRolyPolyPhysicsComponent, "RolyPolyCharacterProxy");
    NameBody(m_pBalloonPhysicsComponent, "BalloonCharacterProxy");
    NameBody(m_pBubblePhysicsComponent, "BubbleCharacterProxy");
    SetSpeedLimit(m_pRolyPolyPhysicsComponent, kRolyPolyMaxLinearVelocity);
    SetSpeedLimit(m_pBalloonPhysicsComponent, kBalloonMaxLinearVelocity);
}

void AvatarEntity::Unbind()
{
    CharacterEntity::Unbind();
    ChannelMethods(false);
}

// Adds or removes the same two handlers from one list, so Bind and Unbind stay matched when a
// handler is added here. Without a channel nothing happens.
void AvatarEntity::ChannelMethods(bool add)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    const AvatarMethod methods[] = {
        AvatarMethod(ArgSig("Plib_IsInvulnerable", typeid(ResourceHandle*), typeid(bool)), this,
                     &AvatarEntity::OnPlib_IsInvulnerable),
        AvatarMethod(ArgSig("Plib_IsBeingCrushed", typeid(ResourceHandle*), typeid(bool)), this,
                     &AvatarEntity::OnPlib_IsBeingCrushed),
    };
    for (const AvatarMethod& method : methods)
    {
        if (add)
            pChannel->AddMethod(method);
        else
            pChannel->RemoveMethod(method);
    }
}

void AvatarEntity::OnPlib_IsInvulnerable(const ArgList& list)
{
    // Argument 0 is the resource handle of the signature, so the bool is argument 1.
    m_IsInvulnerable = list.GetBool(1);
}

// Stores what the message says; the crush test returns its result to its caller and does not
// change this flag.
void AvatarEntity::OnPlib_IsBeingCrushed(const ArgList& list)
{
    m_IsBeingCrushed = list.GetBool(1);
}

void AvatarEntity::Tick(float deltaSeconds)
{
    CharacterEntity::Tick(deltaSeconds);
}

// A disabled entity returns before the recording, so the velocity and the rigid-body flag keep
// their previous values. The rolling body takes precedence over the balloon, and the bubble is not
// recorded.
void AvatarEntity::PostTick(float deltaSeconds)
{
    CharacterEntity::PostTick(deltaSeconds);
    if (!IsEnabled())
        return;
    if (IsComponentEnabled(m_pBalloonAnimTreeComponent))
        m_pBalloonAnimTreeComponent->Tick(deltaSeconds);
    PhysicsComponent* pActive = nullptr;
    if (IsComponentEnabled(m_pRolyPolyPhysicsComponent))
        pActive = m_pRolyPolyPhysicsComponent;
    else if (IsComponentEnabled(m_pBalloonPhysicsComponent))
        pActive = m_pBalloonPhysicsComponent;
    PhysicsBase* pBody = BodyOf(pActive);
    m_PostTickLinearVel = kZero;
    // Set from the enabled component alone: if that component has no body, the flag is true and
    // the velocity stays zero.
    m_IsRigidBody = pActive != nullptr;
    if (pBody)
    {
        HavokWorldScopedWriteLock lock;
        pBody->GetLinearVelocity(&m_PostTickLinearVel);
    }
}

void AvatarEntity::FollowUprightBody(PhysicsComponent* pComponent)
{
    PhysicsBase* pBody = BodyOf(pComponent);
    if (!pBody)
        return;
    Matrix body;
    pBody->GetPhysicsMatrix(&body);
    // Only the turn about the world Z axis survives: look along +Z, up and right rebuilt in the
    // plane from the body's right.
    Vector up, right;
    Vector crossed;
    // A right vector tilted to (0.6, 0, 0.8) gives the cross product (0, 0.6, 0), so up becomes
    // (0, 1, 0) and right becomes (1, 0, 0): the tilt out of the XY plane is gone.
    Math::CrossProduct(&crossed, kWorldZ, body.GetRight());
    Math::Normalize(&up, crossed);
    Math::CrossProduct(&right, up, kWorldZ);
    Matrix upright = body;
    upright.SetRight(right);
    upright.SetUp(up);
    upright.SetLook(kWorldZ);
    {
        HavokWorldScopedWriteLock lock;
        pBody->SnapRootToMatrix(upright);
    }
    // The hero takes only the position; its own rotation is not changed by the body's turning.
    WriteWorldMatrix().SetTranslation(upright.GetTranslation());
}

void AvatarEntity::Resolve()
{
    // Needs both a model and a skeleton; without them the pose is skipped, while the physics steps
    // below still run.
    if (IsComponentEnabled(m_pBalloonAnimTreeComponent))
    {
        Model* pModel = m_pBalloonModelComponent ? m_pBalloonModelComponent->GetModel() : nullptr;
        if (pModel && pModel->GetSkeleton())
            m_pBalloonAnimTreeComponent->ApplyPose(pModel->WriteSkeleton());
    }
    const bool rolyPoly = IsComponentEnabled(m_pRolyPolyPhysicsComponent);
    const bool balloon = IsComponentEnabled(m_pBalloonPhysicsComponent);
    const bool bubble = IsComponentEnabled(m_pBubblePhysicsComponent);
    // Aligning comes before following, so the positions read from the active body below are
    // already on the plane.
    if (rolyPoly || balloon || bubble)
        SnapToTraversalPlane();
    if (rolyPoly)
        FollowUprightBody(m_pRolyPolyPhysicsComponent);
    if (balloon)
    {
        if (PhysicsBase* pBody = BodyOf(m_pBalloonPhysicsComponent))
        {
            Matrix body;
            pBody->GetPhysicsMatrix(&body);
            WriteWorldMatrix().SetTranslation(body.GetTranslation());
        }
    }
    else
    {
        // An unused balloon is brought to the hero before the character resolves, and again
        // afterwards in case that call moved the hero.
        SnapBody(m_pBalloonPhysicsComponent, *GetWorldMatrix());
    }
    // Comes after the other forms, so if several are enabled at once the bubble's position is the
    // one the hero carries into the character's Resolve.
    if (bubble)
        FollowUprightBody(m_pBubblePhysicsComponent);
    CharacterEntity::Resolve();
    // Inactive form bodies travel with the hero, so a form change starts where the hero is.
    for (PhysicsComponent* pComponent :
         {m_pRolyPolyPhysicsComponent, m_pBalloonPhysicsComponent, m_pBubblePhysicsComponent})
    {
        // Both states must hold for a body to be left alone: one that is enabled but not visible
        // is still snapped to the hero's full matrix.
        if (pComponent && !(pComponent->GetState().IsEnabled() && pComponent->GetState().IsVisible()))
            SnapBody(pComponent, *GetWorldMatrix());
    }
    // The models are refreshed only after the snapping above, otherwise they would be updated from
    // where the bodies stood before it.
    for (PhysicsComponent* pComponent :
         {m_pBubblePhysicsComponent, m_pBalloonPhysicsComponent, m_pRolyPolyPhysicsComponent})
    {
        if (pComponent)
            pComponent->UpdateRenderableModels();
    }
    if (m_pBalloonModelComponent)
        m_pBalloonModelComponent->SetWorldMatrix(*GetWorldMatrix());
}

void AvatarEntity::PostResolve()
{
    CharacterEntity::PostResolve();
}

void AvatarEntity::SnapToTraversalPlane()
{
    ResourceHandle* pPlaneHandle = GetTraversalPlane();
    if (!pPlaneHandle)
        return;
    PhysicsComponent* pActive = nullptr;
    for (PhysicsComponent* pComponent :
         {m_pRolyPolyPhysicsComponent, m_pBalloonPhysicsComponent, m_pBubblePhysicsComponent})
    {
        if (!pActive && IsComponentEnabled(pComponent))
            pActive = pComponent;
    }
    if (!pActive)
    {
        CharacterEntity::SnapToTraversalPlane();
        return;
    }
    PhysicsBase* pBody = BodyOf(pActive);
    TraversalPlaneEntity* pPlane = GetResourceAs<TraversalPlaneEntity>(pPlaneHandle, __FILE__, __LINE__);
    // An active form without a body, or a plane that cannot be obtained, ends the call with
    // nothing moved; there is no fallback to the character's version.
    if (!pBody || !pPlane)
        return;
    Matrix body;
    pBody->GetPhysicsMatrix(&body);
    // The plane sets only the position: the body keeps its rotation.
    Matrix aligned = body;
    pPlane->GetAlignedMatrix(&aligned, body);
    HavokWorldScopedWriteLock lock;
    pBody->SnapRootToMatrix(aligned);
}

void AvatarEntity::Reset(const Matrix* pMatrix, bool restartStateMachine)
{
    // The base reset runs first, because the balloon model and the bodies are then placed from the
    // hero's world matrix.
    CharacterEntity::Reset(pMatrix, restartStateMachine);
    if (m_pBalloonModelComponent)
        m_pBalloonModelComponent->SetWorldMatrix(*GetWorldMatrix());
    for (PhysicsComponent* pComponent :
         {m_pBubblePhysicsComponent, m_pBalloonPhysicsComponent, m_pRolyPolyPhysicsComponent})
    {
        if (!IsInWorld(BodyOf(pComponent)))
            continue;
        SnapBody(pComponent, *GetWorldMatrix());
        pComponent->UpdateRenderableModels();
    }
}

void AvatarEntity::OnSendCustomEventFloat(const ArgList& list)
{
    CharacterEntity::OnSendCustomEventFloat(list);
    const char* pName = list.GetString(1);
    if (!pName || strcasecmp(pName, "SetMaxRolySpeed") != 0)
        return;
    const float value = list.GetFloat(2);
    // For example, 40 limits the ball to 40 m/s, 0 allows it no linear speed and -1 goes back to
    // 100. The value is not stored here, so the next Bind sets the default again.
    SetSpeedLimit(m_pRolyPolyPhysicsComponent, value >= 0.0f ? value : kRolyPolyMaxLinearVelocity);
}

// Only ever changes the status to a rejection; otherwise the event is left as it came. The count
// is taken from the crush history, so it starts over once ProcessCrushDetection has emptied that.
void AvatarEntity::FireCollisionTestedEvent(ResourceHandle* pOther, hkpContactPointAddedEvent* pEvent)
{
    if (pEvent && pOther && pOther->m_pResource && m_CrushDetection.MaybeRejectResourceContact(pOther->m_pResource))
        pEvent->m_status = HK_CONTACT_POINT_REJECT;
}
