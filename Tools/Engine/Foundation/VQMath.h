#pragma once
// The engine's 3D value types and the static helpers of `Math`. Everything is single precision and
// angles are radians. Default constructors leave the storage unset. `Math` operations take their
// output first (a pointer) and allow it to alias any input.
#include "Platform/Havok/HavokMath.h"

namespace WiiMath
{
struct Vec
{
    float x, y, z;
};

/// (x, y, z) is the vector part, w the scalar part.
struct Quaternion
{
    float x, y, z, w;
};
} // namespace WiiMath

/// Three coordinates plus a fourth component `w` (16 bytes, the layout of the physics kit's
/// `hkVector4`). Whether an operation reads, writes or keeps `w` is part of its contract.
class Vector
{
public:
    WiiMath::Vec vector;
    float constant;

    Vector() = default;
    constexpr Vector(float x, float y, float z) : vector{x, y, z}, constant(0.0f) {}
    constexpr Vector(float x, float y, float z, float w) : vector{x, y, z}, constant(w) {}

    void Set(float x, float y, float z)
    {
        vector.x = x;
        vector.y = y;
        vector.z = z;
        constant = 0.0f;
    }
    void Set(float x, float y, float z, float w)
    {
        vector.x = x;
        vector.y = y;
        vector.z = z;
        constant = w;
    }

    float GetX() const { return vector.x; }
    float GetY() const { return vector.y; }
    float GetZ() const { return vector.z; }
    float GetW() const { return constant; }
    void SetX(float x) { vector.x = x; }
    void SetY(float y) { vector.y = y; }
    void SetZ(float z) { vector.z = z; }
    void SetW(float w) { constant = w; }
    void Get(float* x, float* y, float* z) const;
    void Get(float* x, float* y, float* z, float* w) const;

    /// x = y = z = the largest float (negated for `SetNegFloatMax`), w = 0.
    void SetFloatMax();
    void SetNegFloatMax();
    /// Colour word (ARGB) to x = red, y = green, z = blue, w = alpha, each in [0, 1].
    void FromARGB(unsigned int argb);

    /// Bitwise comparison of all 16 bytes: +0 and -0 differ, and so does w.
    bool operator==(const Vector& other) const;
    bool operator!=(const Vector& other) const { return !(*this == other); }
    /// Squared distance of x, y, z within tolerance squared; w is ignored.
    bool IsApproximatelyEqualTo(const Vector& other, float tolerance) const;

    Vector& operator+=(const Vector& other);
    Vector& operator-=(const Vector& other);

    /// The same 16 bytes seen as the kit's vector.
    operator const hkVector4&() const { return *reinterpret_cast<const hkVector4*>(this); }
    /// Copies x, y, z and the kit vector's fourth element.
    Vector& operator=(const hkVector4& v);
};

// Componentwise on all four components.
Vector operator+(const Vector& a, const Vector& b);
Vector operator-(const Vector& a, const Vector& b);
Vector operator*(const Vector& a, const Vector& b);
Vector operator-(const Vector& v);
Vector operator*(const Vector& v, float s);
Vector operator*(float s, const Vector& v);

/// The three-float vector of the binary XML interfaces.
struct Vector3c
{
    float x, y, z;
};

class Quaternion;

/// Affine transform, three rows of four floats acting on column vectors (the console's layout).
/// Storage element [r][c] is component r of basis column c: column 0 the right axis, 1 up, 2 look,
/// 3 the translation; the engine calls these columns rows 0 to 3. The fourth row is (0, 0, 0, 1).
class Matrix
{
public:
    float matrix[3][4];

