/*
 * Checks the camera's settings, its cached matrices and frustum, and the box, sphere and frustum
 * tests built around it. Most cases use one simple view, made by MakePerspective, in which the
 * half-width of the picture equals the depth, so expected values can be worked out by hand. The
 * caches are filled on demand by the getters and emptied by the setters; the tests fill them first
 * and then look for stale results. A new camera takes its shape from a global hook, which the
 * fixture therefore installs before the test body creates one.
 */
#include "Tools/Engine/Camera/Camera.h"

#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectNear(const Vector& expected, const Vector& actual, float tolerance)
{
    EXPECT_NEAR(expected.GetX(), actual.GetX(), tolerance);
    EXPECT_NEAR(expected.GetY(), actual.GetY(), tolerance);
    EXPECT_NEAR(expected.GetZ(), actual.GetZ(), tolerance);
}

// Exact on purpose: both matrices come from the same computation on the same settings, so no
// rounding difference is expected.
bool SameMatrix(const Matrix4x4& a, const Matrix4x4& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.matrix[r][c] != b.matrix[r][c])
                return false;
    return true;
}

// Walks the six planes as an array starting at leftPlane, so they have to stay adjacent and of one
// type in ViewFrustum. W is compared separately, so the result does not depend on whether Vector's
// own comparison looks at it.
bool SamePlanes(const ViewFrustum& a, const ViewFrustum& b)
{
    const Vector* pa = &a.leftPlane;
    const Vector* pb = &b.leftPlane;
    for (int i = 0; i < 6; ++i)
        if (pa[i] != pb[i] || pa[i].GetW() != pb[i].GetW())
            return false;
    return true;
}

class CameraTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        // The lambda captures nothing, which is what lets it convert to the plain function pointer
        // of the hook.
        g_CameraHooks.m_pGetAspectRatio = [] { return 16.0f / 9.0f; };
    }
    void TearDown() override
    {
        // The hook is global, so it is cleared here to keep this shape from reaching cameras made
        // by other tests.
        g_CameraHooks.m_pGetAspectRatio = nullptr;
        AssertCaptureTest::TearDown();
    }

    /// A perspective camera at the origin looking along +z, 90 degrees wide, square picture.
    static void MakePerspective(Camera* pCamera)
    {
        // The mode comes first because setting the aspect ratio of an orthographic camera asserts.
        // The width of 90 degrees is the default field of view and is not set here.
        pCamera->SetMode(Camera::Mode_Perspective);
        pCamera->SetAspectRatio(1.0f);
        pCamera->SetZClipPlanes(1.0f, 100.0f);
    }
};

TEST_F(CameraTest, NewCameraIsOrthographicAtTheOriginWithTheRenderersShape)
{
    Camera camera;
    EXPECT_TRUE(camera.IsOrthographic());
    float width = 0.0f, height = 0.0f;
    camera.GetDimensions(&width, &height);
    EXPECT_EQ(16.0f, width);
    // The height follows from the width and the hook's ratio: 16 / (16 / 9) = 9. The expression is
    // repeated rather than written as 9 so that the exact comparison sees the same rounding.
    EXPECT_EQ(16.0f / (16.0f / 9.0f), height);
    EXPECT_EQ(1.0f, camera.GetNearClipPlane());
    EXPECT_EQ(6000.0f, camera.GetFarClipPlane());
    Vector position, look;
    camera.GetPosition(&position);
    camera.GetDirection(&look);
    EXPECT_EQ(Math::ZeroVector, position);
    EXPECT_EQ(Math::ZVector, look);
    float focal = -1.0f;
    camera.GetOutOfFocusIntensity(&focal);
    EXPECT_EQ(0.0f, focal);

    // A value no camera would return: the refused getter has to leave the output as it was.
    float fov = 123.0f;
    camera.GetFOV(&fov);
    ExpectAssert("Attempting to get FOV for an orthographic camera");
    EXPECT_EQ(123.0f, fov);
    camera.SetFOV(1.0f);
    ExpectAssert("Attempting to set FOV for an orthographic camera");
    camera.SetAspectRatio(2.0f);
    ExpectAssert("Use SetOrthographicDimensions instead");

    // After the switch the defaults are still there, which also shows that the refused SetFOV(1)
    // and SetAspectRatio(2) above stored nothing.
    camera.SetMode(Camera::Mode_Perspective);
    camera.GetFOV(&fov);
    EXPECT_EQ(90.0f * 0.01745329f, fov);
    float aspect = 0.0f;
    camera.GetAspectRatio(&aspect);
    EXPECT_EQ(16.0f / 9.0f, aspect);
}

