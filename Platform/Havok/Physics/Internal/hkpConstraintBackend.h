#pragma once
// The world's link between constraint instances and Bullet's constraints. Only the kit's sources
// include this header.
#include "Platform/Havok/Physics/hkpConstraint.h"

struct hkpConstraintBackend
{
    /// Makes the Bullet constraint when the instance is in `world` with both its bodies.
    static void activate(hkpWorld* world, hkpConstraintInstance* constraint);
    static void deactivate(hkpWorld* world, hkpConstraintInstance* constraint);
    /// A body joined the world: its waiting constraints act.
    static void entityAdded(hkpWorld* world, hkpEntity* entity);
    /// A body is leaving the world: its constraints stop (before Bullet loses the body).
    static void entityLeaving(hkpWorld* world, hkpEntity* entity);
    /// The world goes: every constraint stops and is released.
    static void removeAll(hkpWorld* world);
};
