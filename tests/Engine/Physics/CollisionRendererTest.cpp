// The collision renderer: layer switches and colours, systems that mix shown and hidden layers,
// bodies drawing themselves, and each kind of shape as debug lines.
#include "Platform/Havok/Physics/hkpConvexShapes.h"
#include "Platform/Havok/Physics/hkpMeshShapes.h"
#include "Platform/Havok/Physics/hkpMoppBvTreeShape.h"
#include "Platform/Havok/Physics/hkpPhysicsSystem.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Physics/CollisionRenderer.h"
#include "Tools/Engine/Physics/RigidBody.h"
#include "tests/Engine/Physics/PhysicsAssetTestSupport.h"

#include <cstring>
#include <functional>

namespace
{
hkVector4 Vec(float x, float y, float z)
{
    hkVector4 v;
    v.set(x, y, z);
    return v;
}

// Converts an engine matrix to a Havok transform, the form in which RenderShape takes its
// placement.
hkTransform ToTransform(const Matrix& m)
{
    hkTransform t;
    Math::MatrixToHkTransform(&t, m);
    return t;
}

// Runs draw and returns the debug vertices it added, by copying the part of the current vertex
// buffer between the index before and the index after. This holds as long as draw neither switches
// the current graphics nor resets the buffer.
std::vector<DebugGraphicsVertex> Capture(const std::function<void()>& draw)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    // Has to be a reference: the index is read again after draw has moved it on, which a copy
    // would not show.
    const DebugGraphics::Graphics& graphics = pGraphics->GetGraphics(pGraphics->GetCurrentGraphicsIndex());
    const int before = graphics.m_CurrentVertexIndex;
    draw();
    return std::vector<DebugGraphicsVertex>(graphics.m_pVertices + before,
                                            graphics.m_pVertices + graphics.m_CurrentVertexIndex);
}

void ExpectSameLines(const std::vector<DebugGraphicsVertex>& expected, const std::vector<DebugGraphicsVertex>& actual,
                     float tolerance = 0.0f)
{
    // Drawing order counts, as vertices are compared pairwise. A wrong count leaves just this
    // helper, not the calling test.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].color, actual[i].color) << i;
        // Reaches x, y and z by stepping from the address of x, which relies on the three floats
        // lying side by side.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR((&expected[i].position.vector.x)[k], (&actual[i].position.vector.x)[k], tolerance) << i << "," << k;
    }
}

/// A kind of shape the renderer does not know.
class OddShape : public hkpShape
{
public:
    OddShape() : hkpShape(HK_SHAPE_INVALID) {}
};

/// Just the viewport "MainViewport" with its camera.
class MainViewportOnly : public RenderSystem, public IViewport
{
public:
    void AddRenderable(Renderable*) override {}
    void RemoveRenderable(Renderable*) override {}
    void RemoveAllRenderables() override {}
    void GetRenderables(ContainerList<Renderable*>*) override {}
    void AddLight(LightComponent*) override {}
    void RemoveLight(LightComponent*) override {}
    void RemoveAllLights() override {}
    void GetLights(ContainerList<LightComponent*>*) override {}
    RenderableSearch* GetSearchHierarchy() override { return nullptr; }
    IViewport* AddViewport(const char*) override { return nullptr; }
    void RemoveViewport(const char*) override {}
    // Gives itself for the one known name and null for others. The name goes straight to strcmp,
    // so it must not be null.
    IViewport* GetViewport(const char* pName) override
    {
        return std::strcmp(pName, "MainViewport") == 0 ? this : nullptr;
    }
    void GetViewports(ContainerList<IViewport*>*) override {}
    Renderer* GetRenderer() override { return nullptr; }
    void SetupFrame(Camera*, bool) override {}
    void StartFrame() override {}
    void FinishFrame() override {}

    void Enable(int) override {}
    void Disable() override {}
    // Hands out the member itself, so a test moves the main camera by setting the position of
    // m_Camera; SetCamera does nothing.
    Camera* GetCamera() override { return &m_Camera; }
    void SetCamera(Camera*) override {}
    const char* GetName() override { return "MainViewport"; }
    unsigned int GetColor() override { return 0; }
    void SetColor(unsigned int) override {}
    void SetRect(const ShortRect*) override {}
    void GetRect(ShortRect*) override {}
    void Init(const ShortRect*, const char*) override {}
    void Uninit() override {}
    int IsEnabled() override { return 1; }

    Camera m_Camera;
};

