/*
 * Implements the arithmetic of the vector, impulse and random types, plus scalar helpers, geometry
 * queries and projection matrices. The Vector operators fill a local through the matching Math
 * function, so the rules for w live in one place. CalculateImpulse and CalculateMatrix are a pair:
 * one measures the step between two transforms, the other applies it. The projection builders
 * clear the matrix, let a shared helper write the x and y scales, then add their own depth row.
 */
#include "Tools/Engine/Foundation/VQMath.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/FastSqrt.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
const float kFloatMax = 3.40282347e38f;
// The gap between 1.0 and the next float. It serves as the near-zero limit for squared lengths and
// as the substitute divisor in Project.
const float kFloatEpsilon = 1.1920929e-07f;
} // namespace

// Constant-initialised, so they are valid before any other file's static initialisers run.
const Matrix Math::IdentityMatrix(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f),
                                  Vector(0.0f, 0.0f, 0.0f));
// Gives x' = 0.5x + 0.5 and y' = -0.5y + 0.5, with z' fixed at 1: the corner (-1, 1) lands on (0,
// 0) and (1, -1) on (1, 1).
const Matrix Math::TextureMatrix(Vector(0.5f, 0.0f, 0.0f), Vector(0.0f, -0.5f, 0.0f), Vector(0.0f, 0.0f, 0.0f),
                                 Vector(0.5f, 0.5f, 1.0f));
const Quaternion Math::IdentityQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
const Vector Math::ZeroVector(0.0f, 0.0f, 0.0f, 0.0f);
const Vector Math::XVector(1.0f, 0.0f, 0.0f, 0.0f);
const Vector Math::YVector(0.0f, 1.0f, 0.0f, 0.0f);
const Vector Math::ZVector(0.0f, 0.0f, 1.0f, 0.0f);
const Vector Math::WVector(0.0f, 0.0f, 0.0f, 1.0f);
const Impulse Math::ZeroImpulse(Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f, 0.0f));
Random Math::VQRand;

void Vector::Get(float* x, float* y, float* z) const
{
    *x = vector.x;
    *y = vector.y;
    *z = vector.z;
}

void Vector::Get(float* x, float* y, float* z, float* w) const
{
    *x = vector.x;
    *y = vector.y;
    *z = vector.z;
    *w = constant;
}

void Vector::SetFloatMax()
{
    Set(kFloatMax, kFloatMax, kFloatMax);
}

void Vector::SetNegFloatMax()
{
    Set(-kFloatMax, -kFloatMax, -kFloatMax);
}

void Vector::FromARGB(unsigned int argb)
{
    // 1/255, so a full byte maps to about 1: 0x80FF0000 gives roughly (1, 0, 0, 0.502).
    const float kOneOver255 = 0.003921569f;
    vector.x = (float)Color::GetRed(argb) * kOneOver255;
    vector.y = (float)Color::GetGreen(argb) * kOneOver255;
    vector.z = (float)Color::GetBlue(argb) * kOneOver255;
    constant = (float)Color::GetAlpha(argb) * kOneOver255;
}

bool Vector::operator==(const Vector& other) const
{
    // Unlike a float comparison, two NaNs with the same bits count as equal here.
    return std::memcmp(this, &other, sizeof(Vector)) == 0;
}

bool Vector::IsApproximatelyEqualTo(const Vector& other, float tolerance) const
{
    float dx = vector.x - other.vector.x;
    float dy = vector.y - other.vector.y;
    float dz = vector.z - other.vector.z;
    return dx * dx + dy * dy + dz * dz <= tolerance * tolerance;
}

Vector& Vector::operator+=(const Vector& other)
{
    Math::Add(this, *this, other);
    return *this;
}

Vector& Vector::operator-=(const Vector& other)
{
    Math::Subtract(this, *this, other);
    return *this;
}

Vector& Vector::operator=(const hkVector4& v)
{
    Set(v(0), v(1), v(2), v(3));
    return *this;
}

Vector operator+(const Vector& a, const Vector& b)
{
    Vector out;
    Math::Add(&out, a, b);
    return out;
}

Vector operator-(const Vector& a, const Vector& b)
{
    Vector out;
    Math::Subtract(&out, a, b);
    return out;
}

