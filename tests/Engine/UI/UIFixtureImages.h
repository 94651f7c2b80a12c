#pragma once
// The images of the UI renderer's fixture movies (tests and benchmarks): run-time kit textures on the
// renderer, made from the font atlas PNGs MkData writes and from a checker made here.
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Scaleform/GFxLoader.h"

#include <string>
#include <vector>

/// A run-time colour texture of `rgba` rows (red, green, blue, alpha bytes).
inline GTexture* MakeColourTexture(GRenderer* pRenderer, const std::vector<u8>& rgba, UInt width, UInt height)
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

/// Fixture movies' images on the renderer: font atlases from the PNG MkData wrote beside the movie
/// (in `pFolder`), and
/// "Checker.png" as a 2 x 2 checker of yellow and blue 4 x 4 blocks.
class UIFixtureImageCreator : public GFxImageCreator
{
public:
    explicit UIFixtureImageCreator(const char* pFolder) : m_Folder(pFolder) {}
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
        else if (!GXCaptureReadPng((m_Folder + "/" + pFile->pFileName).c_str(), &rgba, &width, &height))
            return nullptr;
        GTexture* pTexture = MakeColourTexture(pRenderer, rgba, width, height);
        GImageInfo* pInfo = new GImageInfo(pTexture, pFile->TargetWidth ? pFile->TargetWidth : width,
                                           pFile->TargetHeight ? pFile->TargetHeight : height);
        if (pTexture)
            pTexture->Release();
        return pInfo;
    }

private:
    std::string m_Folder;
};
