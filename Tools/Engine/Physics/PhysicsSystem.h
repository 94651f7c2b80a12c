#pragma once
// The engine's physics singleton: owns the kit manager and with it the one world, and steps that
// world once per frame at a fixed rate set by the video standard.
#include "Tools/Engine/Core/Resource.h"

class Component;
class HavokManager;
class Vector;
class hkpRigidBody;
struct hkVector4;

class PhysicsSystem : public SystemResource
{
public:
    /// The kit property of every world object the engine builds for a component: its `Component*`.
    static constexpr unsigned int kComponentProperty = 6001;
    /// Step lengths in seconds: PAL (25 per second) and otherwise (two fields at 59.94 Hz).
    static constexpr float kStepPAL = 0.04f;
    static constexpr float kStepNTSC = 0.033366702f;
    /// A frame this much longer than a step is stepped as one longer step, not a step and a sliver.
    static constexpr float kStepSlack = 0.008333334f;
    /// Frame time left below this is not stepped.
    static constexpr float kMinStep = 1.1920929e-7f;

    /// Made on the first call and never destroyed.
    static PhysicsSystem* Instance();
    /// The type "PhysicsSystem" (base "SystemResource", no serializer: never made from data).
    static void Register();
    static ResourceType* StaticType();
    ResourceType* GetResourceType() const override;

    /// Joins the resource system and starts the kit (memory and base system). Main thread.
    void Init();
    /// Stops the kit and leaves the resource system. The world must be gone.
    void Uninit() override;
    /// Makes the world; after "Engine.registry" has been loaded (it holds the world's size).
    void InitWorld();
    void UninitWorld();

    /// The frame hook before the step: the engine's delta seconds while the game is not paused (0
    /// otherwise). Starts no work.
    float StartPhysics();
    /// Steps the world for the engine's frame time (see StepWorld).
    void FinishPhysics();
    /// FinishPhysics for a frame of `deltaSeconds`: whole steps while a step plus 1/120 s remains,
    /// then one step with the rest when it is above 2^-23 s; then the visual debugger and the
    /// border flush, all under the world lock. Nothing when there is no world or the game is
    /// paused: that frame's time is dropped.
    void StepWorld(float deltaSeconds);

    /// The first hit of the segment `from`-`to` on `layer`: true with the fraction (0 at `from`) and
    /// normal, and optionally the owning component and, for a rigid body, the body. `pUserLayers`
    /// (a layer list) applies only on `UserRaycast`. No hit: false, the outputs untouched. A
    /// not-a-number point asserts and casts nothing. Main thread; takes the world lock.
    bool CastRay(short layer, const Vector& from, const Vector& to, float& hitFraction, hkVector4& hitNormal,
                 Component** ppHitComponent = nullptr, const char* pUserLayers = nullptr,
                 hkpRigidBody** ppHitBody = nullptr);
    /// The segment form from `origin` along `direction` × `length`: the distance to the hit in units
    /// of the direction's length, the hit point and normal set; 3.40282e38 and the outputs untouched
    /// without a hit. `pHitPoint` and `pHitNormal` are required.
    float CastRay(short layer, const Vector& origin, const Vector& direction, Vector* pHitPoint, Vector* pHitNormal,
                  float length, Component** ppHitComponent = nullptr, const char* pUserLayers = nullptr,
                  hkpRigidBody** ppHitBody = nullptr);
    /// What the direction form returns without a hit.
    static constexpr float kNoHit = 3.40282e38f;

    HavokManager* GetHavokManager() const { return m_pHavokManager; }

private:
    PhysicsSystem();
    ~PhysicsSystem() override;

    HavokManager* m_pHavokManager;
};
