/*
 * Holds the vertex layout in g_GX, decodes vertices by it and collects the vertices of one
 * primitive at a time. Between GXBegin and GXEnd the vertex calls append big-endian bytes to a
 * shared buffer; GXEnd checks its length against GXGetVtxSize, then either appends the primitive
 * to the open display list or records and runs it. GXGetVtxSize and GXVertexDecode walk the same
 * descriptors in attribute order, so a change to one layout rule must be made in both.
 */
#include "Platform/Console/GX/GXVertex.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXDisplayList.h"
#include "Platform/Console/GX/GXRaster.h"

#include <cstring>
#include <vector>

namespace
{
// Numeric components only: the format's type field also carries colour types, which go through
// ColorSize. The default is the 4-byte float.
u32 ComponentSize(u32 type)
{
    switch (type)
    {
    case GX_U8:
    case GX_S8:
        return 1;
    case GX_U16:
    case GX_S16:
        return 2;
    default:
        return 4;
    }
}

u32 ColorSize(u32 type)
{
    switch (type)
    {
    case GX_RGB565:
    case GX_RGBA4:
        return 2;
    case GX_RGB8:
    case GX_RGBA6:
        return 3;
    default:
        return 4;
    }
}

// A normal has 9 components for both NBT layouts, three vectors of three. Colours fall through to
// 0, so AttrDataSize has to sort them out first.
u32 ComponentCount(u32 attr, u32 cnt)
{
    if (attr == GX_VA_POS)
        return cnt == GX_POS_XY ? 2 : 3;
    if (attr == GX_VA_NRM)
        return cnt == GX_NRM_XYZ ? 3 : 9;
    if (attr >= GX_VA_TEX0 && attr <= GX_VA_TEX7)
        return cnt == GX_TEX_S ? 1 : 2;
    return 0;
}

// Bytes of one attribute's data as it sits in an array element or directly in the stream.
u32 AttrDataSize(u32 attr, const GXAttrFmt& f)
{
    if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1)
        return ColorSize(f.type);
    return ComponentCount(attr, f.cnt) * ComponentSize(f.type);
}

// Big-endian bytes 12 34 give 0x1234. The host-order path fills the lowest-addressed bytes of a
// zeroed word, so 1- and 2-byte values rely on a little-endian host.
inline u32 Load(const u8* p, u32 size, bool bigEndian)
{
    u32 v = 0;
    if (bigEndian)
    {
        for (u32 i = 0; i < size; ++i)
            v = (v << 8) | p[i];
    }
    else
    {
        std::memcpy(&v, p, size);
    }
    return v;
}

f32 ReadComponent(const u8* p, u32 type, u32 frac, bool bigEndian)
{
    u32 raw = Load(p, ComponentSize(type), bigEndian);
    // An integer is divided by 2 to the power frac: raw 384 with frac 8 gives 1.5. The mask keeps
    // the shift below 32, where it is defined.
    f32 scale = 1.0f / (f32)(1u << (frac & 31));
    switch (type)
    {
    case GX_U8:
        return (f32)(u8)raw * scale;
    case GX_S8:
        // The narrowing cast restores the sign that Load drops: 0xC0 becomes -64, which is -1.0
        // with frac 6.
        return (f32)(s8)(u8)raw * scale;
    case GX_U16:
        return (f32)(u16)raw * scale;
    case GX_S16:
        return (f32)(s16)(u16)raw * scale;
    default:
    {
        f32 f;
        // Floats ignore frac; Load has already put the bits in host order, so they are only
        // reinterpreted.
        std::memcpy(&f, &raw, 4);
        return f;
    }
    }
}

