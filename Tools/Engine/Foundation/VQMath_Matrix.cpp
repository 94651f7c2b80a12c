/*
 * Three stored rows of four floats hold an affine matrix whose engine rows lie in the storage
 * columns: engine row i is matrix[0..2][i]. Look and up pairs all pass through SetOrientation,
 * which makes the axes perpendicular and of unit length. Havok transforms go through a temporary
 * array of 16 floats whose columns match engine rows, so the fourth element of each column is
 * dropped on the way in and rebuilt on the way out.
 */
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>

Matrix::Matrix(const Vector& translation)
{
    *this = Math::IdentityMatrix;
    SetTranslation(translation);
}

Matrix::Matrix(const Vector& look, const Vector& up)
{
    SetTranslation(Math::ZeroVector);
    SetOrientation(look, up);
}

Matrix::Matrix(const Vector& axis, float angle)
{
    Set(axis, angle);
}

bool Matrix::operator==(const Matrix& other) const
{
    // Compares bits, not values: 0.0f and -0.0f count as different, and there is no tolerance for
    // rounding.
    return std::memcmp(matrix, other.matrix, sizeof(matrix)) == 0;
}

void Matrix::Set(const Vector& axis, float angle)
{
    Quaternion q;
    q.Set(axis, angle);
    Set(q, Math::ZeroVector);
}

void Matrix::Set(const Vector& translation, const Vector& look, const Vector& up)
{
    // Copied first, so a translation that refers into this matrix is read before the axes are
    // written.
    Vector t = translation;
    SetOrientation(look, up);
    SetTranslation(t);
}

// Up is only a hint: right comes from up and look, then up is rebuilt from look and right. With
// look (0,0,1) and up (0,1,1), right is (1,0,0) and the stored up is (0,1,0). Look and up must not
// be parallel, as their cross product is then zero.
void Matrix::SetOrientation(const Vector& look, const Vector& up)
{
    Vector l, r, u;
    Math::Normalize(&l, look);
    // The cross product takes the look argument as given, not its normalised copy.
    Math::CrossProduct(&r, up, look);
    Math::Normalize(&r, r);
    Math::CrossProduct(&u, l, r);
    SetRight(r);
    SetUp(u);
    SetLook(l);
}

void Matrix::SetOrthonormalize()
{
    Vector look = GetLook();
    Vector up = GetUp();
    SetOrientation(look, up);
}

void Matrix::SetIdentity()
{
    *this = Math::IdentityMatrix;
}

void Matrix::SetRow(int i, const Vector& v)
{
    matrix[0][i] = v.vector.x;
    matrix[1][i] = v.vector.y;
    matrix[2][i] = v.vector.z;
}

void Matrix::GetRow(int i, Vector* out) const
{
    out->Set(matrix[0][i], matrix[1][i], matrix[2][i]);
}

void Matrix::NegateZ()
{
    // Flips the z component of all four engine rows, the last one included.
    for (int c = 0; c < 4; ++c)
        matrix[2][c] = -matrix[2][c];
}

void Matrix::GetFloat3x3Array(float* out) const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = matrix[r][c];
}

namespace
{
// Kit column j (16 floats, column-major) is engine row j.
void FromColumnMajor(Matrix* out, const float* p)
{
    for (int j = 0; j < 4; ++j)
        for (int r = 0; r < 3; ++r)
            out->matrix[r][j] = p[4 * j + r];
}

void ToColumnMajor(float* p, const Matrix& m)
{
    for (int j = 0; j < 4; ++j)
    {
        for (int r = 0; r < 3; ++r)
            p[4 * j + r] = m.matrix[r][j];
        // Restores the constant elements the matrix does not store: p[3], p[7] and p[11] are 0,
        // p[15] is 1.
        p[4 * j + 3] = j < 3 ? 0.0f : 1.0f;
    }
}
} // namespace

Matrix& Matrix::operator=(const hkTransform& t)
{
    float p[16];
    t.get4x4ColumnMajor(p);
    FromColumnMajor(this, p);
    return *this;
}

Matrix& Matrix::operator=(const hkQsTransform& t)
{
    float p[16];
    t.get4x4ColumnMajor(p);
    FromColumnMajor(this, p);
    return *this;
}

void Matrix4x4::GetRow(int i, Vector* out) const
{
    out->Set(matrix[0][i], matrix[1][i], matrix[2][i], matrix[3][i]);
}

void Math::Multiply(Matrix* out, const Matrix& m, float s)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out->matrix[r][c] = m.matrix[r][c] * s;
}

void Math::Add(Matrix* out, const Matrix& a, const Matrix& b)
{
    // Sums element by element, so blended rotations generally need SetOrthonormalize afterwards.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out->matrix[r][c] = a.matrix[r][c] + b.matrix[r][c];
}

void Math::MatrixToHkTransform(hkTransform* out, const Matrix& m)
{
    float p[16];
    ToColumnMajor(p, m);
    out->set4x4ColumnMajor(p);
}

void Math::MatrixToHkTransform(hkQsTransform* out, const Matrix& m)
{
    float p[16];
    ToColumnMajor(p, m);
    out->set4x4ColumnMajor(p);
}
