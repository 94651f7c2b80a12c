#pragma once
// Copies of an embedded-frame-buffer rectangle into memory in a texture's tiled encoding, with the 2 x 2 box
// filter, the vertical anti-alias copy filter and clear on copy.
#include "Platform/Console/GX/GXTexEnums.h"
#include "Platform/Console/GX/Pipeline/GXPixelTypes.h"
#include "Platform/Console/Types.h"

/// Copy state shared by texture copies and the display copy (clear values and filter).
struct GXCopyState
{
    u16 srcLeft, srcTop, srcWidth, srcHeight;
    u16 dstWidth, dstHeight;
    u32 dstFormat;
    u8 boxFilter;
    GXColor clearColor;
    u32 clearDepth;
    u8 antiAlias;
    u8 samplePattern[12][2];
    u8 verticalFilterEnable;
    u8 verticalFilter[7];
};

void GXCopyEncodeResetState(GXCopyState* state);
GXCopyState& GXCopyEncodeGetState();

/// True for the formats a texture copy can write: RGBA8, RGB565, RGB5A3, Z24X8, Z16, Z8, and the single-channel
/// A8, R8, G8, B8, RG8, GB8, Z8M, Z8L, Z16L.
bool GXCopyEncodeIsSupported(u32 format);

/// False, reported through the verify callback, for a null destination or a format a copy cannot write.
bool GXCopyEncodeCheckTexture(const GXCopyState& state, const void* dest);

/// Encodes the state's source rectangle of `view` into `dest` (`GXGetTexBufferSize` bytes for the destination
/// size and format); with the box filter every destination texel averages a 2 x 2 block. With `clear`, only the
/// source rectangle is then cleared (`GXCopyEncodeClear`). An unsupported format or a null destination
/// is reported through the verify callback and copies nothing.
void GXCopyEncodeTexture(const GXCopyState& state, const GXEfbView& view, void* dest, bool clear);

/// Fills [left, right) x [top, bottom) of `view` with the clear colour and depth through the colour, alpha and depth
/// update masks of the pixel state; texture and display copies both clear this way.
void GXCopyEncodeClear(const GXCopyState& state, const GXEfbView& view, u32 left, u32 top, u32 right, u32 bottom);

void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height);
/// `width` x `height` is the size of the texture written (half the source with `boxFilter`).
void GXSetTexCopyDst(u16 width, u16 height, GXTexFmt format, u8 boxFilter);
/// Copies from the frame buffer bound with `GXPixelBindEfb`.
void GXCopyTex(void* dest, u8 clear);
void GXSetCopyClear(GXColor color, u32 depth);
/// Without `verticalFilterEnable` the copy uses the identity filter (0, 0, 21, 22, 21, 0, 0).
void GXSetCopyFilter(u8 antiAlias, const u8 samplePattern[12][2], u8 verticalFilterEnable, const u8 verticalFilter[7]);
