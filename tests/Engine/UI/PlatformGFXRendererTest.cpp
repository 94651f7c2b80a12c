/*
 * Checks what the renderer sets up, without reading any pixel: the tests compare the recorded GX
 * state, that is matrices, texture units, TEV stages and blending, with expected values. A video
 * mode comes first, then BeginDisplay, then a style, and the style's Apply turns it into GX state.
 * Describe and RecordedStages write the TEV stages as short texts, so a whole set-up can be
 * compared with literals. The colour transform in force is taken when the style is set, so it has
 * to be set before the style.
 */
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"

#include "Platform/Console/GX/VI.h"
#include "tests/Engine/UI/UIRendererTestSupport.h"

#include <functional>

namespace
{
using PlatformGFXRendererTest = UIRendererTest;
using Renderer = PlatformGFXRenderer;

// Turns the number of a TEV input into its name. Colour and alpha inputs are numbered separately,
// so the flag matters: 4 is C1 as a colour input but TEXA as an alpha input. A number past the end
// of its table gives "?" instead of reading beyond it.
std::string Arg(u32 value, bool alpha)
{
    static const char* s_Colour[16] = {"CPREV", "APREV", "C0",   "A0",   "C1",  "A1",   "C2",    "A2",
                                       "TEXC",  "TEXA",  "RASC", "RASA", "ONE", "HALF", "KONST", "ZERO"};
    static const char* s_Alpha[8] = {"APREV", "A0", "A1", "A2", "TEXA", "RASA", "KONST", "ZERO"};
    return alpha ? (value < 8 ? s_Alpha[value] : "?") : (value < 16 ? s_Colour[value] : "?");
}

// A slot whose low byte is 0xFF is unused and prints as a dash; only that byte is looked at,
// whatever the higher bits hold.
std::string Slot(u32 value)
{
    return (value & 0xFF) == 0xFF ? "-" : std::to_string(value);
}

/// One stage of the recorded TEV state: "coordinate map channel swap: colour inputs / alpha inputs"
/// with the ops when they are not plain adds.
std::string Describe(const GXTevStage& stage)
{
    // A stage with coordinate 0, map 0 and no colour channel begins "t0 m0 c-:". The swap part is
    // left out for swap table 0, so most expected texts do not mention it.
    std::string text = "t" + Slot(stage.texCoord) + " m" + Slot(stage.texMap) + " c" + Slot(stage.channel) +
                       (stage.rasSwap ? " swap" + std::to_string(stage.rasSwap) : std::string()) + ":";
    // The inputs are printed in the order a, b, c, d, and a plain stage computes d + a x (1 - c) +
    // b x c. "ZERO TEXC C1 C0" is therefore the texel times register 1 plus register 0.
    for (int i = 0; i < 4; ++i)
        text += " " + Arg(stage.colorIn[i], false);
    text += " /";
    for (int i = 0; i < 4; ++i)
        text += " " + Arg(stage.alphaIn[i], true);
    // This op compares a with b and passes c only where they are equal, before adding d. "TEXA A2
    // APREV ZERO eq" keeps the alpha so far where the mask texel equals the level, and gives 0
    // elsewhere.
    if (stage.alphaOp == GX_TEV_COMP_A8_EQ)
        text += " eq";
    return text;
}

std::vector<std::string> RecordedStages()
{
    const GXTevState& state = GXTevGetState();
    std::vector<std::string> stages;
    // Stages at or past numStages are not in use, so whatever they hold must not enter the
    // comparison.
    for (u32 i = 0; i < state.numStages; ++i)
        stages.push_back(Describe(state.stages[i]));
    return stages;
}

// A null texture is allowed, since some tests need a fill that cannot be drawn. The texture matrix
// stays at its default unless the caller changes it.
GRenderer::FillTexture FillOf(GTexture* pTexture, GRenderer::BitmapWrapMode wrap = GRenderer::Wrap_Repeat)
{
    GRenderer::FillTexture fill;
    fill.pTexture = pTexture;
    fill.WrapMode = wrap;
    return fill;
}

// Starts its tests with a video mode set and a viewport of 640 by 456, while tests on the plain
// fixture above begin without a mode. Begin maps a movie of the same size onto that viewport.
class PlatformGFXRendererDisplayTest : public UIRendererTest
{
protected:
    void SetUp() override
    {
        UIRendererTest::SetUp();
        // BeginDisplay fails with a warning when there is no mode, so this has to come before any
        // Begin.
        SetMode();
        m_Viewport.Width = 640;
        m_Viewport.Height = 456;
        m_Viewport.BufferWidth = 640;
        m_Viewport.BufferHeight = 456;
    }
    void Begin() { m_pRenderer->BeginDisplay(GColor(), m_Viewport, 0.0f, 640.0f, 0.0f, 456.0f); }
    GPtr<PlatformGFXTexture> MakeTexture(GImageBase::ImageFormat format)
    {
        GPtr<PlatformGFXTexture> pTexture = NewTexture();
        // Every texture here is 8 by 8, which explains the eighths in the texture matrices. No
        // texels are uploaded, as only state is compared. The check is an EXPECT because an ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(pTexture->InitTexture(8, 8, format, 0, 0, 0));
        return pTexture;
    }
    GViewport m_Viewport;
};

TEST_F(PlatformGFXRendererTest, CapsNeedAVideoModeAndAddNoOverwriteWithoutAFence)
{
    GRenderer::RenderCaps caps;
    EXPECT_FALSE(m_pRenderer->GetRenderCaps(&caps));
    EXPECT_EQ(std::vector<std::string>{"warning:GRendererWii::GetRenderCaps fails - video mode not set"},
              TakeMessages());
    // The status is 1 as long as no mode is set and 0 afterwards.
    EXPECT_EQ(1, m_pRenderer->CheckDisplayStatus());
    struct Case
    {
        bool fence;
        UInt capBits;
    } cases[] = {{true, 0x331D}, {false, 0x331D | 0x40000}};
    // Both rows use the same renderer, so the second one also shows that a new mode replaces the
    // old one together with its fence.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fence);
        if (c.fence)
            SetMode();
        else
            ASSERT_TRUE(m_pRenderer->SetDependentVideoMode(&GXNtsc480IntDf, nullptr, 0, 0));
        ASSERT_TRUE(m_pRenderer->GetRenderCaps(&caps));
        EXPECT_EQ(c.capBits, caps.CapBits);
        EXPECT_EQ(27u, caps.VertexFormats);
        EXPECT_EQ(779u, caps.BlendModes);
        EXPECT_EQ(1024u, caps.MaxTextureSize);
        EXPECT_EQ(0, m_pRenderer->CheckDisplayStatus());
    }
    // The mask alpha texture is the mode's frame-buffer size unless given.
    EXPECT_EQ(640u, m_pRenderer->AlphaTexWidth);
    EXPECT_EQ(480u, m_pRenderer->AlphaTexHeight);
    EXPECT_EQ(GX_TF_I8, GXGetTexObjFmt(&m_pRenderer->AlphaTexture));
    SetMode(&GXNtsc480IntDf, 320, 200);
    EXPECT_EQ(320u, GXGetTexObjWidth(&m_pRenderer->AlphaTexture));
    // Resetting gives up the mask buffer and returns the renderer to the state before its first
    // mode.
    EXPECT_TRUE(m_pRenderer->ResetVideoMode());
    EXPECT_EQ(1, m_pRenderer->CheckDisplayStatus());
    EXPECT_EQ(nullptr, m_pRenderer->AlphaBuffer);
}

