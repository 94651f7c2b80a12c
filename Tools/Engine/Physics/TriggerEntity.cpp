/*
 * Keeps one trigger component placed and ticking on behalf of a level entity. Init finds the
 * component and puts it at the world matrix read from the data; later moves and resizes go through
 * the same stored matrix. Bind hands over the callbacks, and the tick drives detection. Each step
 * is skipped when the component was not found.
 */
#include "Tools/Engine/Physics/TriggerEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Physics/TriggerComponent.h"

Resource::DefaultSerializer<TriggerEntity> TriggerEntity::s_Serializer("QN.Data.Level.TriggerEntityData");

VQ_DEFINE_RESOURCE_TYPE(TriggerEntity, "TriggerEntity", "Entity", &TriggerEntity::s_Serializer)

namespace
{
RegistryBool s_RenderHelpers("Entity\\Trigger", "RenderHelpers", false);
} // namespace

TriggerEntity::TriggerEntity() : m_WorldMatrix(Math::IdentityMatrix), m_pTriggerComponent(nullptr) {}

TriggerEntity::~TriggerEntity() {}

void TriggerEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    // Null both when no component has this name and when the one found is of another type.
    m_pTriggerComponent = dynamic_cast<TriggerComponent*>(GetComponent("TriggerComponent"));
    // Level data without the component: the entity does nothing.
    VQASSERT(m_pTriggerComponent, "TriggerEntity::Init - %s has no TriggerComponent", GetName());
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    if (m_pTriggerComponent)
        m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
}

void TriggerEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
    if (!m_pTriggerComponent)
        return;
    // The entity's own attachment keeps its handle alive while it is loaded.
    ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(GetResourceID());
    pHandle->Release();
    m_pTriggerComponent->SetCallbacks(&OnTriggerEntered, &OnTriggerExited, pHandle);
}

void TriggerEntity::Tick(float deltaSeconds)
{
    if (!m_pTriggerComponent)
        return;
    // Drawing comes after the query, so the colour shows this tick's occupancy.
    m_pTriggerComponent->Tick(deltaSeconds);
    if (s_RenderHelpers)
        m_pTriggerComponent->Render();
}

void TriggerEntity::ResetWorldMatrix(const Matrix& matrix)
{
    m_WorldMatrix = matrix;
    if (m_pTriggerComponent)
        m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
}

void TriggerEntity::ResizeTrigger(Vector& dimensions)
{
    if (!m_pTriggerComponent)
        return;
    m_pTriggerComponent->ResizeTrigger(dimensions);
    // The rebuilt phantom stands at its local matrix alone. With an identity local matrix, a
    // trigger at x = 50 would be left at the origin without this call.
    m_pTriggerComponent->SetWorldMatrix(&m_WorldMatrix);
}
