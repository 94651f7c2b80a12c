/*
 * Carries a platform along a spline and keeps its model, its keyframed body and an optional anim
 * tree together. PostTick advances the spline parameter t, stores the resulting travel as a
 * pending impulse and drives the body to where it leads; Resolve then applies that impulse to the
 * world matrix, moves the model and clears the impulse. The two have to alternate, because a step
 * measures its travel from the matrix the last Resolve left. Jumps (first placement, a loop's
 * wrap, a reset) go through ResetWorldMatrix instead, which snaps model and body at once.
 */
#include "VorpGame/MovingPlatformToyEntity.h"

#include "Tools/Engine/Anim/AnimTreeComponent.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/SplineComponent.h"
#include "VorpGame/PlacedModel.h"

#include <cmath>
#include <cstring>

Resource::DefaultSerializer<MovingPlatformToyEntity>
    MovingPlatformToyEntity::s_Serializer("QN.Data.Level.MovingPlatformToyEntityData");

VQ_DEFINE_RESOURCE_TYPE(MovingPlatformToyEntity, "MovingPlatformToyEntity", "Entity",
                        &MovingPlatformToyEntity::s_Serializer)

namespace
{
const Vector kZero(0.0f, 0.0f, 0.0f, 0.0f);
// Built from kZero, so it has to stay below it: objects of one source file are constructed in the
// order of their definitions.
const Impulse kNoImpulse(kZero, kZero);
const float kHalfPi = 1.57079632679489661923f;

typedef MethodMap<MovingPlatformToyEntity> PlatformMethod;
} // namespace

SplineMovementType MovingPlatformToyEntity::SplineMovementStyleFromString(const char* pText)
{
    // The index found is cast straight to the enum, so the order has to match the values 0, 1 and
    // 2 of SplineMovementType.
    const char* const kNames[] = {"Looping", "PingPong", "PlayOnce"};
    for (int style = 0; style < 3; ++style)
        if (pText && std::strcmp(pText, kNames[style]) == 0)
            return static_cast<SplineMovementType>(style);
    // A null text fails the test for each name and lands here too, so the result is a valid style
    // whatever the level data holds.
    VQASSERT(FALSE, "Invalid spline movement style %s, defaulting to Looping", pText ? pText : "(null)");
    return Looping;
}

MovingPlatformToyEntity::MovingPlatformToyEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_Impulses(kNoImpulse), m_pSplineComponent(nullptr),
      m_pModelComponent(nullptr), m_pPhysicsComponent(nullptr),
      m_pAnimTreeComponent(nullptr), m_PhysicsBone{}, m_AnimTreeName{}, m_SpawnCollisionEvents(false),
      m_BeginMoving(false), m_SplineSpeed(0.0f), m_InitSplineSpeed(0.0f), m_EaseBuffer(0.0f), m_EaseFactor(0.0f),
      m_SplineMovementStyle(Looping), m_UseInterpolatedSplineMovement(false), m_pStartingAnimHandle(nullptr),
      m_PlatformPaused(true), m_NeedsResetting(false), m_CurrentSplineTPosition(0.0f), m_PositionDelta(kZero),
      m_TargetSplineSpeed(0.0f), m_TargetSplineSpeedRampTime(0.0f), m_TargetSplineSpeedRampRate(0.0f),
      m_StartMatrix(Math::IdentityMatrix), m_StartSpineTPosition(0.0f)
{
}

MovingPlatformToyEntity::~MovingPlatformToyEntity() {}

void MovingPlatformToyEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The inner block ends this scope before the reads below, which belong to the platform's
        // own namespace and not to the entity's.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    m_SpawnCollisionEvents = true;
    m_WorldMatrix = Math::IdentityMatrix;
    m_pSplineComponent = dynamic_cast<SplineComponent*>(GetComponent("SplineComponent"));
    m_pModelComponent = dynamic_cast<ModelComponent*>(GetComponent("ModelComponent"));
    m_pPhysicsComponent = dynamic_cast<PhysicsComponent*>(GetComponent("PhysicsComponent"));
    m_pAnimTreeComponent = dynamic_cast<AnimTreeComponent*>(GetComponent("AnimTreeComponent"));

    // Set before the reads, so that a read which leaves its argument alone gives 0, false or an
    // empty name and not a value from an earlier Init.
    m_BeginMoving = false;
    m_SplineSpeed = 0.0f;
    m_EaseBuffer = 0.0f;
    m_EaseFactor = 0.0f;
    float start = 0.0f;
    m_PhysicsBone[0] = '\0';
    m_AnimTreeName[0] = '\0';
    m_UseInterpolatedSplineMovement = false;
    pSerializer->ReadBool("BeginMoving", &m_BeginMoving);
    pSerializer->ReadFloat("SplineSpeed", &m_SplineSpeed);
    pSerializer->ReadFloat("EaseBuffer", &m_EaseBuffer);
    pSerializer->ReadFloat("EaseFactor", &m_EaseFactor);
    pSerializer->ReadFloat("SplineStart", &start);
    pSerializer->ReadString("PhysicsBone", m_PhysicsBone, sizeof(m_PhysicsBone));
    pSerializer->ReadBool("UseInterpolatedSplineMovement", &m_UseInterpolatedSplineMovement);
    m_SplineMovementStyle = SplineMovementStyleFromString(pSerializer->GetEnumPointer("SplineMovementStyle"));
    m_PlatformPaused = !m_BeginMoving;
    // Ramps and ping-pong turns change the current speed later; DoReset goes back to this copy.
    m_InitSplineSpeed = m_SplineSpeed;
    m_CurrentSplineTPosition = start;
    m_TargetSplineSpeed = m_SplineSpeed;
    m_TargetSplineSpeedRampTime = 0.0f;
    m_TargetSplineSpeedRampRate = 0.0f;
    m_pStartingAnimHandle = nullptr;
    pSerializer->ReadResourceHandle("AnimTreeAsset", &m_pStartingAnimHandle, true);

    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    // The spline is placed by the entity's matrix; the platform then stands on it at t.
    if (m_pSplineComponent)
        m_pSplineComponent->SetWorldMatrix(&m_WorldMatrix);
    // The rotation comes from the level's matrix and the position from the spline. Without a
    // spline GetSplinePosition gives back the matrix's own translation, so the platform stays
    // where the level put it.
    Matrix matrix = m_WorldMatrix;
    Vector position;
    GetSplinePosition(m_CurrentSplineTPosition, &position);
    matrix.SetTranslation(position);
    // Kept for DoReset, which reuses this t and this rotation but asks the spline for the position
    // again.
    m_StartSpineTPosition = m_CurrentSplineTPosition;
    m_StartMatrix = matrix;
    ResetWorldMatrix(matrix);
    m_PositionDelta = kZero;
    m_Impulses = kNoImpulse;
    m_NeedsResetting = false;
}

void MovingPlatformToyEntity::Uninit()
{
    // Gives back the reference taken in Init. Init overwrites the pointer without releasing it, so
    // an Uninit has to come between two Inits.
    if (m_pStartingAnimHandle)
        m_pStartingAnimHandle->Release();
    m_pStartingAnimHandle = nullptr;
    Entity::Uninit();
}

