#pragma once
// A pickup (a coin or the like) that spins in place until a character touches it. Every collectible
// of a level turns on one shared clock, advanced once a frame by whichever ticks first, so they stay
// in step (or, with `Randomize` under `GameData\Shared\Coins`, each with its own fixed phase). On
// pickup it reports itself to the collections and the challenge, tells the scripts, and stays off for
// good. Main thread only: the pickup runs inside the trigger's tick, which the collectible drives.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ModelComponent;
class Renderable;
class TriggerComponent;

class CollectibleEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<CollectibleEntity> s_Serializer;

    /// Longest type name kept, terminator included.
    static constexpr int kTypeNameSize = 32;
    /// The shared clock wraps back by this much once above it (unit: s).
    static constexpr float kClockWrap = 600.0f;

    CollectibleEntity();
    ~CollectibleEntity() override;
    /// The entity part, "TriggerComponent", "WorldMatrix" (given to the trigger), "CollectibleType",
    /// "ModelComponent" placed at the matrix, and a phase of a whole number of milliseconds from
    /// `rand()`.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// The entity's binding; then it ticks and the trigger reports to it.
    void Bind() override;
    void Unbind() override;
    /// Ticks the trigger while it is enabled (pickups happen there), then advances the shared clock
    /// when no collectible has this frame. The entity's own tick is not run.
    void Tick(float deltaSeconds) override;
    /// Lets the clock advance next frame and turns the model about its Y axis by the clock (unit:
    /// turns per second of `RotateSpeed`). The entity's own resolve is not run.
    void Resolve() override;
    /// Once collected, enabling is refused.
    void Enable(bool on) override;
    /// Also moves the trigger.
    void ResetWorldMatrix(const Matrix& matrix) override;
    /// The placement without the spin.
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// The model, then the model's own renderables; nothing without a model.
    virtual void GetRenderables(ContainerList<Renderable*>* pList);

    /// The name that selects the point value under `GameData\Shared\Collectibles`.
    const char* GetCollectibleType() const { return m_CollectibleType; }
    bool IsCollected() const { return m_Collected; }
    /// This collectible's phase (unit: s).
    float GetElapsedTimeOffset() const { return m_ElapsedTimeOffset; }
    /// The shared spin clock (unit: s).
    static float GetElapsedTime() { return m_ElapsedTime; }
    /// Test control: sets the shared clock and lets it advance on the next tick.
    static void TestSetElapsedTime(float seconds);

private:
    static void OnTriggerEntered(TriggerComponent* pTrigger, ResourceHandle* pOther, void* pUserData);
    static void OnTriggerExited(TriggerComponent*, ResourceHandle*, void*) {}
    /// Pickup by a character: the three events in order, then off for good.
    void Collect();

    float m_ElapsedTimeOffset;
    char m_CollectibleType[kTypeNameSize];
    Matrix m_WorldMatrix;
    TriggerComponent* m_pTriggerComponent;
    ModelComponent* m_pModelComponent;
    bool m_Collected;

    static float m_ElapsedTime;
    static bool m_UpdateTime;
};
