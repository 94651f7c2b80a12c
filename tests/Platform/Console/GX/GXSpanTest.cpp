// The span shader against the general pipeline: random set-ups, in and outside what the span shader
// covers, each drawn both ways from the same frame buffer, must leave the same words and metrics. Every fifth
// round is a multi-stage one (two to four stages of any inputs, ops, registers and konst selections over two
// textures and coordinates, mipmaps and fog), as the shadow and default shaders draw.
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <random>

namespace
{
class GXSpanTest : public GXStateFixture
{
};

// One corner of a random triangle, with both colours and both texture coordinate pairs. They are
// filled in whatever the set-up reads, so the vertex layout can stay the same in each round.
struct Vertex
{
    f32 x, y, z;
    u8 c0[4], c1[4];
    f32 s, t;
    f32 s1, t1;
};

// Each round sets up GX from random picks, with later blocks overriding earlier ones, then hands a
// draw function to ExpectSameBytesWithoutSpans, which compares the two ways. The blocks run on
// round % 5, % 3 and % 4 and can meet in one round, where the last to write a setting wins.
TEST_F(GXSpanTest, RandomSetUpsShadeToTheSameBytesBothWays)
{
    // The fixed seed makes a failing round repeatable. Adding or removing a pick shifts the
    // numbers for everything after it, so a round number then stands for another set-up.
    std::mt19937 rng(2323);
    // Gives 0 to n - 1, so n must match the length of the table it indexes and must not be 0.
    auto pick = [&rng](u32 n) { return (u32)(rng() % n); };
    // Gives 0 up to 0.99999, never 1.
    auto unit = [&rng] { return (f32)(rng() % 100000) / 100000.0f; };
    const GXPixelFmt formats[] = {GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24, GX_PF_RGB565_Z16};
    // GX_TF_RGBA8 is listed twice so that two picks in five choose it.
    const GXTexFmt texFormats[] = {GX_TF_RGBA8, GX_TF_RGBA8, GX_TF_I8, GX_TF_RGB565, GX_TF_RGB5A3};
    const GXTexWrapMode wraps[] = {GX_CLAMP, GX_REPEAT, GX_MIRROR};
    const GXTexFilter filters[] = {GX_NEAR, GX_LINEAR, GX_NEAR_MIP_NEAR, GX_LIN_MIP_LIN};
    const GXTevColorArg colorArgs[] = {GX_CC_TEXC, GX_CC_TEXA, GX_CC_RASC, GX_CC_RASA, GX_CC_ONE,
                                       GX_CC_HALF, GX_CC_ZERO, GX_CC_C0,   GX_CC_KONST};
    const GXTevAlphaArg alphaArgs[] = {GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO, GX_CA_A0, GX_CA_KONST};
    const u32 channels[] = {GX_COLOR0A0, GX_COLOR1A1, GX_COLOR_NULL};
    const u32 kW = 48, kH = 40;
    // Sized for the largest case: 32 by 32 texels with six levels, 32 down to 1, at RGBA8's four
    // bytes a texel. Smaller sizes and formats read the front part of the same buffer.
    std::vector<u8> texels(GXGetTexBufferSize(32, 32, GX_TF_RGBA8, 1, 6));
    std::vector<u8> texels1(GXGetTexBufferSize(32, 32, GX_TF_RGBA8, 1, 6));
    const GXFogType fogTypes[] = {GX_FOG_PERSP_LIN,    GX_FOG_PERSP_EXP, GX_FOG_PERSP_EXP2,
                                  GX_FOG_PERSP_REVEXP, GX_FOG_ORTHO_LIN, GX_FOG_ORTHO_EXP2};
    for (u32 round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        // Resets GX, because many settings below are made in some rounds only and would otherwise
        // carry over from an earlier one.
        GXInit(nullptr, 0);
        // Every third round shades on three threads, to cover the split of the work as well.
        GXTestSetRasterThreads(round % 3 == 0 ? 3 : 1);
        bool perspective = pick(2) == 0;
        GXSetViewport(0, 0, kW, kH, 0.0f, 1.0f);
        GXSetScissor(0, 0, kW, kH);
        // The orthographic case maps one unit to one pixel with y growing downwards, and shows z
        // from 0 to -1. The matrix is used again for the fog range table.
        Mtx44 p;
        if (perspective)
            C_MTXPerspective(p, 70.0f, (f32)kW / (f32)kH, 0.5f, 20.0f);
        else
            C_MTXOrtho(p, 0.0f, (f32)kH, 0.0f, (f32)kW, 0.0f, 1.0f);
        GXSetProjection(p, perspective ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
        Mtx id;
        C_MTXIdentity(id);
        GXLoadPosMtxImm(id, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXSetCullMode(GX_CULL_NONE);

        GXSetPixelFmt(formats[pick(3)], GX_ZC_LINEAR);
        GXSetDither(pick(2));
        GXSetZMode(pick(4) != 0, (GXCompare)pick(8), pick(2));
        GXSetZCompLoc(pick(2));
        if (pick(4) == 0)
            GXSetAlphaCompare((GXCompare)pick(8), (u8)rng(), (GXAlphaOp)pick(4), (GXCompare)pick(8), (u8)rng());
        // Two of the five cases are ordinary alpha blending, so it comes up more often than the
        // random factors or the logic and subtract modes.
        switch (pick(5))
        {
        case 0:
            GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
            break;
        case 1:
        case 2:
            GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
            break;
        case 3:
            GXSetBlendMode(GX_BM_BLEND, (GXBlendFactor)pick(8), (GXBlendFactor)pick(8), GX_LO_CLEAR);
            break;
        default:
            GXSetBlendMode(pick(2) ? GX_BM_LOGIC : GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ZERO, (GXLogicOp)pick(16));
            break;
        }
        GXSetColorUpdate(pick(5) != 0);
        GXSetAlphaUpdate(pick(2));
        GXSetDstAlpha(pick(4) == 0, (u8)rng());
        // A scale of 0.5 to 1.5 with an offset below 0.1 can carry far depths past the end of the
        // range: 1.0 * 1.4 + 0.05 is 1.45.
        if (pick(6) == 0)
            GXSetZScaleOffset(0.5f + unit(), unit() * 0.1f);
        if (pick(8) == 0)
            GXSetFog(GX_FOG_LIN, 0.0f, 1.0f, 0.5f, 20.0f, GXColor{10, 200, 30, 255});

        for (u8& b : texels)
            b = (u8)rng();
        GXTexFmt texFormat = texFormats[pick(5)];
        // Gives 4, 8, 16 or 32. Halving the height still leaves a power of two, which the repeat
        // and mirror modes need.
        u16 size = (u16)(4u << pick(4));
        GXTexObj tex;
        GXInitTexObj(&tex, texels.data(), size, (u16)(pick(2) ? size : size / 2), texFormat, wraps[pick(3)],
                     wraps[pick(3)], pick(2));
        GXInitTexObjLOD(&tex, filters[pick(4)], pick(2) ? GX_LINEAR : GX_NEAR, 0.0f, 3.0f, pick(4) == 0 ? 0.5f : 0.0f,
                        0, 0, GX_ANISO_1);
        // One round in ten leaves the map unloaded after GXInit while stages may still name it.
        if (pick(10) != 0)
            GXLoadTexObj(&tex, GX_TEXMAP0);

        // The vertex layout is the same for all rounds: position, two colours, two coordinate
        // pairs. The draw function below must send them in this order, even when a stage or
        // generator ignores them.
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR1, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX1, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX1, GX_TEX_ST, GX_F32, 0);
        // With one channel on, a stage may still pick GX_COLOR1A1; that mismatch is part of what
        // both ways must agree on.
        GXSetNumChans((u8)(1 + pick(2)));
        // Lighting is off and the material comes from the vertex, so the vertex colours reach the
        // stages unlit.
        GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetChanCtrl(GX_COLOR1A1, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        // One round in eight generates no coordinates although the stages go on naming
        // GX_TEXCOORD0.
        GXSetNumTexGens(pick(8) != 0 ? 1 : 0);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);

        u8 stages = pick(5) == 0 ? 2 : 1;
        GXSetNumTevStages(stages);
        for (u8 i = 0; i < stages; ++i)
        {
            GXTevStageID stage = (GXTevStageID)i;
            GXSetTevOrder(stage, GX_TEXCOORD0, pick(12) == 0 ? GX_TEXMAP_NULL : GX_TEXMAP0, channels[pick(3)]);
            // One input passed through, or one modulating another.
            if (pick(3) == 0)
                GXSetTevColorIn(stage, GX_CC_ZERO, colorArgs[pick(9)], colorArgs[pick(9)], GX_CC_ZERO);
            else
                GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, colorArgs[pick(9)]);
            if (pick(3) == 0)
                GXSetTevAlphaIn(stage, GX_CA_ZERO, alphaArgs[pick(5)], alphaArgs[pick(5)], GX_CA_ZERO);
            else
                GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, alphaArgs[pick(5)]);
            // Every selection the setters take: the fractions, then the colours after the unused gap.
            const int kColor = pick(28);
            const int kAlpha = pick(24);
            // The colour selections skip 8 to 11 and the alpha selections 8 to 15. A pick of 8
            // becomes 12 for colour and 16 for alpha, and the top picks, 27 and 23, both become
            // 31.
            GXSetTevKColorSel(stage, (GXTevKColorSel)(kColor < 8 ? kColor : kColor + 4));
            GXSetTevKAlphaSel(stage, (GXTevKAlphaSel)(kAlpha < 8 ? kAlpha : kAlpha + 8));
            if (pick(10) == 0)
                GXSetTevColorOp(stage, pick(2) ? GX_TEV_SUB : GX_TEV_ADD, (GXTevBias)pick(3), (GXTevScale)pick(4),
                                pick(2), GX_TEVPREV);
            if (pick(8) == 0)
                GXSetTevSwapMode(stage, (GXTevSwapSel)pick(4), (GXTevSwapSel)pick(4));
        }
        GXSetTevColor(GX_TEVREG0, GXColor{(u8)rng(), (u8)rng(), (u8)rng(), (u8)rng()});
        for (u32 k = 0; k < GX_MAX_KCOLOR; ++k)
            GXSetTevKColor((GXTevKColorID)k, GXColor{(u8)rng(), (u8)rng(), (u8)rng(), (u8)rng()});
        if (pick(8) == 0)
            GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_GREEN, GX_CH_RED, GX_CH_ALPHA, GX_CH_BLUE);

