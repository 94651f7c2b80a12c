/*
 * Converts rotations between quaternions, per-axis angles, look and up pairs, and an axis with its
 * angle. Look and up conversions go through a temporary Matrix in both directions, while angles
 * are combined from one quaternion per axis.
 */
#include "Tools/Engine/Foundation/VQMath.h"

void Quaternion::Get(float* x, float* y, float* z, float* w) const
{
    *x = quaternion.x;
    *y = quaternion.y;
    *z = quaternion.z;
    *w = quaternion.w;
}

void Quaternion::SetIdentity()
{
    *this = Math::IdentityQuaternion;
}

void Quaternion::Set(const Vector& angles)
{
    // Each axis quaternion takes half its angle. The product order x, y, z matters, because
    // rotations do not commute.
    float sx, cx, sy, cy, sz, cz;
    Math::SinCos(angles.vector.x * 0.5f, &sx, &cx);
    Math::SinCos(angles.vector.y * 0.5f, &sy, &cy);
    Math::SinCos(angles.vector.z * 0.5f, &sz, &cz);
    Quaternion qx(sx, 0.0f, 0.0f, cx);
    Quaternion qy(0.0f, sy, 0.0f, cy);
    Quaternion qz(0.0f, 0.0f, sz, cz);
    Quaternion xy;
    Math::Multiply(&xy, qx, qy);
    Math::Multiply(this, xy, qz);
}

void Quaternion::Set(const Vector& look, const Vector& up)
{
    Set(Matrix(look, up));
}

void Quaternion::Get(Vector* look, Vector* up) const
{
    Matrix m;
    m.Set(*this, Math::ZeroVector);
    *look = m.GetLook();
    *up = m.GetUp();
}

float Quaternion::GetAngle() const
{
    // q and -q are the same rotation, so the sign of w is dropped: w = -0.5 gives 2 * acos(0.5),
    // or 120 degrees.
    return 2.0f * Math::ACos(Math::Abs(quaternion.w));
}

void Quaternion::GetAxisAngle(Vector* axis) const
{
    Vector v(quaternion.x, quaternion.y, quaternion.z, 0.0f);
    // An identity rotation has no axis and yields the zero vector.
    if (Math::Magnitude(v) > 0.0f)
    {
        Math::Normalize(&v, v);
        // Pairs the axis with GetAngle, which never exceeds pi.
        if (quaternion.w < 0.0f)
            v.Set(-v.vector.x, -v.vector.y, -v.vector.z);
    }
    *axis = v;
}

Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    Quaternion out;
    Math::Multiply(&out, a, b);
    return out;
}

void Math::Lerp(Quaternion* out, const Quaternion& a, const Quaternion& b, float t)
{
    const WiiMath::Quaternion& p = a.quaternion;
    const WiiMath::Quaternion& q = b.quaternion;
    // The result is not renormalised: halfway between (0,0,0,1) and (1,0,0,0) lies (0.5,0,0,0.5),
    // of length about 0.71.
    out->Set(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, p.w + (q.w - p.w) * t);
}
