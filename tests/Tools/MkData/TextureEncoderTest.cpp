#include "Platform/Console/GX/GX.h"
#include "Tools/MkData/TextureFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using MkData::Rgba;

// The encoder writes each format's tiled layout; the GX stand-in's decoder reads it back. A texel
// in the wrong place shows as a colour far off its pixel, so random pixels catch layout faults that
// smooth ones would hide; the tolerance is each format's quantisation.
TEST(TextureEncoderTest, EveryFormatDecodesBackThroughTheGXStandIn)
{
    struct Case
    {
        const char* pName;
        GXTexFmt format;
        int colorStep; // largest error of a colour channel
        int alphaStep;
        bool intensity; // the format keeps one grey level
    } cases[] = {
        {"I4", GX_TF_I4, 17, 0, true},         {"I8", GX_TF_I8, 0, 0, true},
        {"IA4", GX_TF_IA4, 17, 17, true},      {"IA8", GX_TF_IA8, 0, 0, true},
        {"RGB565", GX_TF_RGB565, 8, 0, false}, {"RGB5A3", GX_TF_RGB5A3, 17, 36, false},
        {"RGBA8", GX_TF_RGBA8, 0, 0, false},
    };
    // Sizes that end inside a tile as well as on its edge.
    const unsigned sizes[][2] = {{16, 8}, {13, 7}, {1, 1}};
    std::srand(42);
    for (const Case& c : cases)
        for (const auto& size : sizes)
        {
            SCOPED_TRACE(testing::Message() << c.pName << " " << size[0] << "x" << size[1]);
            unsigned w = size[0], h = size[1];
            std::vector<Rgba> pixels(w * h);
            for (Rgba& p : pixels)
            {
                p = Rgba{uint8_t(std::rand()), uint8_t(std::rand()), uint8_t(std::rand()), uint8_t(std::rand())};
                if (c.intensity)
                    p.g = p.b = p.r;
                if (c.format == GX_TF_RGB5A3 && std::rand() % 2)
                    p.a = 255;
            }
            std::vector<uint8_t> image = MkData::EncodeTextureLevel(pixels.data(), nullptr, w, h, c.format);
            ASSERT_EQ(GXGetTexBufferSize(u16(w), u16(h), c.format, 0, 0), image.size());
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x)
                {
                    const Rgba& p = pixels[y * w + x];
                    GXColor got = GXTextureDecodeTexel(image.data(), c.format, w, x, y, nullptr);
                    // Intensity-only formats read their grey as alpha too.
                    bool greyAlpha = c.format == GX_TF_I4 || c.format == GX_TF_I8;
                    int alpha = greyAlpha ? p.r : c.format == GX_TF_RGB565 ? 255 : p.a;
                    int alphaStep = greyAlpha ? c.colorStep : c.format == GX_TF_RGB5A3 && p.a == 255 ? 0 : c.alphaStep;
                    int colorStep = c.format == GX_TF_RGB5A3 && p.a == 255 ? 8 : c.colorStep;
                    ASSERT_LE(std::abs(got.r - p.r), colorStep) << x << "," << y;
                    ASSERT_LE(std::abs(got.g - p.g), colorStep) << x << "," << y;
                    ASSERT_LE(std::abs(got.b - p.b), colorStep) << x << "," << y;
                    ASSERT_LE(std::abs(got.a - alpha), alphaStep) << x << "," << y;
                }
        }
}

TEST(TextureEncoderTest, ColourIndicesDecodeThroughTheirPalette)
{
    const unsigned w = 20, h = 6;
    std::vector<Rgba> pixels(w * h);
    std::vector<uint8_t> indices(w * h);
    std::vector<uint8_t> palette(512);
    for (unsigned i = 0; i < 256; ++i)
    {
        uint16_t entry = MkData::EncodePaletteEntry(Rgba{uint8_t(i), uint8_t(255 - i), 0, 255}, GX_TL_RGB565);
        palette[i * 2] = uint8_t(entry >> 8), palette[i * 2 + 1] = uint8_t(entry);
    }
    for (unsigned i = 0; i < w * h; ++i)
        indices[i] = uint8_t(i * 7);
    std::vector<uint8_t> image = MkData::EncodeTextureLevel(pixels.data(), indices.data(), w, h, GX_TF_C8);
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, palette.data(), GX_TL_RGB565, 256);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            GXColor got = GXTextureDecodeTexel(image.data(), GX_TF_C8, w, x, y, &tlut);
            uint8_t index = indices[y * w + x];
            ASSERT_LE(std::abs(got.r - index), 8) << x << "," << y;
            ASSERT_LE(std::abs(got.g - (255 - index)), 4) << x << "," << y;
        }
    EXPECT_EQ(0xE3, MkData::Index332(Rgba{255, 0, 255, 255}));
}
} // namespace