void MovingPlatformToyEntity::Bind()
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    if (m_pAnimTreeComponent && pModel)
        m_pAnimTreeComponent->SetModelAsset(pModel->GetModelResourceHandle());
    Entity::Bind();
    // Init's placement skips a body that does not exist yet, so the platform is placed again once
    // the entity part is bound.
    const Matrix matrix = m_WorldMatrix;
    ResetWorldMatrix(matrix);
    SetCanTick(true);
    // PostTick drives the body just while this flag is set; otherwise the model would travel
    // without it.
    if (PhysicsBase* pBody = GetBody())
        pBody->SetKeyframedMotion(true);
    // A spline of length 0 has no ends to ease towards.
    const Spline* pSpline = GetSpline();
    const float length = pSpline ? pSpline->GetSplineLength() : 0.0f;
    // From here on the buffer is in units of t, as StepPlatform compares it with t: 2 on a spline
    // of length 40 becomes 0.05. A result of 0 turns easing off.
    m_EaseBuffer = length > 0.0f ? m_EaseBuffer / length : 0.0f;
    if (m_pStartingAnimHandle)
        PlayAnimation(m_pStartingAnimHandle);
    // Added after the placement, the keyframing and the starting tree, so that a script's call
    // finds the platform set up.
    ChannelMethods(true);
    // Drops a reset asked for before the platform was bound; it has just been placed.
    m_NeedsResetting = false;
}

void MovingPlatformToyEntity::Unbind()
{
    Entity::Unbind();
    ChannelMethods(false);
}

// One table serves both adding and removing, so a method added to it is also taken away again.
// Without a channel nothing happens.
void MovingPlatformToyEntity::ChannelMethods(bool add)
{
    Channel* pChannel = GetChannel();
    if (!pChannel)
        return;
    typedef MovingPlatformToyEntity P;
    const PlatformMethod methods[] = {
        PlatformMethod(ArgSig("SetSplineSpeed", typeid(ResourceHandle*), typeid(float), typeid(float)), this,
                       &P::OnSetSplineSpeed),
        PlatformMethod(ArgSig("PausePlatform", typeid(ResourceHandle*), typeid(bool)), this, &P::OnPausePlatform),
        PlatformMethod(ArgSig("PlayAnimtree", typeid(ResourceHandle*), typeid(ResourceHandle*)), this,
                       &P::OnPlayAnimtree),
        PlatformMethod(ArgSig("StopAnimtree", typeid(ResourceHandle*)), this, &P::OnStopAnimtree),
        PlatformMethod(ArgSig("SetSplinePosition", typeid(ResourceHandle*), typeid(float)), this,
                       &P::OnSetSplinePosition),
        PlatformMethod(ArgSig("Reset", typeid(ResourceHandle*)), this, &P::OnReset),
    };
    for (const PlatformMethod& method : methods)
    {
        if (add)
            pChannel->AddMethod(method);
        else
            pChannel->RemoveMethod(method);
    }
}

const Spline* MovingPlatformToyEntity::GetSpline() const
{
    return m_pSplineComponent ? m_pSplineComponent->GetSpline() : nullptr;
}

// Without a spline the result is the platform's present position, so StepPlatform finds a travel
// of zero and the platform stands still.
void MovingPlatformToyEntity::GetSplinePosition(float t, Vector* pPosition) const
{
    const Spline* pSpline = GetSpline();
    if (!pSpline)
    {
        *pPosition = m_WorldMatrix.GetTranslation();
        return;
    }
    if (m_UseInterpolatedSplineMovement)
        pSpline->InterpolatePointSpline(t, pPosition);
    else
        pSpline->GetPointSpline(t, pPosition);
}

PhysicsBase* MovingPlatformToyEntity::GetBody() const
{
    return m_pPhysicsComponent ? m_pPhysicsComponent->GetPhysicsBase() : nullptr;
}

// True also means that the model component and its model exist; ApplyPose relies on this when it
// follows both pointers unchecked.
bool MovingPlatformToyEntity::HasSkeleton() const
{
    Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
    return pModel && pModel->GetSkeleton();
}

bool MovingPlatformToyEntity::IsAnimTreePlaying()
{
    return m_pAnimTreeComponent && m_pAnimTreeComponent->IsAnimTreePlaying();
}

