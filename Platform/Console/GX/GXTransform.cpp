/*
 * Keeps the matrices, projection and texture-coordinate rules in g_GX and runs decoded vertices
 * through them. The load calls fill three row memories: one shared by position and texture
 * matrices, one for normals and one for post-transform matrices. GXTransformVertex takes a vertex
 * to eye space and clip space, lights it, then generates its coordinates. It reads whatever the
 * setters last left, so state must be in place before the vertices that need it. An unknown type
 * or a missing matrix array brings a warning and leaves the stored state as it was.
 */
#include "Platform/Console/GX/GXTransform.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXLight.h"
#include "Platform/Console/GX/GXRaster.h"

#include <cmath>
#include <cstring>

namespace
{
// Rows wrap within the 64, so an index taken from vertex data can't read outside the memory: id 62
// gives rows 62, 63 and 0.
inline const f32* PosRow(u32 id, u32 r)
{
    return g_GX.posTexMem[(id + r) & 63];
}

inline f32 Dot4(const f32* row, const f32 v[4])
{
    return row[0] * v[0] + row[1] * v[1] + row[2] * v[2] + row[3] * v[3];
}

// Three rows must fit from the id on, even for a 2x4 matrix: with a limit of 64, 61 passes and 62
// is refused.
bool CheckId(u32 id, u32 limit, const char* call)
{
    if (id + 2 >= limit)
    {
        GXWarn(30, "%s: matrix id %u out of range", call, id);
        return false;
    }
    return true;
}

// Does no range check of its own, so callers run CheckId first. The stride counts floats, not
// bytes.
void LoadRows(f32 (*mem)[4], u32 first, const f32* src, u32 rows, u32 srcStride)
{
    for (u32 r = 0; r < rows; ++r)
    {
        for (u32 c = 0; c < 4; ++c)
            mem[first + r][c] = src[r * srcStride + c];
    }
}

const u8* ArrayElement(GXAttr array, u16 index, const char* call)
{
    const GXArray& a = g_GX.arrays[array];
    if (!a.base)
    {
        GXWarn(31, "%s: no matrix array set", call);
        return nullptr;
    }
    // Offset just past the element: nine floats for a normal matrix, twelve for the others. Index
    // 2 with a stride of 48 in the position array ends at 144, which a size of 144 still allows. A
    // size of 0 skips the test.
    const size_t end = (size_t)index * a.stride + (array == GX_NRM_MTX_ARRAY ? 36 : 48);
    if (a.size && end > a.size)
    {
        GXWarn(31, "%s: matrix %u is past the end of its array", call, index);
        return nullptr;
    }
    if (g_GXRecording)
        GXRecordArrayUse(array, end, 4);
    return a.base + (size_t)index * a.stride;
}
} // namespace

void GXSetProjection(const Mtx44 m, GXProjectionType type)
{
    GXTraceCall("GXSetProjection");
    if (GXEnumWord(type) > GX_ORTHOGRAPHIC)
    {
        GXWarn(33, "GXSetProjection: unknown projection type %u", GXEnumWord(type));
        return;
    }
    g_GX.projType = type;
    g_GX.proj[0] = m[0][0];
    g_GX.proj[2] = m[1][1];
    g_GX.proj[4] = m[2][2];
    g_GX.proj[5] = m[2][3];
    // The off-centre terms sit in column 2 for perspective, where they scale with eye z, and in
    // column 3 for orthographic, where they are plain offsets. GXTransformVertex relies on this
    // split.
    if (type == GX_PERSPECTIVE)
    {
        g_GX.proj[1] = m[0][2];
        g_GX.proj[3] = m[1][2];
    }
    else
    {
        g_GX.proj[1] = m[0][3];
        g_GX.proj[3] = m[1][3];
    }
    // Recorded in its seven-float form, read back from g_GX, so this must follow the stores above.
    if (g_GXRecording)
    {
        f32 p[7];
        GXGetProjectionv(p);
        GX_RECORD(GXSetProjectionv, p);
    }
}