class CollisionRendererTest : public PhysicsAssetTest
{
protected:
    void SetUp() override
    {
        PhysicsAssetTest::SetUp();
        InitWorld();
        // Capture reads the vertex buffers of DebugGraphics, so that has to be set up before a
        // test draws.
        DebugGraphics::Instance()->Init();
        DebugGraphics::Instance()->SetupRenderEvent();
    }

    void TearDown() override
    {
        // Undone in the reverse order of SetUp, before the base class takes down its own part.
        DebugGraphics::Instance()->Uninit();
        PhysicsAssetTest::TearDown();
    }

    // Sets one switch in the registry. The key can be given because the switch for CameraProxy
    // lies under "Debug\\CameraProxy", unlike the others.
    static void Enable(const char* pValue, bool on = true, const char* pKey = "Debug\\Collision")
    {
        SetRegistryBool(pKey, pValue, on);
    }

    /// A body of `pShape` on `layer`, outside any world; the caller drops its reference.
    static hkpRigidBody* MakeBody(const hkpShape* pShape, int layer, const hkVector4& position)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = pShape;
        // A fixed body needs no mass or inertia, so the shape, position and layer are enough to
        // build one.
        info.m_motionType = hkpMotion::MOTION_FIXED;
        info.m_position = position;
        // The layer travels in the body's filter info, and it decides whether a switch shows or
        // hides the body.
        info.m_collisionFilterInfo = hkpGroupFilter::calcFilterInfo(layer);
        return new hkpRigidBody(info);
    }
};
} // namespace

TEST_F(CollisionRendererTest, EachLayerHasItsSwitchAndColour)
{
    struct Case
    {
        int m_Layer;
        // Null for layers without a switch: 15, and the values 0 and 23 outside the named range.
        const char* m_pKey;
        const char* m_pValue;
        // The top byte is the alpha. It is 0xFF in every row but that of ScreenBorders, where 0x64
        // gives 100 of 255.
        unsigned int m_Color;
    } cases[] = {
        {1, "Debug\\Collision", "RenderEnvironmentFixed", 0xFF00FF00u},
        {2, "Debug\\Collision", "RenderEnvironmentMovable", 0xFF00BE00u},
        {3, "Debug\\Collision", "RenderEnvironmentDebris", 0xFF78BE00u},
        {4, "Debug\\Collision", "RenderTrigger", 0xFF0064C8u},
        {5, "Debug\\Collision", "RenderCharacterRagdoll", 0xFF00FF00u},
        {6, "Debug\\Collision", "RenderCharacterProxy", 0xFF0000FFu},
        {7, "Debug\\Collision", "RenderEnvironmentRaycast", 0xFFFF0000u},
        {8, "Debug\\Collision", "RenderFoliage", 0xFF969600u},
        {9, "Debug\\Collision", "RenderUserRaycast", 0xFFFFFFFFu},
        {10, "Debug\\Collision", "RenderSearchPhantoms", 0xFFC832C8u},
        {11, "Debug\\Collision", "RenderProjectiles", 0xFFFF00FFu},
        {12, "Debug\\CameraProxy", "RenderCameraProxy", 0xFFB4B4B4u},
        {13, "Debug\\Collision", "RenderCameraOnly", 0xFF00C800u},
        {14, "Debug\\Collision", "RenderAnimatedHierarchy", 0xFF0000C8u},
        {15, nullptr, nullptr, 0xFFB4B4B4u},
        {16, "Debug\\Collision", "RenderAux1", 0xFFB4B4B4u},
        {17, "Debug\\Collision", "RenderAux2", 0xFFB4B4B4u},
        {18, "Debug\\Collision", "RenderGestures", 0xFF9600B4u},
        {19, "Debug\\Collision", "RenderCursor", 0xFF960064u},
        {20, "Debug\\Collision", "RenderCharacterProxyNPC", 0xFFFFFF00u},
        {21, "Debug\\Collision", "RenderClickTarget", 0xFFFF00C8u},
        // Translucent.
        {22, "Debug\\Collision", "RenderScreenBorders", 0x64C8FF00u},
        {0, nullptr, nullptr, 0xFFB4B4B4u},
        {23, nullptr, nullptr, 0xFFB4B4B4u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Layer);
        const CollisionLayer layer = static_cast<CollisionLayer>(c.m_Layer);
        // Read while the layer's switch is off, so the colour doesn't depend on it.
        EXPECT_EQ(c.m_Color, CollisionRenderer::GetRenderColor(layer));
        EXPECT_FALSE(CollisionRenderer::RenderLayerEnabled(layer));
        // Without a switch there is nothing to turn on, so such layers are checked for their
        // colour and for being off.
        if (!c.m_pKey)
            continue;
        Enable(c.m_pValue, true, c.m_pKey);
        EXPECT_TRUE(CollisionRenderer::RenderLayerEnabled(layer));
        // Only its own layer.
        for (int other = 0; other <= 23; ++other)
            if (other != c.m_Layer) {
                EXPECT_FALSE(CollisionRenderer::RenderLayerEnabled(static_cast<CollisionLayer>(other))) << other;
            }
        // Switched off again for the next case: if layer 1 stayed on, the check of the other
        // layers would fail for layer 2.
        Enable(c.m_pValue, false, c.m_pKey);
    }
}

