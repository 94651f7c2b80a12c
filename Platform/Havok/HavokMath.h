#pragma once
// The physics kit's vector and transform value types, as far as the engine's math converts to and
// from them. The kit layer fills in the rest of the kit around them.
#include <cmath>

typedef float hkReal;

/// Four floats, 16 bytes: the engine's `Vector` reinterprets the same storage, so this type must keep
/// its layout and must not ask for a stricter alignment than four floats.
struct __attribute__((may_alias)) hkVector4
{
    hkReal m_quad[4];

    void set(hkReal x, hkReal y, hkReal z, hkReal w = 0.0f)
    {
        m_quad[0] = x;
        m_quad[1] = y;
        m_quad[2] = z;
        m_quad[3] = w;
    }
    void setZero4() { set(0.0f, 0.0f, 0.0f, 0.0f); }
    hkReal& operator()(int i) { return m_quad[i]; }
    const hkReal& operator()(int i) const { return m_quad[i]; }
};

/// (x, y, z) vector part, w scalar part.
struct hkQuaternion
{
    hkVector4 m_vec;

    void setIdentity() { m_vec.set(0.0f, 0.0f, 0.0f, 1.0f); }
    /// From cols[c][r], row r of column c of an orthonormal, right-handed basis.
    void setFromColumns(const hkReal (*cols)[3])
    {
        hkReal m00 = cols[0][0], m11 = cols[1][1], m22 = cols[2][2];
        hkReal trace = m00 + m11 + m22;
        hkReal q[4];
        if (trace > 0.0f)
        {
            hkReal s = std::sqrt(trace + 1.0f) * 2.0f;
            q[3] = 0.25f * s;
            q[0] = (cols[1][2] - cols[2][1]) / s;
            q[1] = (cols[2][0] - cols[0][2]) / s;
            q[2] = (cols[0][1] - cols[1][0]) / s;
        }
        else if (m00 >= m11 && m00 >= m22)
        {
            hkReal s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
            q[3] = (cols[1][2] - cols[2][1]) / s;
            q[0] = 0.25f * s;
            q[1] = (cols[1][0] + cols[0][1]) / s;
            q[2] = (cols[2][0] + cols[0][2]) / s;
        }
        else if (m11 >= m22)
        {
            hkReal s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
            q[3] = (cols[2][0] - cols[0][2]) / s;
            q[0] = (cols[1][0] + cols[0][1]) / s;
            q[1] = 0.25f * s;
            q[2] = (cols[2][1] + cols[1][2]) / s;
        }
        else
        {
            hkReal s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
            q[3] = (cols[0][1] - cols[1][0]) / s;
            q[0] = (cols[2][0] + cols[0][2]) / s;
            q[1] = (cols[2][1] + cols[1][2]) / s;
            q[2] = 0.25f * s;
        }
        m_vec.set(q[0], q[1], q[2], q[3]);
    }
};

/// Three column vectors (the w of each is unused).
struct hkRotation
{
    hkVector4 m_col0;
    hkVector4 m_col1;
    hkVector4 m_col2;

    hkVector4& getColumn(int i) { return (&m_col0)[i]; }
    const hkVector4& getColumn(int i) const { return (&m_col0)[i]; }
    void setIdentity()
    {
        m_col0.set(1.0f, 0.0f, 0.0f);
        m_col1.set(0.0f, 1.0f, 0.0f);
        m_col2.set(0.0f, 0.0f, 1.0f);
    }
};

/// The quaternion of a rotation matrix (orthonormal, right-handed).
inline void hkQuaternionFromRotation(hkQuaternion& out, const hkRotation& r)
{
    const hkReal cols[3][3] = {{r.m_col0(0), r.m_col0(1), r.m_col0(2)},
                               {r.m_col1(0), r.m_col1(1), r.m_col1(2)},
                               {r.m_col2(0), r.m_col2(1), r.m_col2(2)}};
    out.setFromColumns(cols);
}

/// Rigid transform: rotation columns and translation.
struct hkTransform
{
    hkRotation m_rotation;
    hkVector4 m_translation;

    void setIdentity()
    {
        m_rotation.setIdentity();
        m_translation.setZero4();
    }
    /// Reads a 4x4 column-major array: columns 0 to 2 the rotation, column 3 the translation; the
    /// fourth row is ignored.
    void set4x4ColumnMajor(const hkReal* p)
    {
        for (int c = 0; c < 3; ++c)
            m_rotation.getColumn(c).set(p[4 * c + 0], p[4 * c + 1], p[4 * c + 2]);
        m_translation.set(p[12], p[13], p[14]);
    }
    /// Writes the 4x4 column-major form with the fourth row (0, 0, 0, 1).
    void get4x4ColumnMajor(hkReal* p) const
    {
        for (int c = 0; c < 3; ++c)
        {
            const hkVector4& col = m_rotation.getColumn(c);
            p[4 * c + 0] = col(0);
            p[4 * c + 1] = col(1);
            p[4 * c + 2] = col(2);
            p[4 * c + 3] = 0.0f;
        }
        p[12] = m_translation(0);
        p[13] = m_translation(1);
        p[14] = m_translation(2);
        p[15] = 1.0f;
    }
};

