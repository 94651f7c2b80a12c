// The math operations the console hands to its SDK's vector, matrix and quaternion library; written
// out here so that every build computes the same results.
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>

void Math::Add(Vector* out, const Vector& a, const Vector& b)
{
    // The fourth component takes part: a point (1) plus a direction (0) stays a point.
    out->Set(a.vector.x + b.vector.x, a.vector.y + b.vector.y, a.vector.z + b.vector.z, a.constant + b.constant);
}

void Math::Subtract(Vector* out, const Vector& a, const Vector& b)
{
    // Two points (1 - 1) give a direction with a fourth component of 0.
    out->Set(a.vector.x - b.vector.x, a.vector.y - b.vector.y, a.vector.z - b.vector.z, a.constant - b.constant);
}

void Math::Scale(Vector* out, const Vector& v, float s)
{
    out->Set(v.vector.x * s, v.vector.y * s, v.vector.z * s, v.constant * s);
}

void Math::Negate(Vector* out, const Vector& v)
{
    Scale(out, v, -1.0f);
}

// The fourth component is left out, so lengths and angles come out the same for points and
// directions.
float Math::DotProduct(const Vector& a, const Vector& b)
{
    return a.vector.x * b.vector.x + a.vector.y * b.vector.y + a.vector.z * b.vector.z;
}

float Math::MagnitudeSquared(const Vector& v)
{
    return DotProduct(v, v);
}

float Math::Magnitude(const Vector& v)
{
    return Sqrt(DotProduct(v, v));
}

void Math::CrossProduct(Vector* out, const Vector& a, const Vector& b)
{
    // Locals hold the result until all inputs are read, so out may be a or b. The x axis crossed
    // with the y axis gives +z. The fourth component of out is not written.
    float x = a.vector.y * b.vector.z - a.vector.z * b.vector.y;
    float y = a.vector.z * b.vector.x - a.vector.x * b.vector.z;
    float z = a.vector.x * b.vector.y - a.vector.y * b.vector.x;
    out->vector.x = x;
    out->vector.y = y;
    out->vector.z = z;
}

void Math::Normalize(Vector* out, const Vector& v)
{
    // For (3, 4, 0) this is 25, the factor is 1/5 and the result (0.6, 0.8, 0). Only an exact zero
    // takes the fallback; in the normal case out keeps its own fourth component.
    float lengthSquared = DotProduct(v, v);
    if (lengthSquared == 0.0f)
    {
        VQASSERT(false, "Trying to normalize a 0 vector");
        *out = ZeroVector;
        return;
    }
    float inverseLength = 1.0f / Sqrt(lengthSquared);
    out->vector.x = v.vector.x * inverseLength;
    out->vector.y = v.vector.y * inverseLength;
    out->vector.z = v.vector.z * inverseLength;
}

// The matrix has three rows of four: columns 0 to 2 are the images of the axes and column 3 is the
// translation. The input's fourth component is ignored and the result is always marked as a point
// with 1.
void Math::Transform(Vector* out, const Vector& v, const Matrix& m)
{
    float x = v.vector.x, y = v.vector.y, z = v.vector.z;
    const float(*e)[4] = m.matrix;
    out->Set(e[0][0] * x + e[0][1] * y + e[0][2] * z + e[0][3], e[1][0] * x + e[1][1] * y + e[1][2] * z + e[1][3],
             e[2][0] * x + e[2][1] * y + e[2][2] * z + e[2][3], 1.0f);
}

// Same product without column 3, so directions turn but do not move; the result's fourth component
// is 0.
void Math::Rotate(Vector* out, const Vector& v, const Matrix& m)
{
    float x = v.vector.x, y = v.vector.y, z = v.vector.z;
    const float(*e)[4] = m.matrix;
    out->Set(e[0][0] * x + e[0][1] * y + e[0][2] * z, e[1][0] * x + e[1][1] * y + e[1][2] * z,
             e[2][0] * x + e[2][1] * y + e[2][2] * z, 0.0f);
}

void Math::Rotate(Vector* out, const Vector& v, const Vector& axis, float angle)
{
    Quaternion q;
    // Set normalizes the axis, so it may have any length except zero.
    q.Set(axis, angle);
    Rotate(out, v, q);
}

void Math::Rotate(Vector* out, const Vector& v, const Quaternion& q)
{
    Matrix m;
    m.Set(q, ZeroVector);
    Rotate(out, v, m);
}

