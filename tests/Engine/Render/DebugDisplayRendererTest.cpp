/*
 * Checks what the debug drawing hooks hand to the renderer, by counting shader draws and looking
 * at the surfaces and icons left behind. The first fixture feeds lines through DebugGraphics,
 * where SetupRenderEvent swaps the buffers and PerformRenderEvent draws, so that order makes up a
 * frame. Its overlay tests go through DebugTextIcon, which takes text icons from a pool that
 * starts over each frame. The second fixture covers the assert window and the disc error screen,
 * which draw at once and leave their icons to be read by index.
 */
#include "Tools/Engine/Render/DebugDisplayRenderer.h"

#include "Tools/Engine/Foundation/DebugDisplayHooks.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/DebugMessageWindow.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Render/DebugGraphicsSurface.h"
#include "Tools/Engine/Render/TextIcon.h"
#include "Tools/Engine/Render/WiiDebugGraphicsShader.h"
#include "Tools/Engine/Render/WiiDefaultIconShader.h"
#include "Tools/Engine/Wii/WiiDVDErrorHooks.h"
#include "tests/Engine/Render/TextTestFixture.h"

#include <thread>

namespace
{
/// The debug graphics drawn with "DebugGraphics.material" (the line fixture here) through the
/// hooks the active render system installs.
class DebugDisplayRendererTest : public TextFixtureTest
{
protected:
    void SetUp() override
    {
        TextFixtureTest::SetUp();
        std::vector<char> bytes = ReadFixture("Lines.material");
        BytesStream stream(bytes);
        // The fixture's material is registered under the name the debug graphics use. Calling
        // Resource::Init by its qualified name picks the base class version.
        m_Lines.Resource::Init(ResourceID("DebugGraphics.material"), "DebugGraphics.material", false);
        m_Lines.Load(stream.Get());
        ResourceSystem::Instance()->AddResource(&m_Lines);
        m_pGraphics = DebugGraphics::Instance();
        m_pGraphics->Init();
        // The shader can be fetched only after Load; its draw counter is what DrawFrame measures.
        m_pShader = static_cast<WiiDebugGraphicsShader*>(m_Lines.GetShader());
    }
    void TearDown() override
    {
        // The debug graphics are shut down while their material is still registered and loaded.
        m_pGraphics->Uninit();
        ResourceSystem::Instance()->RemoveResource(&m_Lines);
        m_Lines.Uninit();
        TextFixtureTest::TearDown();
    }

    /// One frame of the debug graphics: the swap of the renderer's set-up, then the draw.
    int DrawFrame()
    {
        // The counter runs on across frames, so only its difference is returned. It is read after
        // the swap and covers the draw alone.
        m_pGraphics->SetupRenderEvent();
        int draws = m_pShader->GetDrawCount();
        m_pGraphics->PerformRenderEvent();
        return m_pShader->GetDrawCount() - draws;
    }

