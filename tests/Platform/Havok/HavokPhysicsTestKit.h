/*
 * Builds worlds and bodies with shared defaults, so that a test names little more than the numbers
 * it is about. Ownership runs one way: MakeBody takes over the shape's creation reference and
 * AddBody leaves the body to the world. A pointer from AddBody is therefore borrowed, and
 * releasing the world ends its use. A body that does not go through AddBody has to be released by
 * the test.
 */
#pragma once
// Small builders for world tests.
#include "tests/Platform/Havok/HavokTestKit.h"

#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpWorld.h"

inline hkVector4 Vec(hkReal x, hkReal y, hkReal z)
{
    hkVector4 v;
    v.set(x, y, z);
    return v;
}

inline hkpWorld* MakeWorld(hkReal size = 1000.0f)
{
    hkpWorldCinfo info;
    info.m_gravity = Vec(0.0f, -9.81f, 0.0f);
    info.setBroadPhaseWorldSize(size);
    info.setupSolverInfo(hkpWorldCinfo::SOLVER_TYPE_4ITERS_MEDIUM);
    info.m_contactPointGeneration = hkpWorldCinfo::CONTACT_POINT_REJECT_MANY;
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
    return new hkpWorld(info);
}

/// A body of `shape` (whose creation reference it takes over) with mass properties from the shape.
inline hkpRigidBody* MakeBody(hkpShape* shape, const hkVector4& position, hkpMotion::MotionType motion,
                              hkReal mass = 1.0f, int layer = 1)
{
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = motion;
    info.m_position = position;
    info.m_collisionFilterInfo = hkpGroupFilter::calcFilterInfo(layer);
    // Writes mass and inertia into info, so it must run before the body is constructed from it.
    hkpInertiaTensorComputer::setShapeVolumeMassProperties(shape, mass, info);
    hkpRigidBody* body = new hkpRigidBody(info);
    shape->removeReference();
    return body;
}

inline hkpRigidBody* AddBody(hkpWorld* world, hkpRigidBody* body)
{
    world->addEntity(body);
    body->removeReference();
    return body;
}

inline void Step(hkpWorld* world, int steps, hkReal dt = 1.0f / 60.0f)
{
    for (int i = 0; i < steps; ++i)
        world->stepDeltaTime(dt);
}
