/*
 * Cuts polygons and lines against up to seven planes in clip space, one plane after another,
 * interpolating every attribute at the crossings. GXClipVertexFrom first turns a transformed
 * vertex into floats. The inside test and both cutters share Distance and PlaneActive, so they
 * agree on which side a vertex lies.
 */
#include "Platform/Console/GX/GXClip.h"

#include <cstring>

namespace
{
const f32 kGuardBand = 4.0f;
// A vertex that passes plane 0 has a w of at least this, so never zero or negative.
const f32 kMinW = 1.0f / 65536.0f;
const u32 kPlaneCount = 7;

// Signed distance to plane `p`; inside when >= 0.
f32 Distance(const GXClipVertex& v, u32 p)
{
    const f32* c = v.clip;
    switch (p)
    {
    case 0:
        return c[3] - kMinW;
    case 1:
        return c[2] + c[3];
    case 2:
        return -c[2];
    case 3:
        return kGuardBand * c[3] - c[0];
    case 4:
        return kGuardBand * c[3] + c[0];
    case 5:
        return kGuardBand * c[3] - c[1];
    default:
        return kGuardBand * c[3] + c[1];
    }
}

bool PlaneActive(u32 p)
{
    return (p != 1 && p != 2) || g_GX.clipMode == GX_CLIP_ENABLE;
}

// Only the first numTex coordinates of `out` are written; the others keep whatever they held.
void Lerp(const GXClipVertex& a, const GXClipVertex& b, f32 t, u32 numTex, GXClipVertex* out)
{
    for (u32 i = 0; i < 4; ++i)
        out->clip[i] = a.clip[i] + t * (b.clip[i] - a.clip[i]);
    for (u32 i = 0; i < 8; ++i)
        out->color[i] = a.color[i] + t * (b.color[i] - a.color[i]);
    for (u32 k = 0; k < numTex; ++k)
    {
        for (u32 i = 0; i < 3; ++i)
            out->tc[k][i] = a.tc[k][i] + t * (b.tc[k][i] - a.tc[k][i]);
    }
}
} // namespace

void GXClipVertexFrom(const GXVertexOut& in, u32 numTex, GXClipVertex* out)
{
    std::memcpy(out->clip, in.clip, sizeof(out->clip));
    const u8 c[8] = {in.color[0].r, in.color[0].g, in.color[0].b, in.color[0].a,
                     in.color[1].r, in.color[1].g, in.color[1].b, in.color[1].a};
    for (u32 i = 0; i < 8; ++i)
        out->color[i] = (f32)c[i];
    std::memcpy(out->tc, in.tc, sizeof(f32) * 3 * numTex);
}

bool GXClipInside(const GXClipVertex& v)
{
    for (u32 p = 0; p < kPlaneCount; ++p)
    {
        // The negated comparison also counts a NaN distance as outside.
        if (PlaneActive(p) && !(Distance(v, p) >= 0.0f))
            return false;
    }
    return true;
}

// `n` must not exceed GX_CLIP_MAX_VERTS, the size of the work buffers. A plane adds at most one
// vertex to a convex polygon, so a quad grows to 11 at most.
u32 GXClipPolygon(const GXClipVertex* in, u32 n, u32 numTex, GXClipVertex* out)
{
    GXClipVertex bufA[GX_CLIP_MAX_VERTS], bufB[GX_CLIP_MAX_VERTS];
    std::memcpy(bufA, in, sizeof(GXClipVertex) * n);
    GXClipVertex* src = bufA;
    GXClipVertex* dst = bufB;
    for (u32 p = 0; p < kPlaneCount && n > 0; ++p)
    {
        if (!PlaneActive(p))
            continue;
        u32 m = 0;
        for (u32 i = 0; i < n; ++i)
        {
            const GXClipVertex& a = src[i];
            const GXClipVertex& b = src[(i + 1) % n];
            f32 da = Distance(a, p);
            f32 db = Distance(b, p);
            bool ina = da >= 0.0f;
            bool inb = db >= 0.0f;
            if (ina && m < GX_CLIP_MAX_VERTS)
                dst[m++] = a;
            // The edge crosses the plane. One distance is >= 0 and the other below 0, so the
            // divisor is positive: da = 3 and db = -1 put the new vertex at t = 0.75 from a.
            if (ina != inb && m < GX_CLIP_MAX_VERTS)
            {
                // Always interpolate from the inside vertex so shared edges clip identically.
                if (ina)
                    Lerp(a, b, da / (da - db), numTex, &dst[m++]);
                else
                    Lerp(b, a, db / (db - da), numTex, &dst[m++]);
            }
        }
        n = m;
        // After the swap `src` holds the latest result, which is also why a skipped plane needs no
        // copy.
        GXClipVertex* t = src;
        src = dst;
        dst = t;
    }
    if (n < 3)
        return 0;
    std::memcpy(out, src, sizeof(GXClipVertex) * n);
    return n;
}

bool GXClipLine(GXClipVertex& a, GXClipVertex& b, u32 numTex)
{
    for (u32 p = 0; p < kPlaneCount; ++p)
    {
        if (!PlaneActive(p))
            continue;
        f32 da = Distance(a, p);
        f32 db = Distance(b, p);
        bool ina = da >= 0.0f;
        bool inb = db >= 0.0f;
        // With both ends outside one plane, no point between them can be inside. Earlier planes
        // may already have moved a or b by then, so their contents are no use after false.
        if (!ina && !inb)
            return false;
        if (ina && inb)
            continue;
        GXClipVertex t;
        if (ina)
        {
            Lerp(a, b, da / (da - db), numTex, &t);
            b = t;
        }
        else
        {
            Lerp(b, a, db / (db - da), numTex, &t);
            a = t;
        }
    }
    return true;
}
