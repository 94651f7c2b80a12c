#pragma once
// The character proxy's plane solver: the velocity nearest to the one asked for that moves into no
// plane over the time left. Pure arithmetic on floats in a fixed order, so the same planes give the
// same velocity bit for bit.
#include "Platform/Havok/Common/hkBaseTypes.h"

/// One plane the proxy must not move into.
struct hkpSurfaceConstraintInfo
{
    /// xyz: unit normal from the surface towards the proxy; w: the distance between the proxy's
    /// shape and the surface (negative when they overlap).
    hkVector4 m_plane;
    /// The surface's own velocity at the contact: the proxy moves with it and is carried by it.
    hkVector4 m_velocity;
    /// Pressed on with a tangential speed below m_staticFriction times the speed pressed with, the
    /// plane holds the proxy (it keeps the surface's tangential velocity). Friction comes from what
    /// carries the proxy: the speed pressed with counts times the normal's up part, in full on level
    /// ground, not at all on walls and ceilings.
    hkReal m_staticFriction;
    /// Sliding on the plane loses m_dynamicFriction times the speed pressed with (never reverses).
    hkReal m_dynamicFriction;
};

struct hkpSimplexSolverInput
{
    /// Where the proxy stands (for listeners; the solve does not read it).
    hkVector4 m_position;
    /// The velocity asked for.
    hkVector4 m_velocity;
    /// Unit; the side from which surfaces carry the proxy.
    hkVector4 m_upVector;
    /// Seconds of the step left to move in; above zero.
    hkReal m_deltaTime;
    /// The distance the proxy keeps from every plane; planes nearer than this push it out, at most
    /// at m_penetrationRecoverySpeed.
    hkReal m_keepDistance;
    hkReal m_penetrationRecoverySpeed;
    /// A listener may change any of the m_numConstraints planes, drop planes (move the later ones
    /// down and lower the count) or append planes up to m_maxNumConstraints.
    hkpSurfaceConstraintInfo* m_constraints;
    int m_numConstraints;
    int m_maxNumConstraints;
};

struct hkpSimplexSolverOutput
{
    hkVector4 m_velocity;
};

/// Friction first (plane by plane, in order, on the velocity asked for), then the velocity nearest
/// to that one which keeps (v - surface velocity) . normal at or above what each plane demands:
/// (keep distance - distance) / time left, capped at the recovery speed while nearer than the keep
/// distance. Planes that contradict each other give the velocity that violates them least. Planes
/// with a zero or non-finite normal are ignored.
void hkpSimplexSolverSolve(const hkpSimplexSolverInput& input, hkpSimplexSolverOutput& output);
