#pragma once
// Vertex transform: position and normal matrices, projection, lighting and texture-coordinate
// generation, giving clip-space vertices for the clipper and rasteriser.
#include "Platform/Console/GX/GXVertex.h"

struct GXVertexOut
{
    /// Clip space: x, y in -w..w, z in -w..0 (near..far).
    f32 clip[4];
    GXColor color[2];
    /// Generated s, t, q per coordinate (divided by q per pixel).
    f32 tc[GX_MAX_TEXCOORD][3];
};

void GXTransformVertex(const GXDecodedVertex& in, GXVertexOut* out);
