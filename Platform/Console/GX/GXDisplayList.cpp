#include "Platform/Console/GX/GXDisplayList.h"

#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/GXTransform.h"
#include "Platform/Console/GX/GXVertex.h"

#include <cstring>
#include <vector>

namespace
{
const u32 kCacheEntries = 1024;
const u32 kCacheKeyBytes = 32;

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

// Post-transform vertex cache. No state can change inside one command stream call, so a vertex
// whose bytes (and format) match a cached one transforms to the same result: indexed meshes then
// decode and light each shared vertex once. Entries of earlier calls are told apart by generation.
struct CachedVertex
{
    u64 generation;
    u32 size;
    u8 fmt;
    u8 key[kCacheKeyBytes];
    GXVertexOut out;
};

CachedVertex s_Cache[kCacheEntries];
u64 s_CacheGeneration = 1;

u32 HashKey(const u8* bytes, u32 size, u8 fmt)
{
    u32 h = 2166136261u ^ fmt;
    for (u32 i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h & (kCacheEntries - 1);
}
} // namespace

void GXVertexCacheInvalidate()
{
    ++s_CacheGeneration;
}

u32 GXRunPrimitive(u8 prim, GXVtxFmt fmt, const u8* data, u32 avail, u32 count)
{
    static std::vector<GXVertexOut> s_Verts;
    s_Verts.resize(count);
    u32 size = GXGetVtxSize(fmt);
    if ((u64)size * count > avail)
        return 0;
    bool cacheable = size > 0 && size <= kCacheKeyBytes;
    u32 used = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const u8* bytes = data + used;
        CachedVertex* entry = nullptr;
        if (cacheable)
        {
            entry = &s_Cache[HashKey(bytes, size, (u8)fmt)];
            if (entry->generation == s_CacheGeneration && entry->size == size && entry->fmt == (u8)fmt &&
                std::memcmp(entry->key, bytes, size) == 0)
            {
                s_Verts[i] = entry->out;
                used += size;
                continue;
            }
        }
        GXDecodedVertex in;
        u32 n = GXVertexDecode(fmt, bytes, avail - used, &in);
        if (n == 0 && size != 0)
            return 0;
        used += n;
        GXTransformVertex(in, &s_Verts[i]);
        if (entry)
        {
            entry->generation = s_CacheGeneration;
            entry->size = size;
            entry->fmt = (u8)fmt;
            std::memcpy(entry->key, bytes, size);
            entry->out = s_Verts[i];
        }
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
    GXVertexCacheInvalidate();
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
