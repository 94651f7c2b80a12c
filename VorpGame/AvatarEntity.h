#pragma once
// The player's hero: a character that is always a human player and takes one of four forms. The
// walking form is the character's own proxy; "RolyPoly", "Balloon" and "Bubble" are bodies of their
// own on the same entity. Scripts pick the form by enabling its physics component (usually on a
// form-change gate's "GateTriggered"); each frame the hero follows the enabled form body, keeps the
// others glued to itself, holds the active body on the traversal plane, and runs the crush test
// over the frame's environment contacts. Main thread only; body changes under the world lock.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "VorpGame/CharacterEntity.h"
#include "VorpGame/StateChangeGateToyEntity.h"

#include <cstdint>

class AnimTreeComponent;
class ModelComponent;
class PhysicsComponent;

class AvatarEntity : public CharacterEntity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    typedef StateChangeGateToyEntity::PlibStateType PlibStateType;

    static DefaultSerializer<AvatarEntity> s_Serializer;

    /// The speed limits of the rolling and floating bodies (unit: m/s).
    static constexpr float kRolyPolyMaxLinearVelocity = 100.0f;
    static constexpr float kBalloonMaxLinearVelocity = 25.0f;

    /// One environment contact of the frame.
    struct CrushHistory
    {
        Vector m_HitLocation;
        Vector m_HitSurfaceNormal;
        /// The negated contact distance: positive means penetration (unit: m).
        float m_HitPenetrationDistance;
        /// The touched entity's identity, 0 for none; pointer-sized so no two bodies look alike.
        uintptr_t m_ResourcePtrToInt;
        bool m_HitMovingPlatform;
    };

    /// The frame's contacts and the test whether they squeeze the hero between two bodies.
    class CrushDetection
    {
    public:
        static constexpr float kDefaultThreshold = 0.2f;
        static constexpr int kMaxContactsPerResource = 100;

        CrushDetection() : m_HistoryList(16) {}
        /// Records one contact; `distance` is the kit's (negative when penetrating).
        void AddToCrushDetection(const Vector& normal, const Vector& position, const Vector& characterPosition,
                                 float distance, const Resource* pTouched);
        /// Whether the frame's contacts amount to a crush; the history is emptied in every case.
        /// `deltaSeconds` is not used.
        bool ProcessCrushDetection(CharacterEntity* pCharacter, const Vector& characterPosition, float deltaSeconds);
        /// The octant (0 to 7, counter-clockwise from +X) of a contact and its three opposites.
        /// With `useNormal` the direction pointing most into the surface of `normal`, else the one
        /// closest to `direction`.
        static int GetOctant(const Vector& direction, const Vector& normal, int& opposite, int& oppositePlusOne,
                             int& oppositeMinusOne, bool useNormal);
        /// True once the history holds 100 or more contacts with `pTouched`.
        bool MaybeRejectResourceContact(const Resource* pTouched) const;
        const ContainerList<CrushHistory>& GetHistory() const { return m_HistoryList; }

    private:
        ContainerList<CrushHistory> m_HistoryList;
    };

    AvatarEntity();
    ~AvatarEntity() override;

    /// The character's keys, the five form components, the balloon model placed, the rolling body's
    /// motion and quality; both flags cleared.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Adds the two methods, names the three form bodies and sets their speed limits.
    void Bind() override;
    void Unbind() override;
    void Tick(float deltaSeconds) override;
    /// The balloon's tree, and the active rolling or floating body's velocity recorded.
    void PostTick(float deltaSeconds) override;
    /// Follows the enabled form body (see the manual for the steps), then the character's Resolve,
    /// then glues the inactive form bodies to the hero.
    void Resolve() override;
    void PostResolve() override;
    /// Runs the entity's own handling, then "SetMaxRolySpeed" (any case): a value of 0 or more is
    /// the rolling body's speed limit (unit: m/s), a negative one restores 100.
    void OnSendCustomEventFloat(const ArgList& list) override;
    bool IsAHumanPlayer() override { return true; }
    /// Refuses further contacts with a body the hero already touched 100 times this frame.
    void FireCollisionTestedEvent(ResourceHandle* pOther, hkpContactPointAddedEvent* pEvent) override;
    void Reset(const Matrix* pMatrix, bool restartStateMachine) override;
    bool IsInvulnerable() override { return m_IsInvulnerable; }
    bool IsBeingCrushed() override { return m_IsBeingCrushed; }
    /// The first enabled form body among RolyPoly, Balloon and Bubble is aligned; without one, the
    /// hero's world matrix. Nothing without a plane.
    void SnapToTraversalPlane() override;
    void AddToCrushDetection(const Vector& normal, const Vector& position, const Vector& characterPosition,
                             float distance, const Resource* pTouched) override
    {
        m_CrushDetection.AddToCrushDetection(normal, position, characterPosition, distance, pTouched);
    }
    bool ProcessCrushDetection(CharacterEntity* pCharacter, const Vector& position, float deltaSeconds) override
    {
        return m_CrushDetection.ProcessCrushDetection(pCharacter, position, deltaSeconds);
    }

    void OnPlib_IsInvulnerable(const ArgList& list);
    void OnPlib_IsBeingCrushed(const ArgList& list);

    AnimTreeComponent* GetBalloonAnimTreeComponent() const { return m_pBalloonAnimTreeComponent; }
    ModelComponent* GetBalloonModelComponent() const { return m_pBalloonModelComponent; }
    PhysicsComponent* GetBalloonPhysicsComponent() const { return m_pBalloonPhysicsComponent; }
    PhysicsComponent* GetRolyPolyPhysicsComponent() const { return m_pRolyPolyPhysicsComponent; }
    PhysicsComponent* GetBubblePhysicsComponent() const { return m_pBubblePhysicsComponent; }
    const CrushDetection& GetCrushDetection() const { return m_CrushDetection; }
    CrushDetection& GetCrushDetection() { return m_CrushDetection; }
    /// (unit: m/s)
    const Vector& GetPostTickLinearVelocity() const { return m_PostTickLinearVel; }
    bool IsRigidBody() const { return m_IsRigidBody; }

private:
    void ChannelMethods(bool add);
    /// The body's matrix turned back to its rotation about the world Z axis, snapped there; the
    /// hero takes its translation.
    void FollowUprightBody(PhysicsComponent* pComponent);

    AnimTreeComponent* m_pBalloonAnimTreeComponent;
    ModelComponent* m_pBalloonModelComponent;
    PhysicsComponent* m_pBalloonPhysicsComponent;
    PhysicsComponent* m_pRolyPolyPhysicsComponent;
    PhysicsComponent* m_pBubblePhysicsComponent;
    CrushDetection m_CrushDetection;
    bool m_IsInvulnerable;
    bool m_IsBeingCrushed;
    Vector m_PostTickLinearVel;
    bool m_IsRigidBody;
};
