/*
 * Checks the small numeric helpers, the table of render modes and the state right after
 * initialisation. The helper tests call plain functions and need no fixture; the others derive
 * from the shared one, so a warning they do not take fails them. Expected values sit in tables or
 * are worked out from the matrix formula.
 */
#include "Platform/Console/OSCache.h"
#include "Platform/Console/OSFastCast.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <limits>

namespace
{
class GXStateTest : public GXStateFixture
{
};

// The fraction is cut off, not rounded, so 254.9 gives 254. Negative, too large and NaN inputs
// need results of their own because a plain cast of such values to u8 is undefined in C++.
TEST(GXStateHelpersTest, SaturatingFloatToU8)
{
    struct Case
    {
        f32 in;
        u8 out;
    };
    const Case cases[] = {{-1.0f, 0},    {0.0f, 0},     {0.99f, 0},    {1.0f, 1},
                          {254.9f, 254}, {255.0f, 255}, {300.0f, 255}, {std::numeric_limits<f32>::quiet_NaN(), 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(OSf32tou8(c.in), c.out);
    }
}

TEST(GXStateHelpersTest, OrthographicMatrixRows)
{
    // Rows (2/(r-l), 0, 0, -(r+l)/(r-l)), (0, 2/(t-b), 0, -(t+b)/(t-b)), (0, 0, -1/(f-n), -f/(f-n)), (0, 0, 0, 1).
    Mtx44 m;
    // Arguments run top, bottom, left, right, near, far.
    C_MTXOrtho(m, 1.0f, -1.0f, -1.0f, 1.0f, 0.0f, 1000.0f);
    EXPECT_FLOAT_EQ(m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m[0][3], 0.0f);
    EXPECT_FLOAT_EQ(m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(m[2][2], -1.0f / 1000.0f);
    EXPECT_FLOAT_EQ(m[2][3], -1.0f);
    EXPECT_FLOAT_EQ(m[3][3], 1.0f);
    // With top 0 and bottom 480 the y scale turns negative, -2/480, and the offset is -(0 +
    // 480)/(0 - 480) = 1.
    C_MTXOrtho(m, 0.0f, 480.0f, 0.0f, 640.0f, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(m[0][3], -1.0f);
    EXPECT_FLOAT_EQ(m[1][1], -2.0f / 480.0f);
    EXPECT_FLOAT_EQ(m[1][3], 1.0f);
    EXPECT_FLOAT_EQ(m[2][3], -2.0f);
}

TEST_F(GXStateTest, RenderModesOfTheModeTable)
{
    struct Case
    {
        const GXRenderModeObj* mode;
        VITVMode tv;
        u16 efbHeight;
        VIXFBMode xfb;
    };
    const Case cases[] = {{&GXNtsc480IntDf, VI_TVMODE_NTSC_INT, 480, VI_XFBMODE_DF},
                          {&GXNtsc480Prog, VI_TVMODE_NTSC_PROG, 480, VI_XFBMODE_SF},
                          {&GXNtsc480ProgSoft, VI_TVMODE_NTSC_PROG, 480, VI_XFBMODE_SF},
                          {&GXEurgb60Hz480IntDf, VI_TVMODE_EURGB60_INT, 480, VI_XFBMODE_DF},
                          {&GXEurgb60Hz480Prog, VI_TVMODE_EURGB60_PROG, 480, VI_XFBMODE_SF},
                          {&GXMpal480IntDf, VI_TVMODE_MPAL_INT, 480, VI_XFBMODE_DF},
                          {&GXMpal480Prog, VI_TVMODE_MPAL_PROG, 480, VI_XFBMODE_SF},
                          {&GXPal528IntDf, VI_TVMODE_PAL_INT, 528, VI_XFBMODE_DF}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tv);
        EXPECT_EQ(c.mode->viTVmode, c.tv);
        EXPECT_EQ(c.mode->fbWidth, 640);
        EXPECT_EQ(c.mode->efbHeight, c.efbHeight);
        EXPECT_LE(c.mode->efbHeight, (u16)GX_EFB_HEIGHT);
        EXPECT_EQ(c.mode->xFBmode, c.xfb);
        u32 sum = 0;
        // The filter weights share a total of 64, so rows of one colour keep their brightness.
        for (u8 w : c.mode->vfilter)
            sum += w;
        EXPECT_EQ(sum, 64u);
    }
}

TEST_F(GXStateTest, InitialStateAndWarnings)
{
    u32 l, t, w, h;
    GXGetScissor(&l, &t, &w, &h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(GXEfbGetPixelFmt(), GX_PF_RGB8_Z24);
    EXPECT_EQ(GXEfbReadDepth(100, 100), (u32)GX_MAX_Z24);
    GXSetDrawSync(0xDF05);
    EXPECT_EQ(GXReadDrawSync(), 0xDF05);
    // The value 9 must be reported and must leave the old format in place.
    GXSetPixelFmt((GXPixelFmt)9, GX_ZC_LINEAR);
    EXPECT_TRUE(TakeWarning("unknown pixel format 9"));
    EXPECT_EQ(GXEfbGetPixelFmt(), GX_PF_RGB8_Z24);
    u8 buffer[4];
    DCStoreRangeNoSync(buffer, sizeof(buffer));
}
} // namespace
