// Movies made by MkData shown through the kit and the UI renderer on the software GPU, compared with
// golden pictures.
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Scaleform/GFxLoader.h"
#include "Platform/Scaleform/GFxMovieView.h"
#include "Platform/Scaleform/GFxTest.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "tests/Engine/UI/UIFixtureImages.h"
#include "tests/Engine/UI/UIRendererTestSupport.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"

#include <fstream>
#include <iterator>

namespace
{
// Renders fixture movies into a 160 x 96 corner of the emulated frame buffer and compares the
// pixels with stored pictures. Show loads, advances and displays a movie, Picture reads the corner
// back, and the test bodies do the comparing. Drawing accumulates in that frame buffer, so
// anything a test adds has to be drawn before Picture is called. The one size serves the movie's
// viewport, the read-back and the comparison, so changing it invalidates the golden pictures.
enum
{
    Width = 160,
    Height = 96,
};

class UIGoldenTest : public UIRendererTest
{
protected:
    void SetUp() override
    {
        // The base has to run first: it creates m_pRenderer, on which StartRaster sets the video
        // mode.
        UIRendererTest::SetUp();
        StartRaster();
    }

    /// Loads the fixture movie `pName`, enters its first frame and displays it onto the top-left
    /// Width x Height pixels.
    GPtr<GFxMovieView> Show(const char* pName)
    {
        GPtr<GFxTestFileOpener> pOpener(new GFxTestFileOpener);
        std::ifstream file(std::string(VQ_FIXTURE_DIR "/") + pName, std::ios::binary);
        EXPECT_TRUE(file.good()) << pName;
        // The movie is served from memory under the same name that CreateMovie asks for. A missing
        // file only records a failure here; the run goes on with no bytes.
        pOpener->m_Files[pName].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        GPtr<UIFixtureImageCreator> pCreator(new UIFixtureImageCreator(VQ_FIXTURE_DIR));
        GPtr<GFxRenderConfig> pConfig(new GFxRenderConfig(m_pRenderer, 0));
        GFxLoader loader;
        loader.SetFileOpener(pOpener);
        loader.SetImageCreator(pCreator);
        // The image creator gets its renderer through this configuration and returns no image
        // without it, so it must be set before CreateMovie.
        loader.SetRenderConfig(pConfig);
        GPtr<GFxMovieDef> pDef(loader.CreateMovie(pName, GFxLoader::LoadWaitCompletion));
        if (!pDef)
            return nullptr;
        GPtr<GFxMovieView> pView(pDef->CreateInstance(GFxMovieDef::MemoryParams(), false));
        if (!pView)
            return nullptr;
        pView->SetViewport(640, 456, 0, 0, Width, Height);
        pView->Advance(0.0f, 0);
        pView->Display();
        return pView;
    }

    /// The frame as the display shows it: the frame buffer's alpha holds mask levels, not coverage.
    static std::vector<u8> Picture()
    {
        GXRasterFlush();
        std::vector<u8> rgba = GXCaptureEfbRgba(0, 0, Width, Height);
        // Alpha is every fourth byte (3, 7, 11 and so on), overwritten so that leftover mask
        // levels cannot affect the comparison.
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
        return rgba;
    }
};

TEST_F(UIGoldenTest, FillsBlendsAColourTransformTextAndABitmapList)
{
    GPtr<GFxMovieView> pView = Show("UIFills.gfx");
    ASSERT_NE(nullptr, pView.GetPtr());

    // Beside the text, glyph-like cells of a run-time intensity texture, each its descriptor's colour.
    GPtr<PlatformGFXTexture> pAlpha = NewTexture();
    ASSERT_TRUE(pAlpha->InitTexture(8, 8, GImageBase::Image_A_8, 0, 0, 0));
    std::vector<UByte> coverage(64);
    // A one-texel checker: texels 0 and 9 get 96, texels 1 and 8 get 255.
    for (size_t i = 0; i < 64; ++i)
        coverage[i] = UByte((i % 8 + i / 8) % 2 ? 255 : 96);
    GImageBase image;
    image.Format = GImageBase::Image_A_8;
    image.Width = image.Height = 8;
    image.Pitch = 8;
    image.pData = coverage.data();
    image.DataSize = 64;
    GTexture::UpdateRect all = {0, 0, 8, 8, 0, 0};
    pAlpha->Update(0, 1, &all, &image);
    GViewport viewport;
    viewport.BufferWidth = 640;
    viewport.BufferHeight = 456;
    viewport.Width = Width;
    viewport.Height = Height;
    // Same viewport as Show, with one unit per pixel, so the cells land on top of the movie.
    m_pRenderer->BeginDisplay(GColor(), viewport, 0.0f, float(Width), 0.0f, float(Height));
    m_pRenderer->SetCxform(Cxform());
    const UInt32 colours[3] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu};
    GRenderer::BitmapDesc list[3];
    for (int i = 0; i < 3; ++i)
    {
        // 16-pixel squares 20 apart: x runs 96-112, 116-132 and 136-152, inside the 160-wide
        // picture.
        list[i].Coords = {96.0f + 20.0f * float(i), 68.0f, 112.0f + 20.0f * float(i), 84.0f};
        list[i].TextureCoords = {0.0f, 0.0f, 1.0f, 1.0f};
        list[i].Color = GColor(colours[i]);
    }
    m_pRenderer->DrawBitmaps(list, 3, 0, 3, pAlpha, GMatrix2D());
    m_pRenderer->EndDisplay();

    EXPECT_TRUE(GXMatchesGolden("ui_fills", Picture(), Width, Height));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(UIGoldenTest, NestedMasksShowContentInsideBothThenInsideTheOuterOne)
{
    GPtr<GFxMovieView> pView = Show("UIMasks.gfx");
    ASSERT_NE(nullptr, pView.GetPtr());
    // Back at zero once the movie is displayed: each nested mask level entered was also left.
    EXPECT_EQ(0, m_pRenderer->StencilCounter);
    EXPECT_TRUE(GXMatchesGolden("ui_masks", Picture(), Width, Height));
    EXPECT_TRUE(TakeMessages().empty());
}
} // namespace