// The rate is fixed here from the speed at the time of the call: from 2 to 6 over 2 seconds gives
// 2 per second. A time of 0 or less sets the speed now and also ends a ramp under way, since
// StepPlatform ramps just while the time left is above 0.
void MovingPlatformToyEntity::SetSplineSpeed(float speed, float rampSeconds)
{
    m_TargetSplineSpeed = speed;
    m_TargetSplineSpeedRampTime = rampSeconds;
    if (rampSeconds > 0.0f)
        m_TargetSplineSpeedRampRate = (speed - m_SplineSpeed) / rampSeconds;
    else
        m_SplineSpeed = speed;
}

void MovingPlatformToyEntity::SetSplinePosition(float t)
{
    m_CurrentSplineTPosition = t;
    Matrix matrix = m_WorldMatrix;
    Vector start;
    GetSplinePosition(0.0f, &start);
    matrix.SetTranslation(start);
    ResetWorldMatrix(matrix);
}

// atStart tells which end was passed: true for t = 0, false for t = 1. The event is queued, not
// handled in the middle of the step.
void MovingPlatformToyEntity::QueueEndOfSpline(bool atStart)
{
    ResourceHandleScope self(this);
    if (self.GetHandle() && self.GetHandle()->GetChannel())
        self.GetHandle()->GetChannel()->QueueEvent(ArgList("EndOfSpline", self.GetHandle(), atStart));
}

