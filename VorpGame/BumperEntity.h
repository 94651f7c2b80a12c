#pragma once
// A bouncy level object: a bumper that flashes a point light for a moment when the hero touches it,
// or a spring that replays its bounce tree. It never launches the hero itself: each touch by a
// human-controlled character queues "BumperHit" (self, kind, velocity) and the level's scripts do
// the launch. Scripts play and stop its tree through "Play", "Stop" and "PlayAnimtree". Main thread
// only; the trigger's callbacks run inside the bumper's own Tick.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class AnimTreeComponent;
class Model;
class ModelComponent;
class Renderable;
class TriggerComponent;

enum BumperType
{
    Bumper = 0,
    Spring = 1,
};

class BumperEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<BumperEntity> s_Serializer;

    /// How long the light stays on after a hit (unit: s).
    static constexpr float kFlashSeconds = 0.15f;

    /// "Bumper" or "Spring" (exactly); anything else asserts and gives `Bumper`.
    static BumperType BumperTypeFromString(const char* pText);

    BumperEntity();
    ~BumperEntity() override;
    /// The entity part, the three components and the level data; model and trigger are placed at
    /// "WorldMatrix". A missing anim tree component asserts; the bumper still loads.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Lets go of the tree and the light.
    void Uninit() override;
    /// A spring whose model has no skeleton asserts. Adds the three methods, starts the tree when
    /// "BeginAnimated" (its first pose shown at once) and sets the trigger's callbacks.
    void Bind() override;
    void Unbind() override;
    /// The trigger (which finds the contacts), the flash's timer and the debug drawing; the base
    /// entity's tick is not run.
    void Tick(float deltaSeconds) override;
    /// The anim tree component's tick.
    void PostTick(float deltaSeconds) override;
    /// A playing tree's pose goes onto the skeleton and its root motion moves the bumper.
    void Resolve() override;
    /// Places the model and the trigger there too.
    void ResetWorldMatrix(const Matrix& matrix) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// The model's box; returns its bounding radius.
    float GetBoundingBox(Vector* pCenter, Vector* pHalfExtents) override;
    /// The model, then the model's own renderables.
    virtual void GetRenderables(ContainerList<Renderable*>* pList);

    void SetBumperType(int type) { m_BumperType = static_cast<BumperType>(type); }
    BumperType GetBumperType() const { return m_BumperType; }
    ResourceHandle* GetAnimTreeResourceHandle() const { return m_pAnimTreeHandle; }

    /// Stops the current tree and starts `pTree` (null: none), which becomes the current one. A model
    /// without a skeleton asserts and plays nothing.
    void Play(ResourceHandle* pTree);
    /// Stops every tree.
    void Stop();

    bool IsFlashing() const { return m_BumperHit; }
    /// Time left of the current flash (unit: s).
    float GetFlashTimeLeft() const { return m_TempTimer; }
    int GetVelocity() const { return m_Velocity; }
    const char* GetAnimTreeName() const { return m_AnimTreeName; }
    ResourceHandle* GetPointLightHandle() const { return m_pPointLightHandle; }
    AnimTreeComponent* GetAnimTreeComponent() const { return m_pAnimTreeComponent; }

private:
    static void OnTriggerEntered(TriggerComponent* pTrigger, ResourceHandle* pOther, void* pUserData);
    static void OnTriggerExited(TriggerComponent*, ResourceHandle*, void*) {}
    void Hit();
    /// The light entity, or null while it is not loaded.
    Entity* GetPointLight() const;
    bool HasSkeleton(Model** ppModel) const;
    void ApplyPose();
    void RenderDebug();
    void ChannelMethods(bool add);
    void OnPlay(const ArgList& list);
    void OnStop(const ArgList& list);
    void OnPlayAnimtree(const ArgList& list);

    BumperType m_BumperType;
    Matrix m_WorldMatrix;
    ModelComponent* m_pModelComponent;
    AnimTreeComponent* m_pAnimTreeComponent;
    TriggerComponent* m_pTriggerComponent;
    /// One counted reference; null without a tree.
    ResourceHandle* m_pAnimTreeHandle;
    /// One counted reference; null without a light.
    ResourceHandle* m_pPointLightHandle;
    ResourceID m_PointLightID;
    float m_BumperTimer;
    float m_TempTimer;
    int m_Velocity;
    bool m_BumperHit;
    bool m_BeginAnimated;
    char m_AnimTreeName[37];
    char m_MaterialName0[37];
    char m_MaterialName1[37];
};
