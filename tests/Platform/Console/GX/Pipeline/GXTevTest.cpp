/*
 * Checks the TEV, the stages that combine texture, raster, constant and register colours into a
 * fragment's final colour. A test sets up stages in the global state and calls Run, which
 * evaluates one fixed fragment against that state and the loaded textures. Stages pass results on
 * through registers, and the final colour is taken from PREV. The inputs differ from channel to
 * channel, so a wrong source, swap or operation changes the result. Tests that leave a stage
 * setting alone rely on the values that the fixture's reset gives it.
 */
#include "Platform/Console/GX/Pipeline/GXTev.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Turns the channels into decimal text, so a failed comparison prints four readable numbers.
std::string Describe(GXColor c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// One fragment with rasterised colour (100, 150, 200, 50) and a texture of (200, 100, 40, 160) in map 0.
class GXTevTest : public ::testing::Test
{
protected:
    // Starts from reset state, because stage settings and loaded textures are global and would
    // otherwise carry over from the test before.
    void SetUp() override
    {
        GXTevResetState(&GXTevGetState());
        GXTextureResetUnits();
        for (u32 i = 0; i < 16; ++i)
        {
            // An RGBA8 tile stores 16 alpha and red pairs in its first 32 bytes, then 16 green and
            // blue pairs. All 16 texels are equal, so the filter and the exact coordinate cannot
            // affect the result.
            m_Texels[i * 2] = 160;
            m_Texels[i * 2 + 1] = 200;
            m_Texels[32 + i * 2] = 100;
            m_Texels[32 + i * 2 + 1] = 40;
        }
        GXTexObj obj{};
        GXInitTexObj(&obj, m_Texels.data(), 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
        GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        m_Fragment = GXPixelFragment{};
        m_Fragment.channel[0] = GXColor{100, 150, 200, 50};
        m_Fragment.s[0] = m_Fragment.t[0] = 0.5f;
        // The constants have different values in each channel, so a row that picks the wrong
        // constant or channel gets a visibly wrong number.
        GXSetTevKColor(GX_KCOLOR0, GXColor{8, 16, 32, 64});
        GXSetTevKColor(GX_KCOLOR1, GXColor{90, 91, 92, 93});
        GXSetTevKColor(GX_KCOLOR2, GXColor{1, 2, 3, 4});
        GXSetTevKColor(GX_KCOLOR3, GXColor{250, 251, 252, 253});
        GXSetTevColor(GX_TEVREG0, GXColor{10, 20, 30, 40});
        GXSetTevColor(GX_TEVREG1, GXColor{60, 70, 80, 90});
        // Signed 10-bit values may lie outside 0 to 255. Here -100 and 300 show whether a stage
        // keeps the sign and the extra range of its d input.
        GXSetTevColorS10(GX_TEVREG2, GXColorS10{-100, 300, 5, 0});
        // SWAP1 copies red and SWAP2 copies green into all four channels, alpha included.
        GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_RED);
        GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN);
        // Stages 0 and 1 read the same texture and raster colour; a test that needs another source
        // sets the order again.
        GXSetTevOrder(GX_TEVSTAGE0, 0, GX_TEXMAP0, GXTevChannel_Color0A0);
        GXSetTevOrder(GX_TEVSTAGE1, 0, GX_TEXMAP0, GXTevChannel_Color0A0);
    }

    // Reads the state at the time of the call, so a test can change one setting and run again with
    // the rest unchanged.
    GXColor Run() { return GXTevEvaluate(GXTevGetState(), m_Fragment, GXTextureGetUnits()).color; }

    std::vector<u8> m_Texels = std::vector<u8>(64, 0);
    GXPixelFragment m_Fragment{};
};

