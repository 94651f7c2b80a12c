/*
 * Draws a crate box through the default shader and checks the emulated GX state that the draw
 * leaves behind: light masks, TEV constants and stages, blend mode and destination alpha. A test
 * edits the material blend in memory, fills a LightContainer and calls Draw, which passes
 * material, lights and matrices to the shader singleton before drawing the surface. The skinned
 * test goes through a model's renderable instead, since it needs bone matrices. GX state and the
 * shader outlive a single draw, so several tests draw twice to see what is replaced and what is
 * dropped.
 */
#include "Tools/Engine/Render/WiiDefaultShader.h"

#include "Platform/Console/GX/GXLight.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXPixelTypes.h"
#include "Platform/Console/GX/Pipeline/GXTev.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "tests/Engine/Render/ModelTestSupport.h"

#include <algorithm>

namespace
{
void ExpectNear(const Vector& expected, const Vector& actual)
{
    EXPECT_NEAR(expected.GetX(), actual.GetX(), 1e-4f);
    EXPECT_NEAR(expected.GetY(), actual.GetY(), 1e-4f);
    EXPECT_NEAR(expected.GetZ(), actual.GetZ(), 1e-4f);
}

/// The default shader drawing the crate model's box with "Plain.material", whose blend each test
/// shapes in memory; "pink.material" is the fallback.
class WiiDefaultShaderTest : public ModelTest
{
protected:
    // The fallback material is added before the shader is used, because the tests for undrawable
    // materials expect its colour. The fatal check on the shader matters since Draw calls the
    // singleton directly: if the material resolved to another shader, the tests would exercise the
    // wrong one.
    void SetUp() override
    {
        ModelTest::SetUp();
        AddAsset(new MaterialAsset, "pink.material", "Pink.material");
        m_pPlain =
            static_cast<MaterialAsset*>(ResourceHandleScope(ResourceID("Plain.material")).GetHandle()->m_pResource);
        m_pBlend = m_pPlain->GetMaterialBlend();
        m_pModel = static_cast<ModelAsset*>(ResourceHandleScope(ResourceID("Crate.model")).GetHandle()->m_pResource);
        m_pShader = WiiDefaultShader::Instance();
        ASSERT_EQ(m_pShader, m_pPlain->GetShader());
        // All eight lights start as white directional lights, and a test overrides just the ones
        // it needs. The list is given their addresses, so they live in the fixture.
        for (int i = 0; i < 8; ++i)
        {
            m_Lights[i].type = DirectionalType();
            m_Lights[i].colorAndIntensity = Vector(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    void TearDown() override
    {
        // The registry value is static and would carry over to the next test, so it is reset here,
        // where it also runs after a failed assertion.
        s_Force.SetValue(false);
        ModelTest::TearDown();
    }

    static ComponentType DirectionalType() { return ComponentType("DirectionalLightComponent", nullptr); }
    static ComponentType RimType() { return ComponentType("RimLightComponent", nullptr); }

    /// One draw of the box with these lights.
    void Draw(LightContainer* pLights)
    {
        // Both handle scopes stay open until the draw is done, because the shader is given their
        // handles before it draws.
        ResourceHandleScope model(ResourceID("Crate.model"));
        ResourceHandleScope material(ResourceID("Plain.material"));
        m_pShader->SetMaterial(model.GetHandle(), material.GetHandle());
        m_pShader->SetLights(pLights, &Math::IdentityMatrix);
        m_pShader->SetMatrices(&Math::IdentityMatrix);
        m_pShader->Draw(m_pModel->GetSurface(0), 0);
    }
    static bool Same(GXColor a, GXColor b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
    // Recognises the fallback by its magenta in constant colour 0. The register keeps its value
    // between draws, so a later draw has to overwrite it before this turns false.
    static bool IsPink() { return Same(GXColor{255, 0, 255, 255}, GXTevGetState().konst[GX_KCOLOR0]); }

    static RegistryBool s_Force;
    MaterialAsset* m_pPlain = nullptr;
    MaterialAsset::MaterialBlend* m_pBlend = nullptr;
    ModelAsset* m_pModel = nullptr;
    WiiDefaultShader* m_pShader = nullptr;
    FrameLight m_Lights[8];
};

RegistryBool WiiDefaultShaderTest::s_Force("Renderer", "ForceSimpleMaterials", false);

TEST_F(WiiDefaultShaderTest, WithoutLightsALitChannelGetsBlackLightsAndItsAmbient)
{
    m_pRenderer->SetAmbientColor(Vector(0.25f, 0.5f, 1.0f, 1.0f));
    m_pBlend->needLights = 1;
    m_pBlend->wantSpecular = 1;
    m_pBlend->color0 = MaterialAsset::ChannelDesc{1, GX_SRC_REG, GX_SRC_REG, 1, GX_DF_CLAMP, GX_AF_NONE};
    m_pBlend->color1 = MaterialAsset::ChannelDesc{1, GX_SRC_REG, GX_SRC_REG, 2, GX_DF_NONE, GX_AF_SPEC};
    LightContainer none;
    Draw(&none);
    // Even with no lights each lit colour channel is given a slot of its own, 0 for diffuse and 1
    // for specular, holding black. The mask is then not empty, yet the light adds nothing to the
    // ambient.
    EXPECT_EQ(u32(GX_LIGHT0), g_GX.chan[GX_COLOR0].lightMask);
    EXPECT_EQ(u32(GX_LIGHT1), g_GX.chan[GX_COLOR1].lightMask);
    EXPECT_EQ(0u, g_GX.chan[GX_ALPHA0].lightMask);
    for (int slot = 0; slot < 2; ++slot)
    {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(Same(GXColor{0, 0, 0, 255}, g_GX.lights[slot].color));
    }
    // What the channel shows: the ambient register times the white material register.
    EXPECT_TRUE(Same(GXColor{63, 127, 255, 255}, g_GX.ambColor[0]));
    EXPECT_TRUE(Same(GXColor{255, 255, 255, 255}, g_GX.matColor[0]));
    GXColor lit[2];
    const f32 position[3] = {0.0f, 0.0f, -5.0f};
    const f32 normal[3] = {0.0f, 0.0f, 1.0f};
    // Both channels take their ambient and material from registers, so these vertex colours must
    // not show. Any trace of 10, 20, 30 in the result would mean that the vertex was used as a
    // source.
    const GXColor vertex[2] = {{10, 20, 30, 40}, {10, 20, 30, 40}};
    GXLightVertex(position, normal, vertex, lit);
    // Alpha is set to 0 on both sides, which limits the comparison to red, green and blue.
    EXPECT_TRUE(Same(GXColor{63, 127, 255, 0}, GXColor{lit[0].r, lit[0].g, lit[0].b, 0}));
    // The draw consumed the lights.
    EXPECT_EQ(0u, m_pShader->GetLightContainer()->GetLightList()->GetNumLights());
}

TEST_F(WiiDefaultShaderTest, SixDiffuseLightsLeaveOneSlotForSpecularAndOthersAreSkipped)
{
    m_pBlend->needLights = 1;
    m_pBlend->wantSpecular = 1;
    m_pBlend->color0 = MaterialAsset::ChannelDesc{1, GX_SRC_REG, GX_SRC_REG, 1, GX_DF_CLAMP, GX_AF_NONE};
    m_pBlend->color1 = MaterialAsset::ChannelDesc{1, GX_SRC_REG, GX_SRC_REG, 2, GX_DF_NONE, GX_AF_SPEC};
    struct Case
    {
        const char* name;
        int lights;
        int rimAt;
        // Slot masks with one bit per light, diffuse slots first and specular slots after them.
        // Six lights fill bits 0 to 5 (0x3F) and leave bit 6 (0x40) for specular. With a rim light
        // among three, the other two take bits 0 and 1 (0x03) for diffuse and bits 2 and 3 (0x0C)
        // for specular.
        u32 diffuse, specular;
    } cases[] = {
        {"six", 6, -1, 0x3F, 0x40},
        {"eight, two past the sixth", 8, -1, 0x3F, 0x40},
        {"a rim light among them takes no slot", 3, 1, 0x03, 0x0C},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightContainer lights;
        for (int i = 0; i < c.lights; ++i)
        {
            // The type is written for every light in every case, because the fixture's lights are
            // shared and an earlier case may have left another type behind.
            m_Lights[i].type = i == c.rimAt ? RimType() : DirectionalType();
            lights.GetLightList()->AddLight(&m_Lights[i]);
        }
        Draw(&lights);
        EXPECT_EQ(c.diffuse, g_GX.chan[GX_COLOR0].lightMask);
        EXPECT_EQ(c.specular, g_GX.chan[GX_COLOR1].lightMask);
    }
}

TEST_F(WiiDefaultShaderTest, ARimLightColoursTheRimConstantAndItsAbsenceIsBlack)
{
    m_pBlend->rimLightColorIndex = GX_KCOLOR2;
    m_pBlend->rimLightMatrix = GX_TEXMTX1;
    m_Lights[0].type = RimType();
    // The 2.0 is above the range of a colour byte and has to clamp to 255, while 0.5 truncates to
    // 127.
    m_Lights[0].colorAndIntensity = Vector(1.0f, 0.5f, 2.0f, 1.0f);
    LightContainer withRim;
    // The rim light is added second, so the shader has to find it by its type and not by its place
    // in the list.
    withRim.GetLightList()->AddLight(&m_Lights[1]);
    withRim.GetLightList()->AddLight(&m_Lights[0]);
    Draw(&withRim);
    EXPECT_TRUE(Same(GXColor{255, 127, 255, 255}, GXTevGetState().konst[GX_KCOLOR2]));
    LightContainer none;
    // Drawing without a rim light has to write black, or the constant would still hold the
    // previous draw's colour.
    Draw(&none);
    EXPECT_TRUE(Same(GXColor{0, 0, 0, 255}, GXTevGetState().konst[GX_KCOLOR2]));

    // The rim matrix maps a view-space normal to (0.5 + 0.5 x, 0.5 - 0.5 y).
    Vector color;
    Matrix rim;
    m_pShader->GetRimLight(&color, &rim);
    Matrix view;
    m_pRenderer->GetFrameCamera()->GetViewMatrix(&view);
    Vector viewNormal;
    // Rotate is used because a normal is a direction and must not pick up the view's translation.
    // For example, a view-space normal of (0, 1, 0) lands on (0.5, 0).
    Math::Rotate(&viewNormal, Vector(0.0f, 1.0f, 0.0f), view);
    Vector st;
    Math::Transform(&st, Vector(0.0f, 1.0f, 0.0f), rim);
    // The expected z is taken from the result itself, so just the two texture coordinates are
    // tested.
    ExpectNear(Vector(0.5f + 0.5f * viewNormal.GetX(), 0.5f - 0.5f * viewNormal.GetY(), st.GetZ()), st);
}

TEST_F(WiiDefaultShaderTest, SkinnedSurfacesGetOneRimOrTextureLightMatrixPerBone)
{
    WiiModel* pModel = GetWiiModel(MakeModel(MakeEntity("Arm"), "Skinned"));
    GpuSurfaceSkin* pSkin = pModel->GetSurfaceSkin(0);
    ASSERT_NE(nullptr, pSkin);
    // Without at least one bone the loops below would pass without checking anything.
    ASSERT_LT(0, pSkin->numGpuBones);
    m_pBlend->rimLightMatrix = GX_TEXMTX1;
    m_pBlend->rimLightColorIndex = GX_KCOLOR2;
    auto draw = [&] { pModel->GetSurfaceRenderable(0)->PerformRenderEvent(pModel->GetSurfaceMaterial(0)); };

    draw();
    for (u16 i = 0; i < pSkin->numGpuBones; ++i)
    {
        SCOPED_TRACE(i);
        Matrix bone = pSkin->pGpuPosMatrices[i];
        // The matrix turns normals into texture coordinates, so the bone's translation is removed
        // from this copy first; otherwise the lookup would shift with the bone's position.
        bone.SetTranslation(Math::ZeroVector);
        Matrix expected;
        Math::Multiply(&expected, bone, Math::TextureMatrix);
        EXPECT_EQ(expected, pSkin->pGpuTexMatrices[i]);
    }

    // Texture lighting: every bone's matrix puts any normal on the material's ramp row.
    m_pBlend->wantTextureLighting = 1;
    m_pBlend->textureLightingRampIndex = 51;
    m_pRenderer->SetTextureLightDirection(Vector(0.0f, 1.0f, 0.0f));
    draw();
    for (u16 i = 0; i < pSkin->numGpuBones; ++i)
    {
        SCOPED_TRACE(i);
        Vector st;
        Math::Transform(&st, Vector(0.6f, 0.0f, 0.8f), pSkin->pGpuTexMatrices[i]);
        // Row 51 of 255 is 0.2, whatever the bone's rotation. The column does depend on that
        // rotation and is left unchecked.
        EXPECT_NEAR(0.2f, st.GetY(), 1e-5f);
    }
}

TEST_F(WiiDefaultShaderTest, MissingVertexDataGivesOneMessageAndPink)
{
    m_pBlend->requiredNormal = GX_VA_NBT;
    LightContainer none;
    Draw(&none);
    ExpectAssert("needs normals, binormals, tangents but is rendering model Crate.model");
    // The draw passes through several shader calls, but the problem must be reported just once.
    ExpectNoAssert();
    EXPECT_TRUE(IsPink());

    // The first fault is cleared so that the missing colour channel is the sole reason for the
    // second message.
    m_pBlend->requiredNormal = 0;
    m_pBlend->numChans = 2;
    Draw(&none);
    ExpectAssert("needs a second color channel.  But model Crate.model");
    EXPECT_TRUE(IsPink());

    // A drawable material keeps its own state.
    m_pBlend->numChans = 1;
    Draw(&none);
    EXPECT_FALSE(IsPink());
}

TEST_F(WiiDefaultShaderTest, ForceSimpleMaterialsDrawsPinkSilently)
{
    // The shader already exists when the flag is set, so the value has to take effect at drawing
    // time and not when the shader is created.
    s_Force.SetValue(true);
    LightContainer none;
    Draw(&none);
    EXPECT_TRUE(IsPink());
}

TEST_F(WiiDefaultShaderTest, AModulationOnAnOpaqueMaterialBlendsByItsAlpha)
{
    const Vector half(1.0f, 0.5f, 0.25f, 0.5f);
    struct Case
    {
        const char* name;
        u32 alphaBlend;
        u8 alphaA, alphaB, alphaC, alphaD;
    } cases[] = {
        {"opaque", GX_BM_NONE, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST},
        {"blended", GX_BM_BLEND, GX_CA_ZERO, GX_CA_KONST, GX_CA_APREV, GX_CA_ZERO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_pBlend->renderStates.alphaBlend = c.alphaBlend;
        // An unknown parameter name must leave the modulation off, even with data of the right
        // size. The 16 bytes are four floats.
        m_pShader->SetParameter("g_Other", &half, 16);
        EXPECT_EQ(0, m_pShader->GetUseModulatedColor());
        m_pShader->SetParameter("g_ModColor", &half, 16);
        LightContainer none;
        Draw(&none);
        // The draw uses up the modulation, so it has to be set again for each draw that wants it.
        EXPECT_EQ(0, m_pShader->GetUseModulatedColor());
        const GXTevState& tev = GXTevGetState();
        EXPECT_EQ(m_pBlend->numBlends + 1, tev.numStages);
        // The modulation stage is appended after the material's own stages, so its index equals
        // numBlends.
        const GXTevStage& stage = tev.stages[m_pBlend->numBlends];
        EXPECT_TRUE(Same(GXColor{255, 127, 63, 127}, tev.konst[GX_KCOLOR3]));
        EXPECT_EQ(GX_TEV_KASEL_K3_A, stage.kAlphaSel);
        const u8 expected[4] = {c.alphaA, c.alphaB, c.alphaC, c.alphaD};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(expected[i], stage.alphaIn[i]);
        // Blending is on even for the opaque material, since otherwise its new alpha would have no
        // effect on the pixel.
        EXPECT_EQ(GX_BM_BLEND, GXPixelGetState().blendMode);
        // Without a new modulation the next draw has no extra stage (the hardware keeps at least one).
        Draw(&none);
        EXPECT_EQ(std::max<int>(1, m_pBlend->numBlends), GXTevGetState().numStages);
    }
}

TEST_F(WiiDefaultShaderTest, ObjectIdsReadBackFromTheSixBitAlpha)
{
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    // Six bits hold 0 to 63. 31 and 32 sit on either side of the top bit, and 63 is the largest id
    // that fits.
    for (int id : {1, 31, 32, 63})
    {
        SCOPED_TRACE(id);
        // The id sits in the upper six bits of the byte, because packing to six bits loses the
        // lower two. Id 31 becomes 124, and shifting the unpacked alpha right by two gives 31
        // again.
        m_pShader->SetObjectId(id << 2);
        EXPECT_EQ(1, GXPixelGetState().alphaUpdate);
        EXPECT_EQ(1, GXPixelGetState().dstAlphaEnable);
        EXPECT_EQ(id << 2, GXPixelGetState().dstAlpha);
        const u32 word = GXEfbPackColor(GXEfbFormat_RGBA6_Z24, GXColor{0, 0, 0, u8(id << 2)});
        EXPECT_EQ(id, int(GXEfbUnpackColor(GXEfbFormat_RGBA6_Z24, word).a >> 2));
    }
    // The pixel format is global GX state, so it is set back for later tests. The loop uses
    // non-fatal checks, so a mismatch does not skip this line.
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

TEST(WiiDefaultShaderMathTest, TheTextureLightMapsTheCosineToTheRampColumnAndTheIndexToItsRow)
{
    // A unit vector, since 1/9 + 4/9 + 4/9 = 1, so the dot product below is a true cosine. The
    // normal d itself reaches column 1, (0, 1, 0) gives 0.5 + 1/3 = 0.833 and (0, 0, 1) gives 0.5
    // - 1/3 = 0.167.
    const Vector d(1.0f / 3.0f, 2.0f / 3.0f, -2.0f / 3.0f);
    for (u8 ramp : {0, 51, 255})
    {
        Matrix m;
        WiiDefaultShader::GetTextureLight(&m, d, ramp);
        for (const Vector& n : {Vector(0.0f, 1.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f), d, Vector(0.0f, 0.0f, 1.0f)})
        {
            SCOPED_TRACE(ramp);
            Vector st;
            Math::Transform(&st, n, m);
            EXPECT_NEAR(0.5f + 0.5f * Math::DotProduct(n, d), st.GetX(), 1e-5f);
            EXPECT_NEAR(ramp / 255.0f, st.GetY(), 1e-5f);
        }
    }
}
} // namespace
