// The 2-D particle renderer's arrays and display list, and the particle shader's lighting.
#include "Tools/Engine/Render/ParticleSystem2DRenderer.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/WiiParticleShader.h"
#include "Tools/Engine/Render/WiiShaderManager.h"
#include "tests/Engine/Render/AssetFixture.h"
#include "tests/Engine/Render/RenderSystemFixture.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

using namespace Effects;

namespace
{
/// A "Particle.material" read from `bytes`, in the resource system for its life.
struct RegisteredMaterial
{
    // The asset is given its ID and loaded before it is registered, so a lookup by ID finds a
    // filled material. The stream is needed just for this constructor, while the resource system
    // is handed the address of the member itself.
    explicit RegisteredMaterial(const std::vector<char>& bytes)
    {
        BytesStream stream(bytes);
        m_Material.Resource::Init(ResourceID("Particle.material"), "Particle.material", false);
        m_Material.Load(stream.Get());
        ResourceSystem::Instance()->AddResource(&m_Material);
    }
    // Undoes the constructor in reverse: the asset leaves the resource system before Uninit, so no
    // lookup can reach it half torn down.
    ~RegisteredMaterial()
    {
        ResourceSystem::Instance()->RemoveResource(&m_Material);
        m_Material.Uninit();
    }
    // Copying is barred because the registration is tied to the address of m_Material; a copy's
    // destructor would try to remove an asset that was not added.
    RegisteredMaterial(const RegisteredMaterial&) = delete;
    RegisteredMaterial& operator=(const RegisteredMaterial&) = delete;

    MaterialAsset m_Material;
};

class ParticleRendererTest : public RenderSystemTest
{
protected:
    /// A zeroed particle at `position`, moving, with a half-size of 1 by 2 and colour `color`.
    Particle2D* Add(const Vector& position, const Vector& color = Vector(1.0f, 1.0f, 1.0f, 1.0f))
    {
        // The particle lives in m_Storage and the list gets just its address, so the two must be
        // cleared together. Zeroing leaves the rotation and the lower UV corner at 0; with U1 and
        // V1 set to 1 a sprite spans the whole texture.
        m_Storage.emplace_back();
        Particle2D* p = &m_Storage.back();
        std::memset(static_cast<void*>(p), 0, sizeof(*p));
        p->m_WorldPos = position;
        p->m_Vel = Vector(1.0f, 0.0f, 0.0f);
        p->m_SizeX = 1.0f;
        p->m_SizeY = 2.0f;
        p->m_U1 = p->m_V1 = 1.0f;
        p->m_Color = color;
        m_List.Add(p);
        return p;
    }
    /// The display list's vertex count, checking its primitive.
    static int ListCount(const ParticleSystem2DRenderer& renderer, u8 primitive)
    {
        // The list opens with one command byte, whose upper five bits are the primitive and lower
        // three the vertex format, then a big-endian 16-bit vertex count. The mask drops the
        // format, so the check holds for whichever one the renderer uses.
        const u8* p = static_cast<const u8*>(renderer.GetSurface().m_pSubSurface->m_pDisplayList);
        EXPECT_EQ(primitive, p[0] & 0xF8);
        return (p[1] << 8) | p[2];
    }
    /// Index `k` (0 position, 1 colour, 2 UV) of vertex i in the display list.
    static int ListIndex(const ParticleSystem2DRenderer& renderer, int i, int k)
    {
        // Skips the 3-byte header, then 6 bytes a vertex: three big-endian 16-bit indices. For the
        // colour of vertex 2 the offset is 3 + 12 + 2 = 17.
        const u8* p = static_cast<const u8*>(renderer.GetSurface().m_pSubSurface->m_pDisplayList) + 3 + 6 * i + 2 * k;
        return (p[0] << 8) | p[1];
    }