// Widens every colour format to 8 bits a channel. Formats without alpha come out opaque.
GXColor ReadColor(const u8* p, u32 type, bool bigEndian)
{
    u32 v = Load(p, ColorSize(type), bigEndian);
    switch (type)
    {
    case GX_RGB565:
    {
        u32 r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        // The top bits are repeated in the empty low bits so that full scale stays full: 31 gives
        // 248 | 7 = 255, and 0 stays 0.
        return GXColor{(u8)((r << 3) | (r >> 2)), (u8)((g << 2) | (g >> 4)), (u8)((b << 3) | (b >> 2)), 255};
    }
    case GX_RGB8:
        return GXColor{(u8)(v >> 16), (u8)(v >> 8), (u8)v, 255};
    // The fourth byte is loaded but dropped, so the channels sit one byte higher than in GX_RGB8.
    case GX_RGBX8:
        return GXColor{(u8)(v >> 24), (u8)(v >> 16), (u8)(v >> 8), 255};
    case GX_RGBA4:
    {
        u32 r = (v >> 12) & 15, g = (v >> 8) & 15, b = (v >> 4) & 15, a = v & 15;
        // Times 17 repeats the 4 bits in both halves of the byte: 8 becomes 0x88, 15 becomes 255.
        return GXColor{(u8)(r * 17), (u8)(g * 17), (u8)(b * 17), (u8)(a * 17)};
    }
    case GX_RGBA6:
    {
        u32 r = (v >> 18) & 63, g = (v >> 12) & 63, b = (v >> 6) & 63, a = v & 63;
        return GXColor{(u8)((r << 2) | (r >> 4)), (u8)((g << 2) | (g >> 4)), (u8)((b << 2) | (b >> 4)),
                       (u8)((a << 2) | (a >> 4))};
    }
    default:
        return GXColor{(u8)(v >> 24), (u8)(v >> 16), (u8)(v >> 8), (u8)v};
    }
}

// Shared by the single and the list call, which do their own recording. A rejected format leaves
// the slot as it was.
void SetFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac)
{
    if (GXEnumWord(fmt) >= GX_MAX_VTXFMT)
    {
        GXWarn(10, "GXSetVtxAttrFmt: format slot %u out of range", GXEnumWord(fmt));
        return;
    }
    // NBT has no slot of its own; it shares the normal's.
    u32 a = GXEnumWord(attr) == GX_VA_NBT ? (u32)GX_VA_NRM : GXEnumWord(attr);
    if (a < GX_VA_POS || a > GX_VA_TEX7)
    {
        GXWarn(11, "GXSetVtxAttrFmt: attribute %u has no format", GXEnumWord(attr));
        return;
    }
    bool isColor = a == GX_VA_CLR0 || a == GX_VA_CLR1;
    // The upper type limit depends on the attribute because colour and numeric types are separate
    // ranges in the same field.
    if (GXEnumWord(cnt) > 2 || GXEnumWord(type) > (isColor ? (u32)GX_RGBA8 : (u32)GX_F32))
    {
        GXWarn(12, "GXSetVtxAttrFmt: bad count %u or type %u for attribute %u", GXEnumWord(cnt), GXEnumWord(type),
               GXEnumWord(attr));
        return;
    }
    // Without this an NBT attribute given the XYZ count would be sized as 3 components instead of
    // 9.
    if (attr == GX_VA_NBT && cnt == GX_NRM_XYZ)
        cnt = GX_NRM_NBT;
    u8 f = frac;
    // Normals ignore the caller's frac, so 1.0 is 64 in 8-bit data and 16384 in 16-bit data.
    // Floats get 14 too, which ReadComponent does not use.
    if (a == GX_VA_NRM)
        f = (type == GX_S8 || type == GX_U8) ? 6 : 14;
    g_GX.fmt[fmt][a] = GXAttrFmt{(u8)cnt, (u8)type, (u8)(f & 31)};
}

// Vertex bytes in stream layout. GXBegin empties it, so bytes put before a GXBegin are dropped.
std::vector<u8> s_Immediate;
u8 s_ImmPrim = 0;
u8 s_ImmFmt = 0;
u16 s_ImmCount = 0;
bool s_InBegin = false;

