#pragma once
// The kit's software image resampler (GRenderer::ResizeImage on the console's renderer): scales an
// uncompressed image to another size with bilinear filtering, optionally widening 3-byte colour to
// 4 bytes with opaque alpha. Byte i of a source texel goes to byte i of the destination texel.
#include "Platform/Scaleform/GSystem.h"

enum GResizeImageType
{
    GResize_RGBToRGBA,
    GResize_RGBAToRGBA,
    GResize_Gray,
};

/// The two source texels a destination texel `position` of `dstSize` falls between, and the weight
/// of the second in 1/256. Texel centres map onto texel centres; integer steps keep the result exact
/// across hosts.
struct GResampleTap
{
    GResampleTap(int position, int dstSize, int srcSize)
    {
        int s = ((2 * position + 1) * srcSize * 128) / dstSize - 128;
        s = s < 0 ? 0 : s;
        First = s >> 8 < srcSize - 1 ? s >> 8 : srcSize - 1;
        Second = First + 1 < srcSize ? First + 1 : First;
        Weight = First == srcSize - 1 ? 0 : s & 0xFF;
    }
    int First, Second, Weight;
};

/// Pitches in bytes; sizes at least 1 texel.
inline void GRenderer_ResizeImage(UByte* pDst, int dstWidth, int dstHeight, int dstPitch, const UByte* pSrc,
                                  int srcWidth, int srcHeight, int srcPitch, GResizeImageType type)
{
    const int srcBytes = type == GResize_RGBToRGBA ? 3 : type == GResize_Gray ? 1 : 4;
    const int dstBytes = type == GResize_Gray ? 1 : 4;
    for (int y = 0; y < dstHeight; ++y)
    {
        const GResampleTap row(y, dstHeight, srcHeight);
        const int y0 = row.First, y1 = row.Second, fy = row.Weight;
        for (int x = 0; x < dstWidth; ++x)
        {
            const GResampleTap column(x, dstWidth, srcWidth);
            const int x0 = column.First, x1 = column.Second, fx = column.Weight;
            UByte* pOut = pDst + y * dstPitch + x * dstBytes;
            for (int c = 0; c < dstBytes; ++c)
            {
                if (c >= srcBytes)
                {
                    pOut[c] = 255;
                    continue;
                }
                const int a = pSrc[y0 * srcPitch + x0 * srcBytes + c], b = pSrc[y0 * srcPitch + x1 * srcBytes + c];
                const int d = pSrc[y1 * srcPitch + x0 * srcBytes + c], e = pSrc[y1 * srcPitch + x1 * srcBytes + c];
                const int top = a * (256 - fx) + b * fx, bottom = d * (256 - fx) + e * fx;
                pOut[c] = UByte((top * (256 - fy) + bottom * fy + 32768) >> 16);
            }
        }
    }
}