    // A deque rather than a vector: adding at the end leaves existing elements where they are, so
    // the addresses already in m_List stay valid.
    std::deque<Particle2D> m_Storage;
    ContainerList<Particle*> m_List{16};
    Matrix m_System = Math::IdentityMatrix;
    Vector m_Center = Vector(0.0f, 0.0f, 10.0f);
    Vector m_Extents = Vector(20.0f, 20.0f, 20.0f);
};

// Sprites need 4 vertices each, so 2047 give 8188 and 2048 reach the refused 8192. A ribbon needs
// 2 * (particles * subdivisions + 1): 1023 with 4 gives 8186, 4095 with 1 gives exactly 8192, and
// 10 with 0, counted as 1, gives 22.
TEST_F(ParticleRendererTest, CreateRefusesSystemsThatReach8192Vertices)
{
    const struct
    {
        const char* name;
        int particles;
        Particle2DRenderMode mode;
        int subdivisions;
        bool created;
        int maxVertices;
    } cases[] = {
        {"2047 sprites", 2047, eRenderMode_Particle, 0, true, 8188},
        {"2048 sprites", 2048, eRenderMode_Particle, 0, false, 0},
        {"ribbon just below", 1023, eRenderMode_Ribbon, 4, true, 8186},
        {"ribbon reaching it", 4095, eRenderMode_Ribbon, 1, false, 0},
        {"subdivisions 0 count as 1", 10, eRenderMode_Ribbon, 0, true, 22},
        {"negative", -1, eRenderMode_Particle, 0, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new renderer for each case, so a refused Create can't affect the next one.
        ParticleSystem2DRenderer renderer;
        EXPECT_EQ(c.created, renderer.Create(c.particles, nullptr, c.mode, c.subdivisions));
        if (c.created)
        {
            EXPECT_EQ(c.maxVertices, renderer.GetMaxVertexCount());
        }
    }
}

TEST_F(ParticleRendererTest, SpritesAreFourVerticesSharingOneColour)
{
    ParticleSystem2DRenderer renderer;
    ASSERT_TRUE(renderer.Create(4, nullptr, eRenderMode_Particle, 0));
    // An empty list is valid input and leaves a vertex count of 0.
    renderer.UpdateParticles(&m_List, &m_System, m_Center, m_Extents);
    EXPECT_EQ(0, renderer.GetSurface().m_VertexCount);

    Add(Vector(1.0f, 2.0f, 3.0f), Vector(1.0f, 0.5f, 0.0f, 1.0f));
    Add(Vector(0.0f, 0.0f, 0.0f));
    Add(Vector(0.0f, 0.0f, 0.0f));
    renderer.UpdateParticles(&m_List, &m_System, m_Center, m_Extents);
    const ParticleSystem2DSurface& surface = renderer.GetSurface();
    ASSERT_EQ(12, surface.m_VertexCount);
    EXPECT_EQ(12, ListCount(renderer, GX_QUADS));
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        // Positions and UVs have one entry per vertex, but colours one per particle, so vertices 4
        // to 7 all use colour 1.
        EXPECT_EQ(i, ListIndex(renderer, i, 0));
        EXPECT_EQ(i / 4, ListIndex(renderer, i, 1));
        EXPECT_EQ(i, ListIndex(renderer, i, 2));
    }
    // Up minus right, up plus right, down plus right, down minus right.
    EXPECT_EQ(Vector(0.0f, 4.0f, 3.0f), Vector(surface.m_pPosVertices[0].GetX(), surface.m_pPosVertices[0].GetY(),
                                               surface.m_pPosVertices[0].GetZ()));
    // The first particle is at (1, 2, 3) with half-sizes 1 and 2. Corner 0 is therefore (1 - 1, 2
    // + 2, 3) and corner 2 is (1 + 1, 2 - 2, 3).
    EXPECT_EQ(Vector(2.0f, 0.0f, 3.0f), Vector(surface.m_pPosVertices[2].GetX(), surface.m_pPosVertices[2].GetY(),
                                               surface.m_pPosVertices[2].GetZ()));
    // UVs are stored as pairs of floats, so entries 2 and 3 are the u and v of vertex 1, the upper
    // right corner.
    EXPECT_EQ(1.0f, surface.m_pUVs[2]);
    EXPECT_EQ(0.0f, surface.m_pUVs[3]);
    EXPECT_EQ(255, surface.m_pColors[0].r);
    // The conversion to bytes truncates: 0.5 * 255 is 127.5 and becomes 127, not 128.
    EXPECT_EQ(127, surface.m_pColors[0].g);
    EXPECT_EQ(m_Center, renderer.GetBoundingCenter());
    // The list's size counts 8 bytes a vertex plus 3, rounded up to 32.
    EXPECT_EQ(128u, surface.m_pSubSurface->m_DisplayListSize);

    // More particles than Create allowed: reported, and only the first four are written.
    Add(Vector(0.0f, 0.0f, 0.0f));
    // The list now holds five particles against a capacity of 4, hence the assert below and 4 * 4
    // = 16 vertices.
    Add(Vector(0.0f, 0.0f, 0.0f));
    renderer.UpdateParticles(&m_List, &m_System, m_Center, m_Extents);
    ExpectAssert("Particle Count must less than 4");
    EXPECT_EQ(16, renderer.GetSurface().m_VertexCount);
}

// A ribbon has 2 * (segments * subdivisions + 1) vertices, where the segments join the points that
// are kept. Two segments with four subdivisions give 2 * 9 = 18. With fewer than two kept points
// there is no segment and nothing is written.
TEST_F(ParticleRendererTest, RibbonsJoinTheirKeptPointsInPairs)
{
    const struct
    {
        const char* name;
        bool head;
        int subdivisions;
        std::vector<Vector> points;
        float lastSpeed;
        int vertices;
    } cases[] = {
        {"one particle, no head", false, 1, {Vector(1.0f, 0.0f, 0.0f)}, 1.0f, 0},
        {"one particle and a head", true, 1, {Vector(1.0f, 0.0f, 0.0f)}, 1.0f, 4},
        {"two particles, no head", false, 1, {Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 0.0f)}, 1.0f, 4},
        {"all within the minimum of the start",
         true,
         1,
         {Vector(0.04f, 0.0f, 0.0f), Vector(0.0f, 0.04f, 0.0f)},
         1.0f,
         0},
        {"a close particle is skipped",
         true,
         1,
         {Vector(2.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), Vector(1.01f, 0.0f, 0.0f)},
         1.0f,
         6},
        {"last speed 0.05", true, 1, {Vector(1.0f, 0.0f, 0.0f)}, 0.05f, 0},
        {"four subdivisions", true, 4, {Vector(1.0f, 0.0f, 0.0f)}, 1.0f, 10},
        {"four subdivisions, two segments", true, 4, {Vector(2.0f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f)}, 1.0f, 18},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Storage and list are emptied together, since the list's pointers refer to the storage.
        m_Storage.clear();
        m_List.Clear();
        for (const Vector& point : c.points)
            Add(point);
        // Just the last particle's speed varies between cases; at 0.05 the ribbon vanishes even
        // though its points are far enough apart.
        m_List[m_List.GetSize() - 1]->m_Vel = Vector(c.lastSpeed, 0.0f, 0.0f);
        // The zeroed head sits at the origin, which is why the case with both points 0.04 away
        // from it keeps nothing beyond the start. It has a half-width of 1 where the particles
        // have 2, so the two ends can be told apart.
        Particle2D head;
        std::memset(static_cast<void*>(&head), 0, sizeof(head));
        head.m_SizeY = 1.0f;
        head.m_Color = Vector(0.0f, 1.0f, 0.0f, 1.0f);
        ParticleSystem2DRenderer renderer;
        ASSERT_TRUE(renderer.Create(4, nullptr, eRenderMode_Ribbon, c.subdivisions));
        renderer.UpdateParticlesRibbon(c.head ? &head : nullptr, &m_List, &m_System, m_Center, m_Extents);
        const ParticleSystem2DSurface& surface = renderer.GetSurface();
        ASSERT_EQ(c.vertices, surface.m_VertexCount);
        // The checks below need at least one pair: with no vertices the last index would be -1.
        if (c.vertices == 0)
            continue;
        EXPECT_EQ(c.vertices, ListCount(renderer, GX_TRIANGLESTRIP));
        for (int i = 0; i < c.vertices; ++i)
            EXPECT_EQ(i / 2, ListIndex(renderer, i, 1));
        // v runs 0 on the plus side, 1 on the minus side; the pair straddles its point across x.
        EXPECT_EQ(0.0f, surface.m_pUVs[1]);
        EXPECT_EQ(1.0f, surface.m_pUVs[3]);
        // The strip ends at the first particle in the list, so the last vertex has the x of
        // points[0] and lies that particle's half-width of 2 away from it in y. The sign is
        // dropped because just the distance matters here.
        const Vector& last = surface.m_pPosVertices[c.vertices - 1];
        EXPECT_NEAR(c.points[0].GetX(), last.GetX(), 1e-5f);
        EXPECT_NEAR(2.0f, std::fabs(last.GetY()), 1e-5f);
    }
}

