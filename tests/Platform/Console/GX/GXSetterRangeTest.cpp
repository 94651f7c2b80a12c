// Every setter taking one of the graphics library's enums refuses a value outside it with its
// warning and keeps its state: damaged data must not reach the pipeline.
#include "Platform/Console/GX/Pipeline/GXFog.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXTev.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

namespace
{
// Turns a raw number into an enum value the type has no name for. The setters take enum types, and
// C++ doesn't convert an integer to one without a cast.
template <typename E> E Bad(u32 value)
{
    return static_cast<E>(value);
}

class GXSetterRangeTest : public GXStateFixture
{
};

// Runs one bad call per row and expects exactly one warning from it, the one holding the row's
// text. The other arguments are kept plausible so that the warning can be put down to a single
// value.
TEST_F(GXSetterRangeTest, OutOfRangeEnumsAreRefusedWithAWarning)
{
    // These are static because the lambdas below become plain function pointers, which allows no
    // captures; a static local can be named without one. The rows share them, so what one call
    // writes into an object is still there for later rows.
    static u8 s_Texels[32];
    static GXTexObj s_Object;
    static GXTlutObj s_Tlut;
    static GXLightObj s_Light;
    static const f32 s_Offset[2][3] = {};
    static const Mtx44 s_Projection = {};
    static const Mtx s_Matrix = {};
    struct Case
    {
        // Text the warning must contain. A colon or an extra word is added where a name alone is
        // ambiguous: "GXSetTevColor" would also match GXSetTevColorIn, and the two GXSetChanCtrl
        // rows test different arguments.
        const char* pWarning;
        void (*call)();
    };
    // The values probe different kinds of check. Many sit just past the last enumerator, such as 8
    // for a GXCompare. The konst selections 8 and 0x0C fall in gaps inside the range, where an
    // upper bound alone would let them through. 0xFFFFFFF0 is -16 when read as a signed 32-bit
    // number, so a signed comparison with the top value would accept it. A few rows use a real
    // enumerator in the wrong place, such as a mipmap filter for magnification.
    const Case cases[] = {
        {"GXSetCullMode", [] { GXSetCullMode(Bad<GXCullMode>(0xFFFFFFF0u)); }},
        {"GXSetClipMode", [] { GXSetClipMode(Bad<GXClipMode>(2)); }},
        {"GXSetPixelFmt", [] { GXSetPixelFmt(GX_PF_RGB8_Z24, Bad<GXZFmt16>(9)); }},
        {"GXSetDispCopyGamma", [] { GXSetDispCopyGamma(Bad<GXGamma>(3)); }},
        {"GXSetProjection", [] { GXSetProjection(s_Projection, Bad<GXProjectionType>(2)); }},
        {"GXLoadTexMtxImm", [] { GXLoadTexMtxImm(s_Matrix, GX_TEXMTX0, Bad<GXTexMtxType>(2)); }},
        {"GXSetTexCoordGen", [] { GXSetTexCoordGen(GX_TEXCOORD0, Bad<GXTexGenType>(11), GX_TG_TEX0, GX_IDENTITY); }},
        {"GXSetVtxDesc", [] { GXSetVtxDesc(GX_VA_NULL, GX_DIRECT); }},
        {"GXSetVtxAttrFmt", [] { GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, Bad<GXCompType>(6), 0); }},
        {"GXSetArray", [] { GXSetArray(Bad<GXAttr>(0x1234), s_Texels, 4); }},
        {"GXBegin", [] { GXBegin(Bad<GXPrimitive>(0x91), GX_VTXFMT0, 3); }},
        {"GXSetChanCtrl: bad",
         [] { GXSetChanCtrl(GX_COLOR0, TRUE, Bad<GXColorSrc>(2), GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE); }},
        {"GXSetChanCtrl: channel",
         [] { GXSetChanCtrl(Bad<GXChannelID>(0x77), TRUE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE); }},
        {"GXSetChanAmbColor", [] { GXSetChanAmbColor(Bad<GXChannelID>(0x77), GXColor{}); }},
        {"GXInitLightSpot", [] { GXInitLightSpot(&s_Light, 30.0f, Bad<GXSpotFn>(7)); }},
        {"GXInitLightDistAttn", [] { GXInitLightDistAttn(&s_Light, 1.0f, 0.5f, Bad<GXDistAttnFn>(4)); }},
        {"GXLoadLightObjImm", [] { GXLoadLightObjImm(&s_Light, Bad<GXLightID>(3)); }},
        {"GXSetAlphaCompare", [] { GXSetAlphaCompare(Bad<GXCompare>(8), 0, GX_AOP_AND, GX_ALWAYS, 0); }},
        {"GXSetZMode", [] { GXSetZMode(TRUE, Bad<GXCompare>(8), TRUE); }},
        {"GXSetBlendMode", [] { GXSetBlendMode(GX_BM_BLEND, Bad<GXBlendFactor>(8), GX_BL_ZERO, GX_LO_CLEAR); }},
        {"GXSetZTexture", [] { GXSetZTexture(Bad<GXZTexOp>(3), GX_TF_Z8, 0); }},
        {"GXSetFog", [] { GXSetFog(Bad<GXFogType>(0x01), 0.0f, 1.0f, 0.1f, 10.0f, GXColor{}); }},
        {"GXSetVerifyLevel", [] { GXSetVerifyLevel(Bad<GXWarningLevel>(4)); }},
        {"GXSetGPMetric", [] { GXSetGPMetric(Bad<GXPerf0>(0x100), GX_PERF1_NONE); }},
        {"GXSetVCacheMetric", [] { GXSetVCacheMetric(Bad<GXVCachePerf>(12)); }},
        {"GXSetTevOrder", [] { GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, 9); }},
        {"GXSetTevColorIn",
         [] { GXSetTevColorIn(GX_TEVSTAGE0, Bad<GXTevColorArg>(16), GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO); }},
        {"GXSetTevAlphaIn",
         [] { GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, Bad<GXTevAlphaArg>(8)); }},
        {"GXSetTevColorOp",
         [] { GXSetTevColorOp(GX_TEVSTAGE0, Bad<GXTevOp>(2), GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV); }},
        {"GXSetTevAlphaOp",
         [] { GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, Bad<GXTevRegID>(4)); }},
        {"GXSetTevColor:", [] { GXSetTevColor(Bad<GXTevRegID>(4), GXColor{}); }},
        {"GXSetTevColorS10", [] { GXSetTevColorS10(Bad<GXTevRegID>(4), GXColorS10{}); }},
        {"GXSetTevKColor:", [] { GXSetTevKColor(Bad<GXTevKColorID>(4), GXColor{}); }},
        {"GXSetTevKColorSel", [] { GXSetTevKColorSel(GX_TEVSTAGE0, Bad<GXTevKColorSel>(8)); }},
        {"GXSetTevKAlphaSel", [] { GXSetTevKAlphaSel(GX_TEVSTAGE0, Bad<GXTevKAlphaSel>(0x0C)); }},
        {"GXSetTevSwapMode:", [] { GXSetTevSwapMode(Bad<GXTevStageID>(16), GX_TEV_SWAP0, GX_TEV_SWAP0); }},
        {"GXSetTevSwapModeTable",
         [] { GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_RED, GX_CH_RED, Bad<GXTevColorChan>(4)); }},
        {"GXSetIndTexOrder", [] { GXSetIndTexOrder(Bad<GXIndTexStageID>(4), GX_TEXCOORD0, GX_TEXMAP0); }},
        {"GXSetIndTexCoordScale", [] { GXSetIndTexCoordScale(GX_INDTEXSTAGE0, Bad<GXIndTexScale>(9), GX_ITS_1); }},
        {"GXSetIndTexMtx", [] { GXSetIndTexMtx(Bad<GXIndTexMtxID>(4), s_Offset, 0); }},
        {"GXSetTevIndirect",
         []
         {
             // The matrix selection is the argument out of range here; the stage, format, bias and
             // wraps are ordinary values.
             GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, Bad<GXIndTexMtxID>(4), GX_ITW_OFF,
                              GX_ITW_OFF, 0, 0, GX_ITBA_OFF);
         }},
        {"GXSetTevDirect", [] { GXSetTevDirect(Bad<GXTevStageID>(0xFFFFFFF0u)); }},
        {"GXInitTexObj:",
         [] { GXInitTexObj(&s_Object, s_Texels, 8, 4, GX_TF_I8, Bad<GXTexWrapMode>(3), GX_CLAMP, FALSE); }},
        {"GXInitTexObjLOD", [] { GXInitTexObjLOD(&s_Object, GX_LINEAR, GX_LIN_MIP_LIN, 0, 0, 0, 0, 0, GX_ANISO_1); }},
        {"GXInitTexObjWrapMode", [] { GXInitTexObjWrapMode(&s_Object, GX_CLAMP, Bad<GXTexWrapMode>(3)); }},
        {"GXInitTexObjFilter", [] { GXInitTexObjFilter(&s_Object, Bad<GXTexFilter>(6), GX_LINEAR); }},
        {"GXInitTlutObj", [] { GXInitTlutObj(&s_Tlut, s_Texels, Bad<GXTlutFmt>(3), 16); }},
        {"GXLoadTexObj", [] { GXLoadTexObj(&s_Object, Bad<GXTexMapID>(8)); }},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure, since the same expectations serve the whole table.
        SCOPED_TRACE(c.pWarning);
        c.call();
        // Takes the matching warning off the list, so whatever the loop below still finds is one
        // the call should not have given.
        EXPECT_TRUE(TakeWarning(c.pWarning));
        for (const std::string& w : s_Warnings)
            ADD_FAILURE() << "another warning: " << w;
        // Empties the list so that a stray warning counts against its own row and not the next one
        // as well.
        s_Warnings.clear();
    }
}

