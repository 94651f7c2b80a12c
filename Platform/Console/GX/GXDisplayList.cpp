#include "Platform/Console/GX/GXDisplayList.h"

#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/GXTransform.h"
#include "Platform/Console/GX/GXVertex.h"

#include <vector>

namespace
{
bool IsPrimitive(u8 op)
{
    switch (op & GX_PRIMITIVE_MASK)
    {
    case GX_QUADS:
    case GX_TRIANGLES:
    case GX_TRIANGLESTRIP:
    case GX_TRIANGLEFAN:
    case GX_LINES:
    case GX_LINESTRIP:
    case GX_POINTS:
        return true;
    default:
        return false;
    }
}
} // namespace

u32 GXRunPrimitive(u8 prim, GXVtxFmt fmt, const u8* data, u32 avail, u32 count)
{
    static thread_local std::vector<GXVertexOut> s_Verts;
    s_Verts.resize(count);
    u32 used = 0;
    for (u32 i = 0; i < count; ++i)
    {
        GXDecodedVertex in;
        u32 n = GXVertexDecode(fmt, data + used, avail - used, &in);
        if (n == 0 && GXGetVtxSize(fmt) != 0)
            return 0;
        used += n;
        GXTransformVertex(in, &s_Verts[i]);
    }
    GXRasterPrimitive(prim & GX_PRIMITIVE_MASK, s_Verts.data(), count);
    return used;
}

void GXCallDisplayList(const void* list, u32 nbytes)
{
    const u8* p = (const u8*)list;
    if (!p && nbytes)
    {
        GXWarn(20, "GXCallDisplayList: null list of %u bytes", nbytes);
        return;
    }
    u32 pos = 0;
    while (pos < nbytes)
    {
        u8 op = p[pos];
        if (op == GX_CMD_NOP || op == GX_CMD_INVL_VC)
        {
            ++pos;
            continue;
        }
        if (!IsPrimitive(op))
        {
            GXWarn(21, "GXCallDisplayList: unknown command 0x%02X at byte %u; the rest of the list is skipped", op,
                   pos);
            break;
        }
        if (pos + 3 > nbytes)
        {
            GXWarn(22, "GXCallDisplayList: primitive header cut off at byte %u", pos);
            break;
        }
        u32 count = ((u32)p[pos + 1] << 8) | p[pos + 2];
        GXVtxFmt fmt = (GXVtxFmt)(op & GX_VAT_MASK);
        pos += 3;
        u32 need = count * GXGetVtxSize(fmt);
        if (need > nbytes - pos)
        {
            GXWarn(23, "GXCallDisplayList: %u vertices need %u bytes, %u left", count, need, nbytes - pos);
            break;
        }
        GXRunPrimitive(op, fmt, p + pos, need, count);
        pos += need;
    }
    GXRasterFlush();
}
