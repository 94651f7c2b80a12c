#pragma once
// Vector helpers shared by the IK solvers: they work on x, y, z and leave w at 0.
#include "Platform/Havok/HavokMath.h"

namespace hkaIk
{
inline hkVector4 sub3(const hkVector4& a, const hkVector4& b)
{
    hkVector4 out;
    out.set(a(0) - b(0), a(1) - b(1), a(2) - b(2));
    return out;
}

inline hkReal dot3(const hkVector4& a, const hkVector4& b)
{
    return a(0) * b(0) + a(1) * b(1) + a(2) * b(2);
}

inline hkVector4 cross3(const hkVector4& a, const hkVector4& b)
{
    hkVector4 out;
    out.set(a(1) * b(2) - a(2) * b(1), a(2) * b(0) - a(0) * b(2), a(0) * b(1) - a(1) * b(0));
    return out;
}

/// False (and `out` untouched) for a vector too short or not finite to give a direction.
inline bool normalize3(const hkVector4& v, hkVector4& out)
{
    const hkReal length2 = dot3(v, v);
    if (!(length2 > 1e-12f) || !std::isfinite(length2))
        return false;
    const hkReal inverse = 1.0f / std::sqrt(length2);
    out.set(v(0) * inverse, v(1) * inverse, v(2) * inverse);
    return true;
}

inline hkQuaternion axisAngle(const hkVector4& unitAxis, hkReal angle)
{
    const hkReal s = std::sin(0.5f * angle);
    hkQuaternion q;
    q.m_vec.set(unitAxis(0) * s, unitAxis(1) * s, unitAxis(2) * s, std::cos(0.5f * angle));
    return q;
}

/// A unit axis at right angles to the unit vector `v`.
inline hkVector4 perpendicular(const hkVector4& v)
{
    hkVector4 other;
    if (std::fabs(v(0)) < 0.9f)
        other.set(1.0f, 0.0f, 0.0f);
    else
        other.set(0.0f, 1.0f, 0.0f);
    hkVector4 axis;
    axis.setZero4();
    normalize3(cross3(v, other), axis);
    return axis;
}

/// The turn of `fraction` of the shortest arc from unit `from` to unit `to` (opposite vectors turn
/// about some perpendicular axis).
inline hkQuaternion partialArc(const hkVector4& from, const hkVector4& to, hkReal fraction)
{
    hkReal cosine = dot3(from, to);
    cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
    const hkReal angle = std::acos(cosine);
    hkVector4 axis;
    axis.setZero4();
    if (!normalize3(cross3(from, to), axis))
    {
        if (cosine > 0.0f)
        {
            hkQuaternion identity;
            identity.setIdentity();
            return identity;
        }
        axis = perpendicular(from);
    }
    return axisAngle(axis, angle * fraction);
}

/// `q` turned first, then by `turn`, renormalised.
inline hkQuaternion turned(const hkQuaternion& turn, const hkQuaternion& q)
{
    hkQsTransform t;
    t.setIdentity();
    t.m_rotation = hkQsTransform::mulQuat(turn, q);
    t.normalizeRotation();
    return t.m_rotation;
}
} // namespace hkaIk