// The colour is the ambient 0.25 plus what a light adds. The light's colour is 0.5 at intensity 1,
// so a full contribution gives 0.75 and none leaves 0.25. The point light fades to nothing at its
// radius, and a radius of 0 adds nothing even at distance 0.
TEST_F(ParticleRendererTest, TheParticleShaderLightsTheSystemWithOneColour)
{
    WiiParticleShader* pShader = static_cast<WiiParticleShader*>(WiiShaderManager::Instance()->GetShader("Particle"));
    ASSERT_STREQ("Particle", pShader->GetName());
    m_pRenderer->SetAmbientColor(Vector(0.25f, 0.25f, 0.25f, 1.0f));
    ComponentType pointType("PointLightComponent", nullptr);
    ComponentType spotType("SpotLightComponent", nullptr);
    FrameLight light;
    light.colorAndIntensity = Vector(0.5f, 0.5f, 0.5f, 1.0f);
    light.radius = 2.0f;
    // The light looks along +Z, so from z = -5 the system at the origin is in front of it and from
    // z = 5 behind it. The lit spot case is 5 units away with a radius of 2, so that radius does
    // not cut the spot light off.
    light.camera.SetOrientation(Vector(0.0f, 0.0f, 1.0f), Math::YVector);
    const struct
    {
        const char* name;
        const ComponentType* type;
        Vector lightPosition;
        float radius;
        float expected;
    } cases[] = {
        {"no lights", nullptr, Vector(0.0f, 0.0f, 0.0f), 2.0f, 0.25f},
        {"point light at its radius", &pointType, Vector(2.0f, 0.0f, 0.0f), 2.0f, 0.25f},
        {"point light at the system", &pointType, Vector(0.0f, 0.0f, 0.0f), 2.0f, 0.75f},
        {"point light of radius 0", &pointType, Vector(0.0f, 0.0f, 0.0f), 0.0f, 0.25f},
        {"spot light behind", &spotType, Vector(0.0f, 0.0f, 5.0f), 2.0f, 0.25f},
        {"spot light in front", &spotType, Vector(0.0f, 0.0f, -5.0f), 2.0f, 0.75f},
    };
    const Matrix world(Vector(0.0f, 0.0f, 0.0f));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The container is new for each case, so the light of the previous case does not add up
        // with this one, and the first case has none at all.
        LightContainer lights;
        if (c.type)
        {
            light.type = *c.type;
            light.position = c.lightPosition;
            light.radius = c.radius;
            // The light's camera has to move along with its position; otherwise the two would
            // disagree about where the light stands.
            light.camera.SetPosition(c.lightPosition);
            lights.GetLightList()->AddLight(&light);
        }
        // The world matrix and the lights are set before CalculateLights, which takes no other
        // input than the shader's own state.
        pShader->SetMatrices(&world);
        pShader->SetLights(&lights, &Math::IdentityMatrix);
        Vector color;
        pShader->CalculateLights(&color);
        EXPECT_NEAR(c.expected, color.GetX(), 1e-6f);
        EXPECT_NEAR(c.expected, color.GetZ(), 1e-6f);
    }
    WiiVertexManager::Instance()->Done();
}