// t runs from 0 to 1 over the whole spline, so speed is divided by length: speed 2 for 0.5 seconds
// on a length of 40 adds 0.025. The travel is the way from where the platform stands to the
// spline's point at t, so an offset left by root motion is taken up by the next step.
void MovingPlatformToyEntity::StepPlatform(float deltaSeconds)
{
    // A copy, because a loop's wrap moves the point from which the travel is measured.
    Matrix before = m_WorldMatrix;
    const Spline* pSpline = GetSpline();
    const float length = pSpline ? pSpline->GetSplineLength() : 0.0f;
    float& t = m_CurrentSplineTPosition;
    if (!m_PlatformPaused)
    {
        // The time runs down just while the platform moves, so a pause holds the ramp. The last
        // step takes the target itself, which leaves no rounding error from the summed steps.
        if (m_TargetSplineSpeedRampTime > 0.0f)
        {
            m_TargetSplineSpeedRampTime -= deltaSeconds;
            if (m_TargetSplineSpeedRampTime > 0.0f)
                m_SplineSpeed += m_TargetSplineSpeedRampRate * deltaSeconds;
            else
                m_SplineSpeed = m_TargetSplineSpeed;
        }
        float speed = m_SplineSpeed;
        if (m_EaseBuffer > 0.0f && m_SplineMovementStyle == PingPong)
        {
            // The distance in t to the nearer end. Inside the buffer the speed rises along a
            // quarter sine from (1 - factor) of its value at the end to the full value at the
            // buffer's edge, without a jump there. With factor 0.5 and buffer 0.1, d = 0.05 gives
            // 0.5 + 0.5 * 0.707, about 0.85 of the speed.
            const float d = Math::Min(t, 1.0f - t);
            if (d < m_EaseBuffer)
                speed = m_SplineSpeed * (1.0f - m_EaseFactor) +
                        m_SplineSpeed * m_EaseFactor * std::sin(kHalfPi * d / m_EaseBuffer);
        }
        // A spline of length 0 has nowhere to go: t stays where it is.
        if (length > 0.0f)
            t += speed * deltaSeconds / length;
    }
    // Tested while paused too, for a t set from outside. Exactly 1 does not count as passed, so a
    // PlayOnce platform resting at 1 does not report its end again at each step.
    if (t > 1.0f)
    {
        switch (m_SplineMovementStyle)
        {
        case PingPong:
            // The overshoot is travelled back and not lost: 1.04 becomes 0.96.
            t = 2.0f - t;
            m_SplineSpeed = -m_SplineSpeed;
            m_TargetSplineSpeedRampRate = -m_TargetSplineSpeedRampRate;
            VQASSERT(t >= 0.0f, "MovingPlatformToyEntity - %s ping ponging more than a full length in a single tick!",
                     GetName());
            break;
        case PlayOnce:
            t = 1.0f;
            m_PlatformPaused = true;
            break;
        default:
        {
            // The overshoot carries on from the start: 1.03 becomes 0.03.
            t -= 1.0f;
            VQASSERT(t <= 1.0f, "MovingPlatformToyEntity - %s looping more than once in a single tick!", GetName());
            // Round to the start at once: the jump is no part of this step's travel.
            Vector start;
            if (pSpline)
                pSpline->GetPointSpline(0.0f, &start);
            else
                start = before.GetTranslation();
            // The world matrix has to jump along with the local copy: Resolve adds the travel to
            // the world matrix, and this travel now counts from the spline's start.
            before.SetTranslation(start);
            ResetWorldMatrix(before);
            break;
        }
        }
        // Matters after a step longer than the spline, where the assert above fires: a looping t
        // of 3.2 is still 2.2 after the wrap and is held at 1.
        t = Math::Max(0.0f, Math::Min(t, 1.0f));
        QueueEndOfSpline(false);
    }
    else if (t < 0.0f)
    {
        switch (m_SplineMovementStyle)
        {
        case PingPong:
            t = -t;
            m_SplineSpeed = -m_SplineSpeed;
            m_TargetSplineSpeedRampRate = -m_TargetSplineSpeedRampRate;
            VQASSERT(t <= 1.0f, "MovingPlatformToyEntity - %s ping ponging more than a full length in a single tick!",
                     GetName());
            break;
        case PlayOnce:
            t = 0.0f;
            m_PlatformPaused = true;
            break;
        default:
        {
            // The mirror of the wrap above: -0.02 becomes 0.98, and the travel counts from the
            // spline's end.
            t += 1.0f;
            VQASSERT(t >= 0.0f, "MovingPlatformToyEntity - %s looping more than once in a single tick!", GetName());
            Vector end;
            if (pSpline)
                pSpline->GetPointSpline(1.0f, &end);
            else
                end = before.GetTranslation();
            before.SetTranslation(end);
            ResetWorldMatrix(before);
            break;
        }
        }
        t = Math::Max(0.0f, Math::Min(t, 1.0f));
        QueueEndOfSpline(true);
    }
    Vector position;
    GetSplinePosition(t, &position);
    Math::Subtract(&m_PositionDelta, position, before.GetTranslation());
    // A travel is a difference and not a point, so the fourth component is cleared whatever the
    // two positions held there.
    m_PositionDelta.constant = 0.0f;
    Math::Add(&m_Impulses.linear, m_Impulses.linear, m_PositionDelta);
}

// PostTick and Resolve both start from this matrix, so the body and the model head for the same
// place.
void MovingPlatformToyEntity::RootMotionTarget(Matrix* pTarget)
{
    if (!IsAnimTreePlaying())
    {
        *pTarget = m_WorldMatrix;
        return;
    }
    Matrix delta;
    m_pAnimTreeComponent->GetDeltaMatrix(&delta);
    Math::Multiply(pTarget, delta, m_WorldMatrix);
}