    Matrix() = default;
    /// Identity with that translation.
    explicit Matrix(const Vector& translation);
    constexpr Matrix(const Vector& right, const Vector& up, const Vector& look)
        : matrix{{right.vector.x, up.vector.x, look.vector.x, 0.0f},
                 {right.vector.y, up.vector.y, look.vector.y, 0.0f},
                 {right.vector.z, up.vector.z, look.vector.z, 0.0f}}
    {
    }
    constexpr Matrix(const Vector& right, const Vector& up, const Vector& look, const Vector& translation)
        : matrix{{right.vector.x, up.vector.x, look.vector.x, translation.vector.x},
                 {right.vector.y, up.vector.y, look.vector.y, translation.vector.y},
                 {right.vector.z, up.vector.z, look.vector.z, translation.vector.z}}
    {
    }
    /// `SetOrientation`(look, up) with translation 0.
    Matrix(const Vector& look, const Vector& up);
    /// Rotation of angle radians about axis, translation 0.
    Matrix(const Vector& axis, float angle);

    /// Bitwise comparison of all 48 bytes.
    bool operator==(const Matrix& other) const;
    bool operator!=(const Matrix& other) const { return !(*this == other); }

    void Set(const Vector& axis, float angle);
    void Set(const Quaternion& rotation, const Vector& translation);
    void Set(const Vector& translation, const Vector& look, const Vector& up);
    /// Right = normalised up x look, look = normalised look, up = look x right; translation kept.
    /// A look parallel to up raises the zero-vector assertion.
    void SetOrientation(const Vector& look, const Vector& up);
    /// Re-orthonormalises from its own look and up like `SetOrientation`.
    void SetOrthonormalize();
    void SetIdentity();

    // Setters write x, y, z of one column and ignore the argument's w; getters return w = 0.
    void SetRight(const Vector& v) { SetRow(0, v); }
    void SetUp(const Vector& v) { SetRow(1, v); }
    void SetLook(const Vector& v) { SetRow(2, v); }
    void SetTranslation(const Vector& v) { SetRow(3, v); }
    void SetRow(int i, const Vector& v);
    Vector GetRight() const { return Vector(matrix[0][0], matrix[1][0], matrix[2][0]); }
    Vector GetUp() const { return Vector(matrix[0][1], matrix[1][1], matrix[2][1]); }
    Vector GetLook() const { return Vector(matrix[0][2], matrix[1][2], matrix[2][2]); }
    Vector GetTranslation() const { return Vector(matrix[0][3], matrix[1][3], matrix[2][3]); }
    void GetRow(int i, Vector* out) const;

    /// Negates the z of every column: mirrors the transform's output z (engine view space to the
    /// graphics processor's).
    void NegateZ();
    /// Nine floats: storage rows 0 to 2 without their translation element.
    void GetFloat3x3Array(float* out) const;

    /// From the kit's transforms through their 4x4 column-major form (kit column j = engine row j).
    Matrix& operator=(const hkTransform& t);
    Matrix& operator=(const hkQsTransform& t);
};

/// 4x4 matrix for projections, row-major storage applied to column vectors.
class Matrix4x4
{
public:
    float matrix[4][4];

    /// Storage column i as (matrix[0][i], matrix[1][i], matrix[2][i], matrix[3][i]).
    void GetRow(int i, Vector* out) const;
};

class Quaternion
{
public:
    WiiMath::Quaternion quaternion;

    Quaternion() = default;
    constexpr Quaternion(float x, float y, float z, float w) : quaternion{x, y, z, w} {}

    void Set(float x, float y, float z, float w)
    {
        quaternion.x = x;
        quaternion.y = y;
        quaternion.z = z;
        quaternion.w = w;
    }
    void Get(float* x, float* y, float* z, float* w) const;
    float GetX() const { return quaternion.x; }
    float GetY() const { return quaternion.y; }
    float GetZ() const { return quaternion.z; }
    float GetW() const { return quaternion.w; }
    void SetX(float x) { quaternion.x = x; }
    void SetY(float y) { quaternion.y = y; }
    void SetZ(float z) { quaternion.z = z; }
    void SetW(float w) { quaternion.w = w; }