// The display list GXBeginDisplayList opened, if any.
u8* s_pList = nullptr;
u32 s_ListCapacity = 0;
u32 s_ListSize = 0;
// Stays set until the next GXBeginDisplayList; one primitive that does not fit makes the whole
// list count as failed.
bool s_ListOverflow = false;

void Put8(u8 v)
{
    s_Immediate.push_back(v);
}
// High byte first, to match the big-endian read in Load.
void Put16(u16 v)
{
    Put8((u8)(v >> 8));
    Put8((u8)v);
}
void Put32(u32 v)
{
    Put16((u16)(v >> 16));
    Put16((u16)v);
}
// Writes the float's bit pattern: 1.0f becomes 3F 80 00 00.
void PutF(f32 f)
{
    u32 v;
    std::memcpy(&v, &f, 4);
    Put32(v);
}
} // namespace

void GXClearVtxDesc()
{
    GXTraceCall("GXClearVtxDesc");
    GX_RECORD0(GXClearVtxDesc);
    for (u32 i = 0; i < GX_VA_MAX_ATTR; ++i)
        g_GX.desc[i] = GX_NONE;
}

void GXSetVtxDesc(GXAttr attr, GXAttrType type)
{
    GXTraceCall("GXSetVtxDesc");
    GX_RECORD(GXSetVtxDesc, attr, type);
    u32 a = GXEnumWord(attr) == GX_VA_NBT ? (u32)GX_VA_NRM : GXEnumWord(attr);
    if (a > GX_VA_TEX7 || GXEnumWord(type) > GX_INDEX16)
    {
        GXWarn(13, "GXSetVtxDesc: bad attribute %u or type %u", GXEnumWord(attr), GXEnumWord(type));
        return;
    }
    // Matrix indices are one byte in the stream whatever type was asked for; the size and decode
    // loops count on that.
    if (a < GX_VA_POS && type != GX_NONE)
        type = GX_DIRECT;
    g_GX.desc[a] = type;
}

void GXSetVtxDescv(const GXVtxDescList* list)
{
    GXTraceCall("GXSetVtxDescv");
    // Stops at GX_VA_NULL, or after GX_VA_MAX_ATTR + 1 entries if the terminator is missing. Going
    // through GXSetVtxDesc checks and records each entry.
    for (u32 i = 0; i < GX_VA_MAX_ATTR + 1 && list[i].attr != GX_VA_NULL; ++i)
        GXSetVtxDesc(list[i].attr, list[i].type);
}

void GXGetVtxDesc(GXAttr attr, GXAttrType* type)
{
    u32 a = attr == GX_VA_NBT ? (u32)GX_VA_NRM : (u32)attr;
    *type = a <= GX_VA_TEX7 ? g_GX.desc[a] : GX_NONE;
}

void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac)
{
    GXTraceCall("GXSetVtxAttrFmt");
    GX_RECORD(GXSetVtxAttrFmt, fmt, attr, cnt, type, frac);
    SetFmt(fmt, attr, cnt, type, frac);
}

void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list)
{
    GXTraceCall("GXSetVtxAttrFmtv");
    for (u32 i = 0; i < GX_VA_MAX_ATTR + 1 && list[i].attr != GX_VA_NULL; ++i)
    {
        // Recorded entry by entry as single calls, since SetFmt itself records nothing.
        GX_RECORD(GXSetVtxAttrFmt, fmt, list[i].attr, list[i].cnt, list[i].type, list[i].frac);
        SetFmt(fmt, list[i].attr, list[i].cnt, list[i].type, list[i].frac);
    }
}

// Returns what SetFmt stored, which can differ from what was passed: a normal reports its fixed
// frac, and NBT reads the normal's slot.
void GXGetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt* cnt, GXCompType* type, u8* frac)
{
    u32 a = attr == GX_VA_NBT ? (u32)GX_VA_NRM : (u32)attr;
    if ((u32)fmt >= GX_MAX_VTXFMT || a >= GX_VA_MAX_ATTR)
    {
        *cnt = GX_POS_XY;
        *type = GX_U8;
        *frac = 0;
        return;
    }
    *cnt = (GXCompCnt)g_GX.fmt[fmt][a].cnt;
    *type = (GXCompType)g_GX.fmt[fmt][a].type;
    *frac = g_GX.fmt[fmt][a].frac;
}

