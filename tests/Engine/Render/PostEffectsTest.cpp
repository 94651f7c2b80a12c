/*
 * Paints small scenes into the frame buffer, runs the outline and depth of field passes over them
 * and checks the pixels, copy calls, textures or golden pictures that result. Object ids travel in
 * the alpha bits. A scene must be painted and then copied into the colour and depth targets before
 * a pass samples those copies and draws back into the frame buffer. The outline switches, the
 * depth of field description and the registry outlive a test, so the fixture and scoped switches
 * put them back.
 */
#include "Platform/Console/GX/GXCapture.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Render/CartoonOutlining.h"
#include "Tools/Engine/Render/DepthOfField.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "tests/Engine/Render/RenderSystemFixture.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/// Sets a registry switch for the test's span and puts the default back.
class ScopedRegistryBool
{
public:
    // The caller names the default because the destructor writes that back, not the value found
    // here; nested scopes on one switch would end with the default.
    ScopedRegistryBool(const char* pKey, const char* pName, bool value, bool defaultValue)
        : m_Value(pKey, pName, defaultValue), m_Default(defaultValue)
    {
        m_Value.SetValue(value);
    }
    ~ScopedRegistryBool() { m_Value.SetValue(m_Default); }

private:
    RegistryBool m_Value;
    bool m_Default;
};

const GXColor kGrey = {80, 80, 80, 0};
const GXColor kRed = {200, 40, 40, 0};
const GXColor kBlue = {40, 40, 200, 0};
const GXColor kGreen = {0, 255, 0, 255};

// Runs each test inside an open frame: SetUp starts one and TearDown finishes it, so a helper that
// finishes a frame has to start another.
class PostEffectsTest : public RenderSystemTest
{
protected:
    void SetUp() override
    {
        RenderSystemTest::SetUp();
        // Dithering would vary the stored colours from pixel to pixel, and the exact comparisons
        // with Stored would fail.
        GXSetDither(FALSE);
        CartoonOutlining::m_UseCartoonOutlining = 0;
        CartoonOutlining::m_CartoonOutliningColor = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        Camera camera;
        MakeCamera(&camera, Math::ZeroVector, Vector(0.0f, 0.0f, 1.0f));
        m_pRenderer->GetFrameCamera()->Copy(camera);
        m_pRenderer->SetupFrame(nullptr, true);
    }
    void TearDown() override
    {
        m_pRenderer->FinishFrame(false);
        CartoonOutlining::m_UseCartoonOutlining = 0;
        CartoonOutlining::m_CartoonOutliningColor = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        DepthOfField::Instance()->SetDesc(DepthOfField::Desc());
        RenderSystemTest::TearDown();
    }

