/*
 * Checks the two halves of shadow drawing: the caster, which writes an intensity and records the
 * nearest depth, and the receiver, which looks the shadow up from the light's point of view. The
 * fixture gives the frame camera and the light the same view, so depths along +z mean the same to
 * both. Caster tests draw the crate at chosen distances through DrawCaster. Receiver tests call
 * SetupLight first, then pass a world matrix through SetLights, and read either the TEV stages or
 * the light matrices.
 */
#include "Tools/Engine/Render/WiiShadowShaders.h"

#include "Platform/Console/GX/GXState.h"
#include "Platform/Console/GX/Pipeline/GXTev.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/WiiShaderManager.h"
#include "tests/Engine/Render/ModelTestSupport.h"

namespace
{
/// Positions only: a receiver without normals.
class PositionsOnlySurface : public ShaderSurface
{
public:
    // Hands out pointers to its own members, so the surface has to stay alive while it is being
    // drawn. Other vertex streams are left to the base class.
    void GetPositions(const VertexDesc** ppDesc, const void** ppData) const override
    {
        *ppDesc = &m_Desc;
        *ppData = m_Positions;
    }
    VertexDesc m_Desc{};
    float m_Positions[3] = {0.0f, 0.0f, 0.0f};
};

/// The shadow shaders drawing the crate model's box; the frame camera stands at the origin looking
/// along +z, as a light's camera does during the shadow-map pass.
class WiiShadowShadersTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_pModel = static_cast<ModelAsset*>(ResourceHandleScope(ResourceID("Crate.model")).GetHandle()->m_pResource);
        Camera* pCamera = m_pRenderer->GetFrameCamera();
        pCamera->SetMode(Camera::Mode_Perspective);
        pCamera->SetZClipPlanes(0.5f, 50.0f);
        pCamera->SetWorldMatrix(Math::IdentityMatrix);
        m_Light.type = ComponentType("SpotLightComponent", nullptr);
        // Copies the Camera part of the frame camera, and does so after the mode, clip planes and
        // position are set, so that the light sees the same view.
        static_cast<Camera&>(m_Light.camera) = *pCamera;
        m_Light.shadowColor = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        m_Light.pRenderTarget = nullptr;
        // The depth of the nearest caster. The falloff test places its points on either side of
        // this 4.
        m_Light.minimumShadowDepth = 4.0f;
    }

    void DrawCaster(const Vector& position)
    {
        WiiShadowCasterShader* pCaster = WiiShadowCasterShader::Instance();
        Matrix world = Math::IdentityMatrix;
        // The translation alone decides the caster's depth, because the frame camera stands at the
        // origin without rotation.
        world.SetTranslation(position);
        ResourceHandleScope model(ResourceID("Crate.model"));
        ResourceHandleScope material(ResourceID("Plain.material"));
        pCaster->SetMaterial(model.GetHandle(), material.GetHandle());
        pCaster->SetMatrices(&world);
        pCaster->Draw(m_pModel->GetSurface(0), 0);
    }
    static bool Same(GXColor a, u8 v) { return a.r == v && a.g == v && a.b == v && a.a == v; }

    ModelAsset* m_pModel = nullptr;
    FrameLight m_Light;
};

TEST_F(WiiShadowShadersTest, TheManagerHandsOutBothShadowShaders)
{
    EXPECT_EQ(WiiShadowCasterShader::Instance(), WiiShaderManager::Instance()->GetShader("ShadowCaster"));
    EXPECT_EQ(WiiShadowReceiverShader::Instance(), WiiShaderManager::Instance()->GetShader("ShadowReceiver"));
}

