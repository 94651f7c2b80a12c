#pragma once
// Turns one bone so that a direction fixed in it, seen from an eye point fixed in it, points at a
// target, within a cone around a limit axis.
#include "Platform/Havok/Common/hkBaseTypes.h"
#include "Platform/Havok/HavokMath.h"

class hkaLookAtIkSolver
{
public:
    struct Setup
    {
        /// The direction that should point at the target, in the bone's space (w unused).
        hkVector4 m_fwdLS;
        /// Where the bone looks from, in the bone's space (w unused).
        hkVector4 m_eyePositionLS;
        /// Centre of the allowed cone, in model space (w unused); a zero axis allows every direction.
        hkVector4 m_limitAxisMS;
        /// Half angle of the cone in radians; pi or more allows every direction.
        hkReal m_limitAngle;

        /// Forward and limit axis +x, eye at the bone, no limit.
        Setup();
    };

    /// Turns `boneModelSpace` about its own position by `gain` of the turn that takes the forward
    /// axis from the eye onto the target (model space; the direction clamped into the cone first);
    /// 1 aims fully, 0 changes nothing. Translation and scale are kept. False, with the bone
    /// unchanged, for a gain not above 0, a zero forward axis or a target at the eye.
    static hkBool solve(const Setup& setup, const hkVector4& targetMS, hkReal gain, hkQsTransform& boneModelSpace);
};
