#pragma once
// The engine's physics singleton: owns the kit manager and with it the one world, and steps that
// world once per frame at a fixed rate set by the video standard.
#include "Tools/Engine/Core/Resource.h"

class HavokManager;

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

    HavokManager* GetHavokManager() const { return m_pHavokManager; }

private:
    PhysicsSystem();
    ~PhysicsSystem() override;

    HavokManager* m_pHavokManager;
};