Vector operator*(const Vector& a, const Vector& b)
{
    Vector out;
    Math::Multiply(&out, a, b);
    return out;
}

Vector operator-(const Vector& v)
{
    Vector out;
    Math::Negate(&out, v);
    return out;
}

Vector operator*(const Vector& v, float s)
{
    Vector out;
    Math::Scale(&out, v, s);
    return out;
}

Vector operator*(float s, const Vector& v)
{
    Vector out;
    Math::Scale(&out, v, s);
    return out;
}

Impulse& Impulse::operator+=(const Impulse& other)
{
    linear += other.linear;
    angular += other.angular;
    return *this;
}

Impulse Impulse::operator+(const Impulse& other) const
{
    return Impulse(linear + other.linear, angular + other.angular);
}

Impulse Impulse::operator*(float s) const
{
    return Impulse(linear * s, angular * s);
}

int Random::rand()
{
    ++m_TimesCalled;
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From seed 1 the state
    // becomes 1103527590, and the value returned is 16838.
    m_Seed = m_Seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the result comes from bits
    // 16 to 30.
    return (int)((m_Seed >> 16) & 0x7FFF);
}

float Random::frand()
{
    // Exact: a 15-bit integer divided by a power of two.
    return (float)rand() / 32768.0f;
}

ShapeType ShapeTypeFromString(const char* name)
{
    // The index is cast straight to ShapeType, so this order must match the enum values.
    static const char* const kNames[] = {"Cube", "Box", "Sphere", "Capsule", "Cylinder"};
    for (int i = 0; i < (int)(sizeof(kNames) / sizeof(kNames[0])); ++i)
    {
        if (name && std::strcmp(name, kNames[i]) == 0)
            return (ShapeType)i;
    }
    VQASSERT(false, "No matching enum found for %s", name ? name : "(null)");
    return ShapeType_Cube;
}

float InterpolateCubicBezier(float t, float p0, float p1, float p2, float p3)
{
    // The four weights add up to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125. t is not
    // clamped, so values outside [0, 1] extrapolate.
    float s = 1.0f - t;
    return s * s * s * p0 + 3.0f * t * s * s * p1 + 3.0f * t * t * s * p2 + t * t * t * p3;
}

float Math::Clamp(float x, float lo, float hi)
{
    // A NaN fails both comparisons, so it passes this line and becomes lo on the next.
    float t = x >= hi ? hi : x;
    return t >= lo ? t : lo;
}

int Math::Clamp(int x, int lo, int hi)
{
    x = Max(x, lo);
    return Min(x, hi);
}

float Math::Abs(float x)
{
    return std::fabs(x);
}

float Math::Sqrt(float x)
{
    return _FSqrt(x);
}

float Math::Sin(float x)
{
    return std::sin(x);
}

float Math::Cos(float x)
{
    return std::cos(x);
}

float Math::Tan(float x)
{
    return std::tan(x);
}

float Math::ATan2(float y, float x)
{
    return std::atan2(y, x);
}

void Math::SinCos(float angle, float* sine, float* cosine)
{
    *sine = std::sin(angle);
    *cosine = std::cos(angle);
}

float Math::ACos(float x)
{
    // Rounding can push a cosine slightly past 1, where acos would return NaN.
    return std::acos(Clamp(x, -1.0f, 1.0f));
}

float Math::ASin(float x)
{
    return std::asin(Clamp(x, -1.0f, 1.0f));
}

