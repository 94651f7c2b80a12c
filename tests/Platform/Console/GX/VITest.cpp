/*
 * Checks the video interface: when the retrace count moves, when a new frame buffer and the black
 * state take effect, and which pictures reach the capture folder or the host's display callback.
 * The fixture clears the settings and resets the interface before each test. A picture then goes
 * from the EFB by GXCopyDisp into a buffer, is set and flushed, and appears at the next retrace.
 * Tests that switch the OS clock to manual must switch it back, since the fixture's own set-up
 * does not.
 */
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
        // The settings are read by VITestReset, so they must be cleared before it runs, or values
        // from the environment would leak into the tests.
        unsetenv("VQ_TV_FORMAT");
        unsetenv("VQ_SCAN_MODE");
        unsetenv("VQ_VSYNC");
        unsetenv("VQ_CAPTURE");
        VITestReset();
    }

    /// A 48 x 32 picture of one colour copied into `pXfb`, flushed to be shown at the next retrace.
    void NextPicture(std::vector<u8>* pXfb, GXColor colour)
    {
        // Works on a copy of the mode. Equal EFB and XFB heights go with the vertical scale of 1
        // below, so 32 lines are copied as 32. The caller's buffer must hold 48 * 32 * 2 bytes,
        // and the black state is left as it was.
        GXRenderModeObj mode = GXNtsc480Prog;
        mode.efbHeight = mode.xfbHeight = 32;
        mode.fbWidth = 48;
        VIConfigure(&mode);
        ClearEfb(colour);
        GXSetDispCopySrc(0, 0, 48, 32);
        GXSetDispCopyDst(48, 32);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(pXfb->data(), FALSE);
        VISetNextFrameBuffer(pXfb->data());
        VIFlush();
    }
};

// The count starts at 0 after the reset and goes up by one for each wait, with no real time
// involved.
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
    // The test compares just the addresses of these buffers.
    u8 a[16], b[16];
    VISetNextFrameBuffer(a);
    VISetBlack(FALSE);
    // This retrace comes before any flush, so the values set above must not take effect yet.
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
    // One retrace at 60000/1001 Hz, in OS ticks. Multiplying before dividing keeps the precision,
    // and the extra tick added below moves the clock just past the third retrace.
    OSTime period = (OSTime)OS_TIMER_CLOCK * 1001 / 60000;
    OSTestAdvanceTime(period * 3 + 1);
    EXPECT_EQ(VIGetRetraceCount(), start + 3);

    VITestSetTvFormat(VI_PAL, VI_INTERLACE);
    VITestSetRealPacing(TRUE);
    OSTestAdvanceTime((OSTime)OS_TIMER_CLOCK / 50 * 2 + 1);
    // PAL runs at 50 Hz, so two periods add 2 to the 3 already counted: changing the format does
    // not restart the count.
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
        // The new settings take effect at this reset, so it must follow setenv in each round.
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
    // The process id keeps test runs going on at the same time out of each other's folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vq_capture_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    VITestSetCaptureFolder(dir.c_str());

    std::vector<u8> xfb(48 * 32 * 2);
    NextPicture(&xfb, GXColor{0, 0, 255, 255});
    VIWaitForRetrace();
    EXPECT_EQ(VITestGetCaptureCount(), 0u) << "black pictures are not captured";
    VISetBlack(FALSE);
    VIFlush();
    VIWaitForRetrace();
    // The same picture is shown a second time here, and the count must still be 1.
    VIWaitForRetrace();
    EXPECT_EQ(VITestGetCaptureCount(), 1u);
    // A new copy into the buffer already on screen counts as a new picture, without another set or
    // flush.
    GXCopyDisp(xfb.data(), FALSE);
    VIWaitForRetrace();
    EXPECT_EQ(VITestGetCaptureCount(), 2u);

    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    ASSERT_TRUE(GXCaptureReadPng((dir / "frame_000002.png").c_str(), &rgba, &w, &h));
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(h, 32u);
    // The frame buffer stores two bytes per pixel as luma and shared chroma, so colours come back
    // with small rounding differences.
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
struct Shown
{
    u32 m_Width;
    u32 m_Height;
    u32 m_Retrace;
    u8 m_Red;
    u8 m_Blue;
};
// The display callback has no user argument, so its results are gathered here, and the test clears
// them first.
std::vector<Shown> s_Shown;

// Keeps the red and blue of the first pixel, three bytes per pixel, which is enough for pictures
// of one colour.
void OnDisplay(const u8* pRgb, u32 width, u32 height, u32 retrace)
{
    s_Shown.push_back(Shown{width, height, retrace, pRgb[0], pRgb[2]});
}

TEST_F(VITest, TheHostsWindowGetsEachNewPictureOnce)
{
    s_Shown.clear();
    VIHostSetDisplay(OnDisplay);
    std::vector<u8> xfb(48 * 32 * 2);
    NextPicture(&xfb, GXColor{255, 0, 0, 255});
    VIWaitForRetrace();
    EXPECT_TRUE(s_Shown.empty()) << "a black screen shows nothing";
    VISetBlack(FALSE);
    VIFlush();
    VITestAdvanceRetrace(3);
    ASSERT_EQ(s_Shown.size(), 1u) << "a picture shown again is not handed over again";
    EXPECT_EQ(s_Shown[0].m_Width, 48u);
    EXPECT_EQ(s_Shown[0].m_Height, 32u);
    // Retrace 1 was black, so the picture first appears at 2. The three retraces end at 4, which
    // makes the next picture's number 5.
    EXPECT_EQ(s_Shown[0].m_Retrace, 2u);
    EXPECT_NEAR(s_Shown[0].m_Red, 255, 2);
    EXPECT_NEAR(s_Shown[0].m_Blue, 0, 2);

    ClearEfb(GXColor{0, 0, 255, 255});
    GXCopyDisp(xfb.data(), FALSE);
    VIWaitForRetrace();
    ASSERT_EQ(s_Shown.size(), 2u);
    EXPECT_EQ(s_Shown[1].m_Retrace, 5u);
    EXPECT_NEAR(s_Shown[1].m_Blue, 255, 2);

    // With no callback set, the new copy below must leave the list at 2.
    VIHostSetDisplay(nullptr);
    GXCopyDisp(xfb.data(), FALSE);
    VIWaitForRetrace();
    EXPECT_EQ(s_Shown.size(), 2u);
}

TEST_F(VITest, AWindowPacesRetracesAsVsyncDoes)
{
    OSTestSetManualClock(TRUE);
    setenv("VQ_WINDOW", "1", 1);
    VITestReset();
    // VITestReset has already read the setting, so it can go at once. The reset at the end of the
    // test then returns to pacing without a window.
    unsetenv("VQ_WINDOW");
    OSTestAdvanceTime((OSTime)OS_TIMER_CLOCK * 1001 / 60000 * 2 + 1);
    EXPECT_EQ(VIGetRetraceCount(), 2u) << "the count follows the OS clock";
    OSTestSetManualClock(FALSE);
    VITestReset();
}
} // namespace
