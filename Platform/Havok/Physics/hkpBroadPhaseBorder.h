#pragma once
// The border of the broad phase: told once per step about each moving body whose bounds are
// outside the world's broad-phase box.
#include "Platform/Havok/Common/hkReferencedObject.h"
#include "Platform/Havok/Physics/hkpWorldCinfo.h"

class hkpEntity;
class hkpWorld;

class hkpBroadPhaseBorder : public hkReferencedObject
{
public:
    /// The border does not hold the world; install it with `hkpWorld::setBroadPhaseBorder`.
    hkpBroadPhaseBorder(hkpWorld* world, hkpWorldCinfo::BroadPhaseBorderBehaviour behaviour);

    /// Called after the step, in creation order of the bodies. The default follows the behaviour:
    /// a kit assert, fixing the body, removing it from the world, or nothing.
    virtual void maxPositionExceededCallback(hkpEntity* entity);

protected:
    hkpWorld* m_world;
    hkpWorldCinfo::BroadPhaseBorderBehaviour m_behaviour;
};