// Has to follow GXSetArray, which resets the size to 0. While the size is 0, GXVertexDecode does
// no bounds check on the array.
void GXSetArraySize(GXAttr attr, size_t size)
{
    u32 a = GXEnumWord(attr) == GX_VA_NBT ? (u32)GX_VA_NRM : GXEnumWord(attr);
    if (a < GX_VA_MAX_ATTR)
        g_GX.arrays[a].size = size;
}

void GXSetArray(GXAttr attr, const void* base, u8 stride)
{
    GXTraceCall("GXSetArray");
    u32 a = GXEnumWord(attr) == GX_VA_NBT ? (u32)GX_VA_NRM : GXEnumWord(attr);
    if (a < GX_VA_POS || a > GX_LIGHT_ARRAY)
    {
        GXWarn(14, "GXSetArray: attribute %u has no array", GXEnumWord(attr));
        return;
    }
    g_GX.arrays[a] = GXArray{(const u8*)base, stride, 0};
}

// Stream bytes per vertex under the current descriptors. An 8-bit position index, a direct RGBA8
// colour and two direct float coordinates take 1 + 4 + 8 = 13. A bad slot gives 0.
u32 GXGetVtxSize(GXVtxFmt fmt)
{
    if ((u32)fmt >= GX_MAX_VTXFMT)
        return 0;
    u32 size = 0;
    for (u32 a = 0; a <= GX_VA_TEX7; ++a)
    {
        GXAttrType t = g_GX.desc[a];
        if (t == GX_NONE)
            continue;
        if (a < GX_VA_POS)
        {
            size += 1;
            continue;
        }
        const GXAttrFmt& f = g_GX.fmt[fmt][a];
        // Counts only for indexed attributes. NBT3 stores a separate index for each of its three
        // vectors, hence three times this size.
        u32 indexSize = t == GX_INDEX8 ? 1 : 2;
        if (t == GX_DIRECT)
            size += AttrDataSize(a, f);
        else if (a == GX_VA_NRM && f.cnt == GX_NRM_NBT3)
            size += 3 * indexSize;
        else
            size += indexSize;
    }
    return size;
}