/// Translation, rotation and per-axis scale, applied scale first, then rotation, then translation.
struct hkQsTransform
{
    hkVector4 m_translation;
    hkQuaternion m_rotation;
    hkVector4 m_scale;

    void setIdentity()
    {
        m_translation.setZero4();
        m_rotation.setIdentity();
        m_scale.set(1.0f, 1.0f, 1.0f, 1.0f);
    }
    /// All zero, the rotation's w and the scale included: the start of a weighted sum.
    void setZero()
    {
        m_translation.setZero4();
        m_rotation.m_vec.setZero4();
        m_scale.setZero4();
    }

    /// Adds `other` weighted by `weight` to this running sum. The rotation is added with its sign
    /// flipped when it points away from the sum so far (a zero sum never flips it), which keeps
    /// blends on the shorter arc.
    void blendAddMul(const hkQsTransform& other, hkReal weight = 1.0f)
    {
        const hkReal* q = other.m_rotation.m_vec.m_quad;
        hkReal* sum = m_rotation.m_vec.m_quad;
        hkReal dot = sum[0] * q[0] + sum[1] * q[1] + sum[2] * q[2] + sum[3] * q[3];
        hkReal signedWeight = dot < 0.0f ? -weight : weight;
        for (int i = 0; i < 4; ++i)
        {
            m_translation.m_quad[i] += other.m_translation.m_quad[i] * weight;
            sum[i] += q[i] * signedWeight;
            m_scale.m_quad[i] += other.m_scale.m_quad[i] * weight;
        }
    }

    /// Ends a weighted sum: divides translation and scale by the total weight and normalises the
    /// rotation. A zero rotation becomes the identity; a non-positive total leaves the identity.
    void fastRenormalize(hkReal totalWeight)
    {
        if (!(totalWeight > 0.0f))
        {
            setIdentity();
            return;
        }
        hkReal inv = 1.0f / totalWeight;
        for (int i = 0; i < 4; ++i)
        {
            m_translation.m_quad[i] *= inv;
            m_scale.m_quad[i] *= inv;
        }
        normalizeRotation();
    }

    /// Linear blend of `a` and `b` by `t` (0 gives a, 1 gives b) on the rotations' shorter arc.
    void setInterpolate4(const hkQsTransform& a, const hkQsTransform& b, hkReal t)
    {
        const hkReal* qa = a.m_rotation.m_vec.m_quad;
        const hkReal* qb = b.m_rotation.m_vec.m_quad;
        hkReal dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
        hkReal tb = dot < 0.0f ? -t : t;
        hkReal s = 1.0f - t;
        for (int i = 0; i < 4; ++i)
        {
            m_translation.m_quad[i] = a.m_translation.m_quad[i] * s + b.m_translation.m_quad[i] * t;
            m_rotation.m_vec.m_quad[i] = qa[i] * s + qb[i] * tb;
            m_scale.m_quad[i] = a.m_scale.m_quad[i] * s + b.m_scale.m_quad[i] * t;
        }
        normalizeRotation();
    }

    /// this = a * b: b applied first, then a (scales multiply per axis).
    void setMul(const hkQsTransform& a, const hkQsTransform& b)
    {
        hkVector4 scaled;
        scaled.set(b.m_translation(0) * a.m_scale(0), b.m_translation(1) * a.m_scale(1),
                   b.m_translation(2) * a.m_scale(2));
        hkVector4 moved = rotate(a.m_rotation, scaled);
        hkQsTransform out;
        out.m_translation.set(a.m_translation(0) + moved(0), a.m_translation(1) + moved(1),
                              a.m_translation(2) + moved(2));
        out.m_rotation = mulQuat(a.m_rotation, b.m_rotation);
        out.m_scale.set(a.m_scale(0) * b.m_scale(0), a.m_scale(1) * b.m_scale(1), a.m_scale(2) * b.m_scale(2),
                        a.m_scale(3) * b.m_scale(3));
        *this = out;
    }