TEST_F(PlatformGFXRendererTest, StartUpBuildsTheSevenAttributeLists)
{
    // The lists are static and shared by the class, so no display or video mode is needed to read
    // them.
    const auto& lists = PlatformGFXRendererBase::s_AttributeLists;
    struct Case
    {
        int list;
        std::vector<GXAttr> attributes;
        GXCompType positionType;
    } cases[] = {{0, {GX_VA_POS}, GX_S16},
                 {1, {GX_VA_POS, GX_VA_CLR0}, GX_S16},
                 {2, {GX_VA_POS, GX_VA_CLR0, GX_VA_CLR1}, GX_S16},
                 {3, {GX_VA_POS}, GX_F32},
                 {4, {GX_VA_POS, GX_VA_TEX0}, GX_F32},
                 {5, {GX_VA_POS, GX_VA_TEX0, GX_VA_CLR0}, GX_F32},
                 {6, {GX_VA_POS}, GX_S16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        size_t i = 0;
        // If a list is longer than expected, at() throws instead of reading past the expected
        // attributes; the size check after the loop catches a list that is too short.
        for (; lists[c.list][i].attr != GX_VA_NULL; ++i)
            ASSERT_EQ(c.attributes.at(i), lists[c.list][i].attr);
        EXPECT_EQ(c.attributes.size(), i);
        EXPECT_EQ(c.positionType, lists[c.list][0].type);
    }
    // List 6 has the same single attribute and type as list 0; what sets it apart is a position
    // with a z component.
    EXPECT_EQ(GX_POS_XYZ, lists[6][0].cnt);
}

TEST_F(PlatformGFXRendererDisplayTest, BeginDisplayMapsTheMovieOntoAnEvenViewport)
{
    // Odd edges move outwards to even ones. Across, 3 to 104 becomes 2 to 104, a width of 102;
    // down, 5 to 55 becomes 4 to 56, a height of 52.
    m_Viewport.Left = 3;
    m_Viewport.Top = 5;
    m_Viewport.Width = 101;
    m_Viewport.Height = 50;
    m_pRenderer->BeginDisplay(GColor(), m_Viewport, 10.0f, 110.0f, 20.0f, 70.0f);
    EXPECT_EQ(2, m_pRenderer->Viewport.Left);
    EXPECT_EQ(4, m_pRenderer->Viewport.Top);
    EXPECT_EQ(102, m_pRenderer->Viewport.Width);
    EXPECT_EQ(52, m_pRenderer->Viewport.Height);
    EXPECT_EQ(2.0f, g_GX.vpLeft);
    EXPECT_EQ(4.0f, g_GX.vpTop);
    EXPECT_EQ(102.0f, g_GX.vpWidth);
    EXPECT_EQ(52u, g_GX.scHeight);

    // The movie's corners reach the clip rectangle's, y down the screen.
    float x = 10.0f, y = 20.0f;
    m_pRenderer->ViewportMatrix.Transform(&x, &y);
    EXPECT_FLOAT_EQ(-1.0f, x);
    EXPECT_FLOAT_EQ(-1.0f, y);
    x = 110.0f, y = 70.0f;
    m_pRenderer->ViewportMatrix.Transform(&x, &y);
    EXPECT_FLOAT_EQ(1.0f, x);
    EXPECT_FLOAT_EQ(1.0f, y);
    // And the mask texture coordinates the viewport's place in the alpha texture.
    x = 110.0f, y = 20.0f;
    m_pRenderer->ViewportMatrix2.Transform(&x, &y);
    // The right edge is 2 + 102 = 104 of the texture's 640 texels, and the top edge is 4 of its
    // 480.
    EXPECT_FLOAT_EQ(104.0f / 640.0f, x);
    EXPECT_FLOAT_EQ(4.0f / 480.0f, y);

    // Each draw's position matrix: the viewport matrix after the shape's, z apart per mask level.
    GMatrix2D shape;
    shape.M_[0][2] = 50.0f;
    m_pRenderer->StencilCounter = 2;
    m_pRenderer->ApplyMatrix(shape);
    EXPECT_EQ(static_cast<u32>(GX_PNMTX0), g_GX.currentPosMtx);
    // A movie 100 units wide spans the 2 units of clip space, which gives the scale 2/100. The
    // offset is -1 for the left edge, -0.2 for the movie's start at 10, and +1 for the shape's own
    // shift of 50 units.
    EXPECT_FLOAT_EQ(2.0f / 100.0f, g_GX.posTexMem[0][0]);
    EXPECT_FLOAT_EQ(-1.0f - 0.2f + 1.0f, g_GX.posTexMem[0][3]);
    EXPECT_FLOAT_EQ(-8.0f, g_GX.posTexMem[2][3]);
    EXPECT_FLOAT_EQ(1.0f, g_GX.posTexMem[2][2]);

    // The user matrix applies before the movie-to-clip transform.
    GMatrix2D user;
    user.M_[0][0] = 0.5f;
    m_pRenderer->SetUserMatrix(user);
    m_pRenderer->BeginDisplay(GColor(), m_Viewport, 10.0f, 110.0f, 20.0f, 70.0f);
    x = 110.0f, y = 20.0f;
    m_pRenderer->ViewportMatrix.Transform(&x, &y);
    // The user matrix halves x first: 110 becomes 55, which adds 1.1 to the offset of -1.2 and
    // ends at -0.1. Applied after the clip transform it would have given 0.5.
    EXPECT_FLOAT_EQ(-1.0f - 0.2f + 1.1f, x);
    // The level set to 2 above is gone, because BeginDisplay starts without a mask.
    EXPECT_EQ(0, m_pRenderer->StencilCounter);
}

TEST_F(PlatformGFXRendererDisplayTest, FieldModesJitterTheViewportUnlessRenderingWholeFrames)
{
    GXRenderModeObj fields = GXNtsc480IntDf;
    // A copy of the standard mode that differs only in having field rendering switched on.
    fields.field_rendering = 1;
    SetMode(&fields);
    struct Case
    {
        const GXRenderModeObj* pMode;
        UInt flags;
        bool jittered;
    } cases[] = {{&fields, 0, true}, {&fields, GViewport::View_IsRenderTexture, false}, {&GXNtsc480IntDf, 0, false}};
    // Both conditions are needed for jitter. The second row takes away the whole-picture target
    // and the third the field mode, and either is enough to keep the plain viewport.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pMode->field_rendering << " " << c.flags);
        SetMode(c.pMode);
        // Set again for every case, because BeginDisplay is given the viewport afresh each time.
        m_Viewport.Top = 10;
        m_Viewport.Flags = c.flags;
        GXTraceClear();
        GXTraceEnable(true);
        Begin();
        GXTraceEnable(false);
        const std::vector<std::string> calls = TraceCalls();
        EXPECT_EQ(c.jittered, std::find(calls.begin(), calls.end(), "GXSetViewportJitter") != calls.end());
        // The stand-in's jitter moves field 0 up half a line.
        const float top = c.jittered && VIGetNextField() == 0 ? 9.5f : 10.0f;
        EXPECT_EQ(top, g_GX.vpTop);
    }
    m_Viewport.Top = 0;
    // The mask alpha texture has 480 lines, so a viewport of 500 lines could not be copied into
    // it.
    m_Viewport.Height = 500;
    Begin();
    ExpectAssert("larger than the mask alpha texture");
    EXPECT_EQ(std::vector<std::string>{}, TakeMessages());
    // Without its mode the renderer must refuse the display with a warning, even though it has
    // shown one before.
    m_pRenderer->ResetVideoMode();
    Begin();
    EXPECT_EQ(std::vector<std::string>{"warning:GRendererWii::BeginDisplay failed - video mode not set"},
              TakeMessages());
}

