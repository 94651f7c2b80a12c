#pragma once
// Clipping of polygons in clip space. With clipping on: near (z >= -w), far (z <= 0) and a guard
// band of 4 w around x and y. With clipping off only the guard band and w > 0 are enforced, so
// no primitive reaches the rasteriser with coordinates it cannot hold; depth then clamps.
#include "Platform/Console/GX/GXTransform.h"

/// A vertex carried through clipping: position and attributes as floats.
struct GXClipVertex
{
    f32 clip[4];
    f32 color[8];
    f32 tc[GX_MAX_TEXCOORD][3];
};

enum
{
    GX_CLIP_MAX_VERTS = 16,
};

void GXClipVertexFrom(const GXVertexOut& in, u32 numTex, GXClipVertex* out);
/// True when the vertex needs no clipping against any plane in force.
bool GXClipInside(const GXClipVertex& v);
/// Clips the polygon `in` (`n` vertices) into `out`; returns the vertex count left (0: gone).
u32 GXClipPolygon(const GXClipVertex* in, u32 n, u32 numTex, GXClipVertex* out);
/// Clips a line in place; false when nothing is left.
bool GXClipLine(GXClipVertex& a, GXClipVertex& b, u32 numTex);
