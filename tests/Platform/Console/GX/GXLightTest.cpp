#include "Platform/Console/GX/GXTransform.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

namespace
{
class GXLightTest : public GXStateFixture
{
protected:
    void SetUp() override
    {
        GXStateFixture::SetUp();
        Mtx id;
        C_MTXIdentity(id);
        GXLoadPosMtxImm(id, GX_PNMTX0);
        GXLoadNrmMtxImm(id, GX_PNMTX0);
        GXSetNumChans(1);
    }

    static GXColor Light(f32 x, f32 y, f32 z, f32 nx, f32 ny, f32 nz, GXColor vertexColor)
    {
        GXDecodedVertex v{};
        v.pnIdx = GX_PNMTX0;
        v.pos[0] = x;
        v.pos[1] = y;
        v.pos[2] = z;
        v.nbt[0][0] = nx;
        v.nbt[0][1] = ny;
        v.nbt[0][2] = nz;
        v.hasNormal = 1;
        v.clr[0] = vertexColor;
        GXVertexOut out;
        GXTransformVertex(v, &out);
        return out.color[0];
    }
};

TEST_F(GXLightTest, LitQuadMatchesTheLightingEquation)
{
    // Point light at (0, 0, 10) with distance attenuation 1 / (1 + 0.1 d), ambient 0.2, material from
    // the vertex colour (255, 128, 0). At a corner (+-1, +-1, 0): d = sqrt(102), and
    //   normal +z: N.L = 10 / d = 0.990148, atten 0.497525, lit 0.692624 -> (177, 89, 0)
    //   normal +y at (1, 1): N.L < 0, clamped  -> lit 0.2                -> (51, 26, 0)
    //   normal +x at (-1, 1): N.L = 0.0990148 -> lit 0.249262            -> (64, 32, 0)
    GXLightObj light;
    GXInitLightPos(&light, 0.0f, 0.0f, 10.0f);
    GXInitLightDir(&light, 0.0f, 0.0f, -1.0f);
    GXInitLightColor(&light, GXColor{255, 255, 255, 255});
    GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.1f, 0.0f);
    GXLoadLightObjImm(&light, GX_LIGHT3);
    GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT3, GX_DF_CLAMP, GX_AF_SPOT);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{51, 51, 51, 255});
    const GXColor vc{255, 128, 0, 255};
    EXPECT_EQ(Light(-1, -1, 0, 0, 0, 1, vc), (GXColor{177, 89, 0, 255}));
    EXPECT_EQ(Light(1, -1, 0, 0, 0, 1, vc), (GXColor{177, 89, 0, 255}));
    EXPECT_EQ(Light(1, 1, 0, 0, 1, 0, vc), (GXColor{51, 26, 0, 255}));
    EXPECT_EQ(Light(-1, 1, 0, 1, 0, 0, vc), (GXColor{64, 32, 0, 255}));
}

TEST_F(GXLightTest, ChannelSourcesAndDisabledChannel)
{
    GXSetChanMatColor(GX_COLOR0A0, GXColor{10, 20, 30, 40});
    GXSetChanCtrl(GX_COLOR0, FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_ALPHA0, FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    EXPECT_EQ(Light(0, 0, 0, 0, 0, 1, GXColor{1, 2, 3, 4}), (GXColor{10, 20, 30, 4}));

    // Enabled without lights: material times the ambient colour; the alpha register alone changes.
    GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_VTX, GX_SRC_REG, 0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0, GXColor{255, 255, 255, 0});
    GXSetChanMatColor(GX_ALPHA0, GXColor{0, 0, 0, 255});
    EXPECT_EQ(Light(0, 0, 0, 0, 0, 1, GXColor{0, 51, 255, 128}), (GXColor{0, 51, 255, 128}));

    GXSetNumChans(0);
    EXPECT_EQ(Light(0, 0, 0, 0, 0, 1, GXColor{0, 51, 255, 128}), (GXColor{0, 0, 0, 0}));
}

TEST_F(GXLightTest, SpotConeAndSpecular)
{
    GXLightObj spot;
    GXInitLightPos(&spot, 0.0f, 0.0f, 10.0f);
    GXInitLightDir(&spot, 0.0f, 0.0f, -1.0f);
    GXInitLightColor(&spot, GXColor{200, 200, 200, 255});
    GXInitLightSpot(&spot, 30.0f, GX_SP_COS);
    GXInitLightDistAttn(&spot, 10.0f, 0.5f, GX_DA_OFF);
    GXLoadLightObjImm(&spot, GX_LIGHT0);
    GXSetChanCtrl(GX_COLOR0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_NONE, GX_AF_SPOT);
    GXSetChanAmbColor(GX_COLOR0, GXColor{0, 0, 0, 0});
    GXSetChanMatColor(GX_COLOR0, GXColor{255, 255, 255, 255});
    // On the axis the cone gives 1; 45 degrees off is outside a 30 degree cone.
    EXPECT_EQ(Light(0, 0, 0, 0, 0, 1, GXColor{}).r, 200);
    EXPECT_EQ(Light(10, 0, 0, 0, 0, 1, GXColor{}).r, 0);

    // Specular along -z with shininess 8: attenuation (0, 0, 1; 4, 0, -3) of h = N.H.
    GXLightObj specular;
    GXInitSpecularDir(&specular, 0.0f, 0.0f, -1.0f);
    GXInitLightColor(&specular, GXColor{255, 255, 255, 255});
    GXInitLightAttn(&specular, 0.0f, 0.0f, 1.0f, 4.0f, 0.0f, -3.0f);
    GXLoadLightObjImm(&specular, GX_LIGHT1);
    GXSetChanCtrl(GX_COLOR0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT1, GX_DF_NONE, GX_AF_SPEC);
    EXPECT_EQ(Light(0, 0, 0, 0, 0, 1, GXColor{}).r, 255);
    // h = 0.8: 0.64 / (4 - 1.92) = 0.307692 -> 78.
    EXPECT_EQ(Light(0, 0, 0, 0, 0.6f, 0.8f, GXColor{}).r, 78);
    // Facing away from the light: no specular at all.
    EXPECT_EQ(Light(0, 0, 0, 0, 0, -1, GXColor{}).r, 0);

    GXLoadLightObjImm(&specular, (GXLightID)3);
    EXPECT_TRUE(TakeWarning("names no single light"));
}
} // namespace