// One row describes the whole of stage 0. For the arithmetic operations the result is (d ± (a(1 -
// c) + bc) + bias) * scale, clamped to 0 to 255 when it is written. Colour and alpha have separate
// inputs and operations.
struct TevCase
{
    const char* name;
    // Inputs in the order a, b, c, d. "lerp by a half" mixes texture red 200 and raster red 100 to
    // 150. With a zero a input, b times c is left: texture red 200 times a quarter is 50.
    GXTevColorArg c[4];
    // GX_TEV_SUB takes the mixed term away from d: texture 200 minus raster 100 gives 100, while
    // 100 - 150 in green clamps to 0. The compare operations instead return d, plus c when a
    // compares true with b.
    GXTevOp op;
    // Half is 128 and is applied before the scale. "divide by 2 after the bias" gives (200 + 128)
    // / 2 = 164 in red; scaling first would give 228.
    GXTevBias bias;
    // The clamp follows the scale: raster green 150 doubled is 300 and is stored as 255, and zero
    // plus half, doubled, is 256 and also ends at 255.
    GXTevScale scale;
    // Fractions are parts of 256 limited to 255: three quarters is 192 and one is 255. K0 to K3
    // take a whole constant colour, while a choice such as K2_A copies one channel, here 4, into
    // red, green and blue.
    GXTevKColorSel kcsel;
    GXTevAlphaArg a[4];
    // Alpha can compare the colour inputs as well. In the green-red row, COMP_R8_EQ compares
    // texture red 200 with raster red 100, finds them different and returns d, the 40 of register
    // 0. In the blue-green-red row the colours are equal, so c is added to d: 160 + 50 = 210.
    GXTevOp aop;
    GXTevBias abias;
    GXTevScale ascale;
    // Selects the constant for alpha independently of the colour side; K3_G, for example, uses the
    // constant's green 251 as alpha.
    GXTevKAlphaSel kasel;
    // Swaps rearrange the channels before the inputs are read. SWAP1 on the raster side turns
    // (100, 150, 200, 50) into 100 everywhere, alpha included.
    GXTevSwapSel rasSwap, texSwap;
    GXColor expected;
};

// Zero inputs for the two sides; colour and alpha arguments are different enum types, so one
// constant cannot serve both.
const GXTevColorArg Z = GX_CC_ZERO;
const GXTevAlphaArg AZ = GX_CA_ZERO;
} // namespace

