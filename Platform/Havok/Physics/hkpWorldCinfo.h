#pragma once
// World creation settings.
#include "Platform/Havok/Common/hkBaseTypes.h"

struct hkpWorldCinfo
{
    enum SolverType
    {
        SOLVER_TYPE_INVALID = 0,
        SOLVER_TYPE_2ITERS_SOFT,
        SOLVER_TYPE_2ITERS_MEDIUM,
        SOLVER_TYPE_2ITERS_HARD,
        SOLVER_TYPE_4ITERS_SOFT,
        SOLVER_TYPE_4ITERS_MEDIUM,
        SOLVER_TYPE_4ITERS_HARD,
        SOLVER_TYPE_8ITERS_SOFT,
        SOLVER_TYPE_8ITERS_MEDIUM,
        SOLVER_TYPE_8ITERS_HARD,
        SOLVER_TYPE_MAX_ID
    };
    /// Kept for the caller; every contact point is used.
    enum ContactPointGeneration
    {
        CONTACT_POINT_ACCEPT_ALWAYS = 0,
        CONTACT_POINT_REJECT_DUBIOUS,
        CONTACT_POINT_REJECT_MANY
    };
    /// What the world's own border does with a body whose bounds leave the broad phase (a border
    /// installed by `setBroadPhaseBorder` decides for itself).
    enum BroadPhaseBorderBehaviour
    {
        BROADPHASE_BORDER_ASSERT = 0,
        BROADPHASE_BORDER_FIX_ENTITY,
        BROADPHASE_BORDER_REMOVE_ENTITY,
        BROADPHASE_BORDER_DO_NOTHING
    };
    /// DISCRETE switches continuous collision off for every body.
    enum SimulationType
    {
        SIMULATION_TYPE_INVALID = 0,
        SIMULATION_TYPE_DISCRETE,
        SIMULATION_TYPE_CONTINUOUS
    };

    hkpWorldCinfo();

    /// The broad phase spans -size/2 .. size/2 on each axis.
    void setBroadPhaseWorldSize(hkReal size);
    /// Iterations (2, 4 or 8) and stiffness of the solver.
    void setupSolverInfo(SolverType type);

    hkVector4 m_gravity;
    hkVector4 m_broadPhaseWorldAabbMin;
    hkVector4 m_broadPhaseWorldAabbMax;
    int m_solverIterations = 4;
    hkReal m_solverTau = 0.6f;
    hkReal m_solverDamp = 1.0f;
    /// How far apart shapes may be for closest-point queries to report them.
    hkReal m_collisionTolerance = 0.1f;
    ContactPointGeneration m_contactPointGeneration = CONTACT_POINT_REJECT_DUBIOUS;
    BroadPhaseBorderBehaviour m_broadPhaseBorderBehaviour = BROADPHASE_BORDER_ASSERT;
    SimulationType m_simulationType = SIMULATION_TYPE_CONTINUOUS;
    hkBool m_enableDeactivation = true;
};
