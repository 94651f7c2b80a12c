// Movies made by MkData shown through the kit and the UI renderer on the software GPU, compared with
// golden pictures.
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Scaleform/GFxLoader.h"
#include "Platform/Scaleform/GFxMovieView.h"
#include "Platform/Scaleform/GFxTest.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "tests/Engine/UI/UIRendererTestSupport.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"

#include <fstream>
#include <iterator>

namespace
{
enum
{
    Width = 160,
    Height = 96,
};

/// A run-time colour texture of `rgba` rows (red, green, blue, alpha bytes).
GTexture* MakeColourTexture(GRenderer* pRenderer, const std::vector<u8>& rgba, UInt width, UInt height)
{
    GTexture* pTexture = pRenderer->CreateTexture();
    if (!pTexture->InitTexture(int(width), int(height), GImageBase::Image_ARGB_8888, 0, 0, 0))
    {
        pTexture->Release();
        return nullptr;
    }
    GImageBase image;
    image.Format = GImageBase::Image_ARGB_8888;
    image.Width = width;
    image.Height = height;
    image.Pitch = width * 4;
    image.pData = const_cast<UByte*>(rgba.data());
    image.DataSize = UInt(rgba.size());
    GTexture::UpdateRect all = {0, 0, int(width), int(height), 0, 0};
    pTexture->Update(0, 1, &all, &image);
    return pTexture;
}

/// The movies' images on the renderer: font atlases from the PNG MkData wrote beside the movie, and
/// "Checker.png" as a 2 x 2 checker of yellow and blue 4 x 4 blocks.
class GoldenImageCreator : public GFxImageCreator
{
public:
    GImageInfoBase* CreateImage(const GFxImageCreateInfo& info) override
    {
        const GFxImageFileInfo* pFile = info.pFileInfo;
        GRenderer* pRenderer = info.pRenderConfig ? info.pRenderConfig->GetRenderer() : nullptr;
        if (!pFile || !pRenderer)
            return nullptr;
        std::vector<u8> rgba;
        u32 width = 0, height = 0;
        if (std::string(pFile->pFileName) == "Checker.png")
        {
            width = height = 8;
            for (u32 y = 0; y < 8; ++y)
                for (u32 x = 0; x < 8; ++x)
                {
                    const bool yellow = ((x / 4) ^ (y / 4)) & 1;
                    const u8 texel[4] = {u8(yellow ? 255 : 0), u8(yellow ? 255 : 0), u8(yellow ? 0 : 255), 255};
                    rgba.insert(rgba.end(), texel, texel + 4);
                }
        }
        else if (!GXCaptureReadPng((std::string(VQ_FIXTURE_DIR "/") + pFile->pFileName).c_str(), &rgba, &width,
                                   &height))
            return nullptr;
        GTexture* pTexture = MakeColourTexture(pRenderer, rgba, width, height);
        GImageInfo* pInfo = new GImageInfo(pTexture, pFile->TargetWidth ? pFile->TargetWidth : width,
                                           pFile->TargetHeight ? pFile->TargetHeight : height);
        if (pTexture)
            pTexture->Release();
        return pInfo;
    }
};

class UIGoldenTest : public UIRendererTest
{
protected:
    void SetUp() override
    {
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
        pOpener->m_Files[pName].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        GPtr<GoldenImageCreator> pCreator(new GoldenImageCreator);
        GPtr<GFxRenderConfig> pConfig(new GFxRenderConfig(m_pRenderer, 0));
        GFxLoader loader;
        loader.SetFileOpener(pOpener);
        loader.SetImageCreator(pCreator);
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
    m_pRenderer->BeginDisplay(GColor(), viewport, 0.0f, float(Width), 0.0f, float(Height));
    m_pRenderer->SetCxform(Cxform());
    const UInt32 colours[3] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu};
    GRenderer::BitmapDesc list[3];
    for (int i = 0; i < 3; ++i)
    {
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
    EXPECT_EQ(0, m_pRenderer->StencilCounter);
    EXPECT_TRUE(GXMatchesGolden("ui_masks", Picture(), Width, Height));
    EXPECT_TRUE(TakeMessages().empty());
}
} // namespace
