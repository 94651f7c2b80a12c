#pragma once
// A platform that travels along the spline of its "SplineComponent" at a set speed (units per
// second): looping round, going back and forth or travelling once, easing near the ends of a
// back-and-forth, changing speed gradually on command, and optionally playing an anim tree on top
// of the travel. Its body is driven as a keyframed body, so it pushes and carries what stands on it;
// the last step's travel is offered to characters standing on it (GetPositionDelta). Scripts start,
// stop, speed up, move, reset and animate it through channel methods and hear "EndOfSpline" when it
// passes an end. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class AnimTreeComponent;
class ModelComponent;
class PhysicsBase;
class PhysicsComponent;
class Renderable;
class Spline;
class SplineComponent;

/// What a spline mover does at the ends of its spline.
enum SplineMovementType
{
    Looping = 0,
    PingPong = 1,
    PlayOnce = 2,
};

class MovingPlatformToyEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<MovingPlatformToyEntity> s_Serializer;

    /// "Looping", "PingPong" or "PlayOnce" (exactly); anything else asserts and gives `Looping`.
    static SplineMovementType SplineMovementStyleFromString(const char* pText);

    MovingPlatformToyEntity();
    ~MovingPlatformToyEntity() override;
    /// The entity part, the four components, the level data, and the platform placed at the spline
    /// position of "SplineStart" (the spline itself placed by "WorldMatrix").
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Lets go of the starting tree.
    void Uninit() override;
    /// Keyframes the body, turns the ease buffer into a fraction of the spline's length, plays the
    /// starting tree and adds the six channel methods.
    void Bind() override;
    void Unbind() override;
    void Tick(float) override {}
    /// A pending reset, the anim tree's tick, then (while enabled) one step along the spline and the
    /// body driven to where the step takes it.
    void PostTick(float deltaSeconds) override;
    /// The platform moves by the playing tree's root motion and the frame's travel; the model follows.
    void Resolve() override;
    /// The body is snapped there and stopped.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// The model's box; returns its bounding radius.
    float GetBoundingBox(Vector* pCenter, Vector* pHalfExtents) override;
    /// Queues "OnCollisionDetected" for manifold contacts only, as the model entity does.
    void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                    hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                    Vector normal, float distance) override;
    /// The model, then the model's own renderables.
    virtual void GetRenderables(ContainerList<Renderable*>* pList);

    /// The translation of the last step (unit: m).
    const Vector& GetPositionDelta() const { return m_PositionDelta; }
    bool IsAnimTreePlaying();
    void SetSplineMovementStyle(int style) { m_SplineMovementStyle = static_cast<SplineMovementType>(style); }
    SplineMovementType GetSplineMovementStyle() const { return m_SplineMovementStyle; }

    /// Speed `speed` (unit: m/s) reached over `rampSeconds` of travel; at once when not above 0.
    void SetSplineSpeed(float speed, float rampSeconds);
    void PausePlatform(bool pause) { m_PlatformPaused = pause; }
    /// Sets t (not clamped) and puts the platform at the spline's start: the next step carries it
    /// to t as that step's movement.
    void SetSplinePosition(float t);
    /// Marks a reset for the next PostTick of the enabled platform.
    void Reset() { m_NeedsResetting = true; }
    /// Stops any playing tree and starts `pTree` once; a model without a skeleton asserts.
    void PlayAnimation(ResourceHandle* pTree);
    void StopAnimation();

    /// One step of `deltaSeconds` (unit: s) along the spline: the ramp, easing, the ends, and the
    /// step's travel added to the frame's impulse.
    void StepPlatform(float deltaSeconds);

    float GetSplineTPosition() const { return m_CurrentSplineTPosition; }
    float GetSplineSpeed() const { return m_SplineSpeed; }
    float GetEaseBuffer() const { return m_EaseBuffer; }
    bool IsPlatformPaused() const { return m_PlatformPaused; }
    bool NeedsResetting() const { return m_NeedsResetting; }
    const char* GetAnimTreeName() const { return m_AnimTreeName; }
    /// The spline position of `t` by the platform's evaluation; the world matrix's translation
    /// without a spline.
    void GetSplinePosition(float t, Vector* pPosition) const;
    const Spline* GetSpline() const;

private:
    PhysicsBase* GetBody() const;
    bool HasSkeleton() const;
    void ApplyPose();
    void ResetAnimTree();
    void DoReset();
    void UpdatePhysicsPose(float deltaSeconds);
    /// The tree's delta times the world matrix while a tree plays, else the world matrix.
    void RootMotionTarget(Matrix* pTarget);
    void QueueEndOfSpline(bool atStart);
    void ChannelMethods(bool add);
    void OnSetSplineSpeed(const ArgList& list);
    void OnPausePlatform(const ArgList& list);
    void OnPlayAnimtree(const ArgList& list);
    void OnStopAnimtree(const ArgList& list);
    void OnSetSplinePosition(const ArgList& list);
    void OnReset(const ArgList& list);

    Matrix m_WorldMatrix;
    Impulse m_Impulses;
    SplineComponent* m_pSplineComponent;
    ModelComponent* m_pModelComponent;
    PhysicsComponent* m_pPhysicsComponent;
    AnimTreeComponent* m_pAnimTreeComponent;
    char m_PhysicsBone[37];
    char m_AnimTreeName[37];
    bool m_SpawnCollisionEvents;
    bool m_BeginMoving;
    float m_SplineSpeed;
    float m_InitSplineSpeed;
    float m_EaseBuffer;
    float m_EaseFactor;
    SplineMovementType m_SplineMovementStyle;
    bool m_UseInterpolatedSplineMovement;
    /// One counted reference; null without one.
    ResourceHandle* m_pStartingAnimHandle;
    bool m_PlatformPaused;
    bool m_NeedsResetting;
    float m_CurrentSplineTPosition;
    Vector m_PositionDelta;
    float m_TargetSplineSpeed;
    float m_TargetSplineSpeedRampTime;
    float m_TargetSplineSpeedRampRate;
    Matrix m_StartMatrix;
    float m_StartSpineTPosition;
};
