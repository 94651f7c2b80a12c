#pragma once
#include "Platform/Havok/Physics/hkpRigidBody.h"

class hkpInertiaTensorComputer
{
public:
    /// Mass, centre of mass and inertia of a solid of the shape's collision volume (shell included).
    static void setShapeVolumeMassProperties(const hkpShape* shape, hkReal mass, hkpRigidBodyCinfo& info);
};