    MaterialAsset m_Lines;
    DebugGraphics* m_pGraphics = nullptr;
    WiiDebugGraphicsShader* m_pShader = nullptr;
};

TEST_F(DebugDisplayRendererTest, ALineIsDrawnOnceAFrameAfterItWasAdded)
{
    EXPECT_EQ(0, DrawFrame());
    m_pGraphics->SetColor(Color::MakeARGB(128, 255, 0, 0));
    m_pGraphics->RenderVector(Vector(1.0f, 2.0f, 3.0f), Vector(4.0f, 5.0f, 6.0f));
    // Added after the swap: the frame drawing now has none.
    EXPECT_EQ(0, [&] {
        // Performs the draw without a swap, unlike DrawFrame, so the new line is still waiting in
        // the buffer being filled.
        int draws = m_pShader->GetDrawCount();
        m_pGraphics->PerformRenderEvent();
        return m_pShader->GetDrawCount() - draws;
    }());
    EXPECT_EQ(1, DrawFrame());
    const DebugGraphicsSurface& surface = DebugDisplayRenderer::GetLineSurface();
    EXPECT_EQ(2, surface.m_VertexCount);
    // Vertex 1 is the end of the line; vertex 0 is its start.
    EXPECT_EQ(Vector(4.0f, 5.0f, 6.0f), Vector(surface.m_pPositions[1].GetX(), surface.m_pPositions[1].GetY(),
                                               surface.m_pPositions[1].GetZ()));
    // MakeARGB takes alpha first, while GXColor has it last: (128, 255, 0, 0) becomes r 255, g 0,
    // b 0, a 128.
    const GXColor& color = surface.m_pColors[0];
    EXPECT_EQ(255, color.r);
    EXPECT_EQ(0, color.g);
    EXPECT_EQ(0, color.b);
    EXPECT_EQ(128, color.a);
    // The line lasts for one frame: after the next swap there is nothing left to draw.
    EXPECT_EQ(0, DrawFrame());
}

TEST_F(DebugDisplayRendererTest, AFullBufferIsOneDrawOfAllItsVertices)
{
    m_pGraphics->SetupRenderEvent();
    // Two vertices a line make this 20 more than MAX_VERTICES. The last ten lines do not fit and
    // must be dropped without a second draw.
    for (int i = 0; i < DebugGraphics::MAX_VERTICES / 2 + 10; ++i)
        m_pGraphics->RenderVector(Vector(0.0f, 0.0f, 0.0f), Vector(1.0f, static_cast<float>(i), 0.0f));
    EXPECT_EQ(1, DrawFrame());
    const DebugGraphicsSurface& surface = DebugDisplayRenderer::GetLineSurface();
    EXPECT_EQ(16384, surface.m_VertexCount);
    const ShaderSurface::VertexDesc* pDesc = nullptr;
    const void* pData = nullptr;
    surface.GetPositions(&pDesc, &pData);
    EXPECT_EQ(GX_VA_POS, pDesc->attr);
    EXPECT_EQ(static_cast<u32>(GX_INDEX16), pDesc->indexSize);
    // Positions are 16 bytes apart, the size of four floats, though a point needs only three.
    EXPECT_EQ(16u, pDesc->stride);
    surface.GetColor0(&pDesc, &pData);
    EXPECT_EQ(GX_VA_CLR0, pDesc->attr);
    EXPECT_EQ(static_cast<u32>(GX_RGBA8), pDesc->vertexType);
    // One byte for each of the four colour channels.
    EXPECT_EQ(4u, pDesc->stride);
}

TEST_F(DebugDisplayRendererTest, OverlayLinesBecomeTextIconsInTheUIStage)
{
    DebugTextIcon line;
    line.Create("Test.material", DebugTextIcon::MAX_TEXT_LENGTH, 0.0f);
    line.SetText("AB");
    line.SetPosition(10.5f, 20.0f);
    line.SetRenderOrder(-100);
    line.SetColor(0xFF00FF00u);
    EXPECT_EQ(12.0f, line.GetHeight());
    // Two calls in one frame must give two UI events and two separate icons, even for the same
    // line.
    line.SetupRenderEvent();
    line.SetupRenderEvent();
    EXPECT_EQ(2, UIEvents());
    TextIcon* pIcon = DebugDisplayRenderer::GetTextIcon(0);
    ASSERT_NE(nullptr, pIcon);
    EXPECT_NE(pIcon, DebugDisplayRenderer::GetTextIcon(1));
    EXPECT_STREQ("AB", pIcon->GetText());
    // The x of 10.5 reaches the icon as the whole number 10.
    EXPECT_EQ(10.0f, pIcon->GetPositionX());
    EXPECT_EQ(0xFF00FF00u, pIcon->GetColor());
    EXPECT_EQ(-100, pIcon->GetRenderOrder());
    EXPECT_EQ(22.0f, pIcon->GetWidth());

    // The next frame starts again with the first icon.
    m_pSystem->GetRenderer()->FinishFrame(false);
    line.SetText("i");
    line.SetupRenderEvent();
    // The same icon object is used again with new text, and index 1 is null because this frame has
    // asked for one icon so far.
    EXPECT_EQ(pIcon, DebugDisplayRenderer::GetTextIcon(0));
    EXPECT_EQ(nullptr, DebugDisplayRenderer::GetTextIcon(1));
    EXPECT_STREQ("i", pIcon->GetText());
}

TEST_F(DebugDisplayRendererTest, LinesInAFontThatIsNotLoadedDrawNothing)
{
    DebugTextIcon line;
    line.Create("Missing.material", DebugTextIcon::MAX_TEXT_LENGTH, 0.0f);
    line.SetText("AB");
    // Without the font there is no line height to report, and setting up the line takes no icon
    // and queues no UI event.
    EXPECT_EQ(0.0f, line.GetHeight());
    line.SetupRenderEvent();
    EXPECT_EQ(0, UIEvents());
    EXPECT_EQ(nullptr, DebugDisplayRenderer::GetTextIcon(0));
}

/// The screens drawn outside the render system, in the console font "Test".
class DebugScreenTest : public TextFixtureTest
{
protected:
    void SetUp() override
    {
        TextFixtureTest::SetUp();
        // The hook is a global function pointer, so the lambda must capture nothing, and TearDown
        // resets it to keep the font out of later tests.
        g_DebugHooks.m_pGetConsoleFont = [] { return "Test"; };
        m_pShader = static_cast<WiiDefaultIconShader*>(m_Material.GetShader());
    }
    void TearDown() override
    {
        g_DebugHooks.m_pGetConsoleFont = nullptr;
        TextFixtureTest::TearDown();
    }

