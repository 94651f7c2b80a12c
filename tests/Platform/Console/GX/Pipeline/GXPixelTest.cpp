/*
 * Checks what happens to a fragment on its way into the frame buffer: alpha and depth compare,
 * depth textures, fog, blending, logic operations, dithering and packing into the buffer's format.
 * Some cases call a single step with chosen inputs; others set global GX state, send a fragment
 * through Draw and read the raw words in m_Color and m_Depth. That state is shared by the whole
 * process, so the fixture resets it before a test and unbinds its buffer afterwards. Expected
 * values are exact almost throughout, so a change in rounding, clamping or bit layout shows up as
 * a mismatch.
 */
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Gives text such as "200,100,50,128", so one EXPECT_EQ compares four channels and prints them on
// a mismatch. std::to_string takes the 8-bit channels as integers, not as characters.
std::string Describe(GXColor c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// An 8 x 4 frame buffer with the pipeline's global state reset; stage 0 passes the fragment's colour.
class GXPixelTest : public ::testing::Test
{
protected:
    // Settings left by an earlier test would change results here, so the units are reset before
    // the buffer is bound. Dither is turned off because the tests expect exact colours.
    void SetUp() override
    {
        GXPixelResetState(&GXPixelGetState());
        GXTevResetState(&GXTevGetState());
        GXFogResetState(&GXFogGetState());
        GXTextureResetUnits();
        GXSetDither(0);
        // Width 8, height 4 and a stride of 8 words: pixel (x, y) is word y * 8 + x in both
        // vectors.
        m_View = GXEfbView{m_Color.data(), m_Depth.data(), 8, 4, 8, GXEfbFormat_RGB8_Z24};
        GXPixelBindEfb(&m_View);
    }
    // The view and its vectors die with the fixture, so the global binding must not outlive the
    // test.
    void TearDown() override { GXPixelBindEfb(nullptr); }

    // Inputs not set here, such as texture coordinates, stay zero through the value
    // initialisation. The colour travels in channel 0.
    void Draw(s32 x, s32 y, u32 z, GXColor color)
    {
        GXPixelFragment fragment{};
        fragment.x = x;
        fragment.y = y;
        fragment.z = z;
        fragment.channel[0] = color;
        GXPixelProcessFragment(fragment);
    }

    // Words already in the buffers are not converted here, so a test that depends on old contents
    // stores them in the new layout itself.
    void SetFormat(GXEfbFormat format)
    {
        m_View.format = format;
        GXPixelBindEfb(&m_View);
    }

    std::vector<u32> m_Color = std::vector<u32>(32, 0);
    // The start depth lies in the middle of the 24-bit range, leaving room for nearer and farther
    // fragments.
    std::vector<u32> m_Depth = std::vector<u32>(32, 0x800000);
    GXEfbView m_View{};
};
} // namespace