    void SetIdentity();
    /// From angles in radians about x, y and z: (qx * qy) * qz.
    void Set(const Vector& angles);
    /// (axis sin(angle/2), cos(angle/2)) with the axis normalised first.
    void Set(const Vector& axis, float angle);
    /// The unit quaternion of the matrix's 3x3 rotation.
    void Set(const Matrix& m);
    void Set(const Vector& look, const Vector& up);
    /// The look and up axes of the rotation.
    void Get(Vector* look, Vector* up) const;
    /// The rotation angle in [0, pi].
    float GetAngle() const;
    /// The unit rotation axis that pairs with `GetAngle`; (0, 0, 0, 0) for a zero vector part.
    void GetAxisAngle(Vector* axis) const;
};

/// The Hamilton product a b.
Quaternion operator*(const Quaternion& a, const Quaternion& b);

/// A displacement from one transform to another: linear in world space, angular as axis x angle.
class Impulse
{
public:
    Vector linear;
    Vector angular;

    Impulse() = default;
    constexpr Impulse(const Vector& linearPart, const Vector& angularPart) : linear(linearPart), angular(angularPart) {}

    Impulse& operator+=(const Impulse& other);
    Impulse operator+(const Impulse& other) const;
    Impulse operator*(float s) const;
    bool operator!=(const Impulse& other) const { return linear != other.linear || angular != other.angular; }
};

/// The engine's linear congruential generator. Not thread-safe.
class Random
{
public:
    constexpr Random() : m_Seed(1), m_TimesCalled(0) {}

    /// 0 to 32767.
    int rand();
    /// [0, 1).
    float frand();
    int operator()() { return rand(); }

    unsigned int m_Seed;
    unsigned int m_TimesCalled;
};

/// Colour words are ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
class Color
{
public:
    static unsigned int MakeARGB(unsigned char a, unsigned char r, unsigned char g, unsigned char b)
    {
        return (unsigned int)a << 24 | (unsigned int)r << 16 | (unsigned int)g << 8 | (unsigned int)b;
    }
    static unsigned char GetAlpha(unsigned int argb) { return (unsigned char)(argb >> 24); }
    static unsigned char GetRed(unsigned int argb) { return (unsigned char)(argb >> 16); }
    static unsigned char GetGreen(unsigned int argb) { return (unsigned char)(argb >> 8); }
    static unsigned char GetBlue(unsigned int argb) { return (unsigned char)argb; }
};

enum ShapeType
{
    ShapeType_Cube = 0,
    ShapeType_Box = 1,
    ShapeType_Sphere = 2,
    ShapeType_Capsule = 3,
    ShapeType_Cylinder = 4,
};

/// "Cube", "Box", "Sphere", "Capsule" or "Cylinder", case-sensitive; anything else asserts and
/// gives `ShapeType_Cube`.
ShapeType ShapeTypeFromString(const char* name);

/// Scalar cubic Bezier at t.
float InterpolateCubicBezier(float t, float p0, float p1, float p2, float p3);

class Math
{
public:
    static constexpr float PI = 3.14159274f;
    static constexpr float TwoPI = 6.28318548f;
    static constexpr float OneOverTwoPI = 0.159154937f;
    static constexpr float DegreeToRadianConstant = 0.0174532905f;
    static constexpr float RadianToDegreeConstant = 57.2957802f;

    static const Matrix IdentityMatrix;
    /// Maps clip x, y in [-1, 1] to texture coordinates in [0, 1], y flipped.
    static const Matrix TextureMatrix;
    static const Quaternion IdentityQuaternion;
    static const Vector ZeroVector;
    static const Vector XVector;
    static const Vector YVector;
    static const Vector ZVector;
    static const Vector WVector;
    static const Impulse ZeroImpulse;
    /// The engine-wide generator: seed 1 at start, never reseeded.
    static Random VQRand;