TEST_F(CameraTest, WithoutARendererTheShapeIsStandard)
{
    g_CameraHooks.m_pGetAspectRatio = nullptr;
    Camera camera;
    // Without the hook the ratio falls back to 4:3, and 16 / (4 / 3) = 12.
    EXPECT_EQ(12.0f, camera.GetOrthographicHeight());
}

TEST_F(CameraTest, PerspectiveDimensionsAreThePictureAtTheFarPlane)
{
    Camera camera;
    camera.SetMode(Camera::Mode_Perspective);
    float width = 0.0f, height = 0.0f;
    camera.GetDimensions(&width, &height);
    // The default far plane is at 6000 and half of 90 degrees has a tangent of 1, so the width is
    // 2 x 6000 = 12000.
    EXPECT_NEAR(12000.0f, width, 0.01f);
    EXPECT_FLOAT_EQ(width / (16.0f / 9.0f), height);
}

TEST_F(CameraTest, NoCacheIsStaleAfterASetter)
{
    using Setter = void (*)(Camera*);
    // One entry per setter. Each value has to differ from what MakePerspective sets, since the
    // loop also expects the view-projection matrix to change.
    const struct
    {
        const char* name;
        Setter set;
    } cases[] = {
        {"SetPosition", [](Camera* c) { c->SetPosition(Vector(3.0f, -2.0f, 7.0f)); }},
        {"SetOrientation", [](Camera* c) { c->SetOrientation(Vector(1.0f, 0.0f, 1.0f), Math::YVector); }},
        {"SetWorldMatrix", [](Camera* c) { c->SetWorldMatrix(Matrix(Math::YVector, 0.5f)); }},
        {"SetFOV", [](Camera* c) { c->SetFOV(0.5f); }},
        {"SetAspectRatio", [](Camera* c) { c->SetAspectRatio(2.0f); }},
        {"SetZClipPlanes", [](Camera* c) { c->SetZClipPlanes(2.0f, 50.0f); }},
        {"SetNearClipPlane", [](Camera* c) { c->SetNearClipPlane(0.5f); }},
        {"SetFarClipPlane", [](Camera* c) { c->SetFarClipPlane(10.0f); }},
        {"SetMode", [](Camera* c) { c->SetMode(Camera::Mode_Orthographic); }},
        {"SetOrthographicDimensions",
         [](Camera* c)
         {
             // Changing the mode empties the caches by itself. Filling them again before the last
             // call makes SetOrthographicDimensions the one that has to empty them.
             c->SetMode(Camera::Mode_Orthographic);
             c->GetFrustum();
             c->SetOrthographicDimensions(4.0f, 3.0f);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera camera;
        MakePerspective(&camera);
        Matrix4x4 before;
        // Both caches are filled before the setter runs; if they were empty, the checks after it
        // would pass without proving anything.
        camera.GetViewProjectionMatrix(&before);
        camera.GetFrustum();
        ASSERT_TRUE(camera.IsFrustumComputed());
        c.set(&camera);
        // Must be read before any getter below, because the getters fill the caches again.
        EXPECT_FALSE(camera.IsViewProjectionMatrixComputed());
        EXPECT_FALSE(camera.IsFrustumComputed());

        // A copy starts with empty caches: what it computes is the truth for the new settings.
        Camera fresh;
        fresh.Copy(camera);
        Matrix4x4 expected, actual;
        fresh.GetViewProjectionMatrix(&expected);
        camera.GetViewProjectionMatrix(&actual);
        EXPECT_TRUE(SameMatrix(expected, actual));
        EXPECT_FALSE(SameMatrix(before, actual));
        EXPECT_TRUE(SamePlanes(*fresh.GetFrustum(), *camera.GetFrustum()));
        EXPECT_TRUE(camera.IsFrustumComputed());

        Matrix view, product;
        camera.GetViewMatrix(&view);
        // The view matrix is the inverse of the world matrix, so their product is the identity up
        // to rounding.
        Math::Multiply(&product, camera.GetWorldMatrix(), view);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(Math::IdentityMatrix.matrix[r][k], product.matrix[r][k], 1e-5f);
    }
}

TEST_F(CameraTest, CopyTakesEverythingButTheCaches)
{
    Camera source;
    MakePerspective(&source);
    source.SetPosition(Vector(1.0f, 2.0f, 3.0f));
    source.GetFrustum();
    Camera copy;
    // The target's own frustum is computed first, so Copy has to drop a cache that is already
    // filled and not merely refrain from copying one.
    copy.GetFrustum();
    copy.Copy(source);
    EXPECT_FALSE(copy.IsFrustumComputed());
    EXPECT_TRUE(copy.IsPerspective());
    EXPECT_EQ(source.GetWorldMatrix(), copy.GetWorldMatrix());
    EXPECT_EQ(100.0f, copy.GetFarClipPlane());
}

TEST_F(CameraTest, BoxesTouchingAPlaneAreVisibleAndAtTheRadiusWhollyInside)
{
    Camera camera;
    MakePerspective(&camera);
    const ViewFrustum* pFrustum = camera.GetFrustum();
    // The near plane is z = 1 facing +z: a box of half-size r centred at z = 1 + offset has distance
    // offset from it.
    const float r = 0.25f;
    const struct
    {
        float offset;
        int visible;
        int inside;
    } cases[] = {
        {-r - 0.01f, 0, 7}, {-r, 1, 0}, {0.0f, 1, 0}, {r - 0.01f, 1, 0}, {r, 1, 1}, {r + 1.0f, 1, 1},
    };
    const Matrix translation(Vector(0.0f, 0.0f, 5.0f));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        Vector center(0.0f, 0.0f, 1.0f + c.offset);
        Vector half(r, r, r);
        // The 7 marks an output that was not written: a box that is not visible leaves it alone,
        // as the first case expects. Visible boxes write 1 when wholly inside and 0 when cut by a
        // plane.
        int inside = 7;
        EXPECT_EQ(c.visible, AxisAlignedBoxInFrustum(center, half, pFrustum, &inside));
        EXPECT_EQ(c.inside, inside);
        inside = 7;
        EXPECT_EQ(c.visible, BoxInFrustum(center, half, &Math::IdentityMatrix, pFrustum, &inside));
        EXPECT_EQ(c.inside, inside);
        // The same world box, given in object space under a translation.
        inside = 7;
        Vector local = center - Vector(0.0f, 0.0f, 5.0f);
        EXPECT_EQ(c.visible, BoxInFrustum(local, half, &translation, pFrustum, &inside));
        EXPECT_EQ(c.inside, inside);
        // The inside output is optional; a null pointer gives the same visibility.
        EXPECT_EQ(c.visible, AxisAlignedBoxInFrustum(center, half, pFrustum, nullptr));
    }
}

TEST_F(CameraTest, BoxTestsAgreeAcrossTheFrustum)
{
    Camera camera;
    MakePerspective(&camera);
    camera.SetPosition(Vector(10.0f, 0.0f, -5.0f));
    camera.SetOrientation(Vector(1.0f, 0.0f, 1.0f), Math::YVector);
    const ViewFrustum* pFrustum = camera.GetFrustum();
    const Vector offset(4.0f, -1.0f, 2.0f);
    const Matrix translation(offset);
    int visible = 0;
    // Nine columns by 23 rows give 207 boxes, from behind the camera to beyond the far plane and
    // out to both sides.
    for (int x = -12; x <= 12; x += 3)
        for (int z = -12; z <= 120; z += 6)
        {
            Vector center(10.0f + x, 0.5f * x, -5.0f + z);
            Vector half(1.0f, 2.0f, 0.5f);
            // Both start from the same mark, so a box rejected by both tests still compares equal.
            int insideA = -1, insideB = -1;
            int a = AxisAlignedBoxInFrustum(center, half, pFrustum, &insideA);
            int b = BoxInFrustum(center - offset, half, &translation, pFrustum, &insideB);
            EXPECT_EQ(a, b) << x << "," << z;
            EXPECT_EQ(insideA, insideB) << x << "," << z;
            visible += a;
        }
    // Guards against an empty agreement, where both functions simply reject everything.
    EXPECT_GT(visible, 10);
}

TEST_F(CameraTest, AScaledBoxReachesAsFarAsItsScaledSize)
{
    Camera camera;
    MakePerspective(&camera);
    const ViewFrustum* pFrustum = camera.GetFrustum();
    // A unit box scaled three times, centred 2.5 in front of the camera's near plane's back: its
    // scaled half-size of 3 reaches past the near plane at z = 1.
    Matrix scaled(Vector(3.0f, 0.0f, 0.0f), Vector(0.0f, 3.0f, 0.0f), Vector(0.0f, 0.0f, 3.0f),
                  Vector(0.0f, 0.0f, -1.5f));
    // In the world the box spans z from -4.5 to 1.5, half a unit past the near plane. With its
    // unscaled half-size of 1 it would end at -0.5 and be rejected. The next call passes the same
    // world box directly.
    EXPECT_EQ(1, BoxInFrustum(Math::ZeroVector, Vector(1.0f, 1.0f, 1.0f), &scaled, pFrustum, nullptr));
    EXPECT_EQ(1, AxisAlignedBoxInFrustum(Vector(0.0f, 0.0f, -1.5f), Vector(3.0f, 3.0f, 3.0f), pFrustum, nullptr));
}

TEST_F(CameraTest, UnprojectGivesTheNearAndFarPoints)
{
    Camera camera;
    MakePerspective(&camera);
    camera.SetPosition(Vector(2.0f, 3.0f, 4.0f));
    Vector world;
    // The z given is a depth from 0 at the near plane to 1 at the far plane, so from z = 4 the two
    // points lie at 4 + 1 = 5 and 4 + 100 = 104.
    camera.Unproject(&world, Vector(0.0f, 0.0f, 0.0f));
    ExpectNear(Vector(2.0f, 3.0f, 5.0f), world, 1e-4f);
    camera.Unproject(&world, Vector(0.0f, 0.0f, 1.0f));
    ExpectNear(Vector(2.0f, 3.0f, 104.0f), world, 1e-2f);
    // The right edge of a 90-degree view at the far plane is as far out as it is deep.
    camera.Unproject(&world, Vector(1.0f, 0.0f, 1.0f));
    ExpectNear(Vector(102.0f, 3.0f, 104.0f), world, 2e-2f);

    camera.SetMode(Camera::Mode_Orthographic);
    camera.SetOrthographicDimensions(8.0f, 6.0f);
    // An orthographic picture has the same size at each depth: half of 8 by 6 gives x = 2 + 4 = 6
    // and y = 3 - 3 = 0. The clip planes survive the change of mode.
    camera.Unproject(&world, Vector(1.0f, -1.0f, 1.0f));
    ExpectNear(Vector(6.0f, 0.0f, 104.0f), world, 1e-3f);
}

TEST_F(CameraTest, RenderFrustumDrawsTwelveEdgesBetweenTheUnprojectedCorners)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->Init();
    Camera camera;
    MakePerspective(&camera);
    camera.RenderFrustum();
    const DebugGraphics::Graphics& graphics = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex());
    // Twelve edges with two vertices each. The loop below indexes up to 23, so a wrong count has
    // to end the test here.
    ASSERT_EQ(24, graphics.m_CurrentVertexIndex);
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(0xFFFF8080u, graphics.m_pVertices[i].color);
        float z = graphics.m_pVertices[i].position.GetZ();
        EXPECT_TRUE(std::fabs(z - 1.0f) < 1e-4f || std::fabs(z - 100.0f) < 1e-2f) << z;
    }
    pGraphics->Uninit();
}

