#pragma once
// MkData's `texture` command: a texture file (14-byte header, then the texels in the graphics
// processor's tiled layout) from pixels of a PNG file or a generator. README.md in this folder
// gives the text form.
#include <cstdint>
#include <string>
#include <vector>

namespace MkData
{
struct Rgba
{
    uint8_t r, g, b, a;
};

/// Texel formats the encoder writes: I4, I8, IA4, IA8, RGB565, RGB5A3, RGBA8 and C8.
bool IsEncodableFormat(uint32_t format);
/// One level of `width` x `height` linear pixels in `format`'s tiled layout, whole tiles. C8 takes
/// its indices from `indices` (one a pixel); every other format ignores it.
std::vector<uint8_t> EncodeTextureLevel(const Rgba* pPixels, const uint8_t* pIndices, uint32_t width, uint32_t height,
                                        uint32_t format);
/// A palette entry of a file palette format (GX_TL_IA8, GX_TL_RGB565, GX_TL_RGB5A3).
uint16_t EncodePaletteEntry(const Rgba& color, uint32_t tlutFormat);
/// The fixed 3-3-2 index of a colour.
uint8_t Index332(const Rgba& color);

/// The texture file: the 14-byte header (flags: 0x01 mipmaps follow, 0x02 the 3-3-2 palette) and
/// the texel data as given.
std::string TextureFileBytes(uint32_t width, uint32_t height, uint32_t format, uint32_t tlutFormat, uint32_t flags,
                             const std::vector<uint8_t>& data);
/// `folder` is where a relative PNG file name is looked for.
std::string MakeTexture(const std::string& text, const std::string& fileName, const std::string& folder);
} // namespace MkData
