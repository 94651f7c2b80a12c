#pragma once
// A two-sided trigger: one trigger volume standing across a path, whose faces are sides A (along
// the gate's look axis) and B (against it). Besides the inner trigger's "Entered" and "Exited" it
// reports on which side each entity stood when it came in and when it went out ("EnteredA",
// "EnteredB", "ExitedA", "ExitedB"), queued on the owner's channel with the user data first.
#include "Tools/Engine/Physics/TriggerComponent.h"

/// A gate's geometry: its placement in the entity and the two halves as the editor shows them.
class Gate
{
public:
    Gate() : m_Matrix(Math::IdentityMatrix) {}

    const Matrix& GetMatrix() const { return m_Matrix; }

    Matrix m_Matrix;
    Trigger m_TriggerA;
    Trigger m_TriggerB;
};

class TriggerGateComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    /// Called with the gate, the entity's handle and the user data.
    typedef void (*Callback)(TriggerGateComponent* pGate, ResourceHandle* pEntity, void* pUserData);

    static DefaultSerializer<TriggerGateComponent> s_Serializer;

    TriggerGateComponent();
    ~TriggerGateComponent() override;

    /// "TriggerGate" ("Matrix", "TriggerVolumeA" and "TriggerVolumeB", each "Matrix" and "Volume"),
    /// then "PlayerTypeFilter" and "EntityTypeFilter".
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    void Uninit() override;
    void Bind() override;
    void Unbind() override;
    void Tick(float deltaSeconds) override;
    void PostTick(float deltaSeconds) override {}
    void PauseTick(float deltaSeconds) override {}
    void Resolve() override {}
    void StateChanged() override;
    void Reset() override {}
    void Pause() override {}
    void Play() override {}
    void Stop() override {}
    void GetLocalMatrix(Matrix* pMatrix) override { *pMatrix = m_LocalMatrix; }
    /// For gates made in code: named "TriggerGate" and enabled. The inner trigger is side A's
    /// volume lengthened by side B's depth (its height for a cylinder), centred on the gate.
    void Init(const Gate& gate, Resource* pParent, TriggerComponent::PlayerFilterType playerFilter,
              const char* pEntityFilter);
    using Component::Init;

    /// Until this is called the gate reports no sides.
    void SetCallbacks(Callback pEnteredA, Callback pExitedA, Callback pEnteredB, Callback pExitedB, void* pUserData);
    /// Places the inner trigger at the gate's local matrix, then the owner's world matrix.
    void SetWorldMatrix(const Matrix* pWorldMatrix);
    /// The gate's own placement in the world.
    void GetWorldMatrix(Matrix* pMatrix);
    /// Box volumes only; the owner places the gate again afterwards.
    void ResizeTrigger(Vector& dimensions);
    /// Debug drawing: the volume, both faces and the gate's axes.
    void Render();

    TriggerComponent& GetTrigger() { return m_TriggerComponent; }

private:
    enum Kind
    {
        Kind_Entered,
        Kind_Exited,
    };
    void InitGate(const Gate& gate, Resource* pParent, TriggerComponent::PlayerFilterType playerFilter,
                  const char* pEntityFilter);
    static void OnTriggerEntered(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pUserData);
    static void OnTriggerExited(TriggerComponent* pTrigger, ResourceHandle* pEntity, void* pUserData);
    /// The side callback and event of one entry or exit, decided by where the entity stands.
    void ReportSide(Kind kind, ResourceHandle* pEntity);

    TriggerComponent m_TriggerComponent;
    void* m_pUserData;
    Callback m_pEnteredACallback;
    Callback m_pExitedACallback;
    Callback m_pEnteredBCallback;
    Callback m_pExitedBCallback;
};