void GXSetProjectionv(const f32* p)
{
    GXTraceCall("GXSetProjectionv");
    GX_RECORD(GXSetProjectionv, p);
    g_GX.projType = p[0] == 0.0f ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC;
    std::memcpy(g_GX.proj, p + 1, sizeof(g_GX.proj));
}

void GXGetProjectionv(f32* p)
{
    p[0] = g_GX.projType == GX_PERSPECTIVE ? 0.0f : 1.0f;
    std::memcpy(p + 1, g_GX.proj, sizeof(g_GX.proj));
}

void GXLoadPosMtxImm(const Mtx mtx, u32 id)
{
    GXTraceCall("GXLoadPosMtxImm");
    GX_RECORD(GXLoadPosMtxImm, mtx, id);
    if (CheckId(id, 64, "GXLoadPosMtxImm"))
        LoadRows(g_GX.posTexMem, id, &mtx[0][0], 3, 4);
}

void GXLoadPosMtxIndx(u16 index, u32 id)
{
    GXTraceCall("GXLoadPosMtxIndx");
    GX_RECORD(GXLoadPosMtxIndx, index, id);
    const u8* p = ArrayElement(GX_POS_MTX_ARRAY, index, "GXLoadPosMtxIndx");
    if (p && CheckId(id, 64, "GXLoadPosMtxIndx"))
    {
        f32 m[12];
        std::memcpy(m, p, sizeof(m));
        LoadRows(g_GX.posTexMem, id, m, 3, 4);
    }
}

// Takes only the left 3x3 part: the translation column has no meaning for a direction.
void GXLoadNrmMtxImm(const Mtx mtx, u32 id)
{
    GXTraceCall("GXLoadNrmMtxImm");
    GX_RECORD(GXLoadNrmMtxImm, mtx, id);
    if (!CheckId(id, 32, "GXLoadNrmMtxImm"))
        return;
    for (u32 r = 0; r < 3; ++r)
    {
        for (u32 c = 0; c < 3; ++c)
            g_GX.nrmMem[id + r][c] = mtx[r][c];
    }
}

void GXLoadNrmMtxImm3x3(const f32 mtx[3][3], u32 id)
{
    GXTraceCall("GXLoadNrmMtxImm3x3");
    GX_RECORD(GXLoadNrmMtxImm3x3, mtx, id);
    if (!CheckId(id, 32, "GXLoadNrmMtxImm3x3"))
        return;
    for (u32 r = 0; r < 3; ++r)
    {
        for (u32 c = 0; c < 3; ++c)
            g_GX.nrmMem[id + r][c] = mtx[r][c];
    }
}

void GXLoadNrmMtxIndx3x3(u16 index, u32 id)
{
    GXTraceCall("GXLoadNrmMtxIndx3x3");
    GX_RECORD(GXLoadNrmMtxIndx3x3, index, id);
    const u8* p = ArrayElement(GX_NRM_MTX_ARRAY, index, "GXLoadNrmMtxIndx3x3");
    if (!p || !CheckId(id, 32, "GXLoadNrmMtxIndx3x3"))
        return;
    f32 m[9];
    std::memcpy(m, p, sizeof(m));
    for (u32 r = 0; r < 3; ++r)
    {
        for (u32 c = 0; c < 3; ++c)
            g_GX.nrmMem[id + r][c] = m[r * 3 + c];
    }
}

void GXLoadTexMtxImm(const Mtx mtx, u32 id, GXTexMtxType type)
{
    GXTraceCall("GXLoadTexMtxImm");
    GX_RECORD(GXLoadTexMtxImm, mtx, id, type);
    if (GXEnumWord(type) > GX_MTX2x4)
    {
        GXWarn(34, "GXLoadTexMtxImm: unknown matrix type %u", GXEnumWord(type));
        return;
    }
    // A 2x4 load writes two rows and leaves the third as it was.
    u32 rows = type == GX_MTX2x4 ? 2 : 3;
    // Ids from 64 address the post-transform memory: GX_PTTEXMTX1 is 67 and starts at row 3. Lower
    // ids share rows with the position matrices, so overlapping ids overwrite each other.
    if (id >= GX_PTTEXMTX0)
    {
        if (CheckId(id - GX_PTTEXMTX0, 64, "GXLoadTexMtxImm"))
            LoadRows(g_GX.postMem, id - GX_PTTEXMTX0, &mtx[0][0], rows, 4);
        return;
    }
    if (CheckId(id, 64, "GXLoadTexMtxImm"))
        LoadRows(g_GX.posTexMem, id, &mtx[0][0], rows, 4);
}