// Sets a valid value, then a bad one, and reads the state back. The valid values matter: without
// them an unchanged default could pass for a kept setting.
TEST_F(GXSetterRangeTest, ARefusedValueLeavesTheStateAsItWas)
{
    GXSetCullMode(GX_CULL_FRONT);
    GXSetCullMode(Bad<GXCullMode>(0xFFFFFFF0u));
    // The value is printed unsigned: 0xFFFFFFF0 is 4294967280, not -16.
    EXPECT_TRUE(TakeWarning("GXSetCullMode: unknown cull mode 4294967280"));
    EXPECT_EQ(GX_CULL_FRONT, g_GX.cullMode);

    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    // Just the mode is bad; the factors beside it are valid and differ from the stored ones.
    // Finding GX_BL_SRCALPHA afterwards shows that the refusal covers the whole call and not the
    // bad argument alone.
    GXSetBlendMode(Bad<GXBlendMode>(7), GX_BL_ONE, GX_BL_ONE, GX_LO_SET);
    EXPECT_TRUE(TakeWarning("GXSetBlendMode"));
    EXPECT_EQ(GX_BM_BLEND, GXPixelGetState().blendMode);
    EXPECT_EQ(GX_BL_SRCALPHA, GXPixelGetState().blendSrc);

    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ONE, GX_CC_HALF, GX_CC_TEXC);
    // The bad argument comes last, after three good ones, in the slot that held GX_CC_TEXC. Index
    // 3 of colorIn is that fourth input, and stages[1] belongs to GX_TEVSTAGE1.
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, Bad<GXTevColorArg>(99));
    EXPECT_TRUE(TakeWarning("GXSetTevColorIn"));
    EXPECT_EQ(GX_CC_TEXC, GXTevGetState().stages[1].colorIn[3]);
}
} // namespace
