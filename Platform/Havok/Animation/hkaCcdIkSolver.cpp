/*
 * Aims bone chains at targets by repeated small turns. A first pass checks every constraint before
 * the pose is touched; the solving loop then relies on that check to end its walks. Each turn
 * reads model transforms from the pose and writes one back with propagation, so the next bone up
 * sees the end bone where the last turn left it.
 */
#include "Platform/Havok/Animation/hkaCcdIkSolver.h"

#include "Platform/Havok/Animation/hkaIkMath.h"

using namespace hkaIk;

namespace
{
// True only for a strict ancestor: the walk starts at endBone's parent, so startBone equal to
// endBone gives false.
bool IsChain(const hkaSkeleton& skeleton, int startBone, int endBone)
{
    const int numBones = skeleton.getNumBones();
    if (startBone < 0 || startBone >= numBones || endBone < 0 || endBone >= numBones)
        return false;
    // Parents always come before their children, so the walk ends.
    for (int bone = skeleton.getParentIndex(endBone); bone >= 0; bone = skeleton.getParentIndex(bone))
        if (bone == startBone)
            return true;
    return false;
}
} // namespace

hkaCcdIkSolver::hkaCcdIkSolver(int iterations, hkReal gain) : m_iterations(iterations), m_gain(gain) {}

hkBool hkaCcdIkSolver::solve(const hkArray<IkConstraint>& constraints, hkaPose& poseInOut) const
{
    const hkaSkeleton* skeleton = poseInOut.getSkeleton();
    if (!skeleton)
        return false;
    for (const IkConstraint& constraint : constraints)
        if (!IsChain(*skeleton, constraint.m_startBone, constraint.m_endBone))
            return false;
    // Written as a negated test so that a NaN gain also leaves the pose alone.
    if (!(m_gain > 0.0f))
        return true;

    for (int iteration = 0; iteration < m_iterations; ++iteration)
    {
        for (const IkConstraint& constraint : constraints)
        {
            // No test for the root is needed here, because IsChain has shown that startBone lies
            // on this path.
            for (int bone = skeleton->getParentIndex(constraint.m_endBone);; bone = skeleton->getParentIndex(bone))
            {
                hkQsTransform model = poseInOut.getBoneModelSpace(bone);
                const hkVector4& effector = poseInOut.getBoneModelSpace(constraint.m_endBone).m_translation;
                hkVector4 toEffector;
                hkVector4 toTarget;
                // A bone sitting on the end bone or on the target gives no direction to turn by,
                // so it is skipped.
                if (normalize3(sub3(effector, model.m_translation), toEffector) &&
                    normalize3(sub3(constraint.m_targetMS, model.m_translation), toTarget))
                {
                    // With gain 0.5, a bone whose two directions are 80 degrees apart turns 40.
                    model.m_rotation = turned(partialArc(toEffector, toTarget, m_gain), model.m_rotation);
                    poseInOut.setBoneModelSpace(bone, model, hkaPose::PROPAGATE);
                }
                if (bone == constraint.m_startBone)
                    break;
            }
        }
    }
    return true;
}