TEST_F(CollisionRendererTest, BodiesDrawOnlyInTheWorldWithTheirLayerOn)
{
    LoadRegistered("Door.phys", "Door.kitpack");
    RigidBody body;
    // ScreenBorders is picked for its translucent colour, which makes it easy to tell that the
    // layer's own colour was used.
    body.Init(Handle("Door.phys"), CollisionLayer_ScreenBorders, 0.0f, nullptr, Math::IdentityMatrix);
    // On from the start, so that being outside the world is what keeps the body from being drawn.
    Enable("RenderScreenBorders");
    EXPECT_TRUE(Capture([&] { body.Render(); }).empty()) << "not in the world";
    body.AddPhysicsSystemToWorld();
    Enable("RenderScreenBorders", false);
    EXPECT_TRUE(Capture([&] { body.Render(); }).empty()) << "every switch off";
    // Drawing the system directly, with a colour given, obeys the layer switch as well.
    EXPECT_TRUE(Capture([&] { CollisionRenderer::RenderSystem(body.GetPhysicsSystem(), 0xFFFFFFFFu); }).empty());

    Enable("RenderScreenBorders");
    const std::vector<DebugGraphicsVertex> drawn = Capture([&] { body.Render(); });
    ASSERT_FALSE(drawn.empty());
    // 100 is 0x64, the alpha of the ScreenBorders colour.
    for (const DebugGraphicsVertex& vertex : drawn)
        EXPECT_EQ(100u, vertex.color >> 24);
    ExpectSameLines(Capture([&] {
                        // RenderShape takes no colour and draws in the current one, so the colour
                        // is set first.
                        DebugGraphics::Instance()->SetColor(CollisionRenderer::GetRenderColor(CollisionLayer_ScreenBorders));
                        // Follows the order of the system's body list, since ExpectSameLines
                        // compares the lines in order.
                        for (hkpRigidBody* pBody : body.GetPhysicsSystem()->getRigidBodies())
                            if (pBody->getShape())
                                CollisionRenderer::RenderShape(pBody->getShape(), pBody->getTransform());
                    }),
                    drawn);
    // Takes the body down while the world still exists, as TearDown runs later.
    body.Uninit();
}

TEST_F(CollisionRendererTest, BodiesFarFromTheMainCameraAreNotDrawn)
{
    LoadRegistered("Door.phys", "Door.kitpack");
    RigidBody body;
    body.Init(Handle("Door.phys"), CollisionLayer_EnvironmentMovable, 0.0f, nullptr, Math::IdentityMatrix);
    body.AddPhysicsSystemToWorld();
    // Puts the body on the z axis, where its distance from the camera is simply 100 minus the
    // camera's z.
    body.SnapRootToMatrix(Matrix(Vector(0.0f, 0.0f, 100.0f)));
    Enable("RenderEnvironmentMovable");
    MainViewportOnly render;
    // Points at a local object, so it must be set back to null before the test returns. The checks
    // in between use EXPECT, which doesn't leave the test early.
    RenderSystem::m_pActiveRenderSystem = &render;
    struct Case
    {
        // With the body at z 100, a camera at -250 is 350 away and beyond the limit of 300, while
        // one at -199 is 299 away and within it. The last two cases show that a distance equal to
        // the limit, 100 and 100, counts as too far.
        float m_CameraZ;
        float m_MaxDistance;
        bool m_Drawn;
    } cases[] = {
        {0.0f, 300.0f, true},
        {-250.0f, 300.0f, false},
        {-199.0f, 300.0f, true},
        {0.0f, 100.0f, false},
        {0.0f, 100.5f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_CameraZ << " " << c.m_MaxDistance);
        render.m_Camera.SetPosition(Vector(0.0f, 0.0f, c.m_CameraZ));
        SetRegistryFloat("Debug\\Collision", "RenderCollisionMaxDistance", c.m_MaxDistance);
        EXPECT_EQ(c.m_Drawn, !Capture([&] { body.Render(); }).empty());
    }
    RenderSystem::m_pActiveRenderSystem = nullptr;
    body.Uninit();
}