// Each case is checked twice: by calling the alpha test directly and by looking at whether a drawn
// fragment reaches the colour buffer.
TEST_F(GXPixelTest, AlphaCompareJoinsTwoComparisons)
{
    struct Case
    {
        GXCompare comp0;
        u8 ref0;
        GXAlphaOp op;
        GXCompare comp1;
        u8 ref1;
        u8 alpha;
        bool pass;
    };
    // With "at least 50" XOR "at most 100", alpha 75 meets both and is rejected, while 20 meets
    // just the second and passes. XNOR passes when the two agree, so alpha 8 passes when both
    // comparisons ask for 7, as both fail.
    const Case cases[] = {
        {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0, 0, true},       {GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0, 129, true},
        {GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0, 128, false}, {GX_LESS, 10, GX_AOP_OR, GX_GREATER, 200, 5, true},
        {GX_LESS, 10, GX_AOP_OR, GX_GREATER, 200, 100, false},   {GX_LESS, 10, GX_AOP_OR, GX_GREATER, 200, 250, true},
        {GX_GEQUAL, 50, GX_AOP_XOR, GX_LEQUAL, 100, 75, false},  {GX_GEQUAL, 50, GX_AOP_XOR, GX_LEQUAL, 100, 20, true},
        {GX_EQUAL, 7, GX_AOP_XNOR, GX_EQUAL, 7, 7, true},        {GX_EQUAL, 7, GX_AOP_XNOR, GX_NEQUAL, 7, 8, false},
        {GX_EQUAL, 7, GX_AOP_XNOR, GX_EQUAL, 7, 8, true},        {GX_NEVER, 0, GX_AOP_AND, GX_ALWAYS, 0, 255, false},
        {GX_LEQUAL, 30, GX_AOP_AND, GX_NEQUAL, 20, 20, false},   {GX_LEQUAL, 30, GX_AOP_AND, GX_NEQUAL, 20, 30, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.comp0) + " " + std::to_string(c.op) + " " + std::to_string(c.comp1) + " alpha " +
                     std::to_string(c.alpha));
        GXSetAlphaCompare(c.comp0, c.ref0, c.op, c.comp1, c.ref1);
        EXPECT_EQ(GXPixelAlphaTest(GXPixelGetState(), c.alpha), c.pass);
        // Cleared for each case, or the colour of an earlier pass would hide a rejection. Depth
        // compare is off so that alpha alone decides.
        m_Color[0] = 0;
        GXSetZMode(0, GX_ALWAYS, 0);
        Draw(0, 0, 0, GXColor{1, 2, 3, c.alpha});
        EXPECT_EQ(m_Color[0], c.pass ? 0x010203u : 0u);
    }
}

// The incoming depth stands on the left of the comparison: GX_LESS passes for 0x7FFFFF against the
// stored 0x800000 and fails when they are equal.
TEST_F(GXPixelTest, DepthCompareFunctionsAndUpdate)
{
    struct Case
    {
        GXCompare func;
        u32 incoming;
        bool pass;
    };
    // The stored depth is 0x800000.
    const Case cases[] = {
        {GX_NEVER, 0x800000, false},  {GX_LESS, 0x7FFFFF, true},    {GX_LESS, 0x800000, false},
        {GX_EQUAL, 0x800000, true},   {GX_EQUAL, 0x800001, false},  {GX_LEQUAL, 0x800000, true},
        {GX_LEQUAL, 0x800001, false}, {GX_GREATER, 0x800001, true}, {GX_GREATER, 0x800000, false},
        {GX_NEQUAL, 0x800001, true},  {GX_NEQUAL, 0x800000, false}, {GX_GEQUAL, 0x800000, true},
        {GX_GEQUAL, 0x7FFFFF, false}, {GX_ALWAYS, 0xFFFFFF, true},
    };
    // With no alpha rejection in play, testing depth before or after texturing must give the same
    // result, so the whole table runs in both positions.
    for (u8 before = 0; before < 2; ++before)
        for (const Case& c : cases)
            for (u8 update = 0; update < 2; ++update)
            {
                SCOPED_TRACE(std::to_string(c.func) + " incoming " + std::to_string(c.incoming) + " update " +
                             std::to_string(update) + " before " + std::to_string(before));
                m_Color[1] = 0;
                // A passing case with update on overwrites the stored depth, so it is put back
                // before the next draw.
                m_Depth[1] = 0x800000;
                GXSetZCompLoc(before);
                GXSetZMode(1, c.func, update);
                Draw(1, 0, c.incoming, GXColor{9, 9, 9, 255});
                EXPECT_EQ(m_Color[1], c.pass ? 0x090909u : 0u);
                // Depth changes only if the compare passes and update is on; a pass without update
                // still writes colour.
                EXPECT_EQ(m_Depth[1], c.pass && update ? c.incoming : 0x800000u);
            }

    // Compare off: the colour is written whatever the depth, and the depth is left alone.
    GXSetZMode(0, GX_NEVER, 1);
    // Pixel 2 was not touched by the loop, so it still holds the fixture's start values. GX_NEVER
    // would reject the fragment if the compare were in force.
    Draw(2, 0, 0x100, GXColor{5, 5, 5, 255});
    EXPECT_EQ(m_Color[2], 0x050505u);
    EXPECT_EQ(m_Depth[2], 0x800000u);
}

