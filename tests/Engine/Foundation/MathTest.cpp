/*
 * Checks the engine's math library against results computed in double precision or worked out by
 * hand, mostly as tables of cases run through one loop. Square roots and scalar helpers come
 * first, then vectors, matrices, quaternions, impulses and projections, and last the random
 * generator, colors, shape names, Havok conversions and volumes. Two conventions run through the
 * expected values: a matrix product applies its first operand first, and the axes and translation
 * of a Matrix are its columns. The shared Near helpers also compare w, because many operations
 * define what happens to it.
 */
#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"

#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/FastSqrt.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Compares w as well, so a wrong fourth component fails the case. With a tolerance of 0 the values
// must be equal, but -0 still passes for 0, unlike with the bitwise operator==.
void ExpectVectorNear(const Vector& actual, const Vector& expected, float tolerance)
{
    EXPECT_NEAR(actual.GetX(), expected.GetX(), tolerance);
    EXPECT_NEAR(actual.GetY(), expected.GetY(), tolerance);
    EXPECT_NEAR(actual.GetZ(), expected.GetZ(), tolerance);
    EXPECT_NEAR(actual.GetW(), expected.GetW(), tolerance);
}

// Covers three rows of four columns; column 3 is the translation, so one tolerance serves both
// rotation elements and distances.
void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.matrix[r][c], expected.matrix[r][c], tolerance) << "element " << r << "," << c;
}

// q and -q describe the same rotation but differ here, so a caller that may get either sign has to
// align them first.
void ExpectQuaternionNear(const Quaternion& actual, const Quaternion& expected, float tolerance)
{
    EXPECT_NEAR(actual.GetX(), expected.GetX(), tolerance);
    EXPECT_NEAR(actual.GetY(), expected.GetY(), tolerance);
    EXPECT_NEAR(actual.GetZ(), expected.GetZ(), tolerance);
    EXPECT_NEAR(actual.GetW(), expected.GetW(), tolerance);
}

// Needed where the sign of zero matters: comparing floats with == treats 0 and -0 as equal.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// A rigid transform: rotation about a (not necessarily unit) axis, then a translation.
Matrix Rigid(const Vector& axis, float angle, const Vector& translation)
{
    // The constructor builds the rotation, and SetTranslation then fills the last column, so the
    // translation is applied after the rotation and is not turned by it.
    Matrix m(axis, angle);
    m.SetTranslation(translation);
    return m;
}

// Clears the full 64 bytes before setting the diagonal, so the result can be compared with memcmp.
Matrix4x4 Identity4x4()
{
    Matrix4x4 m;
    std::memset(&m, 0, sizeof(m));
    for (int i = 0; i < 4; ++i)
        m.matrix[i][i] = 1.0f;
    return m;
}
} // namespace

TEST(FastSqrtTest, EstimateIsWithinTheConsolePrecision)
{
    // The console's estimate instruction is good to 1/4096; the host's must be at least as good.
    for (float x : {1.0f, 2.0f, 3.0f, 0.25f, 0.7f, 1e-30f, 1e-40f, 1.4e-45f, 12345.678f, 1e30f, 3.4e38f})
    {
        SCOPED_TRACE(x);
        // The reference is computed in double, so its own rounding is negligible beside the 1/4096
        // being tested.
        double exact = 1.0 / std::sqrt((double)x);
        EXPECT_LE(std::fabs(VQRSqrtEstimate(x) - exact) / exact, 1.0 / 4096.0);
    }
    for (int i = 0; i < 100000; ++i)
    {
        // Steps through the range from 1 to just under 4. Multiplying x by 4 only halves the
        // reciprocal root, so this span covers each mantissa region for both even and odd
        // exponents.
        float x = 1.0f + (float)i * 0.00003f;
        double exact = 1.0 / std::sqrt((double)x);
        ASSERT_LE(std::fabs(VQRSqrtEstimate(x) - exact) / exact, 1.0 / 4096.0) << x;
    }
}

TEST(FastSqrtTest, EstimateSpecialValuesFollowTheInstruction)
{
    EXPECT_EQ(VQRSqrtEstimate(0.0f), kInf);
    EXPECT_EQ(VQRSqrtEstimate(-0.0f), -kInf);
    // The bit comparison insists on +0; a plain equality check would let -0 through.
    EXPECT_TRUE(SameBits(VQRSqrtEstimate(kInf), 0.0f));
    EXPECT_TRUE(std::isnan(VQRSqrtEstimate(-1.0f)));
    EXPECT_TRUE(std::isnan(VQRSqrtEstimate(kNaN)));
}

TEST(FastSqrtTest, SquareRootTable)
{
    // One refinement of the estimate: within a few float steps of the exact root, not rounded.
    for (float x : {4.0f, 1.0f, 2.0f, 0.01f, 1e-30f, 1e-40f, 1.4e-45f, 9e20f, 3.4e38f, 12345.0f})
    {
        SCOPED_TRACE(x);
        double expected = std::sqrt((double)x);
        EXPECT_NEAR(_FSqrt(x), expected, expected * 5e-7);
        EXPECT_NEAR(Math::Sqrt(x), expected, expected * 5e-7);
        // The reciprocal root is held to the same relative error: 5e-7 times its exact value of 1
        // / expected.
        EXPECT_NEAR(_FrSqrt(x), 1.0 / expected, 5e-7 / expected);
    }
    // Powers of four come out exact.
    EXPECT_EQ(Math::Sqrt(4.0f), 2.0f);
    EXPECT_EQ(Math::Sqrt(1.0f), 1.0f);
    EXPECT_EQ(Math::Sqrt(0.0625f), 0.25f);
}

TEST(FastSqrtTest, ZeroAndInfinityComeBackUnchanged)
{
    // The refined reciprocal root hands back 0 for 0 and infinity for infinity. This differs from
    // the raw estimate, which gives infinity for 0 and 0 for infinity, so the two are not
    // interchangeable at the ends of the range.
    EXPECT_TRUE(SameBits(_FrSqrt(0.0f), 0.0f));
    EXPECT_TRUE(SameBits(_FSqrt(0.0f), 0.0f));
    EXPECT_TRUE(SameBits(Math::Sqrt(0.0f), 0.0f));
    EXPECT_EQ(_FrSqrt(kInf), kInf);
    EXPECT_EQ(_FSqrt(kInf), kInf);
}

TEST(FastSqrtTest, SweepStaysWithinOneRefinementOfExact)
{
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        // The factor runs from 1 to 3.997 in a thousand steps for each exponent from -100 to 99.
        // For i = 1500 that is 2.5 times 2 to the power of -99.
        float x = std::ldexp(1.0f + (float)(i % 1000) * 0.003f, (i / 1000) - 100);
        double exact = std::sqrt((double)x);
        worst = std::max(worst, std::fabs(_FSqrt(x) - exact) / exact);
    }
    EXPECT_LE(worst, 5e-7);
}