TEST_F(CollisionRendererTest, ASystemDrawsOnlyItsObjectsOnEnabledLayersInTheGivenColour)
{
    // The box serves both the hidden body and the phantom, so the layer and not the shape must
    // decide what is drawn.
    hkpShape* pBox = new hkpBoxShape(Vec(1.0f, 1.0f, 1.0f), 0.0f);
    hkpShape* pBall = new hkpSphereShape(0.5f);
    hkpPhysicsSystem* pSystem = new hkpPhysicsSystem;
    hkpRigidBody* pHidden = MakeBody(pBox, CollisionLayer_EnvironmentFixed, Vec(0.0f, 0.0f, 0.0f));
    hkpRigidBody* pShown = MakeBody(pBall, CollisionLayer_EnvironmentMovable, Vec(3.0f, 0.0f, 0.0f));
    hkTransform at;
    at.setIdentity();
    at.m_translation = Vec(0.0f, 4.0f, 0.0f);
    // On the enabled layer, so that phantoms are covered as well as rigid bodies.
    hkpPhantom* pPhantom = new hkpSimpleShapePhantom(pBox, at, hkpGroupFilter::calcFilterInfo(CollisionLayer_EnvironmentMovable));
    pSystem->addRigidBody(pHidden);
    pSystem->addRigidBody(pShown);
    pSystem->addPhantom(pPhantom);
    Enable("RenderEnvironmentMovable");

    // Differs from the colour of EnvironmentMovable, 0xFF00BE00, so a system drawn in its layer's
    // colour would fail.
    const unsigned int red = 0xFFFF0000u;
    // Expects the ball first and then the phantom's box, so bodies come before phantoms. If the
    // hidden body were drawn too, its box would change the vertex count.
    ExpectSameLines(Capture([&] {
                        DebugGraphics::Instance()->SetColor(red);
                        CollisionRenderer::RenderShape(pBall, pShown->getTransform());
                        CollisionRenderer::RenderShape(pBox, at);
                    }),
                    Capture([&] { CollisionRenderer::RenderSystem(pSystem, red); }));
    // One object at a time: the same rule.
    EXPECT_TRUE(Capture([&] { CollisionRenderer::RenderRigidBody(pHidden, red); }).empty());
    EXPECT_FALSE(Capture([&] { CollisionRenderer::RenderRigidBody(pShown, red); }).empty());
    EXPECT_FALSE(
        Capture([&] { CollisionRenderer::RenderShapePhantom(static_cast<hkpShapePhantom*>(pPhantom), red); }).empty());

    // Drops the reference the test got from each new. The element type is spelled out because
    // pointers to different classes give a braced list no common type.
    for (hkReferencedObject* pObject : std::initializer_list<hkReferencedObject*>{pHidden, pShown, pPhantom, pSystem,
                                                                                 pBox, pBall})
        pObject->removeReference();
}

