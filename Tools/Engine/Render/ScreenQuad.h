#pragma once
// The full-screen quad the screen passes (depth of field, cartoon outlines) draw: positions (-1, -1)
// to (1, 1) under an orthographic projection, each corner with base texture coordinates (0, 1),
// (1, 1), (1, 0), (0, 0) plus a per-set offset in frame-buffer pixels. Main thread only.
#include "Platform/Console/GX/GX.h"

class ScreenQuad
{
public:
    /// An offset in pixels: one unit is 1 / frame-buffer width across, 1 / EFB height down.
    struct Offset
    {
        float u;
        float v;
    };

    enum
    {
        MaxCoordinateSets = 8,
    };

    /// Orthographic over -1..1 in x and y (near 0, far 1); the identity in position matrix 0, made current.
    static void SetProjection();
    /// The active renderer's frame-buffer width and EFB height (640 x 456 without one).
    static u16 FrameWidth();
    static u16 FrameHeight();
    /// One GX_QUADS with direct float positions and `count` direct float coordinate sets (TEX0 onward),
    /// set i being the base plus `pOffsets[i]`; `count` 0 draws positions only.
    static void Draw(const Offset* pOffsets, int count);
};