TEST_F(GXTevTest, OneStageCases)
{
    // In the green-red compare green is the high byte, so texture green 100 against raster green
    // 150 decides it although texture red is larger. The per-channel compare judges each channel
    // alone: 200 > 100 gives 255 in red, and the other two fail and give 0. "signed register as d"
    // adds 128 to -100, 300 and 5, which gives 28, 255 after clamping, and 133.
    const TevCase cases[] = {
        {"rasterised colour passes",
         {Z, Z, Z, GX_CC_RASC},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, AZ, AZ, GX_CA_RASA},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {100, 150, 200, 50}},
        {"texel times a quarter",
         {Z, GX_CC_TEXC, GX_CC_KONST, Z},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1_4,
         {AZ, GX_CA_TEXA, GX_CA_KONST, AZ},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1_2,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {50, 25, 10, 80}},
        {"lerp by a half",
         {GX_CC_TEXC, GX_CC_RASC, GX_CC_HALF, Z},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {GX_CA_TEXA, GX_CA_RASA, GX_CA_KONST, AZ},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_4_8,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {150, 125, 120, 105}},
        {"subtract clamps at zero",
         {Z, GX_CC_RASC, GX_CC_ONE, GX_CC_TEXC},
         GX_TEV_SUB,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, GX_CA_RASA, GX_CA_KONST, GX_CA_TEXA},
         GX_TEV_SUB,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_8_8,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {100, 0, 0, 110}},
        {"add half and subtract half",
         {Z, Z, Z, GX_CC_RASC},
         GX_TEV_ADD,
         GX_TB_ADDHALF,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, AZ, AZ, GX_CA_RASA},
         GX_TEV_ADD,
         GX_TB_SUBHALF,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {228, 255, 255, 0}},
        {"scale 2 and 4",
         {Z, Z, Z, GX_CC_RASC},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_2,
         GX_TEV_KCSEL_1,
         {AZ, AZ, AZ, GX_CA_RASA},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_4,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {200, 255, 255, 200}},
        {"shadow caster: zero plus half, times 2, is one",
         {Z, Z, Z, GX_CC_KONST},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_K0,
         {AZ, AZ, AZ, AZ},
         GX_TEV_ADD,
         GX_TB_ADDHALF,
         GX_CS_SCALE_2,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {8, 16, 32, 255}},
        {"divide by 2 after the bias",
         {Z, Z, Z, GX_CC_TEXC},
         GX_TEV_ADD,
         GX_TB_ADDHALF,
         GX_CS_DIVIDE_2,
         GX_TEV_KCSEL_1,
         {AZ, AZ, AZ, GX_CA_TEXA},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_DIVIDE_2,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {164, 114, 84, 80}},
        {"konst colour and konst green as alpha",
         {Z, Z, Z, GX_CC_KONST},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_K1,
         {AZ, AZ, AZ, GX_CA_KONST},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_K3_G,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {90, 91, 92, 251}},
        {"konst single channels",
         {Z, Z, Z, GX_CC_KONST},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_K2_A,
         {AZ, AZ, AZ, GX_CA_KONST},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_K0_R,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {4, 4, 4, 8}},
        {"konst three quarters and an eighth",
         {Z, Z, Z, GX_CC_KONST},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_3_4,
         {AZ, AZ, AZ, GX_CA_KONST},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1_8,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {192, 192, 192, 32}},
        {"registers",
         {Z, Z, Z, GX_CC_C0},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, AZ, AZ, GX_CA_A1},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {10, 20, 30, 90}},
        {"signed register as d",
         {Z, GX_CC_ONE, GX_CC_HALF, GX_CC_C2},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, AZ, AZ, GX_CA_A2},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {28, 255, 133, 0}},
        {"raster swap red everywhere",
         {Z, Z, Z, GX_CC_RASC},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, AZ, AZ, GX_CA_RASA},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP1,
         GX_TEV_SWAP0,
         {100, 100, 100, 100}},
        {"texture swap green everywhere",
         {Z, Z, Z, GX_CC_TEXC},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, AZ, AZ, GX_CA_TEXA},
         GX_TEV_ADD,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP2,
         {100, 100, 100, 100}},
        {"compare red greater and alpha greater",
         {GX_CC_TEXC, GX_CC_RASC, GX_CC_KONST, Z},
         GX_TEV_COMP_R8_GT,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_K0,
         {GX_CA_TEXA, GX_CA_RASA, GX_CA_KONST, AZ},
         GX_TEV_COMP_A8_GT,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_K0_A,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {8, 16, 32, 64}},
        {"compare per channel and alpha equal",
         {GX_CC_TEXC, GX_CC_RASC, GX_CC_ONE, Z},
         GX_TEV_COMP_RGB8_GT,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {GX_CA_APREV, AZ, GX_CA_KONST, AZ},
         GX_TEV_COMP_A8_EQ,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_8_8,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {255, 0, 0, 255}},
        {"compare green-red fails, alpha by red",
         {GX_CC_TEXC, GX_CC_RASC, GX_CC_ONE, GX_CC_C0},
         GX_TEV_COMP_GR16_GT,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, AZ, GX_CA_KONST, GX_CA_A0},
         GX_TEV_COMP_R8_EQ,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_8_8,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {10, 20, 30, 40}},
        {"compare blue-green-red equal",
         {GX_CC_C1, GX_CC_C1, GX_CC_HALF, Z},
         GX_TEV_COMP_BGR24_EQ,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KCSEL_1,
         {AZ, AZ, GX_CA_TEXA, GX_CA_RASA},
         GX_TEV_COMP_BGR24_EQ,
         GX_TB_ZERO,
         GX_CS_SCALE_1,
         GX_TEV_KASEL_1,
         GX_TEV_SWAP0,
         GX_TEV_SWAP0,
         {128, 128, 128, 210}},
    };
    for (const TevCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A row sets the operations, inputs, constants and swaps of stage 0 again, so nothing
        // carries over from the row before. The results go to PREV, which is what Run returns.
        GXSetNumTevStages(1);
        GXSetTevColorIn(GX_TEVSTAGE0, c.c[0], c.c[1], c.c[2], c.c[3]);
        GXSetTevColorOp(GX_TEVSTAGE0, c.op, c.bias, c.scale, 1, GX_TEVPREV);
        GXSetTevAlphaIn(GX_TEVSTAGE0, c.a[0], c.a[1], c.a[2], c.a[3]);
        GXSetTevAlphaOp(GX_TEVSTAGE0, c.aop, c.abias, c.ascale, 1, GX_TEVPREV);
        GXSetTevKColorSel(GX_TEVSTAGE0, c.kcsel);
        GXSetTevKAlphaSel(GX_TEVSTAGE0, c.kasel);
        GXSetTevSwapMode(GX_TEVSTAGE0, c.rasSwap, c.texSwap);
        GXColor got = Run();
        EXPECT_EQ(Describe(got), Describe(c.expected));
    }
}

