// The stand-in without its raster (VQ_GX_RASTER=0): every command is still decoded and checked, but
// nothing reaches the EFB or a copy's destination.
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"

#include <cstring>

namespace
{
// Checks that switching the raster off stops pixel output while commands still get decoded and
// checked. The fixture saves the switch on entry and puts it back on exit, because the tests flip
// it and one of them ends with it off. One test draws the same frame with the raster off and then
// on, comparing both against a single snapshot of the EFB; the other replays malformed commands in
// both modes and compares the warnings collected in s_Warnings.
class GXRasterOffTest : public GXStateFixture
{
protected:
    void SetUp() override
    {
        GXStateFixture::SetUp();
        m_WasEnabled = GXRasterIsEnabled();
    }
    void TearDown() override
    {
        GXTestSetRasterEnabled(m_WasEnabled);
        GXStateFixture::TearDown();
    }

    bool m_WasEnabled = true;
};

// A frame's worth of work: an immediate quad, a display list, a texture copy and a display copy,
// both clearing.
struct Frame
{
    // The fill bytes act as markers: a buffer no copy has written still holds 0xA5 (or 0x5A in
    // xfb) throughout.
    std::vector<u8> texture = std::vector<u8>(GXGetTexBufferSize(32, 32, GX_TF_RGBA8, 0, 0), 0xA5);
    std::vector<u8> xfb = std::vector<u8>(64 * 48 * 2, 0x5A);

    void Draw(const std::vector<u8>& list)
    {
        // Differs from the colour the test clears the EFB to, so a clear done by either copy would
        // show up in the EFB comparison.
        GXSetCopyClear(GXColor{1, 2, 3, 4}, 0x123456);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        const f32 corners[4][2] = {{2, 2}, {60, 4}, {58, 40}, {4, 44}};
        for (const auto& c : corners)
        {
            GXPosition3f32(c[0], c[1], -0.5f);
            GXColor4u8(200, 100, 50, 255);
        }
        GXEnd();
        GXCallDisplayList(list.data(), (u32)list.size());
        GXSetTexCopySrc(0, 0, 32, 32);
        GXSetTexCopyDst(32, 32, GX_TF_RGBA8, FALSE);
        // Clears its 32x32 source, so with the raster on the display copy below reads that corner
        // already cleared.
        GXCopyTex(texture.data(), TRUE);
        GXSetDispCopySrc(0, 0, 64, 48);
        GXSetDispCopyDst(64, 48);
        GXCopyDisp(xfb.data(), TRUE);
        GXRasterFlush();
    }
};

TEST_F(GXRasterOffTest, DrawsAndCopiesLeaveTheEfbAndTheirDestinationsUntouched)
{
    SetPixelCamera(GX_EFB_WIDTH, 480);
    SetColorFormat();
    ClearEfb(GXColor{10, 20, 30, 40});
    const std::vector<u8> list = ScatteredTriangleList();
    const std::vector<u32> before = EfbWords();
    // Only differences from this baseline count; both frames are measured against it.
    const u64 fragments = GXTestGetFragmentCount();

    GXTestSetRasterEnabled(false);
    EXPECT_FALSE(GXRasterIsEnabled());
    Frame off;
    off.Draw(list);
    EXPECT_TRUE(EfbWords() == before);
    EXPECT_EQ(GXTestGetFragmentCount(), fragments);
    EXPECT_EQ(off.texture, std::vector<u8>(off.texture.size(), 0xA5));
    EXPECT_EQ(off.xfb, std::vector<u8>(off.xfb.size(), 0x5A));
    // Read-backs give the untouched frame buffer.
    EXPECT_EQ(GXEfbReadColor(30, 20), (GXColor{10, 20, 30, 255}));

    // The same frame with the raster draws, copies and clears: the frame above was not empty.
    GXTestSetRasterEnabled(true);
    Frame on;
    on.Draw(list);
    EXPECT_FALSE(EfbWords() == before);
    EXPECT_GT(GXTestGetFragmentCount(), fragments);
    EXPECT_NE(on.texture, off.texture);
    EXPECT_NE(on.xfb, off.xfb);
}

TEST_F(GXRasterOffTest, BadCommandsWarnAsWithTheRaster)
{
    SetPixelCamera(32, 24);
    SetColorFormat();
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain pointer, so each case must build its own
        // data inside its body.
        void (*run)();
    };
    static const Case cases[] = {
        {"unknown primitive",
         []
         {
             GXBegin((GXPrimitive)0x88, GX_VTXFMT0, 1);
             GXPosition3f32(1, 1, 0);
             GXColor4u8(1, 2, 3, 4);
             GXEnd();
         }},
        {"short immediate data",
         []
         {
             // Announces three vertices but supplies one position and no colour.
             GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
             GXPosition3f32(0, 0, 0);
             GXEnd();
         }},
        {"cut and unknown list commands",
         []
         {
             // The count bytes 0, 3 promise three vertices, yet only two bytes of data follow.
             const u8 cut[] = {GX_TRIANGLES | GX_VTXFMT0, 0, 3, 0, 0};
             GXCallDisplayList(cut, sizeof(cut));
             const u8 unknown[] = {0x61, 0, 0, 0};
             GXCallDisplayList(unknown, sizeof(unknown));
         }},
        {"texture copy without destination",
         []
         {
             GXSetTexCopySrc(0, 0, 8, 8);
             GXSetTexCopyDst(8, 8, GX_TF_RGBA8, FALSE);
             GXCopyTex(nullptr, FALSE);
         }},
        {"display copies out of the EFB or to nowhere",
         []
         {
             u8 xfb[64];
             // 630 + 16 = 646, past the 640-pixel EFB width.
             GXSetDispCopySrc(630, 0, 16, 4);
             GXCopyDisp(xfb, FALSE);
             // This rectangle fits, leaving the null destination as the thing to warn about.
             GXSetDispCopySrc(0, 0, 16, 2);
             GXCopyDisp(nullptr, FALSE);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings[2];
        // The value doubles as the index: warnings[1] is with the raster, warnings[0] without.
        for (int raster = 1; raster >= 0; --raster)
        {
            GXTestSetRasterEnabled(raster != 0);
            s_Warnings.clear();
            c.run();
            // Flushed before the list is read, so warnings raised by the flush are included.
            GXRasterFlush();
            warnings[raster] = s_Warnings;
        }
        s_Warnings.clear();
        // Without this, two empty lists would pass as equal.
        EXPECT_FALSE(warnings[1].empty());
        EXPECT_EQ(warnings[0], warnings[1]);
    }
}
} // namespace
