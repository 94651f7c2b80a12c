/*
 * Draws through the renderer and checks the result as GX calls in the trace, as counters and
 * statistics, and as pixels in the embedded frame buffer. A drawing test opens a display with
 * Begin, sets a style, vertices and indices, draws, and flushes the rasteriser before it reads
 * pixels. Masks live in the frame buffer's alpha: mask shapes step it, EndSubmitMask copies it to
 * a texture, and later draws show only where that copy equals the level in StencilCounter. The
 * order of submitting, drawing and disabling masks therefore decides what is seen.
 */
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "tests/Engine/UI/UIRendererTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace
{
using Renderer = PlatformGFXRenderer;

// Laid out as Vertex_XY16i is read: two signed 16-bit values, four bytes in all without padding.
struct Vertex
{
    s16 x, y;
};

/// A renderer that records every DrawIndexedTriList call, the pieces it cuts itself into included.
class PieceRecordingRenderer : public PlatformGFXRenderer
{
public:
    void DrawIndexedTriList(int base, int min, int vertices, int start, int triangles) override
    {
        // Recorded before the base class runs, so a call that gets cut up stands ahead of its own
        // pieces. The pieces are seen because the base makes them through this same virtual
        // method.
        m_Calls.emplace_back(start, triangles);
        PlatformGFXRenderer::DrawIndexedTriList(base, min, vertices, start, triangles);
    }
    // Start index and triangle count of each call, in the order the calls were made.
    std::vector<std::pair<int, int>> m_Calls;
};

// Compares whole names, so a longer name that merely starts with pName is not counted.
u32 CountCalls(const std::vector<std::string>& calls, const char* pName)
{
    return static_cast<u32>(std::count(calls.begin(), calls.end(), std::string(pName)));
}

// Gives the drawing tests a movie of 64 by 48 units shown in a viewport of 64 by 48 pixels. One
// unit is one pixel, so the coordinates passed to FillRect are the ones to pass to Pixel.
class PlatformGFXRendererDrawTest : public UIRendererTest
{
protected:
    enum
    {
        Width = 64,
        Height = 48,
    };
    void SetUp() override
    {
        UIRendererTest::SetUp();
        StartRaster();
        m_Viewport.Width = Width;
        m_Viewport.Height = Height;
        // The buffer is larger than the viewport, which lets a test tell a copy of the viewport
        // from a copy of the whole buffer.
        m_Viewport.BufferWidth = 640;
        m_Viewport.BufferHeight = 456;
    }
    // Null means the fixture's own renderer; a test that made another one passes it here.
    void Begin(PlatformGFXRenderer* pRenderer = nullptr)
    {
        (pRenderer ? pRenderer : m_pRenderer)
            ->BeginDisplay(GColor(), m_Viewport, 0.0f, float(Width), 0.0f, float(Height));
    }
    /// A rectangle in movie pixels as two triangles of the solid fill `argb`.
    void FillRect(int left, int top, int right, int bottom, UInt32 argb)
    {
        // The corners run clockwise from the top left, as s_QuadIndices expects. They are kept in
        // a member, so the pointer handed to SetVertexData stays valid after this method returns.
        // Coordinates have to fit in 16 signed bits.
        m_Quad[0] = {s16(left), s16(top)};
        m_Quad[1] = {s16(right), s16(top)};
        m_Quad[2] = {s16(right), s16(bottom)};
        m_Quad[3] = {s16(left), s16(bottom)};
        m_pRenderer->FillStyleColor(GColor(argb));
        m_pRenderer->SetVertexData(m_Quad, 4, GRenderer::Vertex_XY16i);
        m_pRenderer->SetIndexData(s_QuadIndices, 6, GRenderer::Index_16);
        m_pRenderer->DrawIndexedTriList(0, 0, 4, 0, 2);
    }
    // Submits a mask made of one rectangle. The white is never seen: while mask shapes are drawn,
    // a style writes only the alpha step. Each call adds one mask and one primitive to the
    // statistics.
    void MaskRect(GRenderer::SubmitMaskMode mode, int left, int top, int right, int bottom)
    {
        m_pRenderer->BeginSubmitMask(mode);
        FillRect(left, top, right, bottom, 0xFFFFFFFFu);
        m_pRenderer->EndSubmitMask();
    }
    // Packs red, green and blue as 0xRRGGBB and drops the alpha, so opaque red reads 0xFF0000. The
    // callers flush the rasteriser first, so that queued draws are in the buffer.
    static UInt32 Pixel(u32 x, u32 y)
    {
        const std::vector<u8> rgba = GXCaptureEfbRgba(x, y, 1, 1);
        return UInt32(rgba[0]) << 16 | UInt32(rgba[1]) << 8 | rgba[2];
    }

    GViewport m_Viewport;
    Vertex m_Quad[4] = {};
    // Splits the quad along the diagonal from corner 0 to corner 2.
    inline static const u16 s_QuadIndices[6] = {0, 1, 2, 0, 2, 3};
};

TEST_F(PlatformGFXRendererDrawTest, FailedChecksWarnInTheirOrderAndDrawNothing)
{
    // Static storage lets the lambdas below that capture nothing use these arrays.
    static const Vertex s_Vertices[3] = {{0, 0}, {8, 0}, {0, 8}};
    static const u16 s_Indices[3] = {0, 1, 2};
    struct Case
    {
        const char* name;
        std::function<void(Renderer*)> draw;
        const char* message;
    };
    auto triangles = [](const void* pVertices, GRenderer::VertexFormat vertexFormat, const void* pIndices,
                        GRenderer::IndexFormat indexFormat)
    {
        // Captures by value, because the returned function runs long after the arguments of this
        // call are gone.
        return [=](Renderer* pRenderer)
        {
            pRenderer->FillStyleColor(GColor(0xFFFFFFFFu));
            pRenderer->SetVertexData(pVertices, 3, vertexFormat);
            pRenderer->SetIndexData(pIndices, 3, indexFormat);
            pRenderer->DrawIndexedTriList(0, 0, 3, 0, 1);
        };
    };
    // The first five rows fix the order of the checks, since most of them break more than one
    // rule. "vertices only" also asks for 32-bit indices yet must report the missing index data,
    // and "32-bit indices" has float vertices yet must report the indices. The vertex format is
    // reached only once everything before it is right.
    const Case cases[] = {
        {"nothing set", triangles(nullptr, GRenderer::Vertex_None, nullptr, GRenderer::Index_None),
         "GRendererWii::DrawIndexedTriList failed, vertex data not specified"},
        {"vertices only", triangles(s_Vertices, GRenderer::Vertex_XY16i, nullptr, GRenderer::Index_32),
         "GRendererWii::DrawIndexedTriList failed, index data not specified"},
        {"no index format", triangles(s_Vertices, GRenderer::Vertex_XY32f, s_Indices, GRenderer::Index_None),
         "GRendererWii::DrawIndexedTriList failed, index buffer format not specified"},
        {"32-bit indices", triangles(s_Vertices, GRenderer::Vertex_XY32f, s_Indices, GRenderer::Index_32),
         "GRendererWii::DrawIndexedTriList failed, 32bit index buffer format not supported"},
        {"float vertices", triangles(s_Vertices, GRenderer::Vertex_XY32f, s_Indices, GRenderer::Index_16),
         "GRendererWii::DrawIndexedTriList failed, vertex format not supported"},
        {"line strip without vertices",
         [](Renderer* pRenderer)
         {
             pRenderer->SetVertexData(nullptr, 0, GRenderer::Vertex_XY16i);
             pRenderer->LineStyleColor(GColor(0xFFFFFFFFu));
             pRenderer->DrawLineStrip(0, 2);
         },
         "GRendererWii::DrawLineStrip failed, vertex data not specified"},
        {"line strip of coloured vertices",
         [](Renderer* pRenderer)
         {
             pRenderer->SetVertexData(s_Vertices, 1, GRenderer::Vertex_XY16iC32);
             pRenderer->LineStyleColor(GColor(0xFFFFFFFFu));
             // Even a strip of no lines must warn, so the format check has to come before any
             // early return for an empty strip.
             pRenderer->DrawLineStrip(0, 0);
         },
         "GRendererWii::DrawLineStrip failed, vertex format not supported"},
        {"bitmaps without a texture",
         [](Renderer* pRenderer)
         {
             GRenderer::BitmapDesc desc;
             pRenderer->DrawBitmaps(&desc, 1, 0, 1, nullptr, GMatrix2D());
         },
         "GRendererWii::DrawBitmaps failed, empty texture specified/could not recreate texture"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Begin();
        // Clears what Begin left behind, so that the messages and the trace below belong to the
        // draw alone.
        TakeMessages();
        GXTraceClear();
        GXTraceEnable(true);
        c.draw(m_pRenderer);
        GXTraceEnable(false);
        EXPECT_EQ(std::vector<std::string>{std::string("warning:") + c.message}, TakeMessages());
        EXPECT_EQ(0u, CountCalls(TraceCalls(), "GXBegin"));
        GRenderer::Stats stats;
        // The true argument resets the statistics after reading, so each case starts again from
        // zero.
        m_pRenderer->GetRenderStats(&stats, true);
        EXPECT_EQ(0u, stats.Primitives);
    }
}

TEST_F(PlatformGFXRendererDrawTest, LongTriangleListsDrawInPiecesOf15000)
{
    GXTestSetRasterEnabled(false);
    GPtr<PieceRecordingRenderer> pRenderer(new PieceRecordingRenderer);
    // This renderer is separate from the fixture's and needs a video mode of its own before Begin.
    ASSERT_TRUE(pRenderer->SetDependentVideoMode(&GXNtsc480IntDf, nullptr, 0, 0));
    Begin(pRenderer);
    // Every triangle degenerate at the origin: only the submission is looked at.
    static const Vertex s_Vertex = {0, 0};
    // Three indices per triangle, all naming vertex 0, make 120000 indices over a single vertex.
    std::vector<u16> indices(3 * 40000, 0);
    pRenderer->FillStyleColor(GColor(0xFFFFFFFFu));
    pRenderer->SetVertexData(&s_Vertex, 1, GRenderer::Vertex_XY16i);
    pRenderer->SetIndexData(indices.data(), int(indices.size()), GRenderer::Index_16);
    GXTraceClear();
    GXTraceEnable(true);
    // The vertex counter is selected and cleared right before the draw, so it holds the vertices
    // of this list only.
    GXSetGPMetric(GX_PERF0_VERTICES, GX_PERF1_NONE);
    GXClearGPMetric();
    pRenderer->DrawIndexedTriList(0, 0, 1, 0, 40000);
    GXTraceEnable(false);
    u32 vertices = 0, unused = 0;
    GXReadGPMetric(&vertices, &unused);
    GXSetGPMetric(GX_PERF0_NONE, GX_PERF1_NONE);

    std::vector<std::pair<int, int>> pieces;
    // The outer call with all 40000 triangles is recorded too. Anything above the limit was cut up
    // and not drawn as it stood, so only the calls within the limit are kept.
    for (const auto& call : pRenderer->m_Calls)
        if (call.second <= 15000)
            pieces.push_back(call);
    // The first number counts indices, not triangles: the second piece starts at 15000 x 3 = 45000
    // and the third at 30000 x 3 = 90000, with 40000 - 30000 = 10000 triangles left.
    const std::vector<std::pair<int, int>> expected = {{0, 15000}, {45000, 15000}, {90000, 10000}};
    EXPECT_EQ(expected, pieces);
    // GXBegin takes a 16-bit vertex count. A full piece has 45000 vertices and fits, while the
    // whole list has 120000 and would not.
    EXPECT_EQ(3u, CountCalls(TraceCalls(), "GXBegin"));
    EXPECT_EQ(120000u, vertices);
    EXPECT_EQ(40000u, pRenderer->TriangleCnt);
    // TriangleCnt adds up triangles and DPTriangleCnt adds up the pieces sent. The outer call must
    // not be counted in either, or they would read 80000 and 4.
    EXPECT_EQ(3u, pRenderer->DPTriangleCnt);
    GRenderer::Stats stats;
    pRenderer->GetRenderStats(&stats);
    EXPECT_EQ(40000u, stats.Triangles);
    EXPECT_EQ(3u, stats.Primitives);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PlatformGFXRendererDrawTest, ALineStripSendsOneVertexMoreThanItsLinesAtDepthZero)
{
    Begin();
    // Four points joined by three lines; the first runs along y = 4 from x = 4 to x = 60.
    static const Vertex s_Strip[4] = {{4, 4}, {60, 4}, {60, 40}, {4, 40}};
    m_pRenderer->LineStyleColor(GColor(0xFFFF0000u));
    m_pRenderer->SetVertexData(s_Strip, 4, GRenderer::Vertex_XY16i);
    GXSetGPMetric(GX_PERF0_VERTICES, GX_PERF1_NONE);
    GXClearGPMetric();
    // Static, so that the fragment hook can reach it without capturing anything.
    static std::vector<u32> s_Depths;
    s_Depths.clear();
    // The hook appends to a plain vector without a lock, so only one thread may run it.
    GXTestSetRasterThreads(1);
    GXTestSetFragmentHook([](const GXFragment& fragment) { s_Depths.push_back(fragment.z); });
    m_pRenderer->DrawLineStrip(0, 3);
    // Finishes the strip before its results are read; a fragment still queued would otherwise end
    // up among the depths of the quad.
    GXRasterFlush();
    u32 vertices = 0, unused = 0;
    GXReadGPMetric(&vertices, &unused);
    const std::vector<u32> lineDepths = s_Depths;
    // A reference quad through the same matrix at z 0.
    s_Depths.clear();
    // The vertex counter has been read by now, so this quad does not change the count of 4 checked
    // below.
    FillRect(8, 8, 16, 16, 0xFFFFFFFFu);
    GXRasterFlush();
    GXTestSetFragmentHook(nullptr);
    GXTestSetRasterThreads(0);
    GXSetGPMetric(GX_PERF0_NONE, GX_PERF1_NONE);

    EXPECT_EQ(4u, vertices);
    ASSERT_FALSE(lineDepths.empty());
    ASSERT_FALSE(s_Depths.empty());
    // Each fragment of the lines is compared with a depth measured from the quad, so no fixed
    // number for z 0 is needed.
    for (u32 depth : lineDepths)
        EXPECT_EQ(s_Depths.front(), depth);
    EXPECT_EQ(3u, m_pRenderer->LineCnt);
    EXPECT_EQ(1u, m_pRenderer->DPLineCnt);
    GRenderer::Stats stats;
    m_pRenderer->GetRenderStats(&stats);
    EXPECT_EQ(3u, stats.Lines);
    // The strip is one primitive whatever its number of lines, and the reference quad is the
    // other.
    EXPECT_EQ(2u, stats.Primitives);
    // The point (30, 4) lies on the first line of the strip.
    EXPECT_EQ(0xFF0000u, Pixel(30, 4));
}

TEST_F(PlatformGFXRendererDrawTest, EndSubmitMaskCopiesTheViewportAlphaThenInvalidatesTheTextureCache)
{
    Begin();
    m_pRenderer->BeginSubmitMask(GRenderer::Mask_Clear);
    FillRect(0, 0, 8, 8, 0xFFFFFFFFu);
    // The trace starts after the shape was drawn, so it holds only what EndSubmitMask does.
    GXTraceClear();
    GXTraceEnable(true);
    m_pRenderer->EndSubmitMask();
    GXTraceEnable(false);
    std::vector<std::string> copy;
    // Other state calls may stand between these five, so only the calls whose order matters are
    // kept.
    for (const std::string& call : TraceCalls())
        if (call == "GXSetTexCopySrc" || call == "GXSetTexCopyDst" || call == "GXCopyTex" || call == "GXPixModeSync" ||
            call == "GXInvalidateTexAll")
            copy.push_back(call);
    // Source and destination must be set before the copy starts. The sync makes the pixel pipeline
    // finish the copy, and only then may the texture cache be dropped; in another order a later
    // draw could still sample old mask texels.
    const std::vector<std::string> expected = {"GXSetTexCopySrc", "GXSetTexCopyDst", "GXCopyTex", "GXPixModeSync",
                                               "GXInvalidateTexAll"};
    EXPECT_EQ(expected, copy);
    // The source is the 64 by 48 viewport and not the whole buffer, while the destination keeps
    // the full size of the alpha texture.
    const GXCopyState& state = GXCopyEncodeGetState();
    EXPECT_EQ(0, state.srcLeft);
    EXPECT_EQ(0, state.srcTop);
    EXPECT_EQ(Width, state.srcWidth);
    EXPECT_EQ(Height, state.srcHeight);
    EXPECT_EQ(m_pRenderer->AlphaTexWidth, state.dstWidth);
    EXPECT_EQ(m_pRenderer->AlphaTexHeight, state.dstHeight);
    EXPECT_EQ(static_cast<u32>(GX_CTF_A8), state.dstFormat);
    EXPECT_EQ(0, state.boxFilter);
    // A mask begun with Mask_Clear stands at level 1, because level 0 means that no mask is in
    // force.
    EXPECT_EQ(1, m_pRenderer->StencilCounter);
    EXPECT_EQ(0, m_pRenderer->DrawingMasks);
    EXPECT_EQ(1u, m_pRenderer->MaskCnt);
    // Picture drawing gets its colour writes back, while alpha writes stay off so that ordinary
    // fills do not overwrite the mask levels.
    EXPECT_TRUE(GXPixelGetState().colorUpdate);
    EXPECT_FALSE(GXPixelGetState().alphaUpdate);
    // A masked draw reads the copy afresh.
    GXTraceClear();
    GXTraceEnable(true);
    FillRect(0, 0, 8, 8, 0xFFFFFFFFu);
    GXTraceEnable(false);
    const std::vector<std::string> calls = TraceCalls();
    ASSERT_FALSE(calls.empty());
    // The invalidation has to come before anything else in the draw, ahead of any texture it
    // samples.
    EXPECT_EQ("GXInvalidateTexAll", calls.front());
}

TEST_F(PlatformGFXRendererDrawTest, NestedMasksShowContentOnlyInsideEveryLevel)
{
    Begin();
    FillRect(0, 0, Width, Height, 0xFF000000u);
    // The first mask covers 8 to 40 in both directions, the second 24 to 56 across and 16 to 32
    // down. They overlap only at 24 to 40 across and 16 to 32 down, and only there may the content
    // of level 2 show.
    MaskRect(GRenderer::Mask_Clear, 8, 8, 40, 40);
    MaskRect(GRenderer::Mask_Increment, 24, 16, 56, 32);
    EXPECT_EQ(2, m_pRenderer->StencilCounter);
    FillRect(0, 0, Width, Height, 0xFFFFFFFFu);
    struct Point
    {
        const char* name;
        u32 x, y;
        // The colours expected after the white fill at level 2 and after the red fill at level 1.
        UInt32 atLevel2, atLevel1;
    };
    // The point (12, 12) is hidden at level 2 and turns red once the second mask is gone. The
    // point (50, 24) lies in the second mask but not in the first, so it keeps the black
    // background both times.
    const Point points[] = {
        {"inside both", 30, 24, 0xFFFFFF, 0xFF0000},
        {"outer only", 12, 12, 0x000000, 0xFF0000},
        {"inner only", 50, 24, 0x000000, 0x000000},
        {"outside", 60, 44, 0x000000, 0x000000},
    };
    GXRasterFlush();
    // Read now, because the red fill further down paints over these pixels.
    std::vector<UInt32> level2;
    for (const Point& p : points)
        level2.push_back(Pixel(p.x, p.y));
    // The same rectangle as for the increment steps the same pixels back down, which leaves the
    // first mask as it was.
    MaskRect(GRenderer::Mask_Decrement, 24, 16, 56, 32);
    EXPECT_EQ(1, m_pRenderer->StencilCounter);
    FillRect(0, 0, Width, Height, 0xFFFF0000u);
    m_pRenderer->DisableMask();
    EXPECT_EQ(0, m_pRenderer->StencilCounter);
    GXRasterFlush();
    for (size_t i = 0; i < std::size(points); ++i)
    {
        SCOPED_TRACE(points[i].name);
        EXPECT_EQ(points[i].atLevel2, level2[i]);
        EXPECT_EQ(points[i].atLevel1, Pixel(points[i].x, points[i].y));
    }
    EXPECT_EQ(3u, m_pRenderer->MaskCnt);
    GRenderer::Stats stats;
    m_pRenderer->GetRenderStats(&stats);
    // Three fills and three mask shapes make six; the alpha copies do not count as primitives.
    EXPECT_EQ(6u, stats.Primitives);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PlatformGFXRendererDrawTest, MaskLevelsStayWithinWhatTheAlphaCanCount)
{
    Begin();
    // The level is written directly instead of submitting 63 masks. One level is 4 steps of alpha,
    // so level 63 needs 252, while level 64 would need 256 and no longer fits in eight bits.
    m_pRenderer->StencilCounter = 63;
    m_pRenderer->BeginSubmitMask(GRenderer::Mask_Increment);
    EXPECT_EQ(63, m_pRenderer->StencilCounter);
    EXPECT_FALSE(GXPixelGetState().alphaUpdate) << "the shapes must leave the alpha alone";
    m_pRenderer->EndSubmitMask();
    // Brings the level back to 0, from where the decrement below must not go to -1.
    m_pRenderer->DisableMask();
    m_pRenderer->BeginSubmitMask(GRenderer::Mask_Decrement);
    EXPECT_EQ(0, m_pRenderer->StencilCounter);
    m_pRenderer->EndSubmitMask();
    const std::vector<std::string> expected = {
        "warning:GRendererWii::BeginSubmitMask - mask level 63 cannot go above 63",
        "warning:GRendererWii::BeginSubmitMask - mask level 0 cannot go below 0"};
    EXPECT_EQ(expected, TakeMessages());
    // Alpha-target viewports keep their alpha for the picture: masks there conflict.
    m_Viewport.Flags = GViewport::View_AlphaComposite;
    // The changed flag takes effect only through a new BeginDisplay.
    Begin();
    m_pRenderer->BeginSubmitMask(GRenderer::Mask_Clear);
    m_pRenderer->EndSubmitMask();
    // After an ordinary mask the alpha writes are off; here they must be on, since the picture
    // still needs its alpha.
    EXPECT_TRUE(GXPixelGetState().alphaUpdate);
    EXPECT_EQ(std::vector<std::string>{"warning:Stencil conflicts with destination alpha. Use #define "
                                       "USE_DEPTH_BUFFER_FOR_STENCIL."},
              TakeMessages());
}

TEST_F(PlatformGFXRendererDrawTest, SixBitsOfAlphaShowMaskedContentUpToLevel15)
{
    Begin();
    FillRect(0, 0, Width, Height, 0xFF000000u);
    MaskRect(GRenderer::Mask_Clear, 0, 0, Width, Height);
    // The clear gave level 1, so fourteen increments follow. Each covers the whole picture, which
    // keeps the alpha the same everywhere.
    while (m_pRenderer->StencilCounter < 15)
        MaskRect(GRenderer::Mask_Increment, 0, 0, Width, Height);
    FillRect(0, 0, 16, 16, 0xFFFFFFFFu);
    MaskRect(GRenderer::Mask_Increment, 0, 0, Width, Height);
    EXPECT_EQ(16, m_pRenderer->StencilCounter);
    // Drawn well away from the first square, so that both results can be read from the finished
    // picture.
    FillRect(32, 0, 48, 16, 0xFFFFFFFFu);
    m_pRenderer->DisableMask();
    GXRasterFlush();
    // Six stored bits are widened to eight by repeating the top two at the bottom. Level 15 is 15
    // x 4 = 60, stored as 001111 and read back as 60, so it matches. Level 16 is 64, stored as
    // 010000, and the repeated top bits add 1, which the test for equality refuses.
    EXPECT_EQ(0xFFFFFFu, Pixel(8, 8)) << "level 15";
    EXPECT_EQ(0x000000u, Pixel(40, 8)) << "level 16 reads back as 65, not 64";
}

TEST_F(PlatformGFXRendererDrawTest, IntensityGlyphsTakeTheDescriptorColourAndColourGlyphsIgnoreIt)
{
    struct Case
    {
        const char* name;
        GImageBase::ImageFormat format;
        UInt32 texel;
        // The expected pixel as 0xRRGGBB, unlike the texel word above, whose order depends on the
        // image format.
        UInt32 expected;
    };
    const Case cases[] = {
        {"intensity", GImageBase::Image_A_8, 0xFF, 0x00FF00},
        {"colour", GImageBase::Image_ARGB_8888, 0xFFFF0000u, 0x0000FF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GPtr<PlatformGFXTexture> pTexture = NewTexture();
        ASSERT_TRUE(pTexture->InitTexture(8, 8, c.format, 0, 0, 0));
        const UInt bytes = GImageBase::GetBytesPerPixel(c.format);
        std::vector<UByte> texels(64 * bytes);
        // Writes the texel word with its low byte first. 0xFFFF0000 becomes the bytes 00 00 FF FF,
        // which this image format takes as red, green, blue and alpha: an opaque blue.
        for (size_t i = 0; i < 64; ++i)
            for (UInt b = 0; b < bytes; ++b)
                texels[i * bytes + b] = UByte(c.texel >> (8 * b));
        GImageBase image;
        image.Format = c.format;
        image.Width = image.Height = 8;
        image.Pitch = 8 * bytes;
        image.pData = texels.data();
        image.DataSize = UInt(texels.size());
        GTexture::UpdateRect all = {0, 0, 8, 8, 0, 0};
        pTexture->Update(0, 1, &all, &image);

        Begin();
        FillRect(0, 0, Width, Height, 0xFF000000u);
        GRenderer::BitmapDesc desc;
        // Puts the whole texture on a square of 16 by 16 pixels, with (16, 16) at its centre.
        desc.Coords = {8.0f, 8.0f, 24.0f, 24.0f};
        desc.TextureCoords = {0.0f, 0.0f, 1.0f, 1.0f};
        desc.Color = GColor(0xFF00FF00u);
        GRenderer::BitmapDesc list[2] = {desc, desc};
        // The entry before the start index gets a place of its own, so it would show up at (48,
        // 16) if it were drawn.
        list[0].Coords = {40.0f, 8.0f, 56.0f, 24.0f};
        m_pRenderer->DrawBitmaps(list, 2, 1, 1, pTexture, GMatrix2D());
        GXRasterFlush();
        EXPECT_EQ(c.expected, Pixel(16, 16));
        EXPECT_EQ(0x000000u, Pixel(48, 16)) << "descriptors before the start index are not drawn";
        // The texels are the texture's own: an update waits for this draw.
        EXPECT_EQ(0u, pTexture->LastUse);
    }
    // Each of the two cases draws one black fill and one batch of bitmaps. The counter is not
    // reset by Begin, so it reaches 4.
    EXPECT_EQ(4u, m_pRenderer->DPTriangleCnt);
    EXPECT_TRUE(TakeMessages().empty());
}
TEST_F(PlatformGFXRendererDrawTest, VertexColoursReachTheirChannelsAndOneTextureFillsSendOnlyTheFactor)
{
    GPtr<PlatformGFXTexture> pTexture = NewTexture();
    ASSERT_TRUE(pTexture->InitTexture(8, 8, GImageBase::Image_ARGB_8888, 0, 0, 0));
    std::vector<UByte> texels(64 * 4);
    // Sets only the blue and alpha bytes, which makes every texel an opaque blue.
    for (size_t i = 0; i < 64; ++i)
    {
        texels[i * 4 + 2] = 0xFF;
        texels[i * 4 + 3] = 0xFF;
    }
    GImageBase image;
    image.Format = GImageBase::Image_ARGB_8888;
    image.Width = image.Height = 8;
    image.Pitch = 32;
    image.pData = texels.data();
    image.DataSize = UInt(texels.size());
    GTexture::UpdateRect all = {0, 0, 8, 8, 0, 0};
    pTexture->Update(0, 1, &all, &image);
    GRenderer::FillTexture fill;
    fill.pTexture = pTexture;

    struct Case
    {
        const char* name;
        GRenderer::VertexFormat format;
        // Both are the raw words stored in the vertices. The factor is ignored for the format that
        // has no room for it.
        UInt32 color, factor;
        bool textured;
        UInt32 expected;
    };
    // The kit's colour words are ARGB; a one-texture fill's first colour is left out, so its
    // transparent black must not show.
    const Case cases[] = {
        {"coloured", GRenderer::Vertex_XY16iC32, 0xFFFF0000u, 0, false, 0xFF0000},
        {"coloured with factor", GRenderer::Vertex_XY16iCF32, 0xFF00FF00u, 0xFFFFFFFFu, false, 0x00FF00},
        {"one texture", GRenderer::Vertex_XY16iCF32, 0x00000000u, 0xFFFFFFFFu, true, 0x0000FF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Begin();
        FillRect(0, 0, Width, Height, 0xFF000000u);
        // Packed at the format's stride: 8 bytes without the factor, 12 with it.
        const size_t stride = c.format == GRenderer::Vertex_XY16iC32 ? 8 : 12;
        const s16 corners[4][2] = {{8, 8}, {24, 8}, {24, 24}, {8, 24}};
        std::vector<u8> vertices(4 * stride);
        for (size_t v = 0; v < 4; ++v)
        {
            // The position takes bytes 0 to 3, the colour bytes 4 to 7 and the factor, where there
            // is one, bytes 8 to 11. For the second vertex of a 12-byte format the colour is at
            // byte 16.
            std::memcpy(&vertices[v * stride], corners[v], 4);
            std::memcpy(&vertices[v * stride + 4], &c.color, 4);
            if (stride == 12)
                std::memcpy(&vertices[v * stride + 8], &c.factor, 4);
        }
        if (c.textured)
            m_pRenderer->FillStyleGouraud(GRenderer::GFill_1Texture, &fill);
        else
            m_pRenderer->FillStyleGouraud(GRenderer::GFill_Color);
        m_pRenderer->SetVertexData(vertices.data(), 4, c.format);
        m_pRenderer->SetIndexData(s_QuadIndices, 6, GRenderer::Index_16);
        m_pRenderer->DrawIndexedTriList(0, 0, 4, 0, 2);
        GXRasterFlush();
        EXPECT_EQ(c.expected, Pixel(16, 16));
    }
    EXPECT_TRUE(TakeMessages().empty());
}
} // namespace
