#pragma once
// The embedded frame buffer: 640 x 528 words of 24-bit colour and 24-bit depth. The pixel format
// only says how the words are read and written, so switching formats reinterprets the stored bits:
//   RGB8_Z24:   colour rrrrrrrr gggggggg bbbbbbbb, alpha reads 255; depth 24 bits.
//   RGBA6_Z24:  colour rrrrrr gggggg bbbbbb aaaaaa; depth 24 bits.
//   RGB565_Z16: colour in the low 16 bits rrrrr gggggg bbbbb (the high 8 written as 0), alpha
//               reads 255; depth in the low 16 bits (the top 16 bits of a 24-bit depth).
// Reads widen by repeating the top bits (6 bits v -> v << 2 | v >> 4). Coordinates are EFB pixels;
// these calls check nothing, callers stay inside GX_EFB_WIDTH x GX_EFB_HEIGHT.
#include "Platform/Console/GX/GXTypes.h"

u32 GXEfbReadColorWord(u32 x, u32 y);
void GXEfbWriteColorWord(u32 x, u32 y, u32 word);
u32 GXEfbReadDepthWord(u32 x, u32 y);
void GXEfbWriteDepthWord(u32 x, u32 y, u32 word);

/// The pixel format in force (GXSetPixelFmt).
GXPixelFmt GXEfbGetPixelFmt();
u32 GXEfbEncodeColor(GXPixelFmt fmt, GXColor color);
GXColor GXEfbDecodeColor(GXPixelFmt fmt, u32 word);
/// 24-bit depth to the stored word of `fmt`, and back to 24 bits.
u32 GXEfbEncodeDepth(GXPixelFmt fmt, u32 z24);
u32 GXEfbDecodeDepth(GXPixelFmt fmt, u32 word);

/// Colour and depth of one pixel through the current format.
GXColor GXEfbReadColor(u32 x, u32 y);
void GXEfbWriteColor(u32 x, u32 y, GXColor color);
u32 GXEfbReadDepth(u32 x, u32 y);
void GXEfbWriteDepth(u32 x, u32 y, u32 z24);

/// Fills a rectangle (clipped to the EFB) with a colour and depth through the current format.
void GXEfbFill(u32 left, u32 top, u32 wd, u32 ht, GXColor color, u32 z24);
/// Copies a rectangle (clipped to the EFB) out as 8-bit RGBA rows of `wd` pixels.
void GXEfbReadRgba(u32 left, u32 top, u32 wd, u32 ht, u8* out);