// Also returns 0 when an indexed attribute has no array or reads past its end; out may then be
// partly filled.
u32 GXVertexDecode(GXVtxFmt fmt, const u8* stream, u32 avail, GXDecodedVertex* out)
{
    // Defaults come first because absent attributes are skipped below.
    out->pnIdx = g_GX.currentPosMtx;
    for (u32 i = 0; i < GX_MAX_TEXCOORD; ++i)
    {
        out->texMtxIdx[i] = g_GX.texGen[i].mtx;
        out->tex[i][0] = out->tex[i][1] = 0.0f;
    }
    std::memset(out->pos, 0, sizeof(out->pos));
    std::memset(out->nbt, 0, sizeof(out->nbt));
    out->clr[0] = out->clr[1] = GXColor{255, 255, 255, 255};
    out->hasNormal = 0;

    const u8* p = stream;
    const u8* end = stream + avail;
    for (u32 a = 0; a <= GX_VA_TEX7; ++a)
    {
        GXAttrType t = g_GX.desc[a];
        if (t == GX_NONE)
            continue;
        if (a < GX_VA_POS)
        {
            if (p + 1 > end)
                return 0;
            if (a == GX_VA_PNMTXIDX)
                out->pnIdx = *p & 63;
            else
                out->texMtxIdx[a - GX_VA_TEX0MTXIDX] = *p & 63;
            ++p;
            continue;
        }
        const GXAttrFmt& f = g_GX.fmt[fmt][a];
        u32 dataSize = AttrDataSize(a, f);
        // NBT3 matters only for indexed normals; direct data lies packed like NBT.
        bool nbt3 = a == GX_VA_NRM && f.cnt == GX_NRM_NBT3;
        // Each source is (bytes, big-endian flag); NBT3 reads three indexed triples.
        const u8* src[3] = {nullptr, nullptr, nullptr};
        bool bigEndian = true;
        if (t == GX_DIRECT)
        {
            if (p + dataSize > end)
                return 0;
            src[0] = p;
            p += dataSize;
        }
        else
        {
            u32 indexSize = t == GX_INDEX8 ? 1 : 2;
            u32 count = nbt3 ? 3 : 1;
            if (p + indexSize * count > end)
                return 0;
            const GXArray& arr = g_GX.arrays[a];
            for (u32 k = 0; k < count; ++k)
            {
                // Indices are part of the stream, so they are big-endian even though the array
                // data they point to is in host order.
                u32 index = Load(p, indexSize, true);
                p += indexSize;
                if (!arr.base)
                {
                    GXWarn(15, "vertex attribute %u is indexed but has no array", a);
                    return 0;
                }
                src[k] = arr.base + (size_t)index * arr.stride;
                // End offset of this element. For NBT3 each index covers one vector, a third of
                // the data: with 16-bit components, 6 of the 18 bytes. Index 4 with stride 12 ends
                // at 48 + 6 = 54.
                const size_t elementEnd = (size_t)index * arr.stride + (nbt3 ? dataSize / 3 : dataSize);
                if (arr.size && elementEnd > arr.size)
                {
                    GXWarn(15, "vertex attribute %u reads element %u past the end of its array", a, index);
                    return 0;
                }
                // The last argument is the unit size of the data: 1 for colours, which are kept as
                // plain bytes.
                if (g_GXRecording)
                    GXRecordArrayUse(a, elementEnd, a == GX_VA_CLR0 || a == GX_VA_CLR1 ? 1 : ComponentSize(f.type));
            }
            bigEndian = false;
        }

        if (a == GX_VA_POS)
        {
            // With GX_POS_XY only two values are read and z keeps its default of 0.
            u32 n = ComponentCount(a, f.cnt);
            u32 cs = ComponentSize(f.type);
            for (u32 i = 0; i < n; ++i)
                out->pos[i] = ReadComponent(src[0] + i * cs, f.type, f.frac, bigEndian);
        }
        else if (a == GX_VA_NRM)
        {
            u32 cs = ComponentSize(f.type);
            u32 vectors = f.cnt == GX_NRM_XYZ ? 1 : 3;
            for (u32 v = 0; v < vectors; ++v)
            {
                // Indexed NBT3 takes each vector from its own element. Otherwise the vectors
                // follow each other: with 16-bit components the third starts at byte 12.
                const u8* base = nbt3 && src[v] ? src[v] : src[0] + v * 3 * cs;
                for (u32 i = 0; i < 3; ++i)
                    out->nbt[v][i] = ReadComponent(base + i * cs, f.type, f.frac, bigEndian);
            }
            out->hasNormal = 1;
        }
        else if (a == GX_VA_CLR0 || a == GX_VA_CLR1)
        {
            // Colour arrays hold the console's bytes (r, g, b, a; 16-bit colours big-endian), like the
            // command stream: only numeric arrays are swapped to host order at load.
            out->clr[a - GX_VA_CLR0] = ReadColor(src[0], f.type, true);
        }
        else
        {
            u32 n = ComponentCount(a, f.cnt);
            u32 cs = ComponentSize(f.type);
            for (u32 i = 0; i < n; ++i)
                out->tex[a - GX_VA_TEX0][i] = ReadComponent(src[0] + i * cs, f.type, f.frac, bigEndian);
        }
    }
    return (u32)(p - stream);
}