    /// A rectangle of colour and object id (kept in the six alpha bits) at depth `z24`.
    static void Paint(u32 x, u32 y, u32 w, u32 h, GXColor color, u8 id, u32 z24 = 0xFFFFFF)
    {
        // Six-bit alpha keeps the upper six bits of the byte, so the id is shifted clear of the
        // two that are lost: id 5 becomes 20. Ids must stay below 64 to fit.
        color.a = static_cast<u8>(id << 2);
        GXEfbFill(x, y, w, h, color, z24);
    }
    /// A grey background of id 0, a red object of id 5 at (8, 8) to (15, 15) and, touching its right
    /// side, a blue one of the same id at (16, 8) to (23, 15); then the frame's copies.
    void OutlineScene()
    {
        Paint(0, 0, 640, 456, kGrey, 0);
        Paint(8, 8, 8, 8, kRed, 5);
        Paint(16, 8, 8, 8, kBlue, 5);
        Copy();
    }
    void Copy()
    {
        m_pRenderer->GetRGBTarget()->Resolve(0, 1);
        m_pRenderer->GetZTarget()->Resolve(0, 1);
    }
    static GXColor Pixel(u32 x, u32 y)
    {
        std::vector<u8> rgba = GXCaptureEfbRgba(x, y, 1, 1);
        return GXColor{rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    /// What a colour reads back as from the six-bit frame buffer.
    static GXColor Stored(GXColor color)
    {
        return GXEfbDecodeColor(GX_PF_RGBA6_Z24, GXEfbEncodeColor(GX_PF_RGBA6_Z24, color));
    }
    static ::testing::AssertionResult SameRgb(GXColor expected, GXColor actual, int tolerance = 0)
    {
        if (std::abs(expected.r - actual.r) <= tolerance && std::abs(expected.g - actual.g) <= tolerance &&
            std::abs(expected.b - actual.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "expected " << int(expected.r) << "," << int(expected.g) << "," << int(expected.b) << " got "
               << int(actual.r) << "," << int(actual.g) << "," << int(actual.b);
    }
    void Outline()
    {
        CartoonOutlining::m_UseCartoonOutlining = 1;
        // The pass samples the colour copy and draws over the live frame buffer, so Copy has to
        // come first.
        CartoonOutlining::Render(m_pRenderer->GetRGBTarget()->GetTextureResourceHandle());
    }
    // Counts the texture copies made while a frame is set up and started. The old frame is
    // finished before tracing begins, and the new one stays open for the next call or for
    // TearDown.
    int CopiesInAFrame()
    {
        m_pRenderer->FinishFrame(false);
        GXTraceClear();
        GXTraceEnable(true);
        m_pRenderer->SetupFrame(nullptr, true);
        m_pRenderer->StartFrame(true, true);
        GXTraceEnable(false);
        return CountCalls("GXCopyTex");
    }
};

TEST_F(PostEffectsTest, TheFrameIsCopiedForThePostEffectsOnlyWhileOneIsEnabled)
{
    EXPECT_FALSE(CartoonOutlining::IsEnabled());
    EXPECT_FALSE(DepthOfField::Instance()->IsEnabled());
    EXPECT_EQ(0, CopiesInAFrame());

    CartoonOutlining::m_UseCartoonOutlining = 1;
    EXPECT_EQ(2, CopiesInAFrame());
    {
        // The stage switch overrides the effect's own: the outline is still enabled here, yet
        // nothing is copied.
        ScopedRegistryBool off("Renderer", "RenderStage_PostEffects", false, true);
        EXPECT_EQ(0, CopiesInAFrame());
    }
    CartoonOutlining::m_UseCartoonOutlining = 0;

    DepthOfField::Desc desc = {1.0f / 640.0f, 1.0f / 456.0f, 100.0f, 200.0f, 400.0f, 500.0f, 1, false};
    DepthOfField::Instance()->SetDesc(desc);
    EXPECT_TRUE(DepthOfField::Instance()->GetDesc().isDirty);
    // The colour and depth copies, and the mask's.
    EXPECT_EQ(3, CopiesInAFrame());
    EXPECT_FALSE(DepthOfField::Instance()->GetDesc().isDirty);
}

// The single outline compares a pixel with its right and lower neighbours; the double one adds the
// left and upper ones. Thus (8, 10), whose right and lower neighbours share its id 5 while the
// left one has id 0, stays red in the first case and turns green in the second.
TEST_F(PostEffectsTest, TheHardOutlineMarksPixelsWhoseComparedNeighboursCarryAnotherId)
{
    const struct
    {
        u32 x, y;
        GXColor single, doubled;
        const char* what;
    } pixels[] = {
        {7, 10, kGreen, kGreen, "background left of the object: its right neighbour differs"},
        {8, 10, kRed, kGreen, "the object's left column: only its left neighbour differs"},
        {10, 8, kRed, kGreen, "the object's top row: only the one above differs"},
        {10, 7, kGreen, kGreen, "background above: its lower neighbour differs"},
        {10, 15, kGreen, kGreen, "the object's bottom row"},
        {15, 10, kRed, kRed, "red beside blue of the same id"},
        {16, 10, kBlue, kBlue, "blue beside red of the same id"},
        {23, 10, kGreen, kGreen, "the blue object's right column"},
        {11, 11, kRed, kRed, "inside"},
        {40, 40, kGrey, kGrey, "background away from the object"},
    };
    // The default, true, selects the soft variant, so the hard one needs the switch off for the
    // whole test.
    ScopedRegistryBool hard("Cartoon", "OutlineAntialiased", false, true);
    for (bool doubleThick : {false, true})
    {
        SCOPED_TRACE(doubleThick ? "double thick" : "single");
        ScopedRegistryBool thickness("Cartoon", "OutlineDoubleThick", doubleThick, true);
        OutlineScene();
        CartoonOutlining::m_CartoonOutliningColor = Vector(0.0f, 1.0f, 0.0f, 1.0f);
        Outline();
        for (const auto& p : pixels)
        {
            SCOPED_TRACE(p.what);
            EXPECT_TRUE(SameRgb(Stored(doubleThick ? p.doubled : p.single), Pixel(p.x, p.y)));
        }
    }
    // The ids in the alpha stay: the hard variant writes colour only.
    EXPECT_EQ(Stored(GXColor{0, 0, 0, 5 << 2}).a, Pixel(11, 11).a);

    // The thickness scope has ended, so this runs with the default double thickness; the hard
    // variant is still selected.
    OutlineScene();
    std::vector<u8> before = GXCaptureEfbRgba(0, 0, 32, 24);
    CartoonOutlining::m_CartoonOutliningColor = Vector(0.0f, 1.0f, 0.0f, 0.0f);
    Outline();
    EXPECT_EQ(before, GXCaptureEfbRgba(0, 0, 32, 24)) << "an outline colour of alpha 0 changes nothing";
}

// The neighbours that share a pixel's id, out of eight, give the share of its own colour that is
// kept. The object's corner (8, 8) matches to the right, below and diagonally between, so 3;
// background (7, 7) differs from (8, 8) alone, so 7.
TEST_F(PostEffectsTest, TheSoftOutlineCoversBoundaryPixelsByTheFractionOfMatchingNeighbours)
{
    const struct
    {
        u32 x, y;
        int matching;
        const char* what;
    } pixels[] = {
        {11, 11, 8, "inside"},
        {15, 11, 8, "red beside blue of the same id"},
        {8, 11, 5, "left column"},
        {8, 8, 3, "top left corner"},
        {7, 11, 5, "background beside the left column"},
        {7, 7, 7, "background at the corner's diagonal"},
        {40, 40, 8, "background away from the object"},
    };
    OutlineScene();
    std::vector<u8> frame = GXCaptureEfbRgba(0, 0, 48, 48);
    CartoonOutlining::m_CartoonOutliningColor = Vector(0.0f, 1.0f, 0.0f, 1.0f);
    Outline();
    GXColor green = Stored(kGreen);
    for (const auto& p : pixels)
    {
        SCOPED_TRACE(p.what);
        GXColor after = Pixel(p.x, p.y);
        // The frame buffer's alpha holds the coverage: an eighth a match, in six bits.
        EXPECT_NEAR(p.matching * 255 / 8, after.a, 5);
        const u8* pFrame = &frame[(p.y * 48 + p.x) * 4];
        // The fraction comes from the alpha read back, not from the neighbour count, so rounding
        // there does not upset the colour check. For 3 matches alpha is near 95 and f near 0.37:
        // about 37% object colour and 63% outline. Adding 0.5 rounds to nearest.
        float f = after.a / 255.0f;
        GXColor expected = {static_cast<u8>(green.r * (1.0f - f) + pFrame[0] * f + 0.5f),
                            static_cast<u8>(green.g * (1.0f - f) + pFrame[1] * f + 0.5f),
                            static_cast<u8>(green.b * (1.0f - f) + pFrame[2] * f + 0.5f), 0};
        if (p.matching == 8)
            EXPECT_TRUE(SameRgb(GXColor{pFrame[0], pFrame[1], pFrame[2], 0}, after));
        else
            EXPECT_TRUE(SameRgb(Stored(expected), after, 2));
    }
}

TEST_F(PostEffectsTest, TheOutlineDebugViewShowsTheIdsAsGreyAndPutsTheSwapTableBack)
{
    ScopedRegistryBool debug("Cartoon", "OutlineDebugEnabled", true, false);
    OutlineScene();
    Outline();
    // Screen (20, 19) shows the copy's (18, 14) at a quarter size: id 5, alpha 20, as grey.
    GXColor shown = Pixel(20, 19);
    EXPECT_TRUE(SameRgb(GXColor{20, 20, 20, 0}, shown, 4));
    // Reckoned from pixel centres with the view starting at (16, 16), as the sample above implies:
    // (17.5 - 16) x 4 = 6, so this shows the copy's (6, 6), outside the objects, which start at 8.
    EXPECT_TRUE(SameRgb(GXColor{0, 0, 0, 0}, Pixel(17, 17), 4)) << "background id 0";
    // Table 0 has to be in plain order again, or later draws that use it would take colours from
    // the wrong channels.
    const u8* pSwap = GXTevGetState().swapTable[0];
    EXPECT_EQ(GX_CH_RED, pSwap[0]);
    EXPECT_EQ(GX_CH_GREEN, pSwap[1]);
    EXPECT_EQ(GX_CH_BLUE, pSwap[2]);
    EXPECT_EQ(GX_CH_ALPHA, pSwap[3]);
}

TEST_F(PostEffectsTest, OutlinesMatchTheirGoldens)
{
    CartoonOutlining::m_CartoonOutliningColor = Vector(0.1f, 0.1f, 0.1f, 1.0f);
    const struct
    {
        bool antialiased;
        const char* golden;
    } cases[] = {{false, "HardOutline"}, {true, "SoftOutline"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        ScopedRegistryBool variant("Cartoon", "OutlineAntialiased", c.antialiased, true);
        Paint(0, 0, 640, 456, GXColor{230, 220, 160, 0}, 0);
        Paint(6, 6, 14, 12, kRed, 3);
        // Blue overlaps red under another id and touches the green one at x = 30 under the same
        // id, so the scene holds both a boundary to be outlined and one to be left alone.
        Paint(14, 12, 16, 10, kBlue, 40);
        Paint(30, 4, 10, 10, GXColor{40, 160, 60, 0}, 40);
        Paint(24, 22, 6, 6, kRed, 1);
        Copy();
        Outline();
        EXPECT_TRUE(GXMatchesGolden(c.golden, GXCaptureEfbRgba(0, 0, 48, 32), 48, 32));
    }
}

class DepthOfFieldTest : public PostEffectsTest
{
protected:
    /// The screen depth of a point `distance` in front of the frame camera (near 1, far 1000).
    static u32 DepthAt(float distance)
    {
        // These must equal the clip planes MakeCamera sets by default, or the painted depths would
        // stand for other distances.
        const float nearPlane = 1.0f, farPlane = 1000.0f;
        // Distance 1 maps to 0 and 1000 to 1, with most of the range used close up: 50 already
        // gives about 0.981. Distances below the near plane would turn negative, so they must not
        // be passed.
        float z = farPlane / (farPlane - nearPlane) * (1.0f - nearPlane / distance);
        return static_cast<u32>(z * 16777215.0f);
    }
    static DepthOfField::Desc FocusDesc()
    {
        // Focus is entered from 100 to 200 and left from 400 to 500. The 1024 focal columns span
        // 100 to 500, so 100 units take 256 columns.
        return DepthOfField::Desc{1.0f / 640.0f, 1.0f / 456.0f, 100.0f, 200.0f, 400.0f, 500.0f, 1, false};
    }
    static u8 FocalValue(int column, int row = 0)
    {
        TextureAsset* pFocal = DepthOfField::Instance()->GetFocalTexture();
        return pFocal->GetData()[TextureAsset::C8Offset(DepthOfField::FocalWidth, column, row)];
    }
    static u8 Mask(u32 x, u32 y)
    {
        RenderTarget* pTarget = DepthOfField::Instance()->GetDepthTarget();
        // The mask is 320 texels wide, half the screen, so x and y are half the screen's
        // coordinates.
        return GXTextureDecodeTexel(pTarget->GetBuffer(), GX_TF_I8, 320, x, y, nullptr).r;
    }
    void RenderPass()
    {
        DepthOfField::Instance()->Render(m_pRenderer->GetRGBTarget()->GetTextureResourceHandle(),
                                         m_pRenderer->GetZTarget()->GetTextureResourceHandle());
    }
};

TEST_F(DepthOfFieldTest, TheFocalTextureRisesHoldsAndFallsOverTheFocalRange)
{
    DepthOfField* pPass = DepthOfField::Instance();
    pPass->SetDesc(FocusDesc());
    pPass->BuildFocalTexture();
    EXPECT_EQ(0, FocalValue(0));
    EXPECT_EQ(255, FocalValue(255));
    EXPECT_EQ(63, FocalValue(127)); // (127 / 255)^2 x 255, truncated
    // Equal neighbours are allowed, because the squared curve starts so flat that several columns
    // truncate to the same value.
    for (int column = 1; column < 256; ++column)
        ASSERT_LE(FocalValue(column - 1), FocalValue(column)) << column;
    for (int column = 256; column < 768; ++column)
        ASSERT_EQ(255, FocalValue(column)) << column;
    for (int column = 769; column < 1024; ++column)
        ASSERT_GE(FocalValue(column - 1), FocalValue(column)) << column;
    EXPECT_EQ(255, FocalValue(768));
    EXPECT_EQ(0, FocalValue(1023));
    for (int row = 1; row < DepthOfField::FocalHeight; ++row)
        for (int column : {0, 100, 300, 800, 1023})
            EXPECT_EQ(FocalValue(column), FocalValue(column, row));

    // Ramps one texel wide or less: the first value without dividing, 0 entering and 255 leaving.
    const struct
    {
        // An enterEnd of 100.5 gives 0.5 / 400 x 1024 = 1.28 columns, cut to one. An exitStart of
        // 499.75 falls at column 1023.36, which leaves the last column for the ramp.
        float enterEnd, exitStart;
        int column;
        u8 value;
        const char* what;
    } narrow[] = {
        {100.5f, 400.0f, 0, 0, "entering ramp of one column"},
        {100.0f, 400.0f, 0, 255, "no entering ramp: in focus from column 0"},
        {200.0f, 499.75f, 1023, 255, "leaving ramp of one column"},
        {200.0f, 500.0f, 1023, 255, "no leaving ramp: in focus to the end"},
    };
    for (const auto& c : narrow)
    {
        SCOPED_TRACE(c.what);
        pPass->SetDesc(DepthOfField::Desc{0.0f, 0.0f, 100.0f, c.enterEnd, c.exitStart, 500.0f, 1, false});
        pPass->BuildFocalTexture();
        EXPECT_EQ(c.value, FocalValue(c.column));
    }
    // A focal range of no length builds without dividing into undefined columns.
    pPass->SetDesc(DepthOfField::Desc{0.0f, 0.0f, 300.0f, 300.0f, 300.0f, 300.0f, 1, false});
    pPass->BuildFocalTexture();
}

TEST_F(DepthOfFieldTest, TheMaskIsZeroNearerThanTheFocusAndLargestBeyondIt)
{
    DepthOfField::Instance()->SetDesc(FocusDesc());
    const struct
    {
        u32 z24;
        bool nearSide;
        const char* what;
    } cases[] = {{0, true, "the near plane"},
                 {DepthAt(50.0f), true, "nearer than the entering start"},
                 {DepthAt(800.0f), false, "beyond the leaving end"},
                 {0xFFFFFF, false, "the far plane"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Paint(0, 0, 640, 456, kGrey, 0, c.z24);
        Copy();
        RenderPass();
        EXPECT_EQ(c.nearSide ? 0 : 255, Mask(160, 114));
        EXPECT_EQ(c.nearSide ? 0 : 255, Mask(3, 2));
    }
    // The pass leaves the six-bit format with alpha.
    EXPECT_EQ(GX_PF_RGBA6_Z24, GXEfbGetPixelFmt());
}

TEST_F(DepthOfFieldTest, TheCompositeAndItsDebugViewsMatchTheirGoldens)
{
    DepthOfField::Instance()->SetDesc(FocusDesc());
    const struct
    {
        const char* view;
        const char* golden;
    } cases[] = {{nullptr, "DepthOfField"}, {"RenderMask", "DepthOfFieldMask"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        // Without a view, a debug switch is merely set to its default, false, so the normal
        // composite is drawn.
        ScopedRegistryBool view("DepthOfField", c.view ? c.view : "RenderBlurTexture", c.view != nullptr, false);
        // Stripes two pixels wide in four depth bands: near, in focus, leaving focus, far; in the middle
        // of the screen, where the fog's range adjustment lengthens distances least.
        Paint(0, 0, 640, 456, kGrey, 0);
        // Against FocusDesc, 50 is before 100, 300 lies between 200 and 400, 450 is halfway from
        // 400 to 500, and 800 is past it.
        const float distances[4] = {50.0f, 300.0f, 450.0f, 800.0f};
        // x / 16 picks the band and x / 2 the stripe, so a band gets eight stripes alternating
        // blue and red. The picture is centred: (640 - 64) / 2 = 288 and (456 - 48) / 2 = 204.
        for (u32 x = 0; x < 64; x += 2)
            Paint(288 + x, 204, 2, 48, (x / 2) % 2 ? kRed : kBlue, 0, DepthAt(distances[x / 16]));
        Copy();
        RenderPass();
        EXPECT_TRUE(GXMatchesGolden(c.golden, GXCaptureEfbRgba(288, 204, 64, 48), 64, 48));
    }
}
} // namespace