        if (round % 5 == 4)
        {
            // A multi-stage set-up: each stage reads any inputs (registers a previous stage wrote among them),
            // adds or subtracts with any bias, scale and clamp into any register, over one of two mipmapped
            // or plain textures; now and then a comparison or indirect stage, which the general path shades.
            for (u8& b : texels1)
                b = (u8)rng();
            GXTexObj tex1;
            u16 size1 = (u16)(4u << pick(4));
            GXInitTexObj(&tex1, texels1.data(), size1, size1, texFormats[pick(5)], wraps[pick(3)], wraps[pick(3)],
                         pick(3) != 0);
            // In a third of these rounds the LOD bias runs from -0.5 to just under 0.5, so level
            // choice is pushed both ways.
            GXInitTexObjLOD(&tex1, filters[pick(4)], pick(2) ? GX_LINEAR : GX_NEAR, 0.0f, 3.0f,
                            pick(3) == 0 ? -0.5f + unit() : 0.0f, 0, 0, GX_ANISO_1);
            GXLoadTexObj(&tex1, GX_TEXMAP1);
            // Mostly two coordinates, otherwise none or one, so that stages also name a coordinate
            // that isn't generated.
            GXSetNumTexGens((u8)(pick(6) != 0 ? 2 : pick(2)));
            u8 count = (u8)(2 + pick(3));
            GXSetNumTevStages(count);
            // GX_TEXMAP1 appears twice, which makes the second texture the more frequent one.
            const GXTexMapID maps[] = {GX_TEXMAP0, GX_TEXMAP1, GX_TEXMAP1};
            for (u8 i = 0; i < count; ++i)
            {
                GXTevStageID stage = (GXTevStageID)i;
                u32 map = pick(8) == 0 ? (u32)GX_TEXMAP_NULL : (u32)maps[pick(3)];
                GXSetTevOrder(stage, pick(3) == 0 ? GX_TEXCOORD0 : GX_TEXCOORD1, map, channels[pick(3)]);
                GXSetTevColorIn(stage, (GXTevColorArg)pick(16), (GXTevColorArg)pick(16), (GXTevColorArg)pick(16),
                                (GXTevColorArg)pick(16));
                GXSetTevAlphaIn(stage, (GXTevAlphaArg)pick(8), (GXTevAlphaArg)pick(8), (GXTevAlphaArg)pick(8),
                                (GXTevAlphaArg)pick(8));
                GXTevOp op = pick(12) == 0 ? GX_TEV_COMP_RGB8_GT : (pick(3) == 0 ? GX_TEV_SUB : GX_TEV_ADD);
                GXSetTevColorOp(stage, op, (GXTevBias)pick(3), (GXTevScale)pick(4), pick(3) != 0, (GXTevRegID)pick(4));
                GXSetTevAlphaOp(stage, pick(3) == 0 ? GX_TEV_SUB : GX_TEV_ADD, (GXTevBias)pick(3), (GXTevScale)pick(4),
                                pick(3) != 0, (GXTevRegID)pick(4));
                if (pick(16) == 0)
                {
                    GXSetNumIndStages(1);
                    GXSetIndTexOrder(GX_INDTEXSTAGE0, GX_TEXCOORD0, GX_TEXMAP0);
                    GXSetTevIndirect(stage, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF,
                                     FALSE, FALSE, GX_ITBA_OFF);
                }
            }
            GXSetTevColor(GX_TEVREG1, GXColor{(u8)rng(), (u8)rng(), (u8)rng(), (u8)rng()});
            // pick is unsigned, so small values wrap below zero and the cast to s16 brings them
            // back: 0 - 1024 becomes -1024. The result runs from -1024 to 1023, beyond what the
            // 8-bit colours can hold.
            GXSetTevColorS10(GX_TEVREG2, GXColorS10{(s16)(pick(2048) - 1024), (s16)(pick(2048) - 1024),
                                                    (s16)(pick(2048) - 1024), (s16)(pick(2048) - 1024)});
            // The start stays below 0.5 and the end is at least 0.5, so the fog range can't be
            // empty or reversed.
            if (pick(2) == 0)
                GXSetFog(fogTypes[pick(6)], unit() * 0.5f, 0.5f + unit(), 0.5f, 20.0f,
                         GXColor{(u8)rng(), (u8)rng(), (u8)rng(), 255});
            // The renderer's fog lengthens toward the screen's sides.
            if (pick(2) == 0)
            {
                // Built from this round's projection and width, with the centre at column 24.
                GXFogAdjTable table;
                GXInitFogAdjTable(&table, kW, p);
                GXSetFogRangeAdj(1, (u16)(kW / 2), &table);
            }
        }
        if (round % 3 == 1)
        {
            // The set-up the span shader compiles its own pixel code for (a texture replacing colour and
            // alpha, optionally blended), with the random depth modes and geometry kept.
            GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
            // Undoes whatever the random part or the multi-stage block chose for these settings.
            // The depth compare mode, the culling and the vertices are not touched, and these
            // rounds run on one thread because round % 3 is 1.
            GXSetZCompLoc(TRUE);
            GXSetZScaleOffset(1.0f, 0.0f);
            GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
            GXSetFog(GX_FOG_NONE, 0.0f, 1.0f, 0.5f, 20.0f, GXColor{0, 0, 0, 0});
            GXSetColorUpdate(TRUE);
            GXSetDstAlpha(FALSE, 0);
            GXSetBlendMode(pick(3) ? GX_BM_BLEND : GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
            // Reuses the first texel buffer as a square RGBA8 texture without mipmaps, whatever
            // format and shape were picked above.
            GXInitTexObj(&tex, texels.data(), size, size, GX_TF_RGBA8, wraps[pick(3)], wraps[pick(3)], 0);
            GXInitTexObjLOD(&tex, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
            GXLoadTexObj(&tex, GX_TEXMAP0);
            GXSetNumTexGens(1);
            GXSetNumTevStages(1);
            GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
            GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
            GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
            GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
        }
        // A flat-depth constant colour, as full-screen fills draw it (a far back colour tested against the
        // scene, or depth and alpha reset through the update masks): filled row by row when unblended.
        bool fill = round % 4 == 2;
        // Comes last so that it replaces the shader from the blocks above. Round 10, for one,
        // meets both round % 3 == 1 and round % 4 == 2 and is drawn as a fill.
        if (fill)
        {
            GXSetNumTevStages(1);
            GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
            GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
            GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
            GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
            // Two rounds in three turn blending off; the rest keep the mode already chosen, so
            // blended fills are compared too.
            if (pick(3) != 0)
                GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
            // An offset of 1.0 moves each depth up by the whole 0 to 1 range, which puts the fill
            // at the far end.
            if (pick(3) == 0)
                GXSetZScaleOffset(1.0f, 1.0f);
        }
        ClearEfb(GXColor{(u8)rng(), (u8)rng(), (u8)rng(), (u8)rng()});
        // Two to six triangles, so 6 to 18 vertices.
        std::vector<Vertex> tris(3 * (2 + pick(5)));
        for (Vertex& v : tris)
        {
            if (perspective)
            {
                // Depth runs from 1 to 11, inside the near and far planes at 0.5 and 20. The view
                // is about 0.84 of the depth wide to either side and 0.70 high, so the factors of
                // 1.2 and 1.0 put some corners off screen.
                v.z = -1.0f - unit() * 10.0f;
                v.x = (unit() * 2.4f - 1.2f) * -v.z;
                v.y = (unit() * 2.0f - 1.0f) * -v.z;
            }
            else
            {
                // Spreads the corners up to 8 pixels past each edge: x from -8 to 56 and y from -8
                // to 48.
                v.x = unit() * (kW + 16) - 8.0f;
                v.y = unit() * (kH + 16) - 8.0f;
                v.z = -unit();
            }
            for (u32 c = 0; c < 4; ++c)
            {
                v.c0[c] = (u8)rng();
                v.c1[c] = (u8)rng();
            }
            // The coordinates leave the 0 to 1 range on both sides, so the wrap modes matter. The
            // second pair spans -3 to 3 and repeats more.
            v.s = unit() * 3.0f - 1.0f;
            v.t = unit() * 3.0f - 1.0f;
            v.s1 = unit() * 6.0f - 3.0f;
            v.t1 = unit() * 6.0f - 3.0f;
        }
        // Half the fills' triangles at one depth, so they are filled row by row too.
        if (fill && pick(2) == 0)
            for (Vertex& v : tris)
                v.z = tris[0].z;
        // Now and then one big textured quad, the benchmark's shape.
        bool quad = pick(4) == 0;
        // Sends the geometry and nothing else. It must not call pick, unit or rng, since it is
        // drawn once for each way and both must get identical vertices.
        auto draw = [&]
        {
            if (quad)
            {
                const f32 corners[4][2] = {{0, 0}, {(f32)kW, 0}, {(f32)kW, (f32)kH}, {0, (f32)kH}};
                GXBegin(GX_QUADS, GX_VTXFMT0, 4);
                for (const auto& c : corners)
                {
                    // In perspective the corners become -1 to 1 at a depth of 1.5, where about
                    // 1.26 by 1.05 is visible to either side, so the quad nearly fills the view.
                    // In orthographic rounds it covers the 48 by 40 pixels exactly. The y term is
                    // flipped because y points up in perspective here.
                    GXPosition3f32(perspective ? (c[0] / kW - 0.5f) * 2.0f : c[0],
                                   perspective ? (0.5f - c[1] / kH) * 2.0f : c[1], perspective ? -1.5f : -0.5f);
                    // The four corners share the first vertex's colours, so the quad is evenly
                    // coloured.
                    GXColor4u8(tris[0].c0[0], tris[0].c0[1], tris[0].c0[2], tris[0].c0[3]);
                    GXColor4u8(tris[0].c1[0], tris[0].c1[1], tris[0].c1[2], tris[0].c1[3]);
                    GXTexCoord2f32(c[0] / kW, c[1] / kH);
                    // Four repeats across the quad for the second coordinate, against one for the
                    // first.
                    GXTexCoord2f32(c[0] / kW * 4.0f, c[1] / kH * 4.0f);
                }
                GXEnd();
            }
            // The triangles follow the quad and so meet its colours and depths in the blend and
            // depth tests.
            GXBegin(GX_TRIANGLES, GX_VTXFMT0, (u16)tris.size());
            for (const Vertex& v : tris)
            {
                GXPosition3f32(v.x, v.y, v.z);
                GXColor4u8(v.c0[0], v.c0[1], v.c0[2], v.c0[3]);
                GXColor4u8(v.c1[0], v.c1[1], v.c1[2], v.c1[3]);
                GXTexCoord2f32(v.s, v.t);
                GXTexCoord2f32(v.s1, v.t1);
            }
            GXEnd();
        };
        ExpectSameBytesWithoutSpans(draw);
        // Stops at the first failing round, whose number the trace gives, instead of repeating
        // similar failures for the rest.
        if (HasFailure())
            break;
    }
    // A break in a three-thread round would otherwise leave that count set for the tests that
    // follow.
    GXTestSetRasterThreads(1);
}
} // namespace