void MovingPlatformToyEntity::PostTick(float deltaSeconds)
{
    // Before the step, so that a platform which begins moving takes its first step from the start
    // position in this same tick. While the platform is disabled the request stays pending.
    if (IsEnabled() && m_NeedsResetting)
        DoReset();
    // Ahead of the enabled test: the tree goes on playing on a disabled platform, and Resolve
    // still applies its root motion.
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->Tick(deltaSeconds);
    if (!IsEnabled())
        return;
    StepPlatform(deltaSeconds);
    // Leaving here does not lose the step: its travel is already in the pending impulse, and
    // Resolve moves the matrix and the model by it.
    PhysicsBase* pBody = GetBody();
    if (!pBody || !pBody->GetKeyframedMotion())
        return;
    Matrix target;
    RootMotionTarget(&target);
    // With a bone named, the body stands for that bone and not for the platform's root, so the
    // bone's pose is put in front of the target. Resolve has no such step, as the model is placed
    // by its root.
    if (m_PhysicsBone[0] && IsAnimTreePlaying())
    {
        Matrix bone, atBone;
        m_pAnimTreeComponent->GetBoneMatrix(&bone, m_PhysicsBone, m_AnimTreeName);
        Math::Multiply(&atBone, bone, target);
        target = atBone;
    }
    if (!PlacedModel::IsZero(m_Impulses))
    {
        Matrix moved;
        PlacedModel::AddImpulses(&moved, m_WorldMatrix, target, m_Impulses);
        target = moved;
    }
    // Driven over the step's time and not snapped as in UpdatePhysicsPose, so that the body pushes
    // and carries what it meets.
    pBody->ApplyKeyFramedMotion(target, deltaSeconds);
}

void MovingPlatformToyEntity::ApplyPose()
{
    if (HasSkeleton() && m_pAnimTreeComponent)
        m_pAnimTreeComponent->ApplyPose(m_pModelComponent->GetModel()->WriteSkeleton());
}

void MovingPlatformToyEntity::Resolve()
{
    ApplyPose();
    Matrix next;
    RootMotionTarget(&next);
    if (!PlacedModel::IsZero(m_Impulses))
    {
        Matrix moved;
        PlacedModel::AddImpulses(&moved, m_WorldMatrix, next, m_Impulses);
        next = moved;
    }
    m_WorldMatrix = next;
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
    // The travel is now part of the world matrix. Left in place, it would be added again to the
    // next step's travel, which is measured from the new matrix.
    m_Impulses = kNoImpulse;
}

// The pending impulse is left alone, so a caller that wants the platform to stay at the new place
// clears it afterwards, as Init and DoReset do.
void MovingPlatformToyEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pModelComponent)
        m_pModelComponent->SetWorldMatrix(m_WorldMatrix);
    UpdatePhysicsPose(Engine::Instance()->GetDeltaSeconds());
}

void MovingPlatformToyEntity::UpdatePhysicsPose(float deltaSeconds)
{
    PhysicsBase* pBody = GetBody();
    if (!pBody)
        return;
    // The same bone rule as in PostTick, but a bone is used here even when no tree plays; the
    // tree's name is then replaced by null, because the stored one may belong to a tree that has
    // ended.
    Matrix target = m_WorldMatrix;
    if (m_PhysicsBone[0] && m_pAnimTreeComponent)
    {
        Matrix bone;
        m_pAnimTreeComponent->GetBoneMatrix(&bone, m_PhysicsBone, IsAnimTreePlaying() ? m_AnimTreeName : nullptr);
        Math::Multiply(&target, bone, m_WorldMatrix);
    }
    // The physics component never builds a rigid-body hierarchy, so the root is always snapped.
    PlacedModel::SnapAndStop(pBody, target);
}

// The skeleton is tested first, so a model without one asserts and leaves the stored name
// untouched. Without an anim tree component the call does nothing.
void MovingPlatformToyEntity::PlayAnimation(ResourceHandle* pTree)
{
    if (!HasSkeleton())
    {
        VQASSERT(FALSE, "MovingPlatformToyEntity::Play():  %s has model which does not have a skeleton.", GetName());
        return;
    }
    if (!m_pAnimTreeComponent)
        return;
    if (m_pAnimTreeComponent->IsAnimTreePlaying())
        m_pAnimTreeComponent->StopAllAnimTrees();
    // The name has to be that of the tree now started: PostTick and UpdatePhysicsPose pass it on
    // to find the physics bone.
    PlacedModel::TreeNameOf(pTree, m_AnimTreeName);
    m_pAnimTreeComponent->StartAnimTree(m_AnimTreeName, 1, 0.0f);
}