void GXLoadTexMtxIndx(u16 index, u32 id, GXTexMtxType type)
{
    GXTraceCall("GXLoadTexMtxIndx");
    GX_RECORD(GXLoadTexMtxIndx, index, id, type);
    if (GXEnumWord(type) > GX_MTX2x4)
    {
        GXWarn(34, "GXLoadTexMtxIndx: unknown matrix type %u", GXEnumWord(type));
        return;
    }
    const u8* p = ArrayElement(GX_TEX_MTX_ARRAY, index, "GXLoadTexMtxIndx");
    if (!p)
        return;
    Mtx m;
    std::memcpy(m, p, (type == GX_MTX2x4 ? 8 : 12) * sizeof(f32));
    GXLoadTexMtxImm(m, id, type);
}

void GXSetCurrentMtx(u32 id)
{
    GXTraceCall("GXSetCurrentMtx");
    GX_RECORD(GXSetCurrentMtx, id);
    g_GX.currentPosMtx = id & 63;
}

void GXSetNumTexGens(u8 n)
{
    GXTraceCall("GXSetNumTexGens");
    GX_RECORD(GXSetNumTexGens, n);
    // The cap keeps the loop in GXTransformVertex inside texGen and the vertex's tc array.
    g_GX.numTexGens = n > GX_MAX_TEXCOORD ? (u8)GX_MAX_TEXCOORD : n;
}

void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx)
{
    GXSetTexCoordGen2(dst, func, src, mtx, FALSE, GX_PTIDENTITY);
}

void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx, BOOL normalize, u32 postMtx)
{
    GXTraceCall("GXSetTexCoordGen2");
    GX_RECORD(GXSetTexCoordGen2, dst, func, src, mtx, normalize, postMtx);
    if (GXEnumWord(dst) >= GX_MAX_TEXCOORD || GXEnumWord(func) > GX_TG_SRTG || GXEnumWord(src) > GX_TG_COLOR1)
    {
        GXWarn(32, "GXSetTexCoordGen: bad coordinate %u, function %u or source %u", GXEnumWord(dst),
               GXEnumWord(func), GXEnumWord(src));
        return;
    }
    // The matrix ids are stored unchecked; the range test above lets the function and source fit
    // in a byte. GXTransformVertex takes its matrix from the vertex's texMtxIdx, not from the mtx
    // stored here.
    g_GX.texGen[dst] = GXTexGen{(u8)func, (u8)src, (u8)(normalize ? 1 : 0), mtx, postMtx};
}