TEST_F(PlatformGFXRendererDisplayTest, StackedBlendModesOnlyChangeForModesAboveLayer)
{
    Begin();
    // A reference to the live state, so each step below sees what its own action has just changed.
    const GXPixelState& pixel = GXPixelGetState();
    struct Step
    {
        const char* name;
        // The steps build on one another and cannot be reordered: each starts from the blend stack
        // the one before it left. Pushing Normal over Add keeps Add in force but still takes a
        // place on the stack, so it needs its own pop. The last step calls ApplyBlendMode
        // directly, which changes the GX registers but leaves BlendMode as it was.
        std::function<void()> action;
        GRenderer::BlendType current;
        u8 gxMode, source, destination;
    } steps[] = {
        {"start", [] {}, GRenderer::Blend_None, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},
        {"push add", [&] { m_pRenderer->PushBlendMode(GRenderer::Blend_Add); }, GRenderer::Blend_Add, GX_BM_BLEND,
         GX_BL_ONE, GX_BL_ONE},
        {"push normal", [&] { m_pRenderer->PushBlendMode(GRenderer::Blend_Normal); }, GRenderer::Blend_Add, GX_BM_BLEND,
         GX_BL_ONE, GX_BL_ONE},
        {"push multiply", [&] { m_pRenderer->PushBlendMode(GRenderer::Blend_Multiply); }, GRenderer::Blend_Multiply,
         GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_INVSRCALPHA},
        {"pop multiply", [&] { m_pRenderer->PopBlendMode(); }, GRenderer::Blend_Add, GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE},
        {"pop normal", [&] { m_pRenderer->PopBlendMode(); }, GRenderer::Blend_Add, GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE},
        {"push subtract", [&] { m_pRenderer->PushBlendMode(GRenderer::Blend_Subtract); }, GRenderer::Blend_Subtract,
         GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE},
        {"pop subtract", [&] { m_pRenderer->PopBlendMode(); }, GRenderer::Blend_Add, GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE},
        {"push screen", [&] { m_pRenderer->PushBlendMode(GRenderer::Blend_Screen); }, GRenderer::Blend_Screen,
         GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},
        {"pop screen", [&] { m_pRenderer->PopBlendMode(); }, GRenderer::Blend_Add, GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE},
        {"pop add", [&] { m_pRenderer->PopBlendMode(); }, GRenderer::Blend_None, GX_BM_BLEND, GX_BL_SRCALPHA,
         GX_BL_INVSRCALPHA},
        {"overwrite row", [&] { m_pRenderer->ApplyBlendMode(Renderer::BlendRow_Overwrite); }, GRenderer::Blend_None,
         GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_EQ(step.current, m_pRenderer->BlendMode);
        EXPECT_EQ(step.gxMode, pixel.blendMode);
        EXPECT_EQ(step.source, pixel.blendSrc);
        EXPECT_EQ(step.destination, pixel.blendDst);
        EXPECT_EQ(GX_LO_COPY, pixel.logicOp);
    }
    EXPECT_TRUE(TakeMessages().empty());
    // The steps made five pushes and five pops, so this pop finds the stack empty. It must warn
    // and leave the mode alone.
    m_pRenderer->PopBlendMode();
    EXPECT_EQ(std::vector<std::string>{"warning:GRendererWii::PopBlendMode - blend mode stack is empty"},
              TakeMessages());
    EXPECT_EQ(GRenderer::Blend_None, m_pRenderer->BlendMode);
}

TEST_F(PlatformGFXRendererDisplayTest, AlphaTargetBlendingAddsPremultipliedColoursAndWritesAlpha)
{
    m_Viewport.Flags = GViewport::View_AlphaComposite;
    // Alpha writes are switched off beforehand, so finding them on afterwards proves that
    // BeginDisplay did it.
    GXSetAlphaUpdate(FALSE);
    Begin();
    EXPECT_EQ(2, m_pRenderer->RenderMode);
    const GXPixelState& pixel = GXPixelGetState();
    EXPECT_EQ(GX_BM_BLEND, pixel.blendMode);
    // The source factor is one because the colour has already been multiplied by its alpha in the
    // TEV; multiplying by alpha again here would darken it.
    EXPECT_EQ(GX_BL_ONE, pixel.blendSrc);
    EXPECT_EQ(GX_BL_INVSRCALPHA, pixel.blendDst);
    EXPECT_EQ(1, pixel.alphaUpdate);
    m_pRenderer->FillStyleColor(GColor(0x80FF0000u));
    ASSERT_TRUE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
    // The first stage passes the fill colour and the second multiplies it by its own alpha. The
    // half-transparent red 0x80FF0000 leaves with a red of about 0x80 and its alpha unchanged.
    EXPECT_EQ((std::vector<std::string>{"t- m- c4: ZERO ZERO ZERO RASC / ZERO ZERO ZERO RASA",
                                        "t- m- c-: ZERO CPREV APREV ZERO / ZERO ZERO ZERO APREV"}),
              RecordedStages());
    // Add keeps the alpha writes as they were.
    GXSetAlphaUpdate(FALSE);
    m_pRenderer->PushBlendMode(GRenderer::Blend_Add);
    EXPECT_EQ(0, pixel.alphaUpdate);
}

TEST_F(PlatformGFXRendererDisplayTest, ColourTransformsGoToTheSignedRegisters)
{
    Begin();
    GPtr<PlatformGFXTexture> pTexture = MakeTexture(GImageBase::Image_ARGB_8888);
    Cxform cxform;
    // Column 0 holds the multipliers and column 1 the offsets, the latter on the scale of 0 to
    // 255.
    cxform.M_[Cxform::R][0] = 0.5f;
    cxform.M_[Cxform::G][1] = -20.0f;
    cxform.M_[Cxform::B][0] = 3.0f;
    cxform.M_[Cxform::A][0] = -0.5f;
    cxform.M_[Cxform::A][1] = 40.0f;
    m_pRenderer->SetCxform(cxform);
    GRenderer::FillTexture fill = FillOf(pTexture);
    m_pRenderer->FillStyleBitmap(&fill);
    // A negative alpha multiplier acts as 0; a multiplier past 1 saturates in the 8-bit weight.
    EXPECT_EQ(0.0f, m_pRenderer->CurrentStyles[0].BitmapColorTransform.M_[Cxform::A][0]);
    ASSERT_TRUE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
    const GXTevState& tev = GXTevGetState();
    // The offsets go to register 0, which is signed and can keep the -20 as it is.
    EXPECT_EQ((GXColorS10{0, -20, 0, 40}).g, tev.regs[GX_TEVREG0].g);
    EXPECT_EQ(40, tev.regs[GX_TEVREG0].a);
    // The multipliers go to register 1 as eight-bit weights: 0.5 x 255 = 127.5 becomes 128, and
    // 3.0 stops at 255.
    EXPECT_EQ(128, tev.regs[GX_TEVREG1].r);
    EXPECT_EQ(255, tev.regs[GX_TEVREG1].g);
    EXPECT_EQ(255, tev.regs[GX_TEVREG1].b);
    // With a weight of 0 and an offset of 40, the bitmap's alpha comes to 40 whatever the texel
    // holds.
    EXPECT_EQ(0, tev.regs[GX_TEVREG1].a);
    // The colour fill's colour is transformed once, when it is set, by the kit's own transform
    // (255 x -0.5 + 40 ends at 0 there).
    m_pRenderer->FillStyleColor(GColor(200, 100, 50, 255));
    // Red is 200 x 0.5 = 100, green 100 - 20 = 80 and blue 50 x 3 = 150. Blue gets its full factor
    // of 3 here, since this sum does not go through the eight-bit weights.
    EXPECT_EQ(GColor(100, 80, 150, 0).Raw, m_pRenderer->CurrentStyles[0].Color.Raw);
    ASSERT_TRUE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
    // The finished colour is sent as the material colour of channel 0 and must not be transformed
    // a second time.
    EXPECT_EQ((GXColor{100, 80, 150, 0}), g_GX.matColor[0]);
}

TEST_F(PlatformGFXRendererDisplayTest, FillTexturesGoToTheirMapsWithWrapAndGeneratedCoordinates)
{
    Begin();
    GPtr<PlatformGFXTexture> pFirst = MakeTexture(GImageBase::Image_ARGB_8888);
    GPtr<PlatformGFXTexture> pSecond = MakeTexture(GImageBase::Image_A_8);
    GRenderer::FillTexture fill0 = FillOf(pFirst, GRenderer::Wrap_Clamp), fill1 = FillOf(pSecond);
    // Shifts the second texture by 4 units, half of its width, so that its matrix can be told from
    // a plain scale.
    fill1.TextureMatrix.M_[0][2] = 4.0f;
    m_pRenderer->FillStyleGouraud(GRenderer::GFill_2Texture, &fill0, &fill1);
    ASSERT_TRUE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
    const GXTextureUnits& units = GXTextureGetUnits();
    EXPECT_EQ(pFirst->pTexData, units.maps[0].pImage);
    EXPECT_EQ(pSecond->pTexData, units.maps[1].pImage);
    EXPECT_EQ(GX_CLAMP, units.maps[0].wrapS);
    EXPECT_EQ(GX_REPEAT, units.maps[1].wrapT);
    // Coordinate 1 from the position through texture matrix 3, scaled to the kit texture's size.
    EXPECT_EQ(2, g_GX.numTexGens);
    EXPECT_EQ(GX_TG_POS, g_GX.texGen[1].src);
    EXPECT_EQ(static_cast<u32>(GX_TEXMTX0 + 3), g_GX.texGen[1].mtx);
    EXPECT_FLOAT_EQ(1.0f / 8.0f, g_GX.posTexMem[GX_TEXMTX0 + 3][0]);
    // The shift of 4 is divided by the texture's size just like the scale, which gives half a
    // texture.
    EXPECT_FLOAT_EQ(4.0f / 8.0f, g_GX.posTexMem[GX_TEXMTX0 + 3][3]);

    // Only one texture given: both maps come from it.
    m_pRenderer->FillStyleGouraud(GRenderer::GFill_2Texture, nullptr, &fill1);
    // A missing first texture is replaced by the second, so neither slot is left null.
    EXPECT_EQ(pSecond.GetPtr(), m_pRenderer->CurrentStyles[0].Fill.pTexture);
    EXPECT_EQ(pSecond.GetPtr(), m_pRenderer->CurrentStyles[0].Fill2.pTexture);
}

TEST_F(PlatformGFXRendererDisplayTest, StylesThatCannotBeDrawnAssertAndDrawNothing)
{
    Begin();
    GPtr<PlatformGFXTexture> pEmpty = NewTexture();
    GPtr<PlatformGFXTexture> pTexture = MakeTexture(GImageBase::Image_ARGB_8888);
    GRenderer::FillTexture none = FillOf(nullptr), empty = FillOf(pEmpty), good = FillOf(pTexture);
    GRenderer::FillTexture badWrap = good;
    const int two = 2;
    // The enum has no name for the value 2, so its bytes are copied in to get a wrap mode outside
    // the known ones.
    std::memcpy(&badWrap.WrapMode, &two, sizeof(two));
    struct Case
    {
        const char* name;
        std::function<void()> set;
        const char* assert;
    } cases[] = {
        {"bitmap without texture", [&] { m_pRenderer->FillStyleBitmap(&none); }, "without a texture"},
        {"bitmap of an empty texture", [&] { m_pRenderer->FillStyleBitmap(&empty); }, "without a texture"},
        {"Gouraud texture missing", [&] { m_pRenderer->FillStyleGouraud(GRenderer::GFill_1Texture); },
         "without a texture"},
        {"second texture missing", [&] { m_pRenderer->FillStyleGouraud(GRenderer::GFill_2Texture, &good); },
         "without a texture"},
        {"wrap mode outside the two", [&] { m_pRenderer->FillStyleBitmap(&badWrap); }, "Wrap mode 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Setting a bad style is accepted. The refusal comes from Apply, whose false result tells
        // the draw to stop.
        c.set();
        EXPECT_FALSE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
        ExpectAssert(c.assert);
    }
    // A disabled style also makes Apply return false, but this is a normal way to draw nothing, so
    // no assert is asked for.
    m_pRenderer->FillStyleDisable();
    EXPECT_FALSE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
}

TEST_F(PlatformGFXRendererDisplayTest, EachFillCaseBuildsItsStages)
{
    Begin();
    GPtr<PlatformGFXTexture> pColour = MakeTexture(GImageBase::Image_ARGB_8888);
    GPtr<PlatformGFXTexture> pAlpha = MakeTexture(GImageBase::Image_A_8);
    GPtr<PlatformGFXTexture> pSecond = MakeTexture(GImageBase::Image_ARGB_8888);
    GRenderer::FillTexture colour = FillOf(pColour), alpha = FillOf(pAlpha), second = FillOf(pSecond);
    // Any transform other than the identity will do; it brings in the stages that are left out
    // when there is nothing to transform.
    Cxform tint;
    tint.M_[Cxform::G][0] = 0.5f;
    const std::string cxTex = "ZERO TEXC C1 C0 / ZERO TEXA A1 A0";
    // Used for intensity textures: they supply only an alpha, so the colour input is a constant
    // one and the transform alone decides the colour.
    const std::string cxOne = "ZERO ONE C1 C0 / ZERO TEXA A1 A0";
    const std::string cxRas = "ZERO RASC C1 C0 / ZERO RASA A1 A0";
    const std::string cxPrev = "ZERO CPREV C1 C0 / ZERO APREV A1 A0";
    // Leaves the colour alone and multiplies the alpha by the alpha of the second raster channel.
    const std::string factor1 = "t- m- c5: ZERO ZERO ZERO CPREV / ZERO APREV RASA ZERO";
    const std::string premultiply = "t- m- c-: ZERO CPREV APREV ZERO / ZERO ZERO ZERO APREV";
    struct Case
    {
        const char* name;
        std::function<void()> set;
        std::vector<std::string> stages;
        // The expected number of raster channels and of generated texture coordinates.
        int chans, texGens;
    } cases[] = {
        {"colour",
         [&] { m_pRenderer->FillStyleColor(GColor(0xFF102030u)); },
         {"t- m- c4: ZERO ZERO ZERO RASC / ZERO ZERO ZERO RASA"},
         1,
         0},
        {"bitmap", [&] { m_pRenderer->FillStyleBitmap(&colour); }, {"t0 m0 c-: " + cxTex}, 1, 1},
        {"intensity bitmap", [&] { m_pRenderer->FillStyleBitmap(&alpha); }, {"t0 m0 c-: " + cxOne}, 1, 1},
        {"bitmap text, intensity",
         [&] { m_pRenderer->CurrentStyles[0].SetBitmapText(pAlpha, m_pRenderer->CurrentCxform); },
         {"t- m- c4: " + cxRas, "t0 m0 c-: ZERO ZERO ZERO CPREV / ZERO TEXA APREV ZERO"},
         1,
         1},
        {"bitmap text, colour",
         [&] { m_pRenderer->CurrentStyles[0].SetBitmapText(pColour, m_pRenderer->CurrentCxform); },
         {"t0 m0 c-: " + cxTex},
         1,
         1},
        {"Gouraud colour, one colour per vertex",
         [&]
         {
             // The vertex format has to be known before Apply: a single colour per vertex needs
             // one channel.
             m_pRenderer->SetVertexData(nullptr, 0, GRenderer::Vertex_XY16iC32);
             m_pRenderer->FillStyleGouraud(GRenderer::GFill_Color);
         },
         {"t- m- c4: " + cxRas},
         1,
         0},
        {"Gouraud colour with factors",
         [&]
         {
             // This format carries a factor besides the colour, which takes a second channel and
             // one more stage to multiply it into the alpha.
             m_pRenderer->SetVertexData(nullptr, 0, GRenderer::Vertex_XY16iCF32);
             m_pRenderer->FillStyleGouraud(GRenderer::GFill_Color);
         },
         {"t- m- c4: " + cxRas, factor1},
         2,
         0},
        {"Gouraud texture, identity",
         [&] { m_pRenderer->FillStyleGouraud(GRenderer::GFill_1Texture, &colour); },
         {"t0 m0 c4: ZERO ZERO ZERO TEXC / ZERO TEXA RASA ZERO"},
         1,
         1},
        {"Gouraud texture, transformed",
         [&]
         {
             // The transform uses up the alpha inputs of the first stage, so the multiplication by
             // the vertex alpha moves to a second one. With the identity both fit into a single
             // stage.
             m_pRenderer->SetCxform(tint);
             m_pRenderer->FillStyleGouraud(GRenderer::GFill_1Texture, &colour);
         },
         {"t0 m0 c4: " + cxTex, "t- m- c4: ZERO ZERO ZERO CPREV / ZERO APREV RASA ZERO"},
         1,
         1},
        {"Gouraud texture and colour, identity",
         [&] { m_pRenderer->FillStyleGouraud(GRenderer::GFill_1TextureColor, &colour); },
         {"t- m- c4: ZERO ZERO ZERO RASC / ZERO ZERO ZERO RASA",
          "t0 m0 c5 swap1: CPREV TEXC RASC ZERO / APREV TEXA RASA ZERO", factor1},
         2,
         1},
        {"Gouraud texture and colour, transformed",
         [&]
         {
             // The middle stage goes from the vertex colour to the texture as the raster weight
             // rises from 0 to 1. The texture is an intensity one, so ONE takes the place of its
             // colour. The transform then works on the mixed result, before the last factor.
             m_pRenderer->SetCxform(tint);
             m_pRenderer->FillStyleGouraud(GRenderer::GFill_1TextureColor, &alpha);
         },
         {"t- m- c4: ZERO ZERO ZERO RASC / ZERO ZERO ZERO RASA",
          "t0 m0 c5 swap1: CPREV ONE RASC ZERO / APREV TEXA RASA ZERO", "t- m- c-: " + cxPrev, factor1},
         2,
         1},
        {"Gouraud two textures, identity",
         [&] { m_pRenderer->FillStyleGouraud(GRenderer::GFill_2Texture, &colour, &second); },
         {"t0 m0 c4: ZERO ZERO ZERO TEXC / ZERO ZERO ZERO TEXA",
          "t1 m1 c5 swap1: TEXC CPREV RASC ZERO / TEXA APREV RASA ZERO"},
         2,
         2},
        {"Gouraud three textures, transformed",
         [&]
         {
             // The third texture adds neither a stage nor a coordinate. The second stage mixes the
             // other way round from the texture and colour case: a weight of 1 keeps the first
             // texture and a weight of 0 shows the second.
             m_pRenderer->SetCxform(tint);
             m_pRenderer->FillStyleGouraud(GRenderer::GFill_3Texture, &colour, &second, &alpha);
         },
         {"t0 m0 c4: ZERO ZERO ZERO TEXC / ZERO ZERO ZERO TEXA",
          "t1 m1 c5 swap1: TEXC CPREV RASC ZERO / TEXA APREV RASA ZERO", "t- m- c-: " + cxPrev},
         2,
         2},
        {"bitmap under a mask",
         [&]
         {
             // The bitmap already has coordinate 0 and map 0, so the mask takes number 1 of each,
             // in a stage of its own at the end.
             m_pRenderer->StencilCounter = 2;
             m_pRenderer->FillStyleBitmap(&colour);
         },
         {"t0 m0 c-: " + cxTex, "t1 m1 c-: ZERO ZERO ZERO CPREV / TEXA A2 APREV ZERO eq"},
         1,
         2},
        {"colour, multiplied",
         [&]
         {
             // Multiply blending needs a colour already multiplied by its alpha, hence the extra
             // stage at the end.
             m_pRenderer->PushBlendMode(GRenderer::Blend_Multiply);
             m_pRenderer->FillStyleColor(GColor(0xFF102030u));
         },
         {"t- m- c4: ZERO ZERO ZERO RASC / ZERO ZERO ZERO RASA", premultiply},
         1,
         0},
        {"bitmap, subtracted",
         [&]
         {
             m_pRenderer->PushBlendMode(GRenderer::Blend_Subtract);
             m_pRenderer->FillStyleBitmap(&colour);
         },
         {"t0 m0 c-: " + cxTex, premultiply},
         1,
         1},
        {"any style while mask shapes are drawn",
         [&]
         {
             // The bitmap is ignored altogether: no texture is sampled, the colour is zero and the
             // alpha is the step held in register 0.
             m_pRenderer->DrawingMasks = 1;
             m_pRenderer->FillStyleBitmap(&colour);
         },
         {"t- m- c4: ZERO ZERO ZERO ZERO / ZERO ZERO ZERO A0"},
         1,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the mask level an earlier case may have left, and the next line does the same for
        // the tint.
        Begin();
        m_pRenderer->SetCxform(Cxform());
        c.set();
        ASSERT_TRUE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
        EXPECT_EQ(c.stages, RecordedStages());
        EXPECT_EQ(c.chans, g_GX.numChans);
        EXPECT_EQ(c.texGens, g_GX.numTexGens);
    }
}

TEST_F(PlatformGFXRendererDisplayTest, AMaskInForceKeepsOnlyItsLevel)
{
    Begin();
    m_pRenderer->StencilCounter = 3;
    m_pRenderer->FillStyleColor(GColor(0xFFFFFFFFu));
    ASSERT_TRUE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
    const GXTevState& tev = GXTevGetState();
    EXPECT_EQ(207, tev.regs[GX_TEVREG2].r);
    // A level is worth 4 in the alpha, so level 3 is compared with 3 x 4 = 12.
    EXPECT_EQ(12, tev.regs[GX_TEVREG2].a);
    // A plain colour fill has no texture, so the mask gets map 0 here and not map 1 as under a
    // bitmap.
    EXPECT_EQ(m_pRenderer->AlphaBuffer, GXTextureGetUnits().maps[0].pImage);
    EXPECT_EQ(static_cast<u32>(GX_TEXMTX7), g_GX.texGen[0].mtx);
    const GXPixelState& pixel = GXPixelGetState();
    // The mask stage gives an alpha of 0 where the level does not match, and the test for greater
    // than 0 drops those pixels. A fully transparent fill is dropped in the same way.
    EXPECT_EQ(GX_GREATER, pixel.alphaComp0);
    EXPECT_EQ(0, pixel.alphaRef0);
    // Depth is compared after texturing, because a pixel that the alpha test drops must not leave
    // its depth behind.
    EXPECT_EQ(0, pixel.zCompBeforeTex);
    // While mask shapes are drawn, every style writes the level step.
    m_pRenderer->DrawingMasks = 1;
    ASSERT_TRUE(m_pRenderer->CurrentStyles[0].Apply(m_pRenderer, GMatrix2D()));
    // The step is one level, 4, and does not depend on the level in force.
    EXPECT_EQ(4, GXTevGetState().regs[GX_TEVREG0].a);
}

TEST_F(PlatformGFXRendererTest, FramesStatisticsAndHandlers)
{
    struct Handler : GRenderer::EventHandler
    {
        void OnEvent(GRenderer*, GRenderer::EventType type) override { m_Events.push_back(type); }
        std::vector<GRenderer::EventType> m_Events;
    } handler;
    // A handler can be added only once; a second entry would make it receive each event twice.
    EXPECT_TRUE(m_pRenderer->AddEventHandler(&handler));
    EXPECT_FALSE(m_pRenderer->AddEventHandler(&handler));
    m_pRenderer->BeginFrame();
    m_pRenderer->EndFrame();
    // The counters are written directly, so no drawing is needed. GetStats reports and resets
    // TriangleCnt and MaskCnt, while RenderStats is kept apart and is read by GetRenderStats.
    m_pRenderer->TriangleCnt = 5;
    m_pRenderer->MaskCnt = 2;
    m_pRenderer->RenderStats.Triangles = 7;
    GStatBag bag;
    m_pRenderer->GetStats(&bag, true);
    EXPECT_EQ(5u, bag.Get(GStatBag::Stat_TriangleCnt));
    EXPECT_EQ(2u, bag.Get(GStatBag::Stat_MaskCnt));
    EXPECT_EQ(0u, m_pRenderer->TriangleCnt);
    GRenderer::Stats stats;
    m_pRenderer->GetRenderStats(&stats, true);
    // The reset made by GetStats above must not have touched this value.
    EXPECT_EQ(7u, stats.Triangles);
    m_pRenderer->GetRenderStats(&stats);
    EXPECT_EQ(0u, stats.Triangles);
    m_pRenderer->ReleaseResources();
    // The handler is removed before the second EndFrame, so the list below has only one
    // end-of-frame event. Being a local object, it must not stay registered when the test returns.
    m_pRenderer->RemoveEventHandler(&handler);
    m_pRenderer->EndFrame();
    EXPECT_EQ((std::vector<GRenderer::EventType>{GRenderer::Event_EndFrame, GRenderer::Event_RendererReleased}),
              handler.m_Events);
    EXPECT_EQ(nullptr, m_pRenderer->CreateTextureYUV());
    EXPECT_EQ(GX_WARN_SEVERE, GXGetVerifyLevel());
}
} // namespace