int Math::TruncateToInt(float x)
{
    // NaN is the only value unequal to itself. It would also fail both range tests below and reach
    // the cast, so it is caught first.
    if (!(x == x))
        return 0;
    // The limit is 2^31 because INT_MAX has no exact float; the next float below, 2147483520,
    // still converts.
    if (x >= 2147483648.0f)
        return INT_MAX;
    if (x <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(x);
}

float Math::WrapAngle(float a)
{
    // Truncation leaves a remainder within one turn of zero, so a single correction is enough: 10
    // gives k = 1, then 3.717, then -2.566. The number of turns must fit an int, since FloatToInt
    // is a plain cast.
    int k = FloatToInt(a * OneOverTwoPI);
    a -= TwoPI * (float)k;
    if (a > PI)
        a -= TwoPI;
    else if (a < -PI)
        a += TwoPI;
    return a;
}

void Math::Multiply(Vector* out, const Vector& a, const Vector& b)
{
    // All products are computed before Set writes, which is what lets out alias a or b.
    out->Set(a.vector.x * b.vector.x, a.vector.y * b.vector.y, a.vector.z * b.vector.z, a.constant * b.constant);
}

void Math::Lerp(Vector* out, const Vector& a, const Vector& b, float t)
{
    out->Set(a.vector.x + (b.vector.x - a.vector.x) * t, a.vector.y + (b.vector.y - a.vector.y) * t,
             a.vector.z + (b.vector.z - a.vector.z) * t, a.constant + (b.constant - a.constant) * t);
}

void Math::Abs(Vector* out, const Vector& v)
{
    out->Set(Abs(v.vector.x), Abs(v.vector.y), Abs(v.vector.z), Abs(v.constant));
}

void Math::Sin(Vector* out, const Vector& v)
{
    out->Set(Sin(v.vector.x), Sin(v.vector.y), Sin(v.vector.z), Sin(v.constant));
}

void Math::Max(Vector* out, const Vector& a, const Vector& b)
{
    out->Set(Max(a.vector.x, b.vector.x), Max(a.vector.y, b.vector.y), Max(a.vector.z, b.vector.z),
             Max(a.constant, b.constant));
}

void Math::Min(Vector* out, const Vector& a, const Vector& b)
{
    out->Set(Min(a.vector.x, b.vector.x), Min(a.vector.y, b.vector.y), Min(a.vector.z, b.vector.z),
             Min(a.constant, b.constant));
}

void Math::Clamp(Vector* out, const Vector& v, const Vector& lo, const Vector& hi)
{
    // hi is read after out is written: keep a copy in case out aliases it.
    Vector upper = hi;
    // lo needs no copy, as it is read only in this first step.
    Max(out, v, lo);
    Min(out, *out, upper);
}

float Math::DotProduct4(const Vector& a, const Vector& b)
{
    return a.vector.x * b.vector.x + a.vector.y * b.vector.y + a.vector.z * b.vector.z + a.constant * b.constant;
}

void Math::NormalizePlane(Vector* out, const Vector& plane)
{
    // Scaling w along with the normal keeps the same plane: (0, 2, 0, 6) becomes (0, 1, 0, 3). The
    // normal must not be zero, since its length is the divisor.
    Scale(out, plane, 1.0f / Magnitude(plane));
}

void Math::GetClosestPointOnSegment(const Vector& p, const Vector& a, const Vector& b, Vector* out)
{
    // Also keeps a zero-length segment away from Normalize and the division by its length.
    if (a.IsApproximatelyEqualTo(b, 1e-7f))
    {
        *out = a;
        return;
    }
    Vector ab = b - a;
    Vector dir;
    Normalize(&dir, ab);
    // Distance of p along the segment, which the next line turns into a fraction of its length.
    // With a at the origin, b = (4, 0, 0) and p = (1, 3, 0), d is 1, t is 0.25 and the result is
    // (1, 0, 0). Normalize leaves dir's w unset, but DotProduct does not read it.
    float d = DotProduct(dir, p - a);
    float t = Clamp(d / Magnitude(ab), 0.0f, 1.0f);
    Vector start = a;
    Vector end = b;
    Lerp(out, start, end, t);
}

void Math::Project(float* x, float* y, const Vector& v, const Matrix4x4& m)
{
    Vector t;
    Transform(&t, v, m);
    // Dividing by |w| keeps the signs of x and y for a negative w: x = 4 with w = -2 gives 2, not
    // -2.
    float w = Abs(t.constant);
    if (w < 1e-5f)
        w = kFloatEpsilon;
    Scale(&t, t, 1.0f / w);
    *x = t.vector.x;
    *y = t.vector.y;
}

void Math::Unproject(Vector* out, const Vector& v, const Matrix4x4& m, float nearPlane, float farPlane,
                     bool perspective)
{
    // For a perspective view, s becomes the view depth that Perspective maps to v.z: 0 gives
    // nearPlane and 1 gives farPlane, while near 1, far 100 and v.z = 0.5 give about 1.98. Neither
    // plane may be 0 in that case.
    float s = 1.0f;
    if (perspective)
        s = 1.0f / (1.0f / nearPlane + (1.0f / farPlane - 1.0f / nearPlane) * v.vector.z);
    Matrix4x4 inverse;
    // A singular projection leaves this untouched: start from the identity rather than garbage.
    std::memset(&inverse, 0, sizeof(inverse));
    for (int i = 0; i < 4; ++i)
        inverse.matrix[i][i] = 1.0f;
    Inverse(&inverse, m);
    Vector point(v.vector.x, v.vector.y, v.vector.z, 1.0f);
    // Multiplying all four components by the depth undoes the earlier division by w, so the
    // inverse can be applied without dividing afterwards.
    Scale(&point, point, s);
    Transform4(out, point, inverse);
}

void Math::RotateFromTo(Matrix* out, const Vector& from, const Vector& to)
{
    // CrossProduct leaves its output's w alone, so this copy gives v a defined one.
    Vector v = from;
    CrossProduct(&v, from, to);
    float vv = DotProduct(v, v);
    if (vv <= kFloatEpsilon)
    {
        *out = IdentityMatrix;
        return;
    }
    float e = DotProduct(from, to);
    // For unit inputs this is (1 - cos) / sin^2, the factor of the axis-angle rotation formula
    // with an unnormalised axis. Turning X onto Y gives v = (0, 0, 1), e = 0 and h = 1, so the
    // first column is (0, 1, 0), as wanted.
    float h = (1.0f - e) / vv;
    float vx = v.vector.x, vy = v.vector.y, vz = v.vector.z;
    Matrix r(Vector(e + h * vx * vx, h * vx * vy + vz, h * vx * vz - vy),
             Vector(h * vx * vy - vz, e + h * vy * vy, h * vy * vz + vx),
             Vector(h * vx * vz + vy, h * vy * vz - vx, e + h * vz * vz));
    *out = r;
}

void Math::CalculateImpulse(Impulse* out, const Matrix& from, const Matrix& to)
{
    // Preset because Inverse leaves its output untouched when the determinant is 0.
    Matrix inverseFrom = from;
    Inverse(&inverseFrom, from);
    Matrix delta;
    // Applies to first and then the inverse of from, so the rotation is expressed in from's own
    // frame. CalculateMatrix depends on this order to get back to the target.
    Multiply(&delta, to, inverseFrom);
    Quaternion q;
    q.Set(delta);
    Normalize(&q, q);
    Vector axis;
    q.GetAxisAngle(&axis);
    Vector angular;
    // GetAxisAngle yields either a unit axis or zero, so this test separates turning from not
    // turning. A quarter turn about Y is stored as (0, 1.571, 0).
    if (MagnitudeSquared(axis) > kFloatEpsilon)
        Scale(&angular, axis, q.GetAngle());
    else
        angular = ZeroVector;
    Vector linear = to.GetTranslation() - from.GetTranslation();
    out->linear = linear;
    out->angular = angular;
}

void Math::CalculateMatrix(Matrix* out, const Matrix& from, const Impulse& impulse)
{
    Quaternion q;
    // Normalize asserts on a zero vector, so an impulse without rotation takes the identity
    // instead.
    if (MagnitudeSquared(impulse.angular) > 0.0f)
    {
        Vector axis;
        Normalize(&axis, impulse.angular);
        // The length of the angular part is the angle in radians, the reverse of the scaling in
        // CalculateImpulse.
        q.Set(axis, Magnitude(impulse.angular));
        Normalize(&q, q);
    }
    else
    {
        q = IdentityQuaternion;
    }
    Matrix rotation;
    rotation.Set(q, ZeroVector);
    // Read before Multiply writes out, because out may be the same matrix as from.
    Vector translation = from.GetTranslation() + impulse.linear;
    Multiply(out, rotation, from);
    // The product still carries from's own position, since rotation has no translation; this
    // replaces it with the moved one.
    out->SetTranslation(translation);
}

namespace
{
void ClearMatrix4x4(Matrix4x4* out)
{
    std::memset(out->matrix, 0, sizeof(out->matrix));
}

void SetPerspectiveScale(Matrix4x4* out, float fov, float aspect)
{
    // The cotangent of half the field of view: 90 degrees gives 1. With an aspect of 1.5 the y
    // scale is then 1.5.
    float c = 1.0f / Math::Tan(fov * 0.5f);
    out->matrix[0][0] = c;
    out->matrix[1][1] = c / (1.0f / aspect);
    out->matrix[3][2] = 1.0f;
    out->matrix[3][3] = 0.0f;
}

void SetOrthoScale(Matrix4x4* out, float left, float right, float top, float bottom)
{
    // Maps left to -1 and right to 1: for 0 and 640 the scale is 1/320 and the offset -1. Opposite
    // edges must differ, as their distance is the divisor.
    out->matrix[0][0] = 2.0f / (right - left);
    out->matrix[0][3] = -(right + left) / (right - left);
    out->matrix[1][1] = 2.0f / (top - bottom);
    out->matrix[1][3] = -(top + bottom) / (top - bottom);
    out->matrix[3][3] = 1.0f;
}
} // namespace

void Math::Perspective(Matrix4x4* out, float fov, float aspect, float nearPlane, float farPlane)
{
    ClearMatrix4x4(out);
    SetPerspectiveScale(out, fov, aspect);
    // The transformed w is the view z, so the divided depth runs from 0 to 1. With near 1 and far
    // 101 the row is 1.01z - 1.01, giving 0 at z = 1 and 101/101 at z = 101.
    out->matrix[2][2] = farPlane / (farPlane - nearPlane);
    out->matrix[2][3] = -out->matrix[2][2] * nearPlane;
}

void Math::GPUPerspective(Matrix4x4* out, float fov, float aspect, float nearPlane, float farPlane)
{
    ClearMatrix4x4(out);
    SetPerspectiveScale(out, fov, aspect);
    out->matrix[2][2] = -nearPlane / (farPlane - nearPlane);
    out->matrix[2][3] = out->matrix[2][2] * farPlane;
}

void Math::Ortho(Matrix4x4* out, float left, float right, float top, float bottom, float nearPlane, float farPlane)
{
    ClearMatrix4x4(out);
    SetOrthoScale(out, left, right, top, bottom);
    // Linear in z, with no division by depth: near 1 and far 101 give 0.01z - 0.01, so 0 at the
    // near plane and 1 at the far one.
    out->matrix[2][2] = 1.0f / (farPlane - nearPlane);
    out->matrix[2][3] = -nearPlane / (farPlane - nearPlane);
}

void Math::GPUOrtho(Matrix4x4* out, float left, float right, float top, float bottom, float nearPlane, float farPlane)
{
    ClearMatrix4x4(out);
    SetOrthoScale(out, left, right, top, bottom);
    // Expects negated view z: with near 1 and far 101, z = -1 gives -1 and z = -101 gives 0.
    out->matrix[2][2] = -1.0f / (farPlane - nearPlane);
    out->matrix[2][3] = -farPlane / (farPlane - nearPlane);
}

void Math::ComputeOrthoLightProjectionMatrix(Matrix* out, const Matrix4x4& p)
{
    // Starts from zeros so that the elements not assigned below stay 0. The third row then yields
    // the constant p.matrix[3][3], and x and y need no depth division.
    Matrix r(ZeroVector, ZeroVector, ZeroVector, ZeroVector);
    r.matrix[0][0] = 0.5f * p.matrix[0][0];
    r.matrix[1][1] = -0.5f * p.matrix[1][1];
    r.matrix[0][3] = 0.5f * p.matrix[3][3];
    r.matrix[1][3] = 0.5f * p.matrix[3][3];
    r.matrix[2][3] = p.matrix[3][3];
    *out = r;
}

void Math::ComputePerspectiveLightProjectionMatrix(Matrix* out, const Matrix4x4& p)
{
    Matrix r(ZeroVector, ZeroVector, ZeroVector, ZeroVector);
    r.matrix[0][0] = 0.5f * p.matrix[0][0];
    r.matrix[1][1] = -0.5f * p.matrix[1][1];
    // The half offset multiplies z instead of being constant, because x and y are still to be
    // divided by the third component, which is z times p.matrix[3][2]. That division turns the
    // offset into 0.5.
    r.matrix[0][2] = 0.5f * p.matrix[3][2];
    r.matrix[1][2] = 0.5f * p.matrix[3][2];
    r.matrix[2][2] = p.matrix[3][2];
    *out = r;
}