TEST(MathScalarTest, ClampAndCompareOrderRules)
{
    // With the bounds reversed, low 3 and high 1, the float form returns the low bound and the int
    // form the high one. A change to the order of the two comparisons would show up here.
    EXPECT_EQ(Math::Clamp(5.0f, 3.0f, 1.0f), 3.0f);
    EXPECT_EQ(Math::Clamp(5, 3, 1), 1);
    EXPECT_EQ(Math::Clamp(kNaN, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(Math::Clamp(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(Math::Clamp(-2, 0, 10), 0);
    // The third argument is chosen when the first is greater than or equal to the second. A NaN
    // fails that comparison, so the fourth comes back.
    EXPECT_EQ(Math::FastFpCompare(kNaN, 0.0f, 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(Math::FastFpCompare(1.0f, 1.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Math::Max(kNaN, 3.0f), 3.0f);
    EXPECT_EQ(Math::Min(2.0f, 3.0f), 2.0f);
    EXPECT_EQ(Math::Max(4u, 7u), 7u);
    EXPECT_EQ(Math::Min(-4, 7), -4);
}

TEST(MathScalarTest, RoundingSignAndAngles)
{
    // The results are held as float, including those of the integer functions. The largest
    // magnitude, -2147483648, is a power of two and survives the conversion exactly.
    struct Case
    {
        const char* name;
        float actual;
        float expected;
        float tolerance;
    };
    // The rounding rows match adding a half and cutting toward zero: -1.7 + 0.5 = -1.2 gives -1.
    // Truncation saturates at the smallest int and turns NaN into 0, and the arc functions accept
    // input slightly or far outside -1 to 1. The Bezier value at 0.5 weighs the points 1, 3, 3, 1:
    // (1 + 15 + 21 + 2) / 8 = 4.875.
    const Case cases[] = {
        {"FSign(-0)", Math::FSign(-0.0f), 1.0f, 0.0f},
        {"FSign(-1e-30)", Math::FSign(-1e-30f), -1.0f, 0.0f},
        {"RoundFloatToInt(2.5)", (float)Math::RoundFloatToInt(2.5f), 3.0f, 0.0f},
        {"RoundFloatToInt(-2.5)", (float)Math::RoundFloatToInt(-2.5f), -2.0f, 0.0f},
        {"RoundFloatToInt(-1.7)", (float)Math::RoundFloatToInt(-1.7f), -1.0f, 0.0f},
        {"FloatToInt(-3.9)", (float)Math::FloatToInt(-3.9f), -3.0f, 0.0f},
        {"TruncateToInt(-2.7)", (float)Math::TruncateToInt(-2.7f), -2.0f, 0.0f},
        {"TruncateToInt(-1e20)", (float)Math::TruncateToInt(-1e20f), -2147483648.0f, 0.0f},
        {"TruncateToInt(NaN)", (float)Math::TruncateToInt(std::nanf("")), 0.0f, 0.0f},
        {"WrapAngle(-7)", Math::WrapAngle(-7.0f), -0.716814f, 1e-5f},
        {"WrapAngle(4)", Math::WrapAngle(4.0f), 4.0f - 6.2831853f, 1e-5f},
        {"WrapAngle(1)", Math::WrapAngle(1.0f), 1.0f, 0.0f},
        {"WrapAngle(20)", Math::WrapAngle(20.0f), 20.0f - 3.0f * 6.2831853f, 1e-5f},
        {"ACos(1.0000001)", Math::ACos(1.0000001f), 0.0f, 0.0f},
        {"ASin(-1.5)", Math::ASin(-1.5f), -1.5707963f, 1e-6f},
        {"DegreesToRadians(180)", Math::DegreesToRadians(180.0f), Math::PI, 1e-6f},
        {"Lerp(2, 6, 0.25)", Math::Lerp(2.0f, 6.0f, 0.25f), 3.0f, 0.0f},
        {"Bezier(0)", InterpolateCubicBezier(0.0f, 1.0f, 5.0f, 7.0f, 2.0f), 1.0f, 0.0f},
        {"Bezier(1)", InterpolateCubicBezier(1.0f, 1.0f, 5.0f, 7.0f, 2.0f), 2.0f, 0.0f},
        {"Bezier(0.5)", InterpolateCubicBezier(0.5f, 1.0f, 5.0f, 7.0f, 2.0f), 4.875f, 1e-6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.actual, c.expected, c.tolerance);
    }
    // Three half turns lie right on the wrap boundary, where rounding decides between PI and -PI,
    // so only the magnitude is checked.
    float wrapped = Math::WrapAngle(3.0f * Math::PI);
    EXPECT_NEAR(std::fabs(wrapped), Math::PI, 4e-7f);
}

TEST(MathVectorTest, FourthComponentContracts)
{
    const Vector a(1.0f, 2.0f, 3.0f, 4.0f);
    const Vector b(-2.0f, 0.5f, 4.0f, 2.0f);
    // The rotation axis is (1, 2, 2), so the row that rotates exactly that vector gets it back
    // unchanged and isolates the effect on w.
    Matrix m = Rigid(Vector(1.0f, 2.0f, 2.0f), 0.7f, Vector(5.0f, -1.0f, 2.0f));
    Matrix4x4 p;
    // With near 1 and far 100, depth maps to 100/99 * z - 100/99 * w. Transform takes w as 1 and
    // keeps the second term; Transform4 uses the given w of 0, so that term vanishes.
    Math::Perspective(&p, 1.2f, 1.5f, 1.0f, 100.0f);
    struct Case
    {
        const char* name;
        std::function<void(Vector*)> op;
        Vector expected;
    };
    // Elementwise operations treat w like x, y and z. CrossProduct and Normalize leave the
    // output's w alone, Transform sets it to 1 and Rotate to 0, whatever the input carried.
    // NormalizePlane divides w by the length of the normal too: (0, 3, 4, 10) has length 5, so w
    // becomes 2.
    const std::vector<Case> cases = {
        {"constructor", [](Vector* out) { *out = Vector(1.0f, 2.0f, 3.0f); }, Vector(1.0f, 2.0f, 3.0f, 0.0f)},
        {"Set3", [](Vector* out) { out->Set(1.0f, 2.0f, 3.0f); }, Vector(1.0f, 2.0f, 3.0f, 0.0f)},
        {"Add", [&](Vector* out) { Math::Add(out, a, b); }, Vector(-1.0f, 2.5f, 7.0f, 6.0f)},
        {"Subtract", [&](Vector* out) { Math::Subtract(out, a, b); }, Vector(3.0f, 1.5f, -1.0f, 2.0f)},
        {"Multiply", [&](Vector* out) { Math::Multiply(out, a, b); }, Vector(-2.0f, 1.0f, 12.0f, 8.0f)},
        {"Scale", [&](Vector* out) { Math::Scale(out, a, 2.0f); }, Vector(2.0f, 4.0f, 6.0f, 8.0f)},
        {"Negate", [&](Vector* out) { Math::Negate(out, a); }, Vector(-1.0f, -2.0f, -3.0f, -4.0f)},
        {"Lerp", [&](Vector* out) { Math::Lerp(out, a, b, 0.5f); }, Vector(-0.5f, 1.25f, 3.5f, 3.0f)},
        {"Abs", [&](Vector* out) { Math::Abs(out, -a); }, a},
        {"Min", [&](Vector* out) { Math::Min(out, a, b); }, Vector(-2.0f, 0.5f, 3.0f, 2.0f)},
        {"Max", [&](Vector* out) { Math::Max(out, a, b); }, Vector(1.0f, 2.0f, 4.0f, 4.0f)},
        {"Clamp",
         [&](Vector* out) { Math::Clamp(out, a, Vector(2.0f, 0.0f, 0.0f, 5.0f), Vector(3.0f, 1.0f, 9.0f, 9.0f)); },
         Vector(2.0f, 1.0f, 3.0f, 5.0f)},
        {"Sin", [&](Vector* out) { Math::Sin(out, Vector(0.0f, Math::PI * 0.5f, 0.0f, Math::PI * 0.5f)); },
         Vector(0.0f, 1.0f, 0.0f, 1.0f)},
        {"operators", [&](Vector* out) { *out = (a + b) * 2.0f - 0.5f * (a * b); }, Vector(-1.0f, 4.5f, 8.0f, 8.0f)},
        {"CrossProduct keeps w",
         [&](Vector* out)
         {
             out->SetW(7.0f);
             Math::CrossProduct(out, Math::XVector, Vector(0.0f, 1.0f, 0.0f, 9.0f));
         },
         Vector(0.0f, 0.0f, 1.0f, 7.0f)},
        {"Normalize keeps w",
         [&](Vector* out)
         {
             out->SetW(7.0f);
             Math::Normalize(out, Vector(3.0f, 0.0f, 4.0f, 2.0f));
         },
         Vector(0.6f, 0.0f, 0.8f, 7.0f)},
        {"Normalize tiny",
         [&](Vector* out)
         {
             *out = Math::ZeroVector;
             // The length is 1e-10, and the vector must still come out with unit length instead of
             // being taken for the zero vector.
             Math::Normalize(out, Vector(1e-10f, 0.0f, 0.0f, 0.0f));
         },
         Vector(1.0f, 0.0f, 0.0f, 0.0f)},
        {"Transform sets w 1", [&](Vector* out) { Math::Transform(out, Vector(0.0f, 0.0f, 0.0f, 9.0f), m); },
         Vector(5.0f, -1.0f, 2.0f, 1.0f)},
        {"Rotate sets w 0", [&](Vector* out) { Math::Rotate(out, Vector(1.0f, 2.0f, 2.0f, 9.0f), m); },
         Vector(1.0f, 2.0f, 2.0f, 0.0f)},
        {"Rotate axis angle",
         [&](Vector* out)
         { Math::Rotate(out, Vector(1.0f, 0.0f, 0.0f, 3.0f), Vector(0.0f, 0.0f, 2.0f), Math::PI * 0.5f); },
         Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"Rotate quaternion",
         [&](Vector* out)
         { Math::Rotate(out, Vector(0.0f, 1.0f, 0.0f, 3.0f), Quaternion(0.7071068f, 0.0f, 0.0f, 0.7071068f)); },
         Vector(0.0f, 0.0f, 1.0f, 0.0f)},
        {"Transform 4x4", [&](Vector* out) { Math::Transform(out, Vector(0.0f, 0.0f, 10.0f, 0.0f), p); },
         Vector(0.0f, 0.0f, 100.0f / 99.0f * 10.0f - 100.0f / 99.0f, 10.0f)},
        {"Transform4 uses w", [&](Vector* out) { Math::Transform4(out, Vector(0.0f, 0.0f, 10.0f, 0.0f), p); },
         Vector(0.0f, 0.0f, 100.0f / 99.0f * 10.0f, 10.0f)},
        {"NormalizePlane", [&](Vector* out) { Math::NormalizePlane(out, Vector(0.0f, 3.0f, 4.0f, 10.0f)); },
         Vector(0.0f, 0.6f, 0.8f, 2.0f)},
        {"FromARGB", [&](Vector* out) { out->FromARGB(Color::MakeARGB(255, 0, 51, 255)); },
         Vector(0.0f, 0.2f, 1.0f, 1.0f)},
        {"SetFloatMax",
         [&](Vector* out)
         {
             out->SetW(5.0f);
             out->SetNegFloatMax();
         },
         Vector(-3.40282347e38f, -3.40282347e38f, -3.40282347e38f, 0.0f)},
        {"GetRow of Matrix",
         [&](Vector* out)
         {
             out->SetW(5.0f);
             m.GetRow(3, out);
         },
         Vector(5.0f, -1.0f, 2.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts from values that no case expects, so a component the operation fails to write is
        // noticed.
        Vector out(11.0f, 12.0f, 13.0f, 14.0f);
        c.op(&out);
        ExpectVectorNear(out, c.expected, 2e-6f * (1.0f + std::fabs(c.expected.GetX()) + std::fabs(c.expected.GetZ())));
    }
}

TEST(MathVectorTest, OutputMayAliasEitherInput)
{
    // A plain function pointer is enough because the lambdas below capture nothing.
    typedef void (*BinaryOp)(Vector*, const Vector&, const Vector&);
    struct Case
    {
        const char* name;
        BinaryOp op;
        bool keepsOutputW;
    };
    const Case cases[] = {
        {"Add", [](Vector* o, const Vector& a, const Vector& b) { Math::Add(o, a, b); }, false},
        {"Subtract", [](Vector* o, const Vector& a, const Vector& b) { Math::Subtract(o, a, b); }, false},
        {"Multiply", [](Vector* o, const Vector& a, const Vector& b) { Math::Multiply(o, a, b); }, false},
        {"CrossProduct", [](Vector* o, const Vector& a, const Vector& b) { Math::CrossProduct(o, a, b); }, true},
        {"Normalize", [](Vector* o, const Vector& a, const Vector&) { Math::Normalize(o, a); }, true},
        {"Transform", [](Vector* o, const Vector& a, const Vector& b) { Math::Transform(o, a, Matrix(b)); }, false},
        {"Lerp", [](Vector* o, const Vector& a, const Vector& b) { Math::Lerp(o, a, b, 0.3f); }, false},
        {"Min", [](Vector* o, const Vector& a, const Vector& b) { Math::Min(o, a, b); }, false},
        {"Clamp lo", [](Vector* o, const Vector& a, const Vector& b) { Math::Clamp(o, a, b, Vector(9, 9, 9, 9)); },
         false},
        {"Clamp hi", [](Vector* o, const Vector& a, const Vector& b) { Math::Clamp(o, b, Vector(-9, -9, -9, -9), a); },
         false},
        {"Closest point",
         [](Vector* o, const Vector& a, const Vector& b)
         { Math::GetClosestPointOnSegment(Vector(0.0f, 1.0f, 0.0f), a, b, o); },
         false},
    };
    const Vector a(1.0f, -2.0f, 3.0f, 0.5f);
    const Vector b(4.0f, 5.0f, -6.0f, 2.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The reference result goes to a separate vector; the runs that follow write over their
        // first or second input. A function that stored x before it had read the inputs completely
        // would differ from this.
        Vector expected(0.0f, 0.0f, 0.0f, 0.0f);
        c.op(&expected, a, b);
        Vector first = a;
        c.op(&first, first, b);
        Vector second = b;
        c.op(&second, a, second);
        for (Vector* aliased : {&first, &second})
        {
            // These operations leave w as it was in the output, and the aliased output began as a
            // copy of a or b, so the expected w has to be taken from there.
            if (c.keepsOutputW)
                expected.SetW(aliased->GetW());
            EXPECT_EQ(*aliased, expected);
        }
    }
}

TEST_F(AssertCaptureTest, NormalizingTheZeroVectorAssertsAndGivesZero)
{
    Vector out(1.0f, 2.0f, 3.0f, 7.0f);
    Math::Normalize(&out, Vector(0.0f, 0.0f, 0.0f, 5.0f));
    ExpectAssert("Trying to normalize a 0 vector");
    // Here w is cleared as well, from 7 to 0, although a successful Normalize keeps it.
    EXPECT_EQ(out, Math::ZeroVector);

    // A parallel look and up make a zero right axis.
    Matrix m(Math::YVector, Math::YVector);
    ExpectAssert("Trying to normalize a 0 vector");
    EXPECT_EQ(m.GetRight(), Math::ZeroVector);
}

TEST(MathVectorTest, EqualityIsBitwiseAndApproximationIgnoresW)
{
    EXPECT_FALSE(Vector(0.0f, 0.0f, 0.0f, 0.0f) == Vector(-0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Vector(1.0f, 2.0f, 3.0f, 0.0f) == Vector(1.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_TRUE(Vector(1.0f, 2.0f, 3.0f, 4.0f) == Vector(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(Vector(1.0f, 2.0f, 3.0f, 0.0f).IsApproximatelyEqualTo(Vector(1.0f, 2.0f, 3.0f, 8.0f), 0.0f));
    // The tolerance limits the distance between the points, not each component: offsets of 0.3 and
    // 0.39 give 0.492, inside 0.5, while 0.3 and 0.41 give 0.508.
    EXPECT_TRUE(Vector(1.0f, 2.0f, 3.0f).IsApproximatelyEqualTo(Vector(1.3f, 2.39f, 3.0f), 0.5f));
    EXPECT_FALSE(Vector(1.0f, 2.0f, 3.0f).IsApproximatelyEqualTo(Vector(1.3f, 2.41f, 3.0f), 0.5f));
}

TEST(MathVectorTest, ClosestPointOnSegment)
{
    // The ends differ in w too, so w shows the interpolation: x = 2 lies a quarter of the way from
    // 1 to 5, and w becomes 0.25 * 2 = 0.5. Points beyond an end give that end.
    const Vector a(1.0f, 1.0f, 0.0f, 0.0f);
    const Vector b(5.0f, 1.0f, 0.0f, 2.0f);
    struct Case
    {
        Vector p;
        Vector expected;
    };
    const Case cases[] = {
        {Vector(-3.0f, 4.0f, 0.0f), a},
        {Vector(9.0f, -4.0f, 2.0f), b},
        {Vector(3.0f, 7.0f, 0.0f), Vector(3.0f, 1.0f, 0.0f, 1.0f)},
        {Vector(2.0f, 1.0f, -1.0f), Vector(2.0f, 1.0f, 0.0f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.p.GetX());
        Vector out;
        Math::GetClosestPointOnSegment(c.p, a, b, &out);
        ExpectVectorNear(out, c.expected, 1e-6f);
    }
    Vector out;
    // A segment of zero length has no direction to project onto; the result must be its only
    // point, not the outcome of a division by zero.
    Math::GetClosestPointOnSegment(Vector(7.0f, 7.0f, 7.0f), a, a, &out);
    EXPECT_EQ(out, a);
}

TEST(MathMatrixTest, MultiplyAppliesTheFirstOperandFirst)
{
    Matrix turn;
    Math::RotationZ(&turn, Math::PI * 0.5f);
    Matrix move(Vector(10.0f, 0.0f, 0.0f));
    Matrix turnThenMove;
    Math::Multiply(&turnThenMove, turn, move);
    Vector out;
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), and the move then gives (10, 1, 0). In the
    // opposite order below, the move gives (11, 0, 0) and the turn swings it to (0, 11, 0).
    Math::Transform(&out, Vector(1.0f, 0.0f, 0.0f), turnThenMove);
    ExpectVectorNear(out, Vector(10.0f, 1.0f, 0.0f, 1.0f), 1e-6f);

    Matrix moveThenTurn;
    Math::Multiply(&moveThenTurn, move, turn);
    Math::Transform(&out, Vector(1.0f, 0.0f, 0.0f), moveThenTurn);
    ExpectVectorNear(out, Vector(0.0f, 11.0f, 0.0f, 1.0f), 1e-5f);

    // Aliasing either operand.
    Matrix aliased = turn;
    Math::Multiply(&aliased, aliased, move);
    EXPECT_EQ(aliased, turnThenMove);
    aliased = move;
    Math::Multiply(&aliased, turn, aliased);
    EXPECT_EQ(aliased, turnThenMove);

    // The 4x4 form: a first, then b.
    Matrix4x4 p;
    Math::Ortho(&p, -20.0f, 20.0f, 10.0f, -10.0f, 0.0f, 10.0f);
    Matrix4x4 combined;
    Math::Multiply(&combined, turnThenMove, p);
    Vector viaCombined, step;
    // Going through the combined matrix has to match the two transforms done one after the other.
    Math::Transform(&viaCombined, Vector(1.0f, 2.0f, 3.0f), combined);
    Math::Transform(&step, Vector(1.0f, 2.0f, 3.0f), turnThenMove);
    Math::Transform(&step, step, p);
    ExpectVectorNear(viaCombined, step, 1e-6f);
}

TEST(MathMatrixTest, ElementwiseScaleAndAdd)
{
    Matrix m = Rigid(Vector(1.0f, 1.0f, 0.0f), 0.3f, Vector(1.0f, 2.0f, 3.0f));
    Matrix twice, sum;
    Math::Multiply(&twice, m, 2.0f);
    Math::Add(&sum, m, m);
    // Bitwise equality is fair here because doubling a float is exact whether it is done by adding
    // or by multiplying. The scale reaches the translation column as well.
    EXPECT_EQ(twice, sum);
    EXPECT_EQ(twice.GetTranslation(), Vector(2.0f, 4.0f, 6.0f));
    Matrix s;
    // Only x, y and z of the scale vector are used; the 9 in w must not show up in the result.
    Math::Scale(&s, Vector(2.0f, 3.0f, 4.0f, 9.0f));
    Vector out;
    Math::Transform(&out, Vector(1.0f, 1.0f, 1.0f), s);
    EXPECT_EQ(out, Vector(2.0f, 3.0f, 4.0f, 1.0f));
}

TEST(MathMatrixTest, InverseUndoesTheTransform)
{
    Matrix scaled = Rigid(Vector(1.0f, -2.0f, 0.5f), 2.1f, Vector(-3.0f, 8.0f, 1.0f));
    Matrix scale;
    Math::Scale(&scale, Vector(2.0f, 0.5f, 3.0f));
    // The scale is applied before the rigid part. With unequal factors, the inverse cannot be had
    // by transposing the rotation, so this case needs the general method.
    Math::Multiply(&scaled, scale, scaled);
    const Matrix cases[] = {Math::IdentityMatrix, Rigid(Vector(0.0f, 0.0f, 1.0f), 0.5f, Vector(1.0f, 2.0f, 3.0f)),
                            Rigid(Vector(1.0f, 1.0f, 1.0f), -2.5f, Vector(100.0f, -50.0f, 7.0f)), scaled};
    for (const Matrix& m : cases)
    {
        SCOPED_TRACE(m.matrix[0][3]);
        Matrix inverse = m;
        Math::Inverse(&inverse, inverse);
        Matrix product;
        Math::Multiply(&product, m, inverse);
        ExpectMatrixNear(product, Math::IdentityMatrix, 5e-5f);
    }

    // The first two columns are parallel, so the determinant is 0 and no inverse exists. Inverse
    // then leaves its output alone, which is why out still holds the matrix it was given.
    Matrix singular(Vector(1.0f, 0.0f, 0.0f), Vector(2.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f), Vector(1, 1, 1));
    Matrix out = cases[1];
    Math::Inverse(&out, singular);
    EXPECT_EQ(out, cases[1]);
}

TEST(MathMatrixTest, Inverse4x4AndTranspose)
{
    Matrix4x4 perspective, ortho, general;
    Math::Perspective(&perspective, 1.0f, 1.77f, 0.5f, 300.0f);
    Math::Ortho(&ortho, -4.0f, 6.0f, 3.0f, -2.0f, 1.0f, 50.0f);
    const float values[16] = {2, 1, 0, 3, -1, 4, 1, 0, 0.5f, 0, 3, 1, 1, 2, -1, 5};
    std::memcpy(general.matrix, values, sizeof(values));
    for (const Matrix4x4* m : {&perspective, &ortho, &general})
    {
        Matrix4x4 inverse = *m;
        Math::Inverse(&inverse, inverse);
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                // The product is written out by hand so that the check does not lean on the
                // library's own 4x4 Multiply.
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += m->matrix[r][k] * inverse.matrix[k][c];
                EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f) << r << "," << c;
            }
        }
        Matrix4x4 transposed = *m;
        Math::Transpose(&transposed, transposed);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(transposed.matrix[r][c], m->matrix[c][r]);
    }
    // The last row becomes twice the first, which makes the determinant 0; the output must keep
    // the identity it was filled with.
    Matrix4x4 singular = general;
    for (int c = 0; c < 4; ++c)
        singular.matrix[3][c] = singular.matrix[0][c] * 2.0f;
    Matrix4x4 out = Identity4x4();
    Math::Inverse(&out, singular);
    Matrix4x4 identity = Identity4x4();
    EXPECT_EQ(std::memcmp(&out, &identity, sizeof(out)), 0);
    Vector row;
    // GetRow(2) returns what is stored as column 2 of the array: its last component is
    // matrix[3][2], the 1 that copies z into w, and not the depth offset in matrix[2][3].
    perspective.GetRow(2, &row);
    EXPECT_EQ(row, Vector(0.0f, 0.0f, perspective.matrix[2][2], 1.0f));
}

TEST(MathMatrixTest, AxisRotationsFollowTheRightHandRule)
{
    struct Case
    {
        const char* name;
        void (*rotation)(Matrix*, float);
        Vector axis;
        Vector in;
        Vector expected;
    };
    const Case cases[] = {
        {"X: y to z", Math::RotationX, Math::XVector, Math::YVector, Math::ZVector},
        {"Y: z to x", Math::RotationY, Math::YVector, Math::ZVector, Math::XVector},
        {"Z: x to y", Math::RotationZ, Math::ZVector, Math::XVector, Math::YVector},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Filled with another rotation and a translation first, so the axis functions must
        // overwrite the whole matrix and not only the elements they turn.
        Matrix m = Rigid(Math::XVector, 0.3f, Vector(1.0f, 2.0f, 3.0f));
        c.rotation(&m, Math::PI * 0.5f);
        EXPECT_EQ(m.GetTranslation(), Math::ZeroVector);
        Vector out;
        Math::Rotate(&out, c.in, m);
        ExpectVectorNear(out, c.expected, 1e-6f);
        // The general axis and angle constructor must agree with the special function for that
        // axis.
        ExpectMatrixNear(Matrix(c.axis, Math::PI * 0.5f), m, 1e-6f);
    }
}

TEST(MathMatrixTest, OrientationFromLookAndUp)
{
    Matrix m(Math::ZVector, Math::YVector);
    ExpectMatrixNear(m, Math::IdentityMatrix, 0.0f);

    // None of these is a unit vector, and the last points almost straight down, close to the case
    // where look and up no longer define a right axis.
    const Vector looks[] = {Vector(1.0f, 2.0f, 3.0f), Vector(-5.0f, 0.1f, 0.0f), Vector(0.0f, -1.0f, 0.01f)};
    for (const Vector& look : looks)
    {
        SCOPED_TRACE(look.GetX());
        Matrix o(Vector(3.0f, 3.0f, 3.0f));
        // The w of 5 in up must not leak into the basis, and the translation set before has to
        // stay.
        o.SetOrientation(look, Vector(0.0f, 1.0f, 0.0f, 5.0f));
        EXPECT_EQ(o.GetTranslation(), Vector(3.0f, 3.0f, 3.0f));
        Vector right = o.GetRight(), up = o.GetUp(), unitLook;
        Math::Normalize(&unitLook, look);
        ExpectVectorNear(o.GetLook(), unitLook, 1e-6f);
        EXPECT_NEAR(Math::Magnitude(right), 1.0f, 1e-6f);
        EXPECT_NEAR(Math::Magnitude(up), 1.0f, 1e-6f);
        EXPECT_NEAR(Math::DotProduct(right, up), 0.0f, 1e-6f);
        Vector upCrossLook;
        // CrossProduct does not write w, and the comparison below includes it.
        upCrossLook.SetW(0.0f);
        Math::CrossProduct(&upCrossLook, up, o.GetLook());
        ExpectVectorNear(upCrossLook, right, 1e-6f);

        // Re-orthonormalising a skewed copy restores the same basis.
        Matrix skewed = o;
        // Tilting up toward look does not change up cross look except in length, so rebuilding the
        // axes around look leads back to the original basis.
        skewed.SetUp(up + o.GetLook() * 0.3f);
        skewed.SetOrthonormalize();
        ExpectMatrixNear(skewed, o, 1e-6f);
    }
}

TEST(MathMatrixTest, ColumnAccessNegateZAndArrays)
{
    Matrix m(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9), Vector(10, 11, 12));
    // The constructor takes right, up, look and translation as columns, so matrix[0][1] is the x
    // of up and matrix[2][3] the z of the translation.
    EXPECT_EQ(m.matrix[0][1], 4.0f);
    EXPECT_EQ(m.matrix[2][3], 12.0f);
    // SetRow(1) replaces the up axis, which is column 1 of the array. The w of 99 has nowhere to
    // go and is dropped.
    m.SetRow(1, Vector(-4.0f, -5.0f, -6.0f, 99.0f));
    EXPECT_EQ(m.GetUp(), Vector(-4.0f, -5.0f, -6.0f, 0.0f));
    float array[9];
    // The nine values come out row by row, so each axis ends up spread over every third element:
    // up is at 1, 4 and 7.
    m.GetFloat3x3Array(array);
    const float expected[9] = {1, -4, 7, 2, -5, 8, 3, -6, 9};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(array[i], expected[i]);
    // Flips the z of all four columns, the translation included.
    m.NegateZ();
    EXPECT_EQ(m.GetRight(), Vector(1.0f, 2.0f, -3.0f));
    EXPECT_EQ(m.GetTranslation(), Vector(10.0f, 11.0f, -12.0f));
    Matrix set;
    set.Set(Vector(1.0f, 2.0f, 3.0f), Math::ZVector, Math::YVector);
    EXPECT_EQ(set, Matrix(Vector(1.0f, 2.0f, 3.0f)));
}

TEST(MathMatrixTest, RotateFromToMapsFromOntoTo)
{
    struct Case
    {
        Vector from;
        Vector to;
    };
    Vector diagonal, skew;
    // The inputs are brought to unit length first. A rotation keeps lengths, so from could not
    // land on to otherwise.
    Math::Normalize(&diagonal, Vector(1.0f, 1.0f, 1.0f));
    Math::Normalize(&skew, Vector(-0.3f, 0.9f, 0.2f));
    const Case cases[] = {{Math::XVector, Math::YVector},
                          {Math::ZVector, Math::XVector},
                          {diagonal, skew},
                          {skew, -Math::ZVector},
                          {Math::YVector, Vector(0.0f, 0.99f, 0.14106736f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to.GetX());
        Matrix m;
        Math::RotateFromTo(&m, c.from, c.to);
        Vector out;
        Math::Rotate(&out, c.from, m);
        // Rotate sets w to 0, while Normalize left the w of diagonal and skew untouched, so the
        // expected vector is rebuilt with a w of 0.
        ExpectVectorNear(out, Vector(c.to.GetX(), c.to.GetY(), c.to.GetZ(), 0.0f), 2e-6f);
        // A rotation: orthonormal and right-handed.
        Vector right = m.GetRight(), up = m.GetUp(), cross;
        cross.SetW(0.0f);
        Math::CrossProduct(&cross, right, up);
        ExpectVectorNear(cross, m.GetLook(), 2e-6f);
        EXPECT_NEAR(Math::Magnitude(right), 1.0f, 2e-6f);
    }
    Matrix m;
    // For opposite directions no single axis is defined, and the function answers with the
    // identity. A caller that needs the half turn has to handle this case itself.
    Math::RotateFromTo(&m, Math::XVector, -Math::XVector);
    EXPECT_EQ(m, Math::IdentityMatrix);
    Math::RotateFromTo(&m, diagonal, diagonal);
    EXPECT_EQ(m, Math::IdentityMatrix);
}

TEST(MathQuaternionTest, MatrixConversionsRoundTrip)
{
    // Includes half turns, where the trace is not positive and a vector component is computed first.
    const Quaternion cases[] = {Math::IdentityQuaternion,
                                Quaternion(1.0f, 0.0f, 0.0f, 0.0f),
                                Quaternion(0.0f, 1.0f, 0.0f, 0.0f),
                                Quaternion(0.0f, 0.0f, 1.0f, 0.0f),
                                Quaternion(0.5f, 0.5f, 0.5f, 0.5f),
                                Quaternion(0.1825742f, -0.3651484f, 0.5477226f, 0.7302967f),
                                Quaternion(0.6f, 0.0f, -0.8f, 0.0f),
                                Quaternion(-0.7f, 0.1f, 0.1f, 0.7f)};
    for (const Quaternion& input : cases)
    {
        SCOPED_TRACE(input.GetX());
        Quaternion q;
        Math::Normalize(&q, input);
        Matrix m;
        m.Set(q, Vector(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(m.GetTranslation(), Vector(1.0f, 2.0f, 3.0f));
        Quaternion back;
        back.Set(m);
        // The conversion back may return -q, which is the same rotation. A negative dot product
        // reveals that, and the sign is flipped before comparing components.
        if (back.GetW() * q.GetW() + back.GetX() * q.GetX() + back.GetY() * q.GetY() + back.GetZ() * q.GetZ() < 0.0f)
            Math::Scale(&back, back, -1.0f);
        ExpectQuaternionNear(back, q, 2e-6f);

        Vector look, up;
        q.Get(&look, &up);
        ExpectVectorNear(look, m.GetLook(), 1e-6f);
        ExpectVectorNear(up, m.GetUp(), 1e-6f);
    }

    // A non-unit quaternion still gives a pure rotation.
    Matrix scaled;
    // Divided by its length this is (0, 0, 0.7071, 0.7071), a quarter turn about z; without that
    // step the matrix would also scale.
    scaled.Set(Quaternion(0.0f, 0.0f, 2.0f, 2.0f), Math::ZeroVector);
    Matrix quarter;
    Math::RotationZ(&quarter, Math::PI * 0.5f);
    ExpectMatrixNear(scaled, quarter, 1e-6f);
}

TEST(MathQuaternionTest, ConstructionFromAnglesAxisAndLook)
{
    Quaternion q;
    // The axis has length 4, yet the result is a unit quaternion: the sine and cosine of 45
    // degrees, half the angle, in z and w.
    q.Set(Vector(0.0f, 0.0f, 4.0f), Math::PI * 0.5f);
    ExpectQuaternionNear(q, Quaternion(0.0f, 0.0f, 0.7071068f, 0.7071068f), 1e-6f);

    // Angles: (qx * qy) * qz, so z is applied first to a vector.
    Quaternion angles;
    angles.Set(Vector(Math::PI * 0.5f, 0.0f, Math::PI * 0.5f));
    Vector out;
    Math::Rotate(&out, Math::XVector, angles);
    // The z turn takes x to y, and the x turn then takes y to z. In the other order the x turn
    // would leave the vector alone and the result would be y.
    ExpectVectorNear(out, Math::ZVector, 1e-6f);

    Quaternion fromLook;
    fromLook.Set(Vector(1.0f, 0.0f, 0.0f), Math::YVector);
    Math::Rotate(&out, Math::ZVector, fromLook);
    ExpectVectorNear(out, Math::XVector, 1e-6f);

    Quaternion identity(1.0f, 2.0f, 3.0f, 4.0f);
    identity.SetIdentity();
    ExpectQuaternionNear(identity, Quaternion(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
}

TEST(MathQuaternionTest, ProductAngleAndAxis)
{
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    ExpectQuaternionNear(i * j, k, 0.0f);
    ExpectQuaternionNear(j * i, Quaternion(0, 0, -1, 0), 0.0f);
    Quaternion aliased = i;
    Math::Multiply(&aliased, aliased, j);
    ExpectQuaternionNear(aliased, k, 0.0f);
    aliased = j;
    Math::Multiply(&aliased, i, aliased);
    ExpectQuaternionNear(aliased, k, 0.0f);

    struct Case
    {
        Quaternion q;
        float angle;
        Vector axis;
    };
    const float h = 0.7071068f;
    // Negating a quaternion keeps the rotation, so the second row gives the same angle and axis as
    // the first. In the third only w is negative: three quarter turns about z, reported as one
    // quarter turn about -z. The fourth is not of unit length, and the identity has no axis, so it
    // yields the zero vector.
    const Case cases[] = {{Quaternion(0.0f, 0.0f, h, h), Math::PI * 0.5f, Math::ZVector},
                          {Quaternion(0.0f, 0.0f, -h, -h), Math::PI * 0.5f, Math::ZVector},
                          {Quaternion(0.0f, 0.0f, h, -h), Math::PI * 0.5f, -Math::ZVector},
                          {Quaternion(0.0f, 3.0f, 0.0f, 0.0f), Math::PI, Math::YVector},
                          {Math::IdentityQuaternion, 0.0f, Math::ZeroVector}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.q.GetW());
        EXPECT_NEAR(c.q.GetAngle(), c.angle, 1e-5f);
        // Filled with 9 so that a component GetAxisAngle does not write, w included, fails the
        // comparison.
        Vector axis(9.0f, 9.0f, 9.0f, 9.0f);
        c.q.GetAxisAngle(&axis);
        ExpectVectorNear(axis, Vector(c.axis.GetX(), c.axis.GetY(), c.axis.GetZ(), 0.0f), 1e-6f);
    }
}

TEST(MathQuaternionTest, InterpolationAndNormalisation)
{
    const Quaternion a = Math::IdentityQuaternion;
    const Quaternion quarter(0.0f, 0.0f, 0.7071068f, 0.7071068f);
    Quaternion out;
    Math::Slerp(&out, a, quarter, 0.5f);
    // Halfway through a quarter turn is 45 degrees, and a quaternion stores half of that: the sine
    // and cosine of 22.5 degrees.
    ExpectQuaternionNear(out, Quaternion(0.0f, 0.0f, 0.3826834f, 0.9238795f), 1e-6f);
    Math::Slerp(&out, a, quarter, 0.0f);
    ExpectQuaternionNear(out, a, 1e-6f);
    Math::Slerp(&out, a, quarter, 1.0f);
    ExpectQuaternionNear(out, quarter, 1e-6f);

    // The shorter arc: -quarter is the same rotation, and the result matches the positive form.
    Quaternion negated;
    Math::Scale(&negated, quarter, -1.0f);
    Math::Slerp(&out, a, negated, 0.5f);
    ExpectQuaternionNear(out, Quaternion(0.0f, 0.0f, 0.3826834f, 0.9238795f), 1e-6f);

    // Nearly equal rotations use the linear weights.
    Quaternion close(0.0f, 0.0f, 0.001f, 0.9999995f);
    Math::Slerp(&out, a, close, 0.25f);
    ExpectQuaternionNear(out, Quaternion(0.0f, 0.0f, 0.00025f, 0.75f + 0.25f * 0.9999995f), 1e-7f);

    // Unlike Slerp, this mixes the components as they are: it neither picks the shorter arc nor
    // restores unit length, so w passes through 0.
    Math::Lerp(&out, Quaternion(0, 0, 0, 1), Quaternion(0, 0, 1, -1), 0.5f);
    ExpectQuaternionNear(out, Quaternion(0.0f, 0.0f, 0.5f, 0.0f), 0.0f);
    Math::Add(&out, Quaternion(1, 2, 3, 4), Quaternion(1, 1, 1, 1));
    Math::Subtract(&out, out, Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    ExpectQuaternionNear(out, Quaternion(1.5f, 2.5f, 3.5f, 4.5f), 0.0f);

    Math::Normalize(&out, Quaternion(0.0f, 3.0f, 0.0f, 4.0f));
    ExpectQuaternionNear(out, Quaternion(0.0f, 0.6f, 0.0f, 0.8f), 1e-6f);
    // A quaternion this short, with a length near 0.0028, becomes all zeros and not a unit
    // quaternion. Vectors differ: one of length 1e-10 is still normalized.
    Math::Normalize(&out, Quaternion(0.002f, 0.0f, 0.0f, 0.002f));
    ExpectQuaternionNear(out, Quaternion(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
}

TEST(MathImpulseTest, CalculateMatrixUndoesCalculateImpulse)
{
    struct Case
    {
        const char* name;
        Matrix from;
        Matrix to;
    };
    // The last row turns by 3.1 radians, close to a half turn, where the direction of the rotation
    // axis is hardest to recover.
    const Case cases[] = {
        {"translation only", Matrix(Vector(1.0f, 2.0f, 3.0f)), Matrix(Vector(-4.0f, 0.5f, 3.0f))},
        {"rotation about z", Math::IdentityMatrix, Rigid(Math::ZVector, 0.8f, Math::ZeroVector)},
        {"rotated frames", Rigid(Vector(1.0f, 2.0f, 0.5f), 1.1f, Vector(3.0f, -2.0f, 8.0f)),
         Rigid(Vector(-0.5f, 1.0f, 2.0f), -2.0f, Vector(0.0f, 1.0f, 9.0f))},
        {"half turn", Rigid(Math::XVector, 0.3f, Vector(1, 1, 1)),
         Rigid(Vector(0.0f, 1.0f, 0.0f), 3.1f, Vector(1, 1, 1))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Impulse impulse;
        Math::CalculateImpulse(&impulse, c.from, c.to);
        // The linear part is the plain difference of the two translations in world space, even
        // when the starting frame is rotated.
        ExpectVectorNear(impulse.linear, c.to.GetTranslation() - c.from.GetTranslation(), 1e-6f);
        Matrix out;
        Math::CalculateMatrix(&out, c.from, impulse);
        ExpectMatrixNear(out, c.to, 2e-6f);
    }

    Impulse none;
    const Matrix same = Rigid(Math::ZVector, 0.0f, Vector(1.0f, 2.0f, 3.0f));
    // Two equal matrices must give exactly zero, and a zero impulse must return the starting
    // matrix bit for bit, so a body at rest does not drift.
    Math::CalculateImpulse(&none, same, same);
    EXPECT_FALSE(none != Math::ZeroImpulse);
    Matrix out;
    Math::CalculateMatrix(&out, same, Math::ZeroImpulse);
    EXPECT_EQ(out, same);
}

TEST(MathImpulseTest, Operators)
{
    Impulse a(Vector(1.0f, 2.0f, 3.0f), Vector(0.0f, 1.0f, 0.0f));
    Impulse b(Vector(1.0f, 1.0f, 1.0f), Vector(0.5f, 0.0f, 0.0f));
    Impulse sum = a + b;
    EXPECT_EQ(sum.linear, Vector(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(sum.angular, Vector(0.5f, 1.0f, 0.0f));
    a += b;
    EXPECT_FALSE(a != sum);
    Impulse scaled = b * 2.0f;
    EXPECT_EQ(scaled.angular, Vector(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(scaled != b);
}

TEST(MathProjectionTest, MatrixElements)
{
    // The angle of 90 degrees is horizontal: x scales by cot(45) = 1 and y by that times the
    // aspect ratio of 2. Depth uses far / (far - near) = 1.1. p is reused for the GPU form right
    // after, so the engine form is built again in pp.
    Matrix4x4 p;
    Math::Perspective(&p, Math::PI * 0.5f, 2.0f, 1.0f, 11.0f);
    const float perspective[4][4] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.1f, -1.1f}, {0, 0, 1, 0}};
    Math::GPUPerspective(&p, Math::PI * 0.5f, 2.0f, 1.0f, 11.0f);
    // Only the depth row differs from the engine form: -near / (far - near) = -0.1, with the same
    // offset of -1.1.
    const float gpuPerspective[4][4] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -0.1f, -1.1f}, {0, 0, 1, 0}};
    Matrix4x4 o, g;
    // The arguments are left, right, top, bottom, near and far. For x this gives 2 / (6 + 2) =
    // 0.25 and -(6 - 2) / 8 = -0.5; for depth 1 / (6 - 2) = 0.25 and -2 / 4 = -0.5.
    Math::Ortho(&o, -2.0f, 6.0f, 3.0f, -1.0f, 2.0f, 6.0f);
    const float ortho[4][4] = {{0.25f, 0, 0, -0.5f}, {0, 0.5f, 0, -0.5f}, {0, 0, 0.25f, -0.5f}, {0, 0, 0, 1}};
    Math::GPUOrtho(&g, -2.0f, 6.0f, 3.0f, -1.0f, 2.0f, 6.0f);
    const float gpuOrtho[4][4] = {{0.25f, 0, 0, -0.5f}, {0, 0.5f, 0, -0.5f}, {0, 0, -0.25f, -1.5f}, {0, 0, 0, 1}};
    Matrix4x4 pp;
    Math::Perspective(&pp, Math::PI * 0.5f, 2.0f, 1.0f, 11.0f);
    struct Case
    {
        const char* name;
        const Matrix4x4* actual;
        const float (*expected)[4];
    };
    const Case cases[] = {{"Perspective", &pp, perspective},
                          {"GPUPerspective", &p, gpuPerspective},
                          {"Ortho", &o, ortho},
                          {"GPUOrtho", &g, gpuOrtho}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(c.actual->matrix[r][col], c.expected[r][col], 1e-6f) << r << "," << col;
    }
}

TEST(MathProjectionTest, DepthRanges)
{
    const float n = 0.5f, f = 200.0f;
    Matrix4x4 p, gp, o, go;
    Math::Perspective(&p, 1.0f, 1.5f, n, f);
    Math::GPUPerspective(&gp, 1.0f, 1.5f, n, f);
    Math::Ortho(&o, -10.0f, 10.0f, 5.0f, -5.0f, n, f);
    Math::GPUOrtho(&go, -10.0f, 10.0f, 5.0f, -5.0f, n, f);
    struct Case
    {
        float depth;
        float engine;
        float gpu;
    };
    // The engine forms map near to 0 and far to 1, the GPU forms near to -1 and far to 0.
    const Case cases[] = {{n, 0.0f, -1.0f}, {f, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Vector clip;
        Math::Transform(&clip, Vector(1.0f, 1.0f, c.depth), p);
        EXPECT_NEAR(clip.GetZ() / clip.GetW(), c.engine, 1e-5f);
        Math::Transform(&clip, Vector(1.0f, 1.0f, c.depth), o);
        EXPECT_NEAR(clip.GetZ(), c.engine, 1e-5f);
        // The GPU forms see the view with z negated; the graphics processor's perspective divide
        // takes w = -z.
        Math::Transform(&clip, Vector(1.0f, 1.0f, -c.depth), gp);
        // The last row of the matrix yields w = -depth for this point, so the division uses the
        // depth itself and not the w that Transform returned.
        EXPECT_NEAR(clip.GetZ() / c.depth, c.gpu, 1e-5f);
        Math::Transform(&clip, Vector(1.0f, 1.0f, -c.depth), go);
        EXPECT_NEAR(clip.GetZ(), c.gpu, 1e-5f);
    }
}

TEST(MathProjectionTest, ProjectAndUnprojectRoundTrip)
{
    const float n = 1.0f, f = 100.0f;
    Matrix4x4 p, o;
    Math::Perspective(&p, 1.2f, 1.6f, n, f);
    Math::Ortho(&o, -8.0f, 8.0f, 4.5f, -4.5f, n, f);
    const Vector points[] = {Vector(0.0f, 0.0f, 1.0f), Vector(2.0f, -1.0f, 10.0f), Vector(-30.0f, 12.0f, 80.0f),
                             Vector(0.5f, 0.25f, 99.0f)};
    for (const Vector& v : points)
    {
        SCOPED_TRACE(v.GetZ());
        Vector clip;
        Math::Transform(&clip, v, p);
        Vector ndc(clip.GetX() / clip.GetW(), clip.GetY() / clip.GetW(), clip.GetZ() / clip.GetW());
        float x, y;
        Math::Project(&x, &y, v, p);
        EXPECT_NEAR(x, ndc.GetX(), 1e-5f);
        EXPECT_NEAR(y, ndc.GetY(), 1e-5f);
        Vector back;
        Math::Unproject(&back, ndc, p, n, f, true);
        // Projected depth is not linear: an error in it grows with the square of the distance when
        // it is turned back into z, and the tolerance grows with it.
        ExpectVectorNear(back, Vector(v.GetX(), v.GetY(), v.GetZ(), 1.0f), 1e-5f * v.GetZ() * v.GetZ());

        // An orthographic projection leaves w at 1, so the result can go to Unproject without a
        // divide, and the error grows only in proportion to z.
        Math::Transform(&clip, v, o);
        Math::Unproject(&back, clip, o, n, f, false);
        ExpectVectorNear(back, Vector(v.GetX(), v.GetY(), v.GetZ(), 1.0f), 2e-6f * v.GetZ());
    }

    // Behind the viewer the divide uses |w|, so the point is not mirrored through the origin.
    float x, y;
    // w is -10 here. Dividing by it would make x negative and put the point on the wrong side of
    // the screen.
    Math::Project(&x, &y, Vector(2.0f, 0.0f, -10.0f), p);
    EXPECT_GT(x, 0.0f);
    // At w = 0 the divide is by the float epsilon, not by 0.
    Math::Project(&x, &y, Vector(1e-6f, 0.0f, 0.0f), p);
    EXPECT_NEAR(x, p.matrix[0][0] * 1e-6f / 1.1920929e-07f, 1e-3f);
    EXPECT_TRUE(std::isfinite(x));
}

TEST(MathProjectionTest, LightProjectionAndTextureMatrices)
{
    Matrix4x4 p;
    std::memset(&p, 0, sizeof(p));
    // Only the elements that matter are set, each to a different value. The orthographic form
    // takes its w from matrix[3][3] = 5 and has a zero look column; the perspective form takes it
    // from matrix[3][2] = 3 and has a zero translation. In both, x is halved, y is halved and
    // negated, and half of w is added as the offset.
    p.matrix[0][0] = 2.0f;
    p.matrix[1][1] = 4.0f;
    p.matrix[3][2] = 3.0f;
    p.matrix[3][3] = 5.0f;
    Matrix ortho, perspective;
    Math::ComputeOrthoLightProjectionMatrix(&ortho, p);
    Math::ComputePerspectiveLightProjectionMatrix(&perspective, p);
    EXPECT_EQ(ortho,
              Matrix(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, -2.0f, 0.0f), Math::ZeroVector, Vector(2.5f, 2.5f, 5.0f)));
    EXPECT_EQ(perspective,
              Matrix(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, -2.0f, 0.0f), Vector(1.5f, 1.5f, 3.0f), Math::ZeroVector));

    struct Case
    {
        Vector clip;
        Vector texture;
    };
    // Maps the range -1 to 1 onto 0 to 1 and turns y over, so the upper left corner (-1, 1)
    // becomes the texture origin.
    const Case cases[] = {{Vector(-1.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 1.0f)},
                          {Vector(1.0f, -1.0f, 0.0f), Vector(1.0f, 1.0f, 1.0f, 1.0f)},
                          {Vector(0.0f, 0.0f, 0.0f), Vector(0.5f, 0.5f, 1.0f, 1.0f)}};
    for (const Case& c : cases)
    {
        Vector out;
        Math::Transform(&out, c.clip, Math::TextureMatrix);
        EXPECT_EQ(out, c.texture);
    }
}

TEST(MathConstantsTest, ValuesAndAxes)
{
    EXPECT_EQ(Math::PI, 3.14159274f);
    EXPECT_EQ(Math::TwoPI, 6.28318548f);
    EXPECT_EQ(Math::OneOverTwoPI, 0.159154937f);
    EXPECT_EQ(Math::RadianToDegreeConstant, 57.2957802f);
    EXPECT_EQ(Math::WVector, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Math::ZeroImpulse.angular, Math::ZeroVector);
    Matrix m(Math::XVector, Math::YVector, Math::ZVector);
    EXPECT_EQ(m, Math::IdentityMatrix);
    // Gives SetIdentity a translation to remove, since a matrix that is already the identity would
    // pass without any work.
    m.SetTranslation(Vector(1.0f, 1.0f, 1.0f));
    m.SetIdentity();
    EXPECT_EQ(m, Math::IdentityMatrix);
}

TEST(RandomTest, LinearCongruentialSequenceFromSeedOne)
{
    // Looks at the engine-wide instance as the process starts it; run whole, earlier tests drew from it.
    if (!InFreshProcess())
    {
        // The name must match this test's suite and name exactly, because the new process uses it
        // to pick the test to run. The checks below are then made only in that process.
        EXPECT_TRUE(PassesInAFreshProcess("RandomTest.LinearCongruentialSequenceFromSeedOne"));
        return;
    }
    Random r;
    // The sequence of the sample rand() in the C standard for seed 1. Anything that relies on
    // repeatable random numbers depends on it staying the same.
    const int expected[] = {16838, 5758, 10113, 17515, 31051};
    for (int value : expected)
        EXPECT_EQ(r.rand(), value);
    EXPECT_EQ(r.m_TimesCalled, 5u);
    Random other;
    // frand divides the next integer by 32768, so it stays below 1. It draws from the same
    // sequence as rand and operator(), and each draw raises the call count.
    EXPECT_EQ(other.frand(), 16838.0f / 32768.0f);
    EXPECT_EQ(other(), 5758);
    EXPECT_EQ(other.m_TimesCalled, 2u);
    // The engine-wide instance starts in the same state.
    EXPECT_EQ(Math::VQRand.m_Seed, 1u);
    EXPECT_EQ(Math::VQRand.rand(), 16838);
}

TEST(ColorTest, ChannelsOfAnArgbWord)
{
    // Four different bytes, so two swapped channels cannot cancel out. Alpha occupies the top byte
    // and blue the lowest.
    unsigned int word = Color::MakeARGB(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(Color::GetAlpha(word), 0x12);
    EXPECT_EQ(Color::GetRed(word), 0x34);
    EXPECT_EQ(Color::GetGreen(word), 0x56);
    EXPECT_EQ(Color::GetBlue(word), 0x78);
}

TEST_F(AssertCaptureTest, ShapeTypeNames)
{
    struct Case
    {
        const char* name;
        ShapeType type;
    };
    const Case cases[] = {{"Cube", ShapeType_Cube},
                          {"Box", ShapeType_Box},
                          {"Sphere", ShapeType_Sphere},
                          {"Capsule", ShapeType_Capsule},
                          {"Cylinder", ShapeType_Cylinder}};
    for (const Case& c : cases)
        EXPECT_EQ(ShapeTypeFromString(c.name), c.type) << c.name;
    // The lookup is case sensitive, and an unknown name falls back to the cube. Since Cube is also
    // a valid answer, only the assertion tells the two apart.
    EXPECT_EQ(ShapeTypeFromString("box"), ShapeType_Cube);
    ExpectAssert("No matching enum found for box");
}

TEST(HavokMathTest, ConversionsKeepTheLayout)
{
    static_assert(sizeof(Vector) == 16, "Vector is the kit vector's 16 bytes");
    static_assert(sizeof(Matrix) == 48 && sizeof(Matrix4x4) == 64 && sizeof(Quaternion) == 16, "sizes");
    Vector v(1.0f, 2.0f, 3.0f, 4.0f);
    const hkVector4& kit = v;
    EXPECT_EQ(kit(3), 4.0f);
    hkVector4 source;
    source.set(5.0f, 6.0f, 7.0f, 8.0f);
    v = source;
    EXPECT_EQ(v, Vector(5.0f, 6.0f, 7.0f, 8.0f));

    Matrix m = Rigid(Vector(1.0f, -1.0f, 2.0f), 0.9f, Vector(4.0f, 5.0f, 6.0f));
    hkTransform t;
    Math::MatrixToHkTransform(&t, m);
    EXPECT_EQ(t.m_translation(2), 6.0f);
    // Column 1 of the Havok rotation is the up axis, as in Matrix, so no transposition takes place
    // in either direction.
    EXPECT_EQ(t.m_rotation.getColumn(1)(0), m.matrix[0][1]);
    Matrix back;
    back = t;
    EXPECT_EQ(back, m);

    Matrix scaled;
    Math::Scale(&scaled, Vector(2.0f, 3.0f, 0.5f));
    // The scale comes first and the rigid part second. An hkTransform holds only rotation and
    // translation, so a scaled matrix needs the hkQsTransform overload, which splits the scale
    // off; the computation involved calls for a tolerance on the way back.
    Math::Multiply(&scaled, scaled, m);
    hkQsTransform qs;
    Math::MatrixToHkTransform(&qs, scaled);
    EXPECT_NEAR(qs.m_scale(1), 3.0f, 1e-5f);
    back = qs;
    ExpectMatrixNear(back, scaled, 1e-5f);
}

TEST(VolumeTest, SettersExtentsAndBoundingRadius)
{
    Volume volume;
    EXPECT_EQ(ShapeType_Box, volume.GetShape());
    volume.SetWidth(2.0f);
    volume.SetHeight(4.0f);
    volume.SetDepth(4.0f);
    EXPECT_EQ(Vector(2.0f, 4.0f, 4.0f), volume.GetDimensions());
    // Extents are half the dimensions, measured from the centre.
    EXPECT_EQ(Vector(1.0f, 2.0f, 2.0f), volume.GetExtents());
    // sqrt(4 + 16 + 16) / 2
    EXPECT_FLOAT_EQ(3.0f, volume.GetBoundingRadius());
    // Constructed first and assigned afterwards, so that the assignment operator is tested and not
    // the copy constructor.
    Volume copy;
    copy = volume;
    EXPECT_EQ(4.0f, copy.GetDepth());
}