void Math::Transform(Vector* out, const Vector& v, const Matrix4x4& m)
{
    // A fourth component of 1 makes the translation count. There is no division by the resulting
    // w; it is returned in out's fourth component.
    Vector point(v.vector.x, v.vector.y, v.vector.z, 1.0f);
    Transform4(out, point, m);
}

void Math::Transform4(Vector* out, const Vector& v, const Matrix4x4& m)
{
    float in[4] = {v.vector.x, v.vector.y, v.vector.z, v.constant};
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m.matrix[i][0] * in[0] + m.matrix[i][1] * in[1] + m.matrix[i][2] * in[2] + m.matrix[i][3] * in[3];
    out->Set(r[0], r[1], r[2], r[3]);
}

// The result applies a first and then b. With a moving x by 1 and b scaling by 2, the translation
// is 2 * 1 + 0 = 2; with the arguments swapped it is 1. The product is built in r, so out may be
// either input.
void Math::Multiply(Matrix* out, const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 4; ++col)
        {
            r.matrix[row][col] = b.matrix[row][0] * a.matrix[0][col] + b.matrix[row][1] * a.matrix[1][col] +
                                 b.matrix[row][2] * a.matrix[2][col] + (col == 3 ? b.matrix[row][3] : 0.0f);
        }
    }
    *out = r;
}

void Math::Multiply(Matrix4x4* out, const Matrix& a, const Matrix4x4& b)
{
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 4; ++col)
        {
            // A Matrix has no fourth row; it is taken as (0, 0, 0, 1), so b's last column is added
            // only in column 3. Unlike the product above, b's own fourth row is used, which keeps
            // a projection intact.
            r.matrix[row][col] = b.matrix[row][0] * a.matrix[0][col] + b.matrix[row][1] * a.matrix[1][col] +
                                 b.matrix[row][2] * a.matrix[2][col] + (col == 3 ? b.matrix[row][3] : 0.0f);
        }
    }
    *out = r;
}

void Math::Scale(Matrix* out, const Vector& s)
{
    *out = Matrix(Vector(s.vector.x, 0.0f, 0.0f), Vector(0.0f, s.vector.y, 0.0f), Vector(0.0f, 0.0f, s.vector.z),
                  ZeroVector);
}

// Inverts the 3x3 part as its transposed cofactors divided by the determinant, then derives the
// translation. If the determinant is exactly zero, out is left as it was and the caller gets no
// signal.
void Math::Inverse(Matrix* out, const Matrix& m)
{
    const float(*e)[4] = m.matrix;
    // Cofactors of the first row: they give the determinant here and, scaled, the first column of
    // the inverse below.
    float c00 = e[1][1] * e[2][2] - e[1][2] * e[2][1];
    float c01 = e[1][2] * e[2][0] - e[1][0] * e[2][2];
    float c02 = e[1][0] * e[2][1] - e[1][1] * e[2][0];
    float det = e[0][0] * c00 + e[0][1] * c01 + e[0][2] * c02;
    if (det == 0.0f)
        return;
    float inv = 1.0f / det;
    Matrix r;
    r.matrix[0][0] = c00 * inv;
    r.matrix[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) * inv;
    r.matrix[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) * inv;
    r.matrix[1][0] = c01 * inv;
    r.matrix[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) * inv;
    r.matrix[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) * inv;
    r.matrix[2][0] = c02 * inv;
    r.matrix[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) * inv;
    r.matrix[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) * inv;
    for (int row = 0; row < 3; ++row)
    {
        // The new translation is the old one passed through the inverted 3x3 part and negated. For
        // a scale of 2 and a shift of 6 the inverse has 0.5 and -3: 1 maps to 8, and 8 * 0.5 - 3
        // is 1 again.
        r.matrix[row][3] = -(r.matrix[row][0] * e[0][3] + r.matrix[row][1] * e[1][3] + r.matrix[row][2] * e[2][3]);
    }
    *out = r;
}