void MovingPlatformToyEntity::StopAnimation()
{
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->StopAllAnimTrees();
    m_AnimTreeName[0] = '\0';
}

void MovingPlatformToyEntity::ResetAnimTree()
{
    if (m_pAnimTreeComponent)
        m_pAnimTreeComponent->ResetAnimations();
}

// Restores the pause state, t, the speed, the position and the starting tree. A movement style set
// since Init is kept.
void MovingPlatformToyEntity::DoReset()
{
    m_PlatformPaused = !m_BeginMoving;
    m_CurrentSplineTPosition = m_StartSpineTPosition;
    // With no time left the old ramp's target and rate are not read again until SetSplineSpeed
    // writes new ones.
    m_TargetSplineSpeedRampTime = 0.0f;
    m_SplineSpeed = m_InitSplineSpeed;
    Vector position;
    GetSplinePosition(m_CurrentSplineTPosition, &position);
    // Asked of the spline again, so that the platform lands on it even if the spline has changed
    // since Init; the rotation stays that of Init.
    m_StartMatrix.SetTranslation(position);
    ResetAnimTree();
    if (m_pStartingAnimHandle)
    {
        PlayAnimation(m_pStartingAnimHandle);
    }
    else if (m_pAnimTreeComponent)
    {
        m_pAnimTreeComponent->StopAllAnimTrees();
        Model* pModel = m_pModelComponent ? m_pModelComponent->GetModel() : nullptr;
        if (pModel)
            m_pAnimTreeComponent->SetModelAsset(pModel->GetModelResourceHandle());
    }
    const Matrix start = m_StartMatrix;
    ResetWorldMatrix(start);
    // ResetWorldMatrix leaves both values alone; without this the travel from before the reset
    // would push the platform off its start.
    m_PositionDelta = kZero;
    m_Impulses = kNoImpulse;
    m_NeedsResetting = false;
}

float MovingPlatformToyEntity::GetBoundingBox(Vector* pCenter, Vector* pHalfExtents)
{
    return PlacedModel::GetBoundingBox(m_pModelComponent, pCenter, pHalfExtents);
}

void MovingPlatformToyEntity::GetRenderables(ContainerList<Renderable*>* pList)
{
    PlacedModel::GetRenderables(m_pModelComponent, pList);
}

void MovingPlatformToyEntity::FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                                         hkpContactPointConfirmedEvent* pEvent, int bodyIndex,
                                                         int otherBodyIndex, Vector normal, float distance)
{
    // False until Init, so contacts before that queue nothing.
    if (m_SpawnCollisionEvents)
        PlacedModel::QueueCollisionDetected(this, pOther, pOtherComponent, pEvent, bodyIndex, otherBodyIndex, normal);
}

// The signature begins with a resource handle as argument 0, so the handlers read their own values
// from index 1 on.
void MovingPlatformToyEntity::OnSetSplineSpeed(const ArgList& list)
{
    SetSplineSpeed(list.GetFloat(1), list.GetFloat(2));
}

void MovingPlatformToyEntity::OnPausePlatform(const ArgList& list)
{
    PausePlatform(list.GetBool(1));
}

void MovingPlatformToyEntity::OnPlayAnimtree(const ArgList& list)
{
    PlayAnimation(list.GetResourceHandle(1));
}

void MovingPlatformToyEntity::OnStopAnimtree(const ArgList&)
{
    StopAnimation();
}

void MovingPlatformToyEntity::OnSetSplinePosition(const ArgList& list)
{
    SetSplinePosition(list.GetFloat(1));
}

// Just marks the reset, so several calls before the next PostTick give one reset.
void MovingPlatformToyEntity::OnReset(const ArgList&)
{
    Reset();
}
