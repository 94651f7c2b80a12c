#pragma once
// Turns the kit's contact events into calls on the two entities involved, so that entities react to
// collisions without touching kit objects. Every event reaches both entities, the kit's body A
// first; each sees the normal pointing from itself as the kit gives it for A (B gets it negated).
#include "Platform/Havok/Physics/hkpCollisionListener.h"

class CollisionListener : public hkpCollisionListener
{
public:
    void contactPointAddedCallback(hkpContactPointAddedEvent& event) override;
    void contactPointConfirmedCallback(hkpContactPointConfirmedEvent& event) override;
    void contactPointRemovedCallback(hkpContactPointRemovedEvent& event) override;
    void contactProcessCallback(hkpContactProcessEvent& event) override;
    ~CollisionListener() override = default;
};