void GXTransformVertex(const GXDecodedVertex& in, GXVertexOut* out)
{
    const f32 pos[4] = {in.pos[0], in.pos[1], in.pos[2], 1.0f};
    u32 pn = in.pnIdx;
    f32 eye[3];
    for (u32 r = 0; r < 3; ++r)
        eye[r] = Dot4(PosRow(pn, r), pos);

    const f32* p = g_GX.proj;
    // The eye looks down negative z, so w is -z: with p[0] = 1 and p[1] = 0, eye x = 2 and z = -4
    // give clip x = 2 and w = 4, half way to the right edge.
    if (g_GX.projType == GX_PERSPECTIVE)
    {
        out->clip[0] = p[0] * eye[0] + p[1] * eye[2];
        out->clip[1] = p[2] * eye[1] + p[3] * eye[2];
        out->clip[2] = p[4] * eye[2] + p[5];
        out->clip[3] = -eye[2];
    }
    else
    {
        out->clip[0] = p[0] * eye[0] + p[1];
        out->clip[1] = p[2] * eye[1] + p[3];
        out->clip[2] = p[4] * eye[2] + p[5];
        out->clip[3] = 1.0f;
    }

    f32 eyeN[3] = {0.0f, 0.0f, 0.0f};
    if (in.hasNormal)
    {
        for (u32 r = 0; r < 3; ++r)
        {
            const f32* row = g_GX.nrmMem[(pn + r) & 31];
            eyeN[r] = row[0] * in.nbt[0][0] + row[1] * in.nbt[0][1] + row[2] * in.nbt[0][2];
        }
    }
    // Must run before the coordinate loop, as GX_TG_SRTG reads the lit colours.
    GXLightVertex(eye, eyeN, in.clr, out->color);

    for (u32 i = 0; i < g_GX.numTexGens; ++i)
    {
        const GXTexGen& g = g_GX.texGen[i];
        f32* tc = out->tc[i];
        if (g.func >= GX_TG_BUMP0)
        {
            if (g.func == GX_TG_SRTG)
            {
                const GXColor& c = out->color[g.src == GX_TG_COLOR1 ? 1 : 0];
                tc[0] = (f32)c.r / 255.0f;
                tc[1] = (f32)c.g / 255.0f;
                tc[2] = 1.0f;
            }
            else
            {
                // Only a coordinate generated earlier in this loop can be copied: at i = 3, source
                // 1 is used, while source 5 falls back to coordinate 0.
                u32 from = g.src >= GX_TG_TEXCOORD0 && g.src <= GX_TG_TEXCOORD6 ? g.src - GX_TG_TEXCOORD0 : 0;
                std::memcpy(tc, out->tc[from < i ? from : 0], sizeof(f32) * 3);
            }
            continue;
        }
        // Texture inputs replace only the first two values, so matrix columns 2 and 3 both act as
        // offsets: row (1, 0, 0.25, 0.5) with s = 0.1 gives 0.85. Position and normal sources are
        // the untransformed vertex values.
        f32 src[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        if (g.src == GX_TG_POS)
            std::memcpy(src, pos, sizeof(src));
        else if (g.src >= GX_TG_NRM && g.src <= GX_TG_TANGENT)
        {
            std::memcpy(src, in.nbt[g.src - GX_TG_NRM], sizeof(f32) * 3);
            src[3] = 1.0f;
        }
        else if (g.src >= GX_TG_TEX0 && g.src <= GX_TG_TEX7)
        {
            src[0] = in.tex[g.src - GX_TG_TEX0][0];
            src[1] = in.tex[g.src - GX_TG_TEX0][1];
        }
        u32 mtx = in.texMtxIdx[i];
        // Tested before the memory is read, so whatever was loaded at row 60 is ignored here.
        if (mtx == GX_IDENTITY)
        {
            tc[0] = src[0];
            tc[1] = src[1];
            tc[2] = g.func == GX_TG_MTX3x4 ? src[2] : 1.0f;
        }
        else
        {
            tc[0] = Dot4(PosRow(mtx, 0), src);
            tc[1] = Dot4(PosRow(mtx, 1), src);
            tc[2] = g.func == GX_TG_MTX3x4 ? Dot4(PosRow(mtx, 2), src) : 1.0f;
        }
        if (g.normalize)
        {
            f32 len = std::sqrt(tc[0] * tc[0] + tc[1] * tc[1] + tc[2] * tc[2]);
            // A zero vector stays zero instead of being divided by zero.
            if (len > 0.0f)
            {
                tc[0] /= len;
                tc[1] /= len;
                tc[2] /= len;
            }
        }
        // GX_PTIDENTITY and ids below 64 skip this step. Otherwise three rows are applied even
        // after a 2x4 generation, so q may stop being 1.
        if (g.postMtx != GX_PTIDENTITY && g.postMtx >= GX_PTTEXMTX0)
        {
            const f32 v[4] = {tc[0], tc[1], tc[2], 1.0f};
            u32 base = g.postMtx - GX_PTTEXMTX0;
            tc[0] = Dot4(g_GX.postMem[(base + 0) & 63], v);
            tc[1] = Dot4(g_GX.postMem[(base + 1) & 63], v);
            tc[2] = Dot4(g_GX.postMem[(base + 2) & 63], v);
        }
    }
}
