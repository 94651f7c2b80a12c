#include "Platform/Console/GX/VI.h"
#include "Platform/Console/OS.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <cstdlib>
#include <filesystem>

namespace
{
class VITest : public GXStateFixture
{
protected:
    void SetUp() override
    {
        GXStateFixture::SetUp();
        unsetenv("VQ_TV_FORMAT");
        unsetenv("VQ_SCAN_MODE");
        unsetenv("VQ_VSYNC");
        unsetenv("VQ_CAPTURE");
        VITestReset();
    }
};

TEST_F(VITest, VirtualRetraceClockMovesOnlyWhenWaited)
{
    EXPECT_EQ(VIGetRetraceCount(), 0u);
    VIWaitForRetrace();
    VIWaitForRetrace();
    EXPECT_EQ(VIGetRetraceCount(), 2u);
    VITestAdvanceRetrace(3);
    EXPECT_EQ(VIGetRetraceCount(), 5u);

    // A presentation loop waiting for a target count ends without sleeping.
    u32 target = VIGetRetraceCount() + 2;
    u32 waits = 0;
    while (VIGetRetraceCount() < target)
    {
        VIWaitForRetrace();
        ++waits;
    }
    EXPECT_EQ(waits, 2u);
}

TEST_F(VITest, FrameBufferAndBlackLatchAtFlushAndShowAtRetrace)
{
    u8 a[16], b[16];
    VISetNextFrameBuffer(a);
    VISetBlack(FALSE);
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr);
    EXPECT_TRUE(VITestIsBlack());
    VIFlush();
    EXPECT_EQ(VIGetNextFrameBuffer(), a);
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr);
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), a);
    EXPECT_FALSE(VITestIsBlack());
    VISetNextFrameBuffer(b);
    VISetBlack(TRUE);
    VIFlush();
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), b);
    EXPECT_TRUE(VITestIsBlack());
}

TEST_F(VITest, RealPacingFollowsTheOsClock)
{
    OSTestSetManualClock(TRUE);
    VITestSetRealPacing(TRUE);
    u32 start = VIGetRetraceCount();
    OSTime period = (OSTime)OS_TIMER_CLOCK * 1001 / 60000;
    OSTestAdvanceTime(period * 3 + 1);
    EXPECT_EQ(VIGetRetraceCount(), start + 3);

    VITestSetTvFormat(VI_PAL, VI_INTERLACE);
    VITestSetRealPacing(TRUE);
    OSTestAdvanceTime((OSTime)OS_TIMER_CLOCK / 50 * 2 + 1);
    EXPECT_EQ(VIGetRetraceCount(), start + 5);
    OSTestSetManualClock(FALSE);
}

TEST_F(VITest, TvFormatAndScanModeFromSettings)
{
    struct Case
    {
        const char* format;
        const char* scan;
        u32 expectFormat, expectScan, dtv;
    };
    const Case cases[] = {{"ntsc", "interlace", VI_NTSC, VI_INTERLACE, 0},
                          {"pal", "interlace", VI_PAL, VI_INTERLACE, 0},
                          {"eurgb60", "progressive", VI_EURGB60, VI_PROGRESSIVE, 1},
                          {"mpal", "progressive", VI_MPAL, VI_PROGRESSIVE, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        setenv("VQ_TV_FORMAT", c.format, 1);
        setenv("VQ_SCAN_MODE", c.scan, 1);
        VITestReset();
        EXPECT_EQ(VIGetTvFormat(), c.expectFormat);
        EXPECT_EQ(VIGetScanMode(), c.expectScan);
        EXPECT_EQ(VIGetDTVStatus(), c.dtv);
    }
    unsetenv("VQ_TV_FORMAT");
    unsetenv("VQ_SCAN_MODE");
}

TEST_F(VITest, ShownFramesAreCapturedOnceEach)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vq_capture_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    VITestSetCaptureFolder(dir.c_str());

    GXRenderModeObj mode = GXNtsc480Prog;
    mode.efbHeight = mode.xfbHeight = 32;
    mode.fbWidth = 48;
    VIConfigure(&mode);
    std::vector<u8> xfb(48 * 32 * 2);
    ClearEfb(GXColor{0, 0, 255, 255});
    GXSetDispCopySrc(0, 0, 48, 32);
    GXSetDispCopyDst(48, 32);
    GXSetDispCopyYScale(1.0f);
    GXCopyDisp(xfb.data(), FALSE);
    VISetNextFrameBuffer(xfb.data());
    VIFlush();
    VIWaitForRetrace();
    EXPECT_EQ(VITestGetCaptureCount(), 0u) << "black pictures are not captured";
    VISetBlack(FALSE);
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
    EXPECT_EQ(VITestGetCaptureCount(), 1u);
    GXCopyDisp(xfb.data(), FALSE);
    VIWaitForRetrace();
    EXPECT_EQ(VITestGetCaptureCount(), 2u);

    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    ASSERT_TRUE(GXCaptureReadPng((dir / "frame_000002.png").c_str(), &rgba, &w, &h));
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(h, 32u);
    EXPECT_NEAR(rgba[2], 255, 2);
    EXPECT_NEAR(rgba[0], 0, 2);

    // A copy shorter than the mode's picture is captured at the size it was written.
    GXSetDispCopySrc(0, 0, 48, 16);
    GXSetDispCopyDst(48, 16);
    GXCopyDisp(xfb.data(), FALSE);
    VIWaitForRetrace();
    ASSERT_TRUE(GXCaptureReadPng((dir / "frame_000003.png").c_str(), &rgba, &w, &h));
    EXPECT_EQ(h, 16u);
    std::filesystem::remove_all(dir);
}
} // namespace
