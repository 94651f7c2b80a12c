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