// Stage 0 computes zero minus the raster colour and stores it in REG0; stage 1 adds the texture to
// it. Unclamped, REG0 holds (-100, -150, -200), so red becomes 200 - 100 = 100 and the other two
// fall below zero and clamp to 0. Clamped, REG0 holds zeros and the texture colour comes through
// unchanged.
TEST_F(GXTevTest, UnclampedRegistersCarryNegativeValuesToTheNextStage)
{
    for (u8 clamp = 0; clamp < 2; ++clamp)
    {
        SCOPED_TRACE(clamp ? "clamped" : "unclamped");
        GXSetNumTevStages(2);
        GXSetTevColorIn(GX_TEVSTAGE0, Z, GX_CC_RASC, GX_CC_ONE, Z);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, clamp, GX_TEVREG0);
        // Alpha takes a separate path: stage 0 puts the raster alpha 50 into PREV and stage 1
        // hands it on, so it is the same in both runs.
        GXSetTevAlphaIn(GX_TEVSTAGE0, AZ, AZ, AZ, GX_CA_RASA);
        GXSetTevColorIn(GX_TEVSTAGE1, Z, GX_CC_TEXC, GX_CC_ONE, GX_CC_C0);
        GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
        GXSetTevAlphaIn(GX_TEVSTAGE1, AZ, AZ, AZ, GX_CA_APREV);
        GXColor expected = clamp ? GXColor{200, 100, 40, 50} : GXColor{100, 0, 0, 50};
        EXPECT_EQ(Describe(Run()), Describe(expected));
    }
}

TEST_F(GXTevTest, HardOutlineStagesCompareNeighbourIds)
{
    // The outline pass: stage 0 keeps the pixel's id in REG0's alpha, stage 1 compares the neighbour with it, the
    // last stage gives (1 - match) x outline alpha. The texture's alpha (160) is both pixel and neighbour here.
    GXSetNumTevStages(3);
    GXSetTevColorIn(GX_TEVSTAGE0, Z, Z, Z, Z);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVREG0);
    GXSetTevAlphaIn(GX_TEVSTAGE0, AZ, AZ, AZ, GX_CA_TEXA);
    // The id must go to REG0 and not to PREV, because stage 1 writes its compare result into PREV.
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVREG0);
    GXSetTevColorIn(GX_TEVSTAGE1, Z, Z, Z, Z);
    // With a = 160 and b = 160 the ids match, so c, the constant 255, is added to a d of zero and
    // PREV's alpha becomes 255. On a mismatch it becomes 0.
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_TEXA, GX_CA_A0, GX_CA_KONST, AZ);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_COMP_A8_EQ, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
    GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_8_8);
    // The last stage uses constants and registers, so it has no texture coordinate, map or raster
    // channel.
    GXSetTevOrder(GX_TEVSTAGE2, 0xFF, GX_TEXMAP_NULL, GXTevChannel_Null);
    GXSetTevColorIn(GX_TEVSTAGE2, Z, Z, Z, GX_CC_KONST);
    GXSetTevKColorSel(GX_TEVSTAGE2, GX_TEV_KCSEL_K0);
    // a is the outline alpha 64, b is zero and c is the match value, so the lerp gives 0 for a
    // match of 255 and the full 64 for a match of 0.
    GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_KONST, AZ, GX_CA_APREV, AZ);
    GXSetTevKAlphaSel(GX_TEVSTAGE2, GX_TEV_KASEL_K0_A);
    EXPECT_EQ(Describe(Run()), "8,16,32,0");

    // A neighbour with another id: REG0 starts from a different alpha and the outline alpha shows.
    GXSetTevAlphaIn(GX_TEVSTAGE0, AZ, AZ, AZ, GX_CA_RASA);
    EXPECT_EQ(Describe(Run()), "8,16,32,64");
}