    /// c when a >= b, else d (an unordered comparison gives d).
    static float FastFpCompare(float a, float b, float c, float d) { return a >= b ? c : d; }
    static float Max(float a, float b) { return FastFpCompare(a, b, a, b); }
    static float Min(float a, float b) { return FastFpCompare(a, b, b, a); }
    /// Upper bound first, so lo wins when lo > hi; an unordered x gives lo.
    static float Clamp(float x, float lo, float hi);
    /// Lower bound first, so hi wins when lo > hi.
    static int Clamp(int x, int lo, int hi);
    static int Max(int a, int b) { return a > b ? a : b; }
    static int Min(int a, int b) { return a < b ? a : b; }
    static unsigned int Max(unsigned int a, unsigned int b) { return a > b ? a : b; }
    static unsigned int Min(unsigned int a, unsigned int b) { return a < b ? a : b; }
    static float Abs(float x);
    /// The engine's square root (FastSqrt.h): estimate plus one refinement step, 0 for 0.
    static float Sqrt(float x);
    static float Sin(float x);
    static float Cos(float x);
    static float Tan(float x);
    static float ATan2(float y, float x);
    static void SinCos(float angle, float* sine, float* cosine);
    /// The argument is clamped to [-1, 1] first.
    static float ACos(float x);
    static float ASin(float x);
    static float DegreesToRadians(float degrees) { return degrees * DegreeToRadianConstant; }
    /// 1 for x >= 0 (both zeros), else -1.
    static float FSign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }
    /// Toward zero.
    static int FloatToInt(float x) { return (int)x; }
    /// Toward zero for values from outside (data, scripts): beyond the int range it saturates where
    /// a plain conversion is undefined, and NaN gives 0.
    static int TruncateToInt(float x);
    /// `FloatToInt`(x + 0.5): -2.5 gives -2.
    static int RoundFloatToInt(float x) { return FloatToInt(x + 0.5f); }
    /// Into [-pi, pi].
    static float WrapAngle(float a);
    static float Lerp(float a, float b, float t) { return a + t * (b - a); }

    // Vector helpers. The fourth component follows each operation's own rule (see the comments).
    /// w = a.w + b.w.
    static void Add(Vector* out, const Vector& a, const Vector& b);
    static void Subtract(Vector* out, const Vector& a, const Vector& b);
    /// Componentwise, w included.
    static void Multiply(Vector* out, const Vector& a, const Vector& b);
    static void Scale(Vector* out, const Vector& v, float s);
    static void Negate(Vector* out, const Vector& v);
    static void Lerp(Vector* out, const Vector& a, const Vector& b, float t);
    static void Abs(Vector* out, const Vector& v);
    static void Sin(Vector* out, const Vector& v);
    static void Max(Vector* out, const Vector& a, const Vector& b);
    static void Min(Vector* out, const Vector& a, const Vector& b);
    /// Lower bound first.
    static void Clamp(Vector* out, const Vector& v, const Vector& lo, const Vector& hi);
    /// x, y, z only.
    static float DotProduct(const Vector& a, const Vector& b);
    static float DotProduct4(const Vector& a, const Vector& b);
    static float MagnitudeSquared(const Vector& v);
    static float Magnitude(const Vector& v);
    /// a x b on x, y, z; out's w is left as it was.
    static void CrossProduct(Vector* out, const Vector& a, const Vector& b);
    /// v / |v| on x, y, z, out's w kept. The zero vector asserts and gives (0, 0, 0, 0).
    static void Normalize(Vector* out, const Vector& v);
    /// The point v through m: w = 1.
    static void Transform(Vector* out, const Vector& v, const Matrix& m);
    /// The direction v through m's 3x3 part: w = 0.
    static void Rotate(Vector* out, const Vector& v, const Matrix& m);
    static void Rotate(Vector* out, const Vector& v, const Vector& axis, float angle);
    static void Rotate(Vector* out, const Vector& v, const Quaternion& q);
    /// (v.x, v.y, v.z, 1) through m; w is the transformed w.
    static void Transform(Vector* out, const Vector& v, const Matrix4x4& m);
    static void Transform4(Vector* out, const Vector& v, const Matrix4x4& m);
    /// All four components divided by the length of (x, y, z).
    static void NormalizePlane(Vector* out, const Vector& plane);
    /// The point of segment a-b closest to p (a when a and b coincide).
    static void GetClosestPointOnSegment(const Vector& p, const Vector& a, const Vector& b, Vector* out);
    /// Screen x, y of v after division by |w|; a |w| below 1e-5 divides by the float epsilon.
    static void Project(float* x, float* y, const Vector& v, const Matrix4x4& m);
    /// Back through the inverse of m; perspective scales by the view depth of v.z first. No division
    /// by w follows.
    static void Unproject(Vector* out, const Vector& v, const Matrix4x4& m, float nearPlane, float farPlane,
                          bool perspective);

    // Matrix helpers.
    /// Applies a first, then b (b x a as column-vector matrices).
    static void Multiply(Matrix* out, const Matrix& a, const Matrix& b);
    /// b x a with a extended by (0, 0, 0, 1): a first, then b.
    static void Multiply(Matrix4x4* out, const Matrix& a, const Matrix4x4& b);
    /// All 12 elements times s.
    static void Multiply(Matrix* out, const Matrix& m, float s);
    static void Add(Matrix* out, const Matrix& a, const Matrix& b);
    static void Scale(Matrix* out, const Vector& s);
    /// The inverse affine transform; a 3x3 determinant of exactly 0 leaves out unchanged.
    static void Inverse(Matrix* out, const Matrix& m);
    /// A singular input leaves out unchanged.
    static void Inverse(Matrix4x4* out, const Matrix4x4& m);
    static void Transpose(Matrix4x4* out, const Matrix4x4& m);
    static void RotationX(Matrix* out, float angle);
    static void RotationY(Matrix* out, float angle);
    static void RotationZ(Matrix* out, float angle);
    /// The rotation taking unit vector from onto unit vector to; identity when they are parallel or
    /// opposite.
    static void RotateFromTo(Matrix* out, const Vector& from, const Vector& to);
    static void MatrixToHkTransform(hkTransform* out, const Matrix& m);
    static void MatrixToHkTransform(hkQsTransform* out, const Matrix& m);

    // Quaternion helpers.
    static void Multiply(Quaternion* out, const Quaternion& a, const Quaternion& b);
    static void Add(Quaternion* out, const Quaternion& a, const Quaternion& b);
    static void Subtract(Quaternion* out, const Quaternion& a, const Quaternion& b);
    static void Scale(Quaternion* out, const Quaternion& q, float s);
    /// Componentwise, not normalised, no sign correction.
    static void Lerp(Quaternion* out, const Quaternion& a, const Quaternion& b, float t);
    /// Along the shorter arc; linear weights when the cosine exceeds 0.99999.
    static void Slerp(Quaternion* out, const Quaternion& a, const Quaternion& b, float t);
    /// (0, 0, 0, 0) when the squared length is below 0.00001.
    static void Normalize(Quaternion* out, const Quaternion& q);

    /// The impulse that `CalculateMatrix` turns from into to (rigid transforms).
    static void CalculateImpulse(Impulse* out, const Matrix& from, const Matrix& to);
    /// Rotates from in its own frame by impulse.angular and moves it by impulse.linear.
    static void CalculateMatrix(Matrix* out, const Matrix& from, const Impulse& impulse);

    // Projections for a view looking along +Z: depth near..far maps to 0..1; the GPU forms map it
    // to -1..0 for a view whose z has been negated. fov sets the x scale; y is x times aspect.
    static void Perspective(Matrix4x4* out, float fov, float aspect, float nearPlane, float farPlane);
    static void GPUPerspective(Matrix4x4* out, float fov, float aspect, float nearPlane, float farPlane);
    static void Ortho(Matrix4x4* out, float left, float right, float top, float bottom, float nearPlane,
                      float farPlane);
    static void GPUOrtho(Matrix4x4* out, float left, float right, float top, float bottom, float nearPlane,
                         float farPlane);
    /// The texture-coordinate matrix of a light projected with p.
    static void ComputeOrthoLightProjectionMatrix(Matrix* out, const Matrix4x4& p);
    static void ComputePerspectiveLightProjectionMatrix(Matrix* out, const Matrix4x4& p);
};
