/*
 * Wraps a trigger gate component as a level entity that owns the gate's placement. Init looks the
 * component up and hands it the world matrix, Bind turns ticking on and registers the callbacks,
 * and Tick drives the component from then on. The component is optional: without it the entity
 * still loads and keeps its matrix, and the gate calls are skipped.
 */
#include "VorpGame/TriggerGateEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Physics/TriggerGateComponent.h"

Resource::DefaultSerializer<TriggerGateEntity> TriggerGateEntity::s_Serializer("QN.Data.Level.TriggerGateEntityData");

VQ_DEFINE_RESOURCE_TYPE(TriggerGateEntity, "TriggerGateEntity", "Entity", &TriggerGateEntity::s_Serializer)

namespace
{
RegistryBool s_RenderHelpers("Entity\\Trigger Gate", "RenderHelpers", false);
} // namespace

TriggerGateEntity::TriggerGateEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pGateComponent(nullptr),
      m_PlayerTypeFilter(TriggerComponent::PlayerFilterType_None)
{
}

TriggerGateEntity::~TriggerGateEntity() {}

void TriggerGateEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    // Looked up after the base Init, and null when the component is missing or of another type;
    // the other methods test for that.
    m_pGateComponent = dynamic_cast<TriggerGateComponent*>(GetComponent("TriggerGate"));
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    if (m_pGateComponent)
        m_pGateComponent->SetWorldMatrix(&m_WorldMatrix);
}

void TriggerGateEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    if (!m_pGateComponent)
        return;
    // The entity's own attachment keeps its handle alive while it is loaded.
    ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(GetResourceID());
    pHandle->Release();
    m_pGateComponent->SetCallbacks(&OnGateEnteredA, &OnGateExitedA, &OnGateEnteredB, &OnGateExitedB, pHandle);
}

void TriggerGateEntity::Tick(float deltaSeconds)
{
    if (!m_pGateComponent)
        return;
    // Called directly, without going through Entity::Tick, so this line is what advances the gate.
    // Drawing follows, and shows the gate as it stands after this tick.
    m_pGateComponent->Tick(deltaSeconds);
    if (s_RenderHelpers)
        m_pGateComponent->Render();
}

void TriggerGateEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pGateComponent)
        m_pGateComponent->SetWorldMatrix(&m_WorldMatrix);
}

void TriggerGateEntity::ResizeTrigger(Vector& dimensions)
{
    if (!m_pGateComponent)
        return;
    m_pGateComponent->ResizeTrigger(dimensions);
    m_pGateComponent->SetWorldMatrix(&m_WorldMatrix);
}
