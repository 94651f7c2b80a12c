#pragma once
// The debug overlay as the engine's resources see it: an entity of type "DebugOverlay" that the
// resource system ticks after ordinary resources and that drives the pages of the foundation's
// `DebugOverlay` (which lives below the object model). Main thread only.
#include "Tools/Engine/Core/Entity.h"

class DebugOverlay;

class DebugOverlayEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum
    {
        /// After resources with the default tick order of 1000, so producers print before input moves the page.
        TickOrder = 2000,
    };

    /// The engine's overlay entity, driving `DebugOverlay::Instance()`; created on the first call in
    /// the heap current at that moment, never deleted.
    static DebugOverlayEntity* Instance();

    /// Drives `pOverlay`, which is not owned and must outlive the entity.
    explicit DebugOverlayEntity(DebugOverlay* pOverlay);
    ~DebugOverlayEntity() override;

    /// `Entity::Init` as "DebugOverlay" with a dynamic id outside the name lookup; active, ticking and
    /// pause-ticking at tick order 2000; the overlay's Init; then added to the resource system.
    void Init();
    using Entity::Init;
    /// The overlay's Uninit, removal from the resource system, then `Entity::Uninit`.
    void Uninit() override;
    /// The overlay's page and scroll keys. The pause tick stays the entity's, which does nothing
    /// here: the keys act only while the game runs.
    void Tick(float deltaSeconds) override;

    DebugOverlay* GetOverlay() const { return m_pOverlay; }

private:
    DebugOverlay* m_pOverlay;

    static DebugOverlayEntity* s_pDebugOverlay;
};
