#pragma once
// Vertex decode: one vertex of a format slot out of the command stream and the indexed arrays.
#include "Platform/Console/GX/GXState.h"

/// A vertex as its attributes arrive, before transform. Missing attributes keep the defaults of
/// GXVertexDecode (matrix indices from the current matrices, colours white, the rest zero).
struct GXDecodedVertex
{
    u32 pnIdx;
    u32 texMtxIdx[GX_MAX_TEXCOORD];
    f32 pos[3];
    /// Normal, binormal, tangent.
    f32 nbt[3][3];
    GXColor clr[2];
    f32 tex[GX_MAX_TEXCOORD][2];
    u8 hasNormal;
};

/// Decodes one vertex from `stream` (big-endian, `avail` bytes). Returns the bytes used, or 0
/// when the stream is too short.
u32 GXVertexDecode(GXVtxFmt fmt, const u8* stream, u32 avail, GXDecodedVertex* out);