// The hardware has 16 TEV stages. A lit material that already fills them leaves no room for a
// lighting stage, so rendering must stay at 16 and raise no warning.
TEST_F(ParticleRendererTest, AMaterialUsingAllSixteenStagesGetsNoLightingStage)
{
    Camera camera;
    StartPictureFrame(GXColor{0, 0, 0, 255}, &camera);
    // Particle.material's one stage (after the header and the blend) copied to all sixteen.
    std::vector<char> file = ReadFixture("Particle.material");
    // The stage begins after the 80-byte header and the 352-byte blend, at byte 432, and is 108
    // bytes long.
    const size_t kStage = 80 + 352, kStageSize = 108;
    std::vector<char> stage(file.begin() + kStage, file.begin() + kStage + kStageSize);
    for (unsigned int i = 1; i < 16; ++i)
    {
        // Each copy carries its own index in its first word and goes in behind the previous one,
        // so the stages stay in order from 0 to 15.
        PutBig32(&stage, 0, i);
        file.insert(file.begin() + kStage + i * kStageSize, stage.begin(), stage.end());
    }
    // The stage count in the blend and the data size in the header must both match the enlarged
    // file; the first assert below confirms that the count was read as 16.
    file[80 + 342] = 16;
    PutBig32(&file, 0, MaterialAsset::ExpectedDataSize(0, 16, 0));

    RegisteredMaterial material(file);
    ASSERT_EQ(16, material.m_Material.GetMaterialBlend()->numBlends);
    // Without this flag the material would ask for no lighting, and the test would pass without
    // reaching the case it is about.
    ASSERT_EQ(1, material.m_Material.GetMaterialBlend()->needLights);
    // Declared after the material, so the handle is released before the material is unregistered.
    ResourceHandleScope handle(ResourceID("Particle.material"));
    LightContainer lights;
    Matrix system = camera.GetWorldMatrix();
    ParticleSystem2DRenderer sprites;
    ASSERT_TRUE(sprites.Create(8, &lights, eRenderMode_Particle, 0));
    sprites.SetMaterialResourceHandle(handle.GetHandle());
    Add(Vector(0.0f, 0.0f, 12.0f));
    sprites.UpdateParticles(&m_List, &system, m_Center, m_Extents);
    // The count is taken just before Render, so warnings from the setup are left out of the
    // comparison.
    u32 warnings = GXTestGetWarningCount();
    sprites.Render();
    EXPECT_EQ(warnings, GXTestGetWarningCount());
    EXPECT_EQ(16, GXTevGetState().numStages);
}