// Alpha 50 fails "greater than 100" in both draws, but depth 0x100 passes. With the early compare
// the depth is stored before alpha rejects the fragment, so depth changes while colour does not.
// With the late compare the rejection comes first and nothing is written.
TEST_F(GXPixelTest, EarlyDepthUpdatesEvenWhenAlphaCompareRejects)
{
    GXSetAlphaCompare(GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZMode(1, GX_LEQUAL, 1);
    GXSetZCompLoc(1);
    Draw(0, 0, 0x100, GXColor{1, 1, 1, 50});
    EXPECT_EQ(m_Depth[0], 0x100u);
    EXPECT_EQ(m_Color[0], 0u);
    GXSetZCompLoc(0);
    // A fresh pixel is used because pixel 0 already holds 0x100 from the first draw.
    Draw(1, 0, 0x100, GXColor{1, 1, 1, 50});
    EXPECT_EQ(m_Depth[1], 0x800000u);
}

// The offset is a fraction of the full depth range and is added after scaling: scale 0 with offset
// 0.5 gives 0x800000 whatever z is. Results are clamped at both ends, so offset 1 gives 0xFFFFFF
// and offset -1 gives 0.
TEST_F(GXPixelTest, DepthScaleAndOffset)
{
    struct Case
    {
        f32 scale, offset;
        u32 z, expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0, 0xFFFFFF},        {1.0f, 1.0f, 0x123456, 0xFFFFFF}, {1.0f, 0.0f, 0x123456, 0x123456},
        {0.5f, 0.0f, 0x200000, 0x100000}, {1.0f, -1.0f, 0x123456, 0},       {0.0f, 0.5f, 0x123456, 0x800000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.offset));
        GXSetZScaleOffset(c.scale, c.offset);
        EXPECT_EQ(GXPixelScaleDepth(GXPixelGetState(), c.z), c.expected);
    }
    // Through the pipeline: the quad drawn with (1, 1) and depth writes lands exactly on the far plane.
    GXSetZScaleOffset(1.0f, 1.0f);
    GXSetZMode(1, GX_ALWAYS, 1);
    Draw(3, 1, 0x42, GXColor{0, 0, 0, 255});
    // Row 1, column 3 of the 8-word rows.
    EXPECT_EQ(m_Depth[8 + 3], 0xFFFFFFu);
}

TEST_F(GXPixelTest, DepthTextureReplacesOrOffsetsTheDepth)
{
    std::vector<u8> texels(64, 0);
    // A 4 x 4 tile of this format takes 64 bytes: 16 pairs holding the unused byte and the top
    // depth byte, then 16 pairs with the middle and low bytes. Every texel therefore reads as
    // 0x345678, and the sampled position does not matter.
    for (u32 i = 0; i < 16; ++i)
    {
        texels[i * 2 + 1] = 0x34;
        texels[32 + i * 2] = 0x56;
        texels[32 + i * 2 + 1] = 0x78;
    }
    GXTexObj obj{};
    GXInitTexObj(&obj, texels.data(), 4, 4, GX_TF_Z24X8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetTevOrder(GX_TEVSTAGE0, 0, GX_TEXMAP0, GXTevChannel_Color0A0);
    GXSetZMode(1, GX_ALWAYS, 1);

    GXSetZTexture(GX_ZT_REPLACE, GX_TF_Z24X8, 0);
    Draw(0, 0, 0x10, GXColor{0, 0, 0, 255});
    EXPECT_EQ(m_Depth[0], 0x345678u);
    // Adds texture, fragment depth and bias: 0x345678 + 0x10 + 1 = 0x345689. In the replace mode
    // above, the fragment's 0x10 plays no part.
    GXSetZTexture(GX_ZT_ADD, GX_TF_Z24X8, 1);
    Draw(1, 0, 0x10, GXColor{0, 0, 0, 255});
    EXPECT_EQ(m_Depth[1], 0x345689u);
    GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0);
    Draw(2, 0, 0x10, GXColor{0, 0, 0, 255});
    EXPECT_EQ(m_Depth[2], 0x10u);
}