TEST_F(GXTevTest, DepthOfFieldIndirectLookupSelectsTheFocalColumn)
{
    // Mask: a 4 x 4 I8 texture in map 1 whose value m the indirect matrix (0.5, exponent 3) turns into column 4m of
    // the 1024 x 4 I8 focal texture in map 2, whose column i holds i / 4.
    std::vector<u8> mask(32, 0);
    for (u8& m : mask)
        m = 37;
    std::vector<u8> focal(4096, 0);
    for (u32 x = 0; x < 1024; ++x)
        for (u32 y = 0; y < 4; ++y)
            focal[(x / 8) * 32 + y * 8 + (x % 8)] = static_cast<u8>(x / 4);
    GXTexObj maskObj{}, focalObj{};
    GXInitTexObj(&maskObj, mask.data(), 4, 4, GX_TF_I8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&maskObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    GXInitTexObj(&focalObj, focal.data(), 1024, 4, GX_TF_I8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&focalObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&maskObj, GX_TEXMAP1);
    GXLoadTexObj(&focalObj, GX_TEXMAP2);

    // A zero base coordinate leaves the column to the indirect offset alone.
    m_Fragment.s[4] = m_Fragment.t[4] = 0.0f; // coordinate 4 comes through an all-zero matrix
    // The mask is sampled through its own coordinate, number 5, which the indirect stage below
    // names.
    m_Fragment.s[5] = m_Fragment.t[5] = 0.5f;
    GXSetNumIndStages(1);
    GXSetIndTexOrder(GX_INDTEXSTAGE0, 5, GX_TEXMAP1);
    GXSetIndTexCoordScale(GX_INDTEXSTAGE0, GX_ITS_1, GX_ITS_1);
    const f32 matrix[2][3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}};
    // The exponent multiplies the matrix by 2^3, so a mask value of 37 moves the lookup by 37 *
    // 0.5 * 8 = 148 texels, and column 148 holds 148 / 4 = 37.
    GXSetIndTexMtx(GX_ITM_0, matrix, 3);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, 4, GX_TEXMAP2, GXTevChannel_Null);
    GXSetTevIndirect(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_NONE, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, 0, 0,
                     GX_ITBA_OFF);
    GXSetTevColorIn(GX_TEVSTAGE0, Z, Z, Z, GX_CC_TEXC);
    // Inverts the looked-up value: a is the constant 255, b is zero and c is the texture's alpha,
    // which in an I8 texture equals its intensity.
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_KONST, AZ, GX_CA_TEXA, AZ);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_8_8);
    // Column 148 holds 37; alpha = 1 - 37/256 of 255.
    EXPECT_EQ(Describe(Run()), "37,37,37,218");

    // Changes the texels in place without loading the texture again, so the lookup has to read
    // them at evaluation time. The largest value reaches column 255 * 4 = 1020, still inside the
    // 1024 columns.
    for (u8& m : mask)
        m = 255;
    EXPECT_EQ(Run().r, 255); // column 1020

    // Turns off the indirect offset for this stage. The base coordinate is zero, so the lookup
    // falls on column 0, which holds 0.
    GXSetTevDirect(GX_TEVSTAGE0);
    EXPECT_EQ(Run().r, 0); // back to column 0
}

// Stage 1 reads what stage 0 left in PREV: red 200 + 100 clamps to 255, green is 100 + 150 = 250
// and blue 40 + 200 = 240. Alpha 160 is handed on unchanged.
TEST_F(GXTevTest, StagesRunInOrderUpToTheStageCount)
{
    // Stage 0 writes the texture into PREV, stage 1 adds the raster colour; with one stage only the first counts.
    GXSetTevColorIn(GX_TEVSTAGE0, Z, Z, Z, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, AZ, AZ, AZ, GX_CA_TEXA);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_RASC, GX_CC_ONE, GX_CC_CPREV);
    GXSetTevAlphaIn(GX_TEVSTAGE1, AZ, AZ, AZ, GX_CA_APREV);
    // Stage 1 is already set up here, so the count alone keeps it from running.
    GXSetNumTevStages(1);
    EXPECT_EQ(Describe(Run()), "200,100,40,160");
    GXSetNumTevStages(2);
    EXPECT_EQ(Describe(Run()), "255,250,240,160");
    // A count above the 16 stages must leave the old value in place, not clamp it to 16.
    GXSetNumTevStages(17); // rejected, the count stays 2
    EXPECT_EQ(GXTevGetState().numStages, 2);
}