    /// The inverse of `a` (exact for uniform scale; a zero scale axis inverts to zero).
    void setInverse(const hkQsTransform& a)
    {
        hkQsTransform out;
        out.m_rotation.m_vec.set(-a.m_rotation.m_vec(0), -a.m_rotation.m_vec(1), -a.m_rotation.m_vec(2),
                                 a.m_rotation.m_vec(3));
        for (int i = 0; i < 4; ++i)
            out.m_scale.m_quad[i] = a.m_scale.m_quad[i] != 0.0f ? 1.0f / a.m_scale.m_quad[i] : 0.0f;
        hkVector4 back = rotate(out.m_rotation, a.m_translation);
        out.m_translation.set(-back(0) * out.m_scale(0), -back(1) * out.m_scale(1), -back(2) * out.m_scale(2));
        *this = out;
    }

    /// this = inverse(a) * b: b seen from a's frame.
    void setMulInverseMul(const hkQsTransform& a, const hkQsTransform& b)
    {
        hkQsTransform inv;
        inv.setInverse(a);
        setMul(inv, b);
    }

    static hkQuaternion mulQuat(const hkQuaternion& qa, const hkQuaternion& qb)
    {
        const hkReal* a = qa.m_vec.m_quad;
        const hkReal* b = qb.m_vec.m_quad;
        hkQuaternion q;
        q.m_vec.set(a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                    a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
                    a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
                    a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]);
        return q;
    }

    /// `v` turned by the unit quaternion `q`.
    static hkVector4 rotate(const hkQuaternion& q, const hkVector4& v)
    {
        hkReal x = q.m_vec(0), y = q.m_vec(1), z = q.m_vec(2), w = q.m_vec(3);
        // t = 2 * cross(q.xyz, v); v' = v + w * t + cross(q.xyz, t)
        hkReal tx = 2.0f * (y * v(2) - z * v(1));
        hkReal ty = 2.0f * (z * v(0) - x * v(2));
        hkReal tz = 2.0f * (x * v(1) - y * v(0));
        hkVector4 out;
        out.set(v(0) + w * tx + (y * tz - z * ty), v(1) + w * ty + (z * tx - x * tz),
                v(2) + w * tz + (x * ty - y * tx));
        return out;
    }

    void normalizeRotation()
    {
        hkReal* q = m_rotation.m_vec.m_quad;
        hkReal len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        if (!(len2 > 0.0f) || !std::isfinite(len2))
        {
            m_rotation.setIdentity();
            return;
        }
        hkReal inv = 1.0f / std::sqrt(len2);
        for (int i = 0; i < 4; ++i)
            q[i] *= inv;
    }

    /// Splits a 4x4 column-major affine matrix without shear: the scale is the length of each
    /// rotation column (negative on x when the basis is mirrored), the rotation comes from the
    /// normalised columns. A zero column gives scale 0 on that axis and that axis of the unit basis.
    void set4x4ColumnMajor(const hkReal* p)
    {
        hkReal cols[3][3];
        hkReal scale[3];
        static const hkReal kUnit[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        for (int c = 0; c < 3; ++c)
        {
            hkReal x = p[4 * c + 0], y = p[4 * c + 1], z = p[4 * c + 2];
            scale[c] = std::sqrt(x * x + y * y + z * z);
            for (int r = 0; r < 3; ++r)
                cols[c][r] = scale[c] > 0.0f ? p[4 * c + r] / scale[c] : kUnit[c][r];
        }
        hkReal det = cols[0][0] * (cols[1][1] * cols[2][2] - cols[2][1] * cols[1][2]) -
                     cols[1][0] * (cols[0][1] * cols[2][2] - cols[2][1] * cols[0][2]) +
                     cols[2][0] * (cols[0][1] * cols[1][2] - cols[1][1] * cols[0][2]);
        if (det < 0.0f)
        {
            scale[0] = -scale[0];
            for (int r = 0; r < 3; ++r)
                cols[0][r] = -cols[0][r];
        }
        m_scale.set(scale[0], scale[1], scale[2], 1.0f);
        m_translation.set(p[12], p[13], p[14]);
        m_rotation.setFromColumns(cols);
    }

    void get4x4ColumnMajor(hkReal* p) const
    {
        hkReal x = m_rotation.m_vec(0), y = m_rotation.m_vec(1), z = m_rotation.m_vec(2), w = m_rotation.m_vec(3);
        hkReal cols[3][3] = {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
                             {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
                             {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)}};
        for (int c = 0; c < 3; ++c)
        {
            for (int r = 0; r < 3; ++r)
                p[4 * c + r] = cols[c][r] * m_scale(c);
            p[4 * c + 3] = 0.0f;
        }
        p[12] = m_translation(0);
        p[13] = m_translation(1);
        p[14] = m_translation(2);
        p[15] = 1.0f;
    }
};
