/*
 * Aims a single bone at a target by changing its rotation. The forward axis and the eye are
 * carried into model space, the wanted direction is taken from the eye and pulled into the limit
 * cone, and the gain's share of the arc between the two is applied. Each failure returns before
 * the only write to the bone.
 */
#include "Platform/Havok/Animation/hkaLookAtIkSolver.h"

#include "Platform/Havok/Animation/hkaIkMath.h"

using namespace hkaIk;

hkaLookAtIkSolver::Setup::Setup() : m_limitAngle(3.14159274f)
{
    m_fwdLS.set(1.0f, 0.0f, 0.0f);
    m_eyePositionLS.setZero4();
    m_limitAxisMS.set(1.0f, 0.0f, 0.0f);
}

hkBool hkaLookAtIkSolver::solve(const Setup& setup, const hkVector4& targetMS, hkReal gain,
                                hkQsTransform& boneModelSpace)
{
    if (!(gain > 0.0f))
        return false;
    const hkQuaternion& rotation = boneModelSpace.m_rotation;

    hkVector4 forward;
    if (!normalize3(hkQsTransform::rotate(rotation, setup.m_fwdLS), forward))
        return false;

    hkVector4 eyeScaled;
    // The eye offset is scaled, then rotated, then added to the bone's position.
    eyeScaled.set(setup.m_eyePositionLS(0) * boneModelSpace.m_scale(0),
                  setup.m_eyePositionLS(1) * boneModelSpace.m_scale(1),
                  setup.m_eyePositionLS(2) * boneModelSpace.m_scale(2));
    const hkVector4 eyeOffset = hkQsTransform::rotate(rotation, eyeScaled);
    hkVector4 eye;
    eye.set(boneModelSpace.m_translation(0) + eyeOffset(0), boneModelSpace.m_translation(1) + eyeOffset(1),
            boneModelSpace.m_translation(2) + eyeOffset(2));

    hkVector4 desired;
    if (!normalize3(sub3(targetMS, eye), desired))
        return false;

    // Outside the cone the nearest direction on its rim is taken.
    hkVector4 limitAxis;
    // If the axis cannot be normalised the whole block is skipped, which lifts the limit.
    if (setup.m_limitAngle < 3.14159274f && normalize3(setup.m_limitAxisMS, limitAxis))
    {
        // A negative angle acts as 0 and pins the direction to the axis.
        const hkReal limit = setup.m_limitAngle > 0.0f ? setup.m_limitAngle : 0.0f;
        hkReal cosine = dot3(desired, limitAxis);
        cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
        if (std::acos(cosine) > limit)
        {
            hkVector4 axis;
            axis.setZero4();
            // The cross product vanishes when the target lies directly opposite the axis; any
            // perpendicular then leads to the rim.
            if (!normalize3(cross3(limitAxis, desired), axis))
                axis = perpendicular(limitAxis);
            // With a 30 degree limit and a target 90 degrees off the axis, this yields the
            // direction 30 degrees off, on the same side.
            desired = hkQsTransform::rotate(axisAngle(axis, limit), limitAxis);
        }
    }

    boneModelSpace.m_rotation = turned(partialArc(forward, desired, gain), rotation);
    return true;
}