// Compares the whole picture with a stored one, so a change to any position, colour, angle or draw
// order here also changes the golden.
TEST_F(ParticleRendererTest, SpritesAndARibbonMatchTheirGolden)
{
    Camera camera;
    StartPictureFrame(GXColor{40, 40, 48, 255}, &camera);
    // The ambient colour tints the whole system (the material needs lights, none are set).
    m_pRenderer->SetAmbientColor(Vector(1.0f, 0.75f, 1.0f, 1.0f));

    RegisteredMaterial material(ReadFixture("Particle.material"));
    ResourceHandleScope handle(ResourceID("Particle.material"));
    LightContainer lights;
    Matrix system = camera.GetWorldMatrix();

    ParticleSystem2DRenderer sprites;
    ASSERT_TRUE(sprites.Create(8, &lights, eRenderMode_Particle, 0));
    sprites.SetMaterialResourceHandle(handle.GetHandle());
    for (int i = 0; i < 3; ++i)
    {
        // Three sprites at x = -4, 0 and 4, mainly red, green and blue, turned by 0, 0.3 and 0.6,
        // so that a mix-up in order, colour or rotation shows.
        Particle2D* p = Add(Vector(-4.0f + 4.0f * i, 2.0f, 12.0f),
                            Vector(i == 0 ? 1.0f : 0.2f, i == 1 ? 1.0f : 0.2f, i == 2 ? 1.0f : 0.2f, 1.0f));
        p->m_RotationAngle = 0.3f * i;
    }
    sprites.UpdateParticles(&m_List, &system, m_Center, m_Extents);
    sprites.Render();

    // The sprites have been drawn by now, so their particles can be dropped and the list reused
    // for the ribbon.
    m_Storage.clear();
    m_List.Clear();
    for (int i = 0; i < 5; ++i)
    {
        // Five points run from x = 5 to -5 in a zigzag between y = -2.5 and -1. Half-width, colour
        // and U0 change at each point, so the picture also shows how they run along the strip.
        Particle2D* p = Add(Vector(5.0f - 2.5f * i, -2.5f + (i % 2 == 0 ? 0.0f : 1.5f), 12.0f),
                            Vector(1.0f, 1.0f - 0.2f * i, 0.2f * i, 1.0f));
        p->m_SizeY = 0.3f + 0.15f * i;
        p->m_U0 = 0.25f * i;
    }
    ParticleSystem2DRenderer ribbon;
    ASSERT_TRUE(ribbon.Create(8, &lights, eRenderMode_Ribbon, 4));
    ribbon.SetMaterialResourceHandle(handle.GetHandle());
    ribbon.UpdateParticlesRibbon(nullptr, &m_List, &system, m_Center, m_Extents);
    // More than 4 vertices means more than one plain quad; this stops the test before an almost
    // empty ribbon is compared.
    ASSERT_GT(ribbon.GetSurface().m_VertexCount, 4);
    ribbon.Render();

    EXPECT_TRUE(GXMatchesGolden("ParticleSpritesAndRibbon", GXCaptureEfbRgba(0, 0, 640, 456), 640, 456));
}
} // namespace