TEST_F(CameraTest, OverlapTestsCountTouchingAsOverlap)
{
    const Vector half(0.5f, 0.5f, 0.5f);
    const Vector axes[3] = {Math::XVector, Math::YVector, Math::ZVector};
    for (const Vector& axis : axes)
    {
        // Gives the trace 1, 2 or 3 for the x, y or z axis.
        SCOPED_TRACE(axis.GetX() + 2 * axis.GetY() + 3 * axis.GetZ());
        // The two half-sizes add up to 1, exactly the distance between the centres; at 1.001 a gap
        // opens.
        EXPECT_TRUE(BasicCollision::OBBOverlapTest(Math::ZeroVector, half, axis, half, Math::IdentityMatrix));
        EXPECT_FALSE(BasicCollision::OBBOverlapTest(Math::ZeroVector, half, axis * 1.001f, half, Math::IdentityMatrix));
    }
    // B turned 45 degrees about z reaches sqrt(0.5) along x.
    Matrix turned(Math::ZVector, Math::PI * 0.25f);
    // The limit along x is 0.5 + 0.707 = 1.207, so 1.2 still overlaps and 1.25 does not.
    EXPECT_TRUE(BasicCollision::OBBOverlapTest(Math::ZeroVector, half, Vector(1.2f, 0.0f, 0.0f), half, turned));
    EXPECT_FALSE(BasicCollision::OBBOverlapTest(Math::ZeroVector, half, Vector(1.25f, 0.0f, 0.0f), half, turned));
    // The matrix also carries B's centre.
    Matrix moved(Vector(5.0f, 0.0f, 0.0f));
    EXPECT_FALSE(BasicCollision::OBBOverlapTest(Math::ZeroVector, half, Math::ZeroVector, half, moved));

    EXPECT_TRUE(BasicCollision::SphereVsSphere(Math::ZeroVector, 1.0f, Vector(3.0f, 0.0f, 0.0f), 2.0f));
    EXPECT_FALSE(BasicCollision::SphereVsSphere(Math::ZeroVector, 1.0f, Vector(3.01f, 0.0f, 0.0f), 2.0f));

    Vector center, extents;
    Matrix quarter(Math::ZVector, Math::PI * 0.5f);
    quarter.SetTranslation(Vector(1.0f, 0.0f, 0.0f));
    // The quarter turn takes the centre (1, 0, 0) to (0, 1, 0) and the translation then moves it
    // to (1, 1, 0). The extents swap x and y and stay positive, as they are sizes and not
    // directions.
    BasicCollision::TransformAndAlignBoundingBox(&center, &extents, Vector(1.0f, 0.0f, 0.0f), Vector(2.0f, 1.0f, 3.0f),
                                                 quarter);
    ExpectNear(Vector(1.0f, 1.0f, 0.0f), center, 1e-5f);
    ExpectNear(Vector(1.0f, 2.0f, 3.0f), extents, 1e-5f);
}
} // namespace