    /// The text as the test font shows it: only A, B, i and the space are drawn.
    static std::string AsShown(const std::string& text)
    {
        // Each character the font lacks becomes one space, so the length stays the same: "Ai
        // error" turns into "Ai" and six spaces.
        std::string shown = text;
        for (char& c : shown)
            if (c != 'A' && c != 'B' && c != 'i')
                c = ' ';
        return shown;
    }

    WiiDefaultIconShader* m_pShader = nullptr;
};

TEST_F(DebugScreenTest, TheAssertWindowDrawsItsLinesThroughTheRenderer)
{
    ProfilerProbes::Instance().Init();
    DebugMessageWindow& window = DebugMessageWindow::Instance();
    window.Init();
    DebugMessage* pMessage = window.GetFreeDebugMessage();
    // The handler answers Continue at once, which lets Show return without any input.
    pMessage->SetFileInfo(
        [](AssertAction& action)
        {
            action = AssertAction_Continue;
            return true;
        },
        10, "Caller", "File.cpp", "x > 0", "AB");
    // The line break splits the message into two icons, "A i" and "BiB".
    pMessage->SetMessage("%s", "A i\nBiB");
    int draws = m_pShader->GetDrawCount();
    window.Show(pMessage);
    EXPECT_EQ(AssertAction_Continue, pMessage->GetAction());
    window.FreeDebugMessage(pMessage);
    window.Uninit();

    // Each frame of the window: the title, two message lines, file, line, function, condition and
    // the prompt.
    int drawn = m_pShader->GetDrawCount() - draws;
    EXPECT_GT(drawn, 0);
    // The number of frames the window draws is left open; each one must add exactly eight draws.
    EXPECT_EQ(0, drawn % 8);
    // Neighbouring lines are 12 apart, the font's line height, as in 69 and 81; a gap of 24 sets
    // off the title and the prompt. The null text marks the prompt, of which only the position is
    // checked.
    const struct
    {
        const char* pText;
        float y;
    } lines[] = {{"AB", 45.0f},       {"A i", 69.0f},          {"BiB", 81.0f},          {"File: File.cpp", 319.0f},
                 {"Line: 10", 331.0f}, {"Func: Caller", 343.0f}, {"Cond: x > 0", 355.0f}, {nullptr, 379.0f}};
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        TextIcon* pIcon = DebugDisplayRenderer::GetScreenIcon(i);
        ASSERT_NE(nullptr, pIcon);
        if (lines[i].pText) {
            EXPECT_EQ(AsShown(lines[i].pText), pIcon->GetText());
        }
        EXPECT_EQ(44.0f, pIcon->GetPositionX());
        EXPECT_EQ(lines[i].y, pIcon->GetPositionY());
    }
    // An index past the last line gives null, so no ninth icon is left over.
    EXPECT_EQ(nullptr, DebugDisplayRenderer::GetScreenIcon(8));
}

TEST_F(DebugScreenTest, TheDiscErrorScreenDrawsItsLinesFromTheLeft)
{
    int draws = m_pShader->GetDrawCount();
    g_DVDErrorHooks.m_pShowError("Ai error\nBA");
    // One draw for each of the two lines, made before the hook returns.
    EXPECT_EQ(draws + 2, m_pShader->GetDrawCount());
    TextIcon* pFirst = DebugDisplayRenderer::GetScreenIcon(0);
    TextIcon* pSecond = DebugDisplayRenderer::GetScreenIcon(1);
    ASSERT_NE(nullptr, pSecond);
    EXPECT_EQ(AsShown("Ai error"), pFirst->GetText());
    EXPECT_STREQ("BA", pSecond->GetText());
    EXPECT_EQ(120.0f, pFirst->GetPositionX());
    EXPECT_EQ(240.0f, pFirst->GetPositionY());
    // One line height of 12 below the first: 240 + 12 = 252.
    EXPECT_EQ(252.0f, pSecond->GetPositionY());

    // Another thread draws nothing.
    std::thread other([] { g_DVDErrorHooks.m_pShowError("A"); });
    // Joining first makes sure the other thread has finished before the counter is read.
    other.join();
    EXPECT_EQ(draws + 2, m_pShader->GetDrawCount());
}
} // namespace