void Math::Inverse(Matrix4x4* out, const Matrix4x4& m)
{
    // Cofactors by 2x2 sub-determinants of the top and bottom row pairs.
    const float(*a)[4] = m.matrix;
    // s0 to s5 come from rows 0 and 1, c0 to c5 from rows 2 and 3, both numbered by column pair:
    // 01, 02, 03, 12, 13, 23. Each determinant term joins two pairs that together cover all four
    // columns, such as s0 (01) with c5 (23).
    float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // As with the smaller matrix, a zero determinant leaves out unchanged.
    if (det == 0.0f)
        return;
    float inv = 1.0f / det;
    Matrix4x4 r;
    // Columns 0 and 1 of the result use the c terms, columns 2 and 3 the s terms: leaving out a
    // top row keeps the whole bottom pair, and the other way round.
    r.matrix[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    r.matrix[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    r.matrix[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    r.matrix[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
    r.matrix[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    r.matrix[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    r.matrix[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    r.matrix[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
    r.matrix[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    r.matrix[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    r.matrix[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    r.matrix[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
    r.matrix[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    r.matrix[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    r.matrix[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    r.matrix[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
    *out = r;
}

void Math::Transpose(Matrix4x4* out, const Matrix4x4& m)
{
    // Writing straight into out would overwrite elements still to be read when out is m.
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.matrix[row][col] = m.matrix[col][row];
    *out = r;
}

// Each vector given to the constructor is the image of one axis. At a quarter turn s is 1 and c is
// 0, so y goes to +z; RotationY takes z to +x and RotationZ takes x to +y.
void Math::RotationX(Matrix* out, float angle)
{
    float s, c;
    SinCos(angle, &s, &c);
    *out = Matrix(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, c, s), Vector(0.0f, -s, c), ZeroVector);
}

void Math::RotationY(Matrix* out, float angle)
{
    float s, c;
    SinCos(angle, &s, &c);
    *out = Matrix(Vector(c, 0.0f, -s), Vector(0.0f, 1.0f, 0.0f), Vector(s, 0.0f, c), ZeroVector);
}

void Math::RotationZ(Matrix* out, float angle)
{
    float s, c;
    SinCos(angle, &s, &c);
    *out = Matrix(Vector(c, s, 0.0f), Vector(-s, c, 0.0f), Vector(0.0f, 0.0f, 1.0f), ZeroVector);
}

// The quaternion must not be all zero, since its squared length is a divisor. For (0, 0, 1, 1)
// that length is 2 and s is 1, so the right vector becomes (0, 1, 0): a quarter turn about z.
void Matrix::Set(const Quaternion& rotation, const Vector& translation)
{
    const WiiMath::Quaternion& q = rotation.quaternion;
    // Dividing by the squared length keeps a non-unit quaternion a pure rotation.
    float s = 2.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Copied first, so a reference into this matrix is read before the setters overwrite it.
    Vector t = translation;
    SetRight(Vector(1.0f - s * (yy + zz), s * (xy + wz), s * (xz - wy)));
    SetUp(Vector(s * (xy - wz), 1.0f - s * (xx + zz), s * (yz + wx)));
    SetLook(Vector(s * (xz + wy), s * (yz - wx), 1.0f - s * (xx + yy)));
    SetTranslation(t);
}

void Quaternion::Set(const Matrix& m)
{
    // e[r][c]: component r of basis column c, so e is the rotation matrix itself.
    const float(*e)[4] = m.matrix;
    float trace = e[0][0] + e[1][1] + e[2][2];
    float x, y, z, w;
    // For a rotation the trace is 4w² - 1, so this branch has w above 0.5 and the division by s is
    // well conditioned. Identity: trace 3, s = 2, w = 1, and x, y and z are 0.
    if (trace > 0.0f)
    {
        float s = Math::Sqrt(trace + 1.0f);
        w = 0.5f * s;
        s = 0.5f / s;
        x = (e[2][1] - e[1][2]) * s;
        y = (e[0][2] - e[2][0]) * s;
        z = (e[1][0] - e[0][1]) * s;
    }
    else
    {
        // The largest diagonal element picks the component computed first; a later one only when
        // strictly larger.
        int i = 0;
        if (e[1][1] > e[0][0])
            i = 1;
        if (e[2][2] > e[i][i])
            i = 2;
        // j and k are the other two axes in cyclic order; i = 1 gives 2 and 0. The order fixes the
        // sign of w.
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float q[3];
        // s is twice q[i]. A half turn about x has the diagonal 1, -1, -1, so s = sqrt(4) = 2 and
        // q[0] = 1, where dividing by w = 0 would have failed.
        float s = Math::Sqrt(e[i][i] - (e[j][j] + e[k][k]) + 1.0f);
        q[i] = 0.5f * s;
        s = 0.5f / s;
        w = (e[k][j] - e[j][k]) * s;
        q[j] = (e[j][i] + e[i][j]) * s;
        q[k] = (e[k][i] + e[i][k]) * s;
        x = q[0];
        y = q[1];
        z = q[2];
    }
    Set(x, y, z, w);
    // Takes out the length error of a matrix whose axes are not exactly unit and perpendicular.
    Math::Normalize(this, *this);
}

void Quaternion::Set(const Vector& axis, float angle)
{
    Vector unit;
    Math::Normalize(&unit, axis);
    // Quaternions hold half the angle: a quarter turn about z gives about (0, 0, 0.707, 0.707).
    float half = angle * 0.5f;
    float s, c;
    Math::SinCos(half, &s, &c);
    Set(unit.vector.x * s, unit.vector.y * s, unit.vector.z * s, c);
}

// As a rotation the product applies b first and then a, the reverse of the argument order of the
// matrix Multiply. Code that changes from one form to the other must swap the arguments.
void Math::Multiply(Quaternion* out, const Quaternion& a, const Quaternion& b)
{
    const WiiMath::Quaternion& p = a.quaternion;
    const WiiMath::Quaternion& q = b.quaternion;
    float w = p.w * q.w - (p.x * q.x + p.y * q.y + p.z * q.z);
    float x = p.w * q.x + q.w * p.x + (p.y * q.z - p.z * q.y);
    float y = p.w * q.y + q.w * p.y + (p.z * q.x - p.x * q.z);
    float z = p.w * q.z + q.w * p.z + (p.x * q.y - p.y * q.x);
    out->Set(x, y, z, w);
}

void Math::Add(Quaternion* out, const Quaternion& a, const Quaternion& b)
{
    const WiiMath::Quaternion& p = a.quaternion;
    const WiiMath::Quaternion& q = b.quaternion;
    // A plain sum by component; the result generally needs Normalize before it can serve as a unit
    // rotation.
    out->Set(p.x + q.x, p.y + q.y, p.z + q.z, p.w + q.w);
}

void Math::Subtract(Quaternion* out, const Quaternion& a, const Quaternion& b)
{
    const WiiMath::Quaternion& p = a.quaternion;
    const WiiMath::Quaternion& q = b.quaternion;
    out->Set(p.x - q.x, p.y - q.y, p.z - q.z, p.w - q.w);
}

void Math::Scale(Quaternion* out, const Quaternion& q, float s)
{
    const WiiMath::Quaternion& p = q.quaternion;
    out->Set(p.x * s, p.y * s, p.z * s, p.w * s);
}

void Math::Normalize(Quaternion* out, const Quaternion& q)
{
    const WiiMath::Quaternion& p = q.quaternion;
    float lengthSquared = p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w;
    // The limit is on the squared length, so lengths below about 0.0032 count as zero. The result
    // is then all zeros, not the identity rotation, and no assert fires.
    if (lengthSquared < 0.00001f)
    {
        out->Set(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    Scale(out, q, 1.0f / Sqrt(lengthSquared));
}

void Math::Slerp(Quaternion* out, const Quaternion& a, const Quaternion& b, float t)
{
    const WiiMath::Quaternion& p = a.quaternion;
    const WiiMath::Quaternion& q = b.quaternion;
    float cosine = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    float sign = 1.0f;
    // q and -q are the same rotation. A negative cosine means the long way round, so b is flipped,
    // by way of its weight, to take the shorter arc.
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        sign = -1.0f;
    }
    float wa, wb;
    // For nearly equal rotations the sine approaches 0 and its inverse would blow up, so plain
    // linear weights take over at angles below roughly 0.0045 radians.
    if (cosine <= 0.99999f)
    {
        float theta = ACos(cosine);
        float inverseSine = 1.0f / Sin(theta);
        // With 60 degrees between the inputs and t = 0.5, both weights are sin 30 / sin 60, about
        // 0.577; t = 0 gives exactly a's weight of 1 and none of b.
        wa = Sin((1.0f - t) * theta) * inverseSine;
        wb = Sin(t * theta) * inverseSine;
    }
    else
    {
        wa = 1.0f - t;
        wb = t;
    }
    wb *= sign;
    // The result is not normalized: the weights assume unit inputs.
    out->Set(wa * p.x + wb * q.x, wa * p.y + wb * q.y, wa * p.z + wb * q.z, wa * p.w + wb * q.w);
}
