#pragma once
// Cyclic coordinate descent: bends a chain of bones so that its end bone reaches a model-space
// position, turning each bone from the end bone's parent up to the start bone in turn.
#include "Platform/Havok/Animation/hkaPose.h"
#include "Platform/Havok/Common/hkArray.h"

class hkaCcdIkSolver
{
public:
    struct IkConstraint
    {
        int m_startBone;
        int m_endBone;
        /// Where the end bone's origin should go, in model space (w unused).
        hkVector4 m_targetMS;
    };

    /// Each iteration visits every constraint's chain once; each bone turns `gain` of the way
    /// (0 to 1) that would aim the end bone at the target from it.
    explicit hkaCcdIkSolver(int iterations = 8, hkReal gain = 0.5f);

    void setIterations(int iterations) { m_iterations = iterations; }
    int getIterations() const { return m_iterations; }
    void setGain(hkReal gain) { m_gain = gain; }
    hkReal getGain() const { return m_gain; }

    /// Changes the pose's model-space transforms (children follow their parents). False, with the
    /// pose unchanged, when a constraint names a bone outside the skeleton or a start bone that is
    /// not an ancestor of its end bone.
    hkBool solve(const hkArray<IkConstraint>& constraints, hkaPose& poseInOut) const;

private:
    int m_iterations;
    hkReal m_gain;
};