// Products are divided by 255 and rounded to nearest. For "multiply", blue is 50 * 120 / 255 =
// 23.5, giving 24. A colour factor acts on alpha through the alpha channel, so alpha there is 128
// * 64 / 255 = 32.
TEST_F(GXPixelTest, BlendFactorsAndSubtract)
{
    struct Case
    {
        const char* name;
        GXBlendMode mode;
        GXBlendFactor src, dst;
        GXColor expected;
    };
    const GXColor src{200, 100, 50, 128};
    const GXColor dst{40, 80, 120, 64};
    // "none" passes the source through although its factors are zero and one, so the mode
    // overrides them. "subtract" takes source from destination and clamps at zero: blue is 120 -
    // 50 = 70, while red would be 40 - 200 and ends at 0.
    const Case cases[] = {
        {"none", GX_BM_NONE, GX_BL_ZERO, GX_BL_ONE, src},
        {"one zero", GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, src},
        {"zero one", GX_BM_BLEND, GX_BL_ZERO, GX_BL_ONE, dst},
        {"source alpha", GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, {120, 90, 85, 96}},
        {"multiply", GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_ZERO, {31, 31, 24, 32}},
        {"add", GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, {240, 180, 170, 192}},
        {"destination alpha", GX_BM_BLEND, GX_BL_INVDSTALPHA, GX_BL_DSTALPHA, {160, 95, 68, 112}},
        {"inverse source colour", GX_BM_BLEND, GX_BL_ZERO, GX_BL_INVSRCCLR, {9, 49, 96, 32}},
        {"source colour", GX_BM_BLEND, GX_BL_ZERO, GX_BL_SRCCLR, {31, 31, 24, 32}},
        {"inverse destination colour", GX_BM_BLEND, GX_BL_INVDSTCLR, GX_BL_ZERO, {169, 69, 26, 96}},
        {"subtract", GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, {0, 0, 70, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GXSetBlendMode(c.mode, c.src, c.dst, GX_LO_CLEAR);
        EXPECT_EQ(Describe(GXPixelBlend(GXPixelGetState(), src, dst)), Describe(c.expected));
    }
}

TEST_F(GXPixelTest, AllSixteenLogicOps)
{
    // The four bits of the operation number form a truth table. For these operands bit 0 (both
    // set) contributes 0x48, bit 1 (source only) 0x82, bit 2 (destination only) 0x14 and bit 3
    // (neither) 0x21. Operation 6 is thus 0x82 | 0x14 = 0x96, the exclusive or.
    const u8 expected[16] = {0x00, 0x48, 0x82, 0xCA, 0x14, 0x5C, 0x96, 0xDE,
                             0x21, 0x69, 0xA3, 0xEB, 0x35, 0x7D, 0xB7, 0xFF};
    for (u32 op = 0; op < 16; ++op)
    {
        SCOPED_TRACE(op);
        EXPECT_EQ(GXPixelLogicOp(op, 0xCA, 0x5C), expected[op]);
        GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, static_cast<GXLogicOp>(op));
        m_Color[0] = 0x5C5C5C;
        GXSetZMode(0, GX_ALWAYS, 0);
        Draw(0, 0, 0, GXColor{0xCA, 0xCA, 0xCA, 255});
        // The multiplication repeats the expected byte in red, green and blue.
        EXPECT_EQ(m_Color[0], expected[op] * 0x010101u);
    }
}

TEST_F(GXPixelTest, DestinationAlphaWritesTheObjectIdUnderEveryDitherThreshold)
{
    SetFormat(GXEfbFormat_RGBA6_Z24);
    GXSetZMode(0, GX_ALWAYS, 0);
    GXSetDither(1);
    GXSetColorUpdate(0);
    GXSetAlphaUpdate(1);
    // The constant 148 loses its two low bits in the 6-bit format and is stored as 37. Those bits
    // are zero, and the loop checks that no position of the dither pattern turns 37 into another
    // id.
    GXSetDstAlpha(1, 37 * 4);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
        {
            // The low six bits, where this format keeps alpha, start at zero. The colour bits
            // above them must survive because colour update is off.
            m_Color[y * 8 + x] = 0xABCDC0;
            Draw(static_cast<s32>(x), static_cast<s32>(y), 0, GXColor{255, 255, 255, 0});
            EXPECT_EQ(m_Color[y * 8 + x], 0xABCDC0u | 37u) << x << "," << y;
        }
    // Alpha writes off keep the stored alpha bits while colour writes go through.
    GXSetColorUpdate(1);
    GXSetAlphaUpdate(0);
    GXSetDither(0);
    // Stored alpha is 63. Neither the fragment's alpha 0 nor the constant, which is still enabled,
    // may replace it.
    m_Color[0] = 0x00003F;
    Draw(0, 0, 0, GXColor{0, 0, 0, 0});
    EXPECT_EQ(m_Color[0], 0x00003Fu);
}

TEST_F(GXPixelTest, DitherSpreadsTheDroppedBitsOverTheFourByFourPattern)
{
    // Six-bit channels step by 4, so 2 is half a step and should round up at half of the 16
    // positions. Packed without dither it gives 0, hence the lowest bit counts the raised pixels.
    GXColor c{2, 2, 2, 2};
    u32 raised = 0;
    for (s32 y = 0; y < 4; ++y)
        for (s32 x = 0; x < 4; ++x)
            raised += GXEfbPackColor(GXEfbFormat_RGBA6_Z24, GXPixelDither(GXEfbFormat_RGBA6_Z24, x, y, c)) & 1;
    EXPECT_EQ(raised, 8u);
    // Eight-bit channels drop no bits, so there is nothing to spread.
    EXPECT_EQ(Describe(GXPixelDither(GXEfbFormat_RGB8_Z24, 3, 1, c)), "2,2,2,2");
    EXPECT_EQ(Describe(GXPixelDither(GXEfbFormat_RGBA6_Z24, 0, 0, c)), "2,2,2,2");
    // Full white must stay at 255; adding a threshold without a limit would push it past the
    // channel's range.
    EXPECT_EQ(Describe(GXPixelDither(GXEfbFormat_RGB565_Z16, 3, 3, GXColor{255, 255, 255, 255})), "255,255,255,255");
}

// Factors run from 0 (no fog) to 256 (fog colour only).
TEST_F(GXPixelTest, FogTypesAndRangeAdjust)
{
    struct Case
    {
        const char* name;
        GXFogType type;
        f32 start, end, nearZ, farZ;
        f32 depth;
        s32 x;
        u32 expected;
    };
    // With t as the clamped position between start and end, linear fog is t, so t = 0.25 gives 64.
    // At t = 0.5 the exponential type gives 1 - 2^(-8t) = 15/16, or 240, and the squared type 1 -
    // 2^(-8t²) = 3/4, or 192. The reverse types use 1 - t and leave out the outer subtraction:
    // 1/16 gives 16 and 1/4 gives 64.
    const Case cases[] = {
        {"none", GX_FOG_NONE, 0.0f, 100.0f, 0.0f, 100.0f, 0.5f, 0, 0},
        {"orthographic linear", GX_FOG_ORTHO_LIN, 0.0f, 100.0f, 0.0f, 100.0f, 0.25f, 0, 64},
        {"orthographic before start", GX_FOG_ORTHO_LIN, 50.0f, 100.0f, 0.0f, 100.0f, 0.25f, 0, 0},
        {"orthographic beyond end", GX_FOG_ORTHO_LIN, 0.0f, 10.0f, 0.0f, 100.0f, 0.25f, 0, 256},
        {"orthographic exponential", GX_FOG_ORTHO_EXP, 0.0f, 100.0f, 0.0f, 100.0f, 0.5f, 0, 240},
        {"orthographic exponential squared", GX_FOG_ORTHO_EXP2, 0.0f, 100.0f, 0.0f, 100.0f, 0.5f, 0, 192},
        {"orthographic reverse exponential", GX_FOG_ORTHO_REVEXP, 0.0f, 100.0f, 0.0f, 100.0f, 0.5f, 0, 16},
        {"orthographic reverse exponential squared", GX_FOG_ORTHO_REVEXP2, 0.0f, 100.0f, 0.0f, 100.0f, 0.5f, 0, 64},
        // Perspective: screen depth z maps to eye distance n f / (f - z (f - n)); z = 90/99 is eye distance 10.
        {"perspective linear at start", GX_FOG_PERSP_LIN, 10.0f, 20.0f, 1.0f, 100.0f, 90.0f / 99.0f, 0, 0},
        {"perspective linear mid", GX_FOG_PERSP_LIN, 10.0f, 20.0f, 1.0f, 100.0f, (100.0f - 100.0f / 15.0f) / 99.0f, 0,
         128},
        {"perspective exponential at end", GX_FOG_PERSP_EXP, 10.0f, 20.0f, 1.0f, 100.0f, 95.0f / 99.0f, 0, 255},
        {"perspective far plane", GX_FOG_PERSP_REVEXP2, 10.0f, 20.0f, 1.0f, 100.0f, 1.0f, 0, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GXSetFog(c.type, c.start, c.end, c.nearZ, c.farZ, GXColor{0, 0, 63, 0});
        u32 z = static_cast<u32>(c.depth * 16777215.0f);
        // One unit of tolerance covers the truncation of the depth to 24 bits.
        EXPECT_NEAR(static_cast<double>(GXFogFactor(GXFogGetState(), z, c.x)), c.expected, 1.0);
    }

    const f32 projection[4][4] = {{1.0f, 0, 0, 0}, {0, 1.0f, 0, 0}, {0, 0, 1.0f, 0}, {0, 0, 0, 1.0f}};
    GXFogAdjTable table{};
    GXInitFogAdjTable(&table, 640, projection);
    // Table entries are scales in units of 1/256, so 256 at the centre means no change.
    EXPECT_EQ(table.r[0], 256);
    EXPECT_EQ(table.r[5], 286); // 160 pixels off centre: sqrt(1 + 0.5^2)
    // Entries lie 32 pixels apart, so 100 pixels from the centre falls in entry 3. Setting it to
    // 2.0 doubles the depth, and the factor goes from 64 to 128 on either side; the centre still
    // uses entry 0.
    table.r[3] = 512;
    GXSetFog(GX_FOG_ORTHO_LIN, 0.0f, 100.0f, 0.0f, 100.0f, GXColor{0, 0, 63, 0});
    GXSetFogRangeAdj(1, 320, &table);
    u32 z = static_cast<u32>(0.25f * 16777215.0f);
    EXPECT_EQ(GXFogFactor(GXFogGetState(), z, 320 + 100), 128u);
    EXPECT_EQ(GXFogFactor(GXFogGetState(), z, 320 - 100), 128u);
    EXPECT_EQ(GXFogFactor(GXFogGetState(), z, 320), 64u);

    // The fog colour replaces red, green and blue by the factor; alpha stays.
    GXSetFogRangeAdj(0, 0, nullptr);
    EXPECT_EQ(Describe(GXFogApply(GXFogGetState(), GXColor{0, 0, 0, 7}, 0xFFFFFF, 0)), "0,0,63,7");
    EXPECT_EQ(Describe(GXFogApply(GXFogGetState(), GXColor{0, 0, 0, 7}, 0, 0)), "0,0,0,7");
}

// The positions lie just past the left, right and bottom edges. A missing check on x would put (8,
// 0) into word 8, the start of row 1, so the whole buffer is searched.
TEST_F(GXPixelTest, FragmentsOutsideTheBufferAreDropped)
{
    GXSetZMode(0, GX_ALWAYS, 0);
    Draw(-1, 0, 0, GXColor{1, 1, 1, 1});
    Draw(8, 0, 0, GXColor{1, 1, 1, 1});
    Draw(0, 4, 0, GXColor{1, 1, 1, 1});
    for (u32 word : m_Color)
        EXPECT_EQ(word, 0u);
}

// Moves the pixel, TEV, fog, copy and texture units away from their defaults, then expects one
// call to restore them.
TEST_F(GXPixelTest, ResetAllRestoresEveryUnit)
{
    GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_SET);
    GXSetNumTevStages(5);
    GXSetFog(GX_FOG_PERSP_LIN, 1.0f, 2.0f, 0.5f, 10.0f, GXColor{1, 2, 3, 4});
    GXSetCopyClear(GXColor{9, 9, 9, 9}, 0x42);
    GXTexObj obj{};
    GXLoadTexObj(&obj, GX_TEXMAP5);
    GXPixelResetAll();
    EXPECT_EQ(GXPixelGetState().blendMode, GX_BM_NONE);
    EXPECT_EQ(GXTevGetState().numStages, 1);
    EXPECT_EQ(GXFogGetState().type, GX_FOG_NONE);
    EXPECT_EQ(GXCopyEncodeGetState().clearDepth, 0xFFFFFFu);
    EXPECT_FALSE(GXTextureGetUnits().mapLoaded[GX_TEXMAP5]);
}

TEST_F(GXPixelTest, SixteenBitDepthComparesAtItsOwnPrecision)
{
    SetFormat(GXEfbFormat_RGB565_Z16);
    EXPECT_EQ(GXEfbPackDepth(GXEfbFormat_RGB565_Z16, 0x123456), 0x1234u);
    // Unpacking repeats the top byte in the low bits, so 0xFFFF expands to the full 0xFFFFFF and
    // the far plane stays at the far plane.
    EXPECT_EQ(GXEfbUnpackDepth(GXEfbFormat_RGB565_Z16, 0x1234), 0x123412u);
    EXPECT_EQ(GXEfbUnpackDepth(GXEfbFormat_RGB565_Z16, 0xFFFF), 0xFFFFFFu);
    m_Depth[0] = 0x1234;
    GXSetZMode(1, GX_LESS, 1);
    // Expanded to 24 bits, the stored value is 0x123412, and 0x123400 would count as less. Packing
    // the incoming depth first makes the two equal, so GX_LESS rejects it.
    Draw(0, 0, 0x123400, GXColor{255, 255, 255, 255}); // the same 16 bits: not less
    EXPECT_EQ(m_Color[0], 0u);
    Draw(0, 0, 0x1233FF, GXColor{255, 255, 255, 255});
    EXPECT_EQ(m_Color[0], 0xFFFFu);
    EXPECT_EQ(m_Depth[0], 0x1233u);
}

TEST_F(GXPixelTest, BandThreadsShadeTheirOwnRows)
{
    // A rasteriser may shade each band of rows on its own thread; state is only read and each fragment touches
    // only its own pixel.
    GXSetZMode(1, GX_LEQUAL, 1);
    // Set before the threads start, as they only read it. Adding to an empty buffer gives the
    // source colour, so a pixel shaded twice would show a doubled value.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
    std::vector<std::thread> bands;
    for (s32 y = 0; y < 4; ++y)
        bands.emplace_back(
            [this, y]
            {
                for (s32 x = 0; x < 8; ++x)
                    Draw(x, y, static_cast<u32>(x), GXColor{static_cast<u8>(y), 1, 2, 255});
            });
    // The joins must come before the buffers are read, or the checks would race with the writes.
    for (std::thread& band : bands)
        band.join();
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 8; ++x)
        {
            EXPECT_EQ(m_Color[y * 8 + x], (y << 16) | 0x0102u);
            EXPECT_EQ(m_Depth[y * 8 + x], x);
        }
}