TEST_F(CollisionRendererTest, EachShapeKindIsDrawnAsItsOutline)
{
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    // Turned as well as moved, so that a shape drawn without its rotation or without its
    // translation fails.
    Matrix place;
    Math::RotationY(&place, 0.6f);
    place.SetTranslation(Vector(1.0f, 2.0f, 3.0f));
    const hkTransform transform = ToTransform(place);
    // Placement by the conversion, as the renderer gets it.
    Matrix placed;
    placed = transform;

    // Havok takes half extents, so the box measures 1 by 2 by 3. The last argument is the convex
    // radius, which must not make the drawn box larger.
    hkpBoxShape* pBox = new hkpBoxShape(Vec(0.5f, 1.0f, 1.5f), 0.1f);
    hkpTriangleShape* pTriangle = new hkpTriangleShape(Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0));
    hkpSphereShape* pSphere = new hkpSphereShape(0.75f);
    // Kept for the expected drawing, which puts its markers at the same points in the same order.
    hkArray<hkVector4> points;
    points.pushBack(Vec(0, 0, 0));
    points.pushBack(Vec(1, 0, 0));
    points.pushBack(Vec(0, 1, 1));
    hkpConvexVerticesShape* pHull = new hkpConvexVerticesShape(hkStridedVertices(points));
    const hkpShape* listChildren[] = {pBox, pTriangle};
    hkpListShape* pList = new hkpListShape(listChildren, 2);
    hkpSimpleMeshShape* pMesh = new hkpSimpleMeshShape(0.0f);
    // Bit 0 of v picks x and bit 1 picks z: vertices 0 to 3 are (-4, -4), (4, -4), (-4, 4) and (4,
    // 4) in x and z, all at y 0.
    for (int v = 0; v < 4; ++v)
        pMesh->m_vertices.pushBack(Vec(v % 2 ? 4.0f : -4.0f, 0.0f, v / 2 ? 4.0f : -4.0f));
    pMesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{0, 2, 1, 0});
    pMesh->m_triangles.pushBack(hkpSimpleMeshShape::Triangle{1, 2, 3, 0});
    // The code is built from this very mesh, and the tree is then made from both.
    hkpMoppCode* pCode = hkpMoppUtility::buildCode(pMesh, hkpMoppCompilerInput());
    hkpMoppBvTreeShape* pTree = new hkpMoppBvTreeShape(pMesh, pCode);
    hkpConvexTranslateShape* pTranslate = new hkpConvexTranslateShape(pBox, Vec(0.0f, 5.0f, 0.0f));
    // The place of the box inside the transform shape, relative to that shape and not to the
    // world.
    Matrix childPlace;
    Math::RotationX(&childPlace, 0.3f);
    childPlace.SetTranslation(Vector(0.0f, 0.0f, -2.0f));
    hkpConvexTransformShape* pTransform = new hkpConvexTransformShape(pBox, ToTransform(childPlace));

    // Draws the outline of the 0.5, 1, 1.5 box under any matrix, so the plain, list, translate and
    // transform cases can share it.
    auto box = [&](const Matrix& m) { pGraphics->RenderBox(Vector(0.0f, 0.0f, 0.0f), Vector(0.5f, 1.0f, 1.5f), &m); };
    // Places three corners with the same matrix as the shape and draws them as a closed triangle.
    auto loop = [&](Vector a, Vector b, Vector c) {
        Vector p[3];
        Math::Transform(&p[0], a, placed);
        Math::Transform(&p[1], b, placed);
        Math::Transform(&p[2], c, placed);
        pGraphics->RenderLoop(p, 3);
    };
    struct Case
    {
        const char* m_pName;
        const hkpShape* m_pShape;
        // Draws the same outline straight through DebugGraphics. It is stored as a function so
        // that Capture can run it later, inside the loop.
        std::function<void()> m_Expected;
    } cases[] = {
        // Boxes at their given size: the convex shell is not drawn.
        {"box", pBox, [&] { box(placed); }},
        {"triangle", pTriangle, [&] { loop(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); }},
        {"sphere", pSphere,
         [&] {
             Volume volume;
             volume.SetShape(ShapeType_Sphere);
             // Dimensions are full widths: a radius of 0.75 gives 1.5 on each axis.
             volume.SetDimensions(Vector(1.5f, 1.5f, 1.5f));
             pGraphics->RenderVolume(volume, placed);
         }},
        {"convex vertices", pHull,
         [&] {
             // A hull is shown as a marker of size 0.5 at each vertex, with no edges between them.
             for (const hkVector4& p : points)
             {
                 Vector world;
                 Math::Transform(&world, Vector(p(0), p(1), p(2)), placed);
                 pGraphics->RenderMarker(world, 0.5f);
             }
         }},
        {"list", pList,
         [&] {
             // The children are drawn in the order they have in the list, the box and then the
             // triangle.
             box(placed);
             loop(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
         }},
        {"mesh", pMesh,
         [&] {
             // The corners follow the triangle's indices 0, 2, 1, and those of the second triangle
             // 1, 2, 3. Another winding would give the lines in another order.
             loop(Vector(-4, 0, -4), Vector(-4, 0, 4), Vector(4, 0, -4));
             loop(Vector(4, 0, -4), Vector(-4, 0, 4), Vector(4, 0, 4));
         }},
        {"tree", pTree,
         [&] {
             // Same lines as for the bare mesh: the tree adds nothing of its own to the drawing.
             loop(Vector(-4, 0, -4), Vector(-4, 0, 4), Vector(4, 0, -4));
             loop(Vector(4, 0, -4), Vector(-4, 0, 4), Vector(4, 0, 4));
         }},
        {"translate", pTranslate,
         [&] {
             Matrix m;
             // The child's offset comes first and the placement second, as the offset is given in
             // the shape's own space.
             Math::Multiply(&m, Matrix(Vector(0.0f, 5.0f, 0.0f)), placed);
             box(m);
         }},
        {"transform", pTransform,
         [&] {
             Matrix m;
             // The order matters here: the child's offset of -2 along z has to be turned by the
             // placement's rotation about y before the placement's translation is added.
             Math::Multiply(&m, childPlace, placed);
             box(m);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        // The small tolerance allows for rounding where the two sides reach a position through
        // different matrix steps.
        ExpectSameLines(Capture(c.m_Expected), Capture([&] { CollisionRenderer::RenderShape(c.m_pShape, transform); }),
                        1e-4f);
    }
    for (hkReferencedObject* pObject : std::initializer_list<hkReferencedObject*>{
             pBox, pTriangle, pSphere, pHull, pList, pMesh, pCode, pTree, pTranslate, pTransform})
        pObject->removeReference();
}

TEST_F(CollisionRendererTest, CapsulesAndCylindersLieAlongTheirSegment)
{
    hkTransform at;
    at.setIdentity();
    // Moved along x so that a shape drawn without its transform misses the expected bounds.
    at.m_translation = Vec(10.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* m_pName;
        hkpShape* m_pShape;
        // Bounds in the world, with the shift of 10 along x included. The capsule runs from 10 - 1
        // - 0.5 = 8.5 to 10 + 1 + 0.5 = 11.5. The cylinder spans 10 - 0.25 = 9.75 to 10.25, where
        // adding its shell of 0.1 would give 9.65 to 10.35.
        Vector m_Min;
        Vector m_Max;
        /// The round ends are drawn as spheres of few slices, which fall short of the radius.
        float m_Tolerance;
    } cases[] = {
        // Along x from -1 to 1 with round ends of 0.5.
        {"capsule", new hkpCapsuleShape(Vec(-1, 0, 0), Vec(1, 0, 0), 0.5f), Vector(8.5f, -0.5f, -0.5f),
         Vector(11.5f, 0.5f, 0.5f), 0.07f},
        // Along z from 0 to 3, drawn at the cylinder radius, not the shell's.
        {"cylinder", new hkpCylinderShape(Vec(0, 0, 0), Vec(0, 0, 3), 0.25f, 0.1f), Vector(9.75f, -0.25f, 0.0f),
         Vector(10.25f, 0.25f, 3.0f), 1e-4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        const std::vector<DebugGraphicsVertex> lines = Capture([&] { CollisionRenderer::RenderShape(c.m_pShape, at); });
        // With no vertices the bounds below would keep their huge starting values, so the test
        // stops here with a clearer message.
        ASSERT_FALSE(lines.empty());
        // Starts with low above high, so that the first vertex replaces both on every axis.
        Vector low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        for (const DebugGraphicsVertex& v : lines)
            for (int k = 0; k < 3; ++k)
            {
                (&low.vector.x)[k] = std::min((&low.vector.x)[k], (&v.position.vector.x)[k]);
                (&high.vector.x)[k] = std::max((&high.vector.x)[k], (&v.position.vector.x)[k]);
            }
        // Compares just the extent of the lines, so it doesn't depend on how many slices are drawn
        // or in what order.
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR((&c.m_Min.vector.x)[k], (&low.vector.x)[k], c.m_Tolerance) << k;
            EXPECT_NEAR((&c.m_Max.vector.x)[k], (&high.vector.x)[k], c.m_Tolerance) << k;
        }
        // Drops the reference made by new in the table; the shape isn't used after its own turn.
        c.m_pShape->removeReference();
    }
}

TEST_F(CollisionRendererTest, AnyOtherShapeKindAssertsAndDrawsNothing)
{
    OddShape* pShape = new OddShape;
    hkTransform at;
    at.setIdentity();
    // The shape's type is HK_SHAPE_INVALID, which matches no kind the renderer draws, so not a
    // single vertex may be added.
    EXPECT_TRUE(Capture([&] { CollisionRenderer::RenderShape(pShape, at); }).empty());
    // The empty capture alone could also mean a silent skip; the assert shows that the unknown
    // kind was noticed.
    ExpectAssert("Unprocessed shape type");
    pShape->removeReference();
}