void GXBegin(GXPrimitive type, GXVtxFmt fmt, u16 nverts)
{
    GXTraceCall("GXBegin");
    u32 primitive = GXEnumWord(type);
    // The primitive's low bits must be clear, because GXEnd puts the format slot there. A rejected
    // call leaves any open primitive untouched.
    if (GXEnumWord(fmt) >= GX_MAX_VTXFMT || primitive < GX_QUADS || primitive > GX_POINTS || (primitive & GX_VAT_MASK))
    {
        GXWarn(19, "GXBegin: unknown primitive 0x%02X or format slot %u", primitive, GXEnumWord(fmt));
        return;
    }
    if (s_InBegin)
        GXWarn(16, "GXBegin inside GXBegin: the open primitive is dropped");
    s_Immediate.clear();
    s_ImmPrim = (u8)type;
    s_ImmFmt = (u8)fmt;
    s_ImmCount = nverts;
    s_InBegin = true;
}

void GXEnd()
{
    if (!s_InBegin)
    {
        GXWarn(17, "GXEnd without GXBegin");
        return;
    }
    s_InBegin = false;
    // Uses the descriptors and formats as they stand now, not at GXBegin, so they must not change
    // in between. Four vertices of 13 bytes need exactly 52.
    u32 expected = (u32)s_ImmCount * GXGetVtxSize((GXVtxFmt)(s_ImmFmt & 7));
    if (s_ImmFmt >= GX_MAX_VTXFMT || s_Immediate.size() != expected)
    {
        GXWarn(18, "GXEnd: %u bytes of vertex data for %u vertices of %u bytes", (u32)s_Immediate.size(),
               (u32)s_ImmCount, expected / (s_ImmCount ? s_ImmCount : 1));
        return;
    }
    // While a list is open the primitive is only stored, neither drawn nor recorded.
    if (s_pList)
    {
        // One command byte and a big-endian 16-bit vertex count precede the data: 52 bytes of
        // vertices take 55.
        const u32 bytes = 3 + (u32)s_Immediate.size();
        if (s_ListSize + bytes > s_ListCapacity)
        {
            s_ListOverflow = true;
            return;
        }
        u8* p = s_pList + s_ListSize;
        p[0] = (u8)(s_ImmPrim | s_ImmFmt);
        p[1] = (u8)(s_ImmCount >> 8);
        p[2] = (u8)s_ImmCount;
        std::memcpy(p + 3, s_Immediate.data(), s_Immediate.size());
        s_ListSize += bytes;
        return;
    }
    if (g_GXRecording)
        GXRecordPrimitive((u8)(s_ImmPrim | s_ImmFmt), s_ImmCount, s_Immediate.data(), (u32)s_Immediate.size());
    GXVertexCacheInvalidate();
    GXRunPrimitive(s_ImmPrim, (GXVtxFmt)s_ImmFmt, s_Immediate.data(), (u32)s_Immediate.size(), s_ImmCount);
    GXRasterEndDraw();
}

void GXBeginDisplayList(void* list, u32 size)
{
    GXTraceCall("GXBeginDisplayList");
    if (s_pList)
        GXWarn(22, "GXBeginDisplayList inside a display list: the open list is dropped");
    s_pList = static_cast<u8*>(list);
    // A null list opens nothing: s_pList stays null and primitives are still drawn at once.
    s_ListCapacity = list ? size : 0;
    s_ListSize = 0;
    s_ListOverflow = false;
}

u32 GXEndDisplayList()
{
    GXTraceCall("GXEndDisplayList");
    if (!s_pList)
    {
        GXWarn(23, "GXEndDisplayList without GXBeginDisplayList");
        return 0;
    }
    // Pads to a multiple of 32 bytes as far as the capacity allows: 55 bytes get 9 no-ops and
    // become 64.
    while (!s_ListOverflow && (s_ListSize & 31) != 0 && s_ListSize < s_ListCapacity)
        s_pList[s_ListSize++] = GX_CMD_NOP;
    const u32 size = s_ListOverflow ? 0 : s_ListSize;
    s_pList = nullptr;
    s_ListCapacity = s_ListSize = 0;
    return size;
}