TEST_F(WiiShadowShadersTest, ACasterWritesItsIntensityAFadeScalesOnlyThatCasterAndTheNearestDepthIsKept)
{
    WiiShadowCasterShader* pCaster = WiiShadowCasterShader::Instance();
    pCaster->SetIntensity(0.5f);
    EXPECT_TRUE(Same(pCaster->GetIntensity(), 127));
    // Starting from the largest float lets the first caster drawn replace the value, whatever its
    // depth.
    pCaster->ClearDepthInformation();
    EXPECT_EQ(FLT_MAX, pCaster->GetMinimumDepth());

    // Just the alpha differs from 1, and it ends up in all four channels of constant 3: 0.5 * 255
    // truncates to 127.
    const Vector fade(1.0f, 1.0f, 1.0f, 0.5f);
    pCaster->SetParameter("g_ModColor", &fade, 16);
    DrawCaster(Vector(0.0f, 0.0f, 6.0f));
    const GXTevState& tev = GXTevGetState();
    // The fade costs a third stage, which reads constant 3. The next caster is drawn without a
    // fade and goes back to two stages.
    EXPECT_EQ(3, tev.numStages);
    EXPECT_TRUE(Same(tev.konst[GX_KCOLOR0], 127));
    EXPECT_TRUE(Same(tev.konst[GX_KCOLOR3], 127));
    EXPECT_EQ(GX_TEV_KCSEL_K3, tev.stages[2].kColorSel);
    EXPECT_EQ(1, g_GX.numTexGens);
    // The fade is used up by the draw, and the alpha returns to full.
    EXPECT_EQ(255, pCaster->GetModulatedAlpha());

    // The depths run 6, 3, 9, so the minimum has to drop on the second draw and hold on the third.
    // A shader that kept the first or the last depth would fail.
    DrawCaster(Vector(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(2, GXTevGetState().numStages);
    DrawCaster(Vector(0.0f, 0.0f, 9.0f));
    Matrix view;
    m_pRenderer->GetFrameCamera()->GetViewMatrix(&view);
    Vector nearest;
    Math::Transform(&nearest, Vector(0.0f, 0.0f, 3.0f), view);
    // The expected depth is that of the caster's origin, not of the nearest face of its box. The
    // absolute value makes the check independent of the sign of z in view space.
    EXPECT_NEAR(std::fabs(nearest.GetZ()), pCaster->GetMinimumDepth(), 1e-4f);
}

TEST_F(WiiShadowShadersTest, AReceiverReadsGreenThroughSwapTableTwoWithTwoOrThreeStages)
{
    WiiShadowReceiverShader* pReceiver = WiiShadowReceiverShader::Instance();
    pReceiver->SetupLight(&m_Light);
    // The receiver works from the light given to SetupLight, so no light list is needed here, just
    // the world matrix.
    pReceiver->SetLights(nullptr, &Math::IdentityMatrix);
    pReceiver->SetMatrices(&Math::IdentityMatrix);
    pReceiver->Draw(m_pModel->GetSurface(0), 0);
    const GXTevState& tev = GXTevGetState();
    EXPECT_EQ(3, tev.numStages);
    EXPECT_EQ(3, g_GX.numTexGens);
    EXPECT_EQ(0, g_GX.numChans);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(GX_TEV_SWAP2, tev.stages[i].texSwap);
        EXPECT_EQ(GX_TEV_SWAP2, tev.stages[i].rasSwap);
    }
    EXPECT_EQ(GX_TEXMAP3, tev.stages[0].texMap);
    EXPECT_EQ(GX_TEXMAP1, tev.stages[1].texMap);
    EXPECT_EQ(GX_TEXMAP0, tev.stages[2].texMap);
    EXPECT_EQ(GX_TEV_KCSEL_K0, tev.stages[2].kColorSel);

    PositionsOnlySurface bare;
    bare.m_Desc.attr = GX_VA_POS;
    // Three floats of four bytes each, matching the single position the surface holds.
    bare.m_Desc.stride = 12;
    pReceiver->Draw(&bare, 0);
    // Without normals the receiver drops one stage and one texture coordinate, and the TEXMAP0
    // lookup moves up from stage 2 to stage 1.
    EXPECT_EQ(2, GXTevGetState().numStages);
    EXPECT_EQ(2, g_GX.numTexGens);
    EXPECT_EQ(GX_TEXMAP0, GXTevGetState().stages[1].texMap);
}

TEST_F(WiiShadowShadersTest, TheDepthLookupCrossesTheFalloffRowsAtTheNearestCaster)
{
    WiiShadowReceiverShader* pReceiver = WiiShadowReceiverShader::Instance();
    pReceiver->SetupLight(&m_Light);
    Matrix view;
    m_Light.camera.GetViewMatrix(&view);
    struct Case
    {
        float z;
        bool beyond;
    } cases[] = {{1.0f, false}, {3.5f, false}, {4.5f, true}, {20.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.z);
        Matrix world = Math::IdentityMatrix;
        world.SetTranslation(Vector(0.0f, 0.0f, c.z));
        // The light matrix includes the world matrix, so both calls are repeated for each depth
        // before it is read.
        pReceiver->SetLights(nullptr, &world);
        pReceiver->SetupShadowLight(&m_Light);
        Vector lookup;
        Math::Transform(&lookup, Math::ZeroVector, pReceiver->GetLightMWVPMatrix());
        // The lookup is projective, so y has to be divided by z. With two rows, the boundary
        // between them lies at 0.5.
        const float t = lookup.GetY() / lookup.GetZ();
        // Row 0 of the two-row falloff texture in front of the nearest caster, row 1 beyond it.
        EXPECT_EQ(c.beyond, t > 0.5f);
    }
}

TEST_F(WiiShadowShadersTest, AnUnknownFirstLightAssertsAndDrawsWithIdentityMatrices)
{
    // A receiver of its own, because the singleton may still hold matrices from a light that an
    // earlier test set up.
    WiiShadowReceiverShader fresh;
    m_Light.type = ComponentType("PointLightComponent", nullptr);
    fresh.SetupLight(&m_Light);
    // Expected straight after SetupLight, which is where the light's type is examined. The later
    // calls must still leave a usable identity matrix.
    ExpectAssert("Unrecognized shadow light type");
    fresh.SetLights(nullptr, &Math::IdentityMatrix);
    fresh.SetupShadowLight(&m_Light);
    EXPECT_EQ(Math::IdentityMatrix, fresh.GetLightWVPMatrix());
}
} // namespace
