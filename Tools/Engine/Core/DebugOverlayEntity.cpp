/*
 * Wraps the foundation's overlay in an entity, so that the resource system drives its tick and its
 * lifetime calls.
 */
#include "Tools/Engine/Core/DebugOverlayEntity.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"

VQ_DEFINE_RESOURCE_TYPE(DebugOverlayEntity, "DebugOverlay", "Entity", nullptr)

DebugOverlayEntity* DebugOverlayEntity::s_pDebugOverlay = nullptr;

DebugOverlayEntity* DebugOverlayEntity::Instance()
{
    // Uninit leaves this pointer set, so later calls return the same object.
    if (!s_pDebugOverlay)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        s_pDebugOverlay = new DebugOverlayEntity(DebugOverlay::Instance());
    }
    return s_pDebugOverlay;
}

DebugOverlayEntity::DebugOverlayEntity(DebugOverlay* pOverlay) : m_pOverlay(pOverlay) {}

DebugOverlayEntity::~DebugOverlayEntity() = default;

void DebugOverlayEntity::Init()
{
    Entity::Init("DebugOverlay", false);
    ObjectState state = ObjectState::Activate();
    state.SetCanTick(true);
    state.SetCanPauseTick(true);
    SetState(state);
    SetTickOrder(static_cast<float>(TickOrder));
    m_pOverlay->Init();
    // Added last, when the state, the tick order and the overlay itself are ready to be ticked.
    ResourceSystem::Instance()->AddResource(this);
}

void DebugOverlayEntity::Uninit()
{
    // The entity base goes down last, as it came up first in Init.
    m_pOverlay->Uninit();
    ResourceSystem::Instance()->RemoveResource(this);
    Entity::Uninit();
}

void DebugOverlayEntity::Tick(float deltaSeconds)
{
    m_pOverlay->Tick(deltaSeconds);
}
