#pragma once
// Catches bodies that leave the broad phase during a frame's steps; the flush after the steps
// freezes each where it left and reports its component. At most ten are handled per flush: the
// rest are caught in a later frame if they are still outside.
#include "Platform/Havok/Physics/hkpBroadPhaseBorder.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class BroadphaseBorder : public hkpBroadPhaseBorder
{
public:
    enum
    {
        MAX_OUT_OF_BOUNDS = 10,
    };

    /// Allocates its list from the current heap.
    explicit BroadphaseBorder(hkpWorld* pWorld);
    ~BroadphaseBorder() override;

    /// Records the entity unless the list is full or holds it already.
    void maxPositionExceededCallback(hkpEntity* pEntity) override;
    /// Fixes every recorded entity (activating it, with a full filter check) and asserts
    /// "Component (%s) left broad phase border" for each that has an owning component; then empties
    /// the list. Nothing when it is empty. The caller holds the world lock.
    void Flush();

    int GetNumOutOfBounds() const { return m_OutOfBounds.GetSize(); }

private:
    // Each recorded entity is referenced until the flush, so a body removed in between stays valid.
    ContainerList<hkpEntity*> m_OutOfBounds;
    hkpWorld* m_pWorld;
};