// The vertex calls from here on check nothing against the descriptors. They must come in attribute
// order: matrix indices, position, normal, colours, texture coordinates. A wrong type shows only
// when GXEnd finds a different byte total, so s16 in place of u16 passes unnoticed.
void GXPosition3f32(f32 x, f32 y, f32 z)
{
    PutF(x);
    PutF(y);
    PutF(z);
}
// Needs GX_POS_XY; under an XYZ format the total falls a component short for each vertex.
void GXPosition2f32(f32 x, f32 y)
{
    PutF(x);
    PutF(y);
}
// The cast keeps the bits, so -2 goes out as FF FE and ReadComponent restores the sign.
void GXPosition3s16(s16 x, s16 y, s16 z)
{
    Put16((u16)x);
    Put16((u16)y);
    Put16((u16)z);
}
void GXPosition2s16(s16 x, s16 y)
{
    Put16((u16)x);
    Put16((u16)y);
}
void GXPosition3u16(u16 x, u16 y, u16 z)
{
    Put16(x);
    Put16(y);
    Put16(z);
}
void GXPosition3s8(s8 x, s8 y, s8 z)
{
    Put8((u8)x);
    Put8((u8)y);
    Put8((u8)z);
}
void GXPosition3u8(u8 x, u8 y, u8 z)
{
    Put8(x);
    Put8(y);
    Put8(z);
}
// For a position described as GX_INDEX16; the format's type then describes the array, not these
// two bytes.
void GXPosition1x16(u16 index)
{
    Put16(index);
}
void GXPosition1x8(u8 index)
{
    Put8(index);
}
// A normal has the same byte layout as a position; only the descriptor order tells the two apart.
void GXNormal3f32(f32 x, f32 y, f32 z)
{
    GXPosition3f32(x, y, z);
}
void GXNormal3s16(s16 x, s16 y, s16 z)
{
    GXPosition3s16(x, y, z);
}
void GXNormal3s8(s8 x, s8 y, s8 z)
{
    GXPosition3s8(x, y, z);
}
void GXNormal1x16(u16 index)
{
    Put16(index);
}
void GXNormal1x8(u8 index)
{
    Put8(index);
}
void GXColor4u8(u8 r, u8 g, u8 b, u8 a)
{
    Put8(r);
    Put8(g);
    Put8(b);
    Put8(a);
}
void GXColor3u8(u8 r, u8 g, u8 b)
{
    Put8(r);
    Put8(g);
    Put8(b);
}
// Gives the same bytes as GXColor4u8 with red in the top byte: 0xFF8000FF goes out as FF 80 00 FF.
void GXColor1u32(u32 rgba)
{
    Put32(rgba);
}
// The caller packs the channels; the 2 bytes suit GX_RGB565 or GX_RGBA4.
void GXColor1u16(u16 packed)
{
    Put16(packed);
}
void GXColor1x16(u16 index)
{
    Put16(index);
}
void GXColor1x8(u8 index)
{
    Put8(index);
}
void GXTexCoord2f32(f32 s, f32 t)
{
    PutF(s);
    PutF(t);
}
// Needs GX_TEX_S; the second coordinate then decodes as 0.
void GXTexCoord1f32(f32 s)
{
    PutF(s);
}
void GXTexCoord2s16(s16 s, s16 t)
{
    Put16((u16)s);
    Put16((u16)t);
}
void GXTexCoord2u16(u16 s, u16 t)
{
    Put16(s);
    Put16(t);
}
void GXTexCoord2s8(s8 s, s8 t)
{
    Put8((u8)s);
    Put8((u8)t);
}
void GXTexCoord2u8(u8 s, u8 t)
{
    Put8(s);
    Put8(t);
}
void GXTexCoord1x16(u16 index)
{
    Put16(index);
}
void GXTexCoord1x8(u8 index)
{
    Put8(index);
}
// Must precede the position. Decoding keeps only the low 6 bits.
void GXMatrixIndex1x8(u8 index)
{
    Put8(index);
}
