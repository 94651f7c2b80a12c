/*
 * Computes lit vertex colours and keeps the light and channel state behind them. The GXInit calls
 * only fill a light object in the caller's memory; it affects vertices once GXLoadLightObjImm has
 * copied it into a slot of g_GX. GXLightVertex then handles colour and alpha of each active
 * channel under separate controls: ambient plus the selected lights, clamped, times material.
 * Calls given an unknown enum value warn and leave the state as it was.
 */
#include "Platform/Console/GX/GXLight.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXRaster.h"

#include <cmath>

namespace
{
// Far enough that the direction to the light hardly differs between vertices near the origin.
const f32 kSpecularDistance = 1048576.0f;

inline f32 Channel(const GXColor& c, u32 i)
{
    const u8 v[4] = {c.r, c.g, c.b, c.a};
    return (f32)v[i] / 255.0f;
}

inline u8 ToU8(f32 v)
{
    // Written as a negation so that NaN also becomes 0 and never reaches the integer conversion.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return (u8)(v * 255.0f + 0.5f);
}

// Diffuse times attenuation of one light at one vertex.
f32 LightFactor(const GXLightObj& l, const GXChanCtrl& ctrl, const f32 v[3], const f32 n[3])
{
    f32 lx = l.px - v[0], ly = l.py - v[1], lz = l.pz - v[2];
    f32 dist = std::sqrt(lx * lx + ly * ly + lz * lz);
    // A light exactly at the vertex keeps a zero vector, which avoids dividing by zero and makes
    // nDotL 0.
    if (dist > 0.0f)
    {
        lx /= dist;
        ly /= dist;
        lz /= dist;
    }
    f32 nDotL = n[0] * lx + n[1] * ly + n[2] * lz;
    f32 diffuse = 1.0f;
    // The signed form may go negative and then takes light away from the sum; with neither
    // function chosen the factor stays 1.
    if (ctrl.diffFn == GX_DF_SIGN)
        diffuse = nDotL;
    else if (ctrl.diffFn == GX_DF_CLAMP)
        diffuse = nDotL > 0.0f ? nDotL : 0.0f;

    if (ctrl.attnFn == GX_AF_NONE)
        return diffuse;
    f32 c, d;
    if (ctrl.attnFn == GX_AF_SPEC)
    {
        if (!(nDotL > 0.0f))
            return 0.0f;
        // For specular lights the direction fields hold the half-angle vector that
        // GXInitSpecularDirHA stores. The same cosine feeds both polynomials, so k0 to k2 shape
        // the highlight and not a fall-off with distance.
        f32 h = n[0] * l.dx + n[1] * l.dy + n[2] * l.dz;
        c = h > 0.0f ? h : 0.0f;
        d = c;
    }
    else
    {
        // (lx, ly, lz) points towards the light, hence the minus sign: with a unit direction, c is
        // 1 on the beam's axis and falls with the angle away from it.
        c = -(l.dx * lx + l.dy * ly + l.dz * lz);
        d = dist;
    }
    f32 angular = l.a0 + l.a1 * c + l.a2 * c * c;
    // Outside a spot cone the polynomial can go negative; without this cut the light would darken
    // the vertex.
    if (angular < 0.0f)
        angular = 0.0f;
    f32 denom = l.k0 + l.k1 * d + l.k2 * d * d;
    if (!(denom != 0.0f))
        return 0.0f;
    return diffuse * angular / denom;
}

// Lights components [first, first + count) of one channel.
void LightComponents(const GXChanCtrl& ctrl, const GXColor& vtx, const GXColor& ambReg, const GXColor& matReg,
                     const f32 v[3], const f32 n[3], u32 first, u32 count, f32* out)
{
    const GXColor& mat = ctrl.matSrc == GX_SRC_VTX ? vtx : matReg;
    // With lighting off the material passes through unchanged, and neither ambient nor lights
    // count.
    if (!ctrl.enable)
    {
        for (u32 i = 0; i < count; ++i)
            out[i] = Channel(mat, first + i);
        return;
    }
    const GXColor& amb = ctrl.ambSrc == GX_SRC_VTX ? vtx : ambReg;
    f32 lit[4];
    for (u32 i = 0; i < count; ++i)
        lit[i] = Channel(amb, first + i);
    for (u32 li = 0; li < 8; ++li)
    {
        if (!(ctrl.lightMask & (1u << li)))
            continue;
        const GXLightObj& l = g_GX.lights[li];
        f32 f = LightFactor(l, ctrl, v, n);
        for (u32 i = 0; i < count; ++i)
            lit[i] += f * Channel(l.color, first + i);
    }
    for (u32 i = 0; i < count; ++i)
    {
        // Clamping waits until all lights are summed, so their order does not matter: 0.2 + 1.1 -
        // 0.5 gives 0.8, whereas a clamp after each light would give 0.5.
        f32 x = lit[i] < 0.0f ? 0.0f : (lit[i] > 1.0f ? 1.0f : lit[i]);
        out[i] = Channel(mat, first + i) * x;
    }
}
} // namespace

void GXLightVertex(const f32 eyePos[3], const f32 eyeNormal[3], const GXColor vertexColor[2], GXColor out[2])
{
    for (u32 c = 0; c < 2; ++c)
    {
        if (c >= g_GX.numChans)
        {
            out[c] = GXColor{0, 0, 0, 0};
            continue;
        }
        f32 rgba[4];
        LightComponents(g_GX.chan[c], vertexColor[c], g_GX.ambColor[c], g_GX.matColor[c], eyePos, eyeNormal, 0, 3,
                        rgba);
        // Controls 2 and 3 belong to the alpha of channels 0 and 1. Component 3 makes the light's
        // own alpha, not its colour, add to the sum.
        LightComponents(g_GX.chan[2 + c], vertexColor[c], g_GX.ambColor[c], g_GX.matColor[c], eyePos, eyeNormal, 3, 1,
                        rgba + 3);
        out[c] = GXColor{ToU8(rgba[0]), ToU8(rgba[1]), ToU8(rgba[2]), ToU8(rgba[3])};
    }
}

void GXSetNumChans(u8 n)
{
    GXTraceCall("GXSetNumChans");
    GX_RECORD(GXSetNumChans, n);
    g_GX.numChans = n > 2 ? 2 : n;
}

void GXSetChanCtrl(GXChannelID chan, BOOL enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn)
{
    GXTraceCall("GXSetChanCtrl");
    GX_RECORD(GXSetChanCtrl, chan, enable, ambSrc, matSrc, lightMask, diffFn, attnFn);
    // Checked at full width before the casts to u8 below, where 256 would pass for 0.
    if (GXEnumWord(ambSrc) > GX_SRC_VTX || GXEnumWord(matSrc) > GX_SRC_VTX || GXEnumWord(diffFn) > GX_DF_CLAMP ||
        GXEnumWord(attnFn) > GX_AF_NONE)
    {
        GXWarn(43, "GXSetChanCtrl: bad sources %u, %u or functions %u, %u", GXEnumWord(ambSrc), GXEnumWord(matSrc),
               GXEnumWord(diffFn), GXEnumWord(attnFn));
        return;
    }
    GXChanCtrl ctrl{(u8)(enable ? 1 : 0), (u8)ambSrc, (u8)matSrc, (u8)diffFn, (u8)attnFn, lightMask & 0xFF};
    switch (GXEnumWord(chan))
    {
    case GX_COLOR0:
    case GX_COLOR1:
    case GX_ALPHA0:
    case GX_ALPHA1:
        // The id is used directly as the index, matching GXLightVertex, which expects the two
        // colour controls before the two alpha controls.
        g_GX.chan[chan] = ctrl;
        break;
    case GX_COLOR0A0:
        g_GX.chan[0] = g_GX.chan[2] = ctrl;
        break;
    case GX_COLOR1A1:
        g_GX.chan[1] = g_GX.chan[3] = ctrl;
        break;
    default:
        GXWarn(40, "GXSetChanCtrl: channel %u has no control", GXEnumWord(chan));
        break;
    }
}

namespace
{
void SetChanColor(GXColor* regs, GXChannelID chan, GXColor color, const char* call)
{
    switch (GXEnumWord(chan))
    {
    case GX_COLOR0:
    case GX_COLOR1:
    {
        GXColor& r = regs[chan - GX_COLOR0];
        // A colour id keeps the stored alpha, just as an alpha id leaves the colour alone; only
        // the combined ids replace all four components.
        r = GXColor{color.r, color.g, color.b, r.a};
        break;
    }
    case GX_ALPHA0:
    case GX_ALPHA1:
        regs[chan - GX_ALPHA0].a = color.a;
        break;
    case GX_COLOR0A0:
    case GX_COLOR1A1:
        regs[chan - GX_COLOR0A0] = color;
        break;
    default:
        GXWarn(41, "%s: channel %u has no colour register", call, GXEnumWord(chan));
        break;
    }
}
} // namespace

void GXSetChanAmbColor(GXChannelID chan, GXColor color)
{
    GXTraceCall("GXSetChanAmbColor");
    GX_RECORD(GXSetChanAmbColor, chan, color);
    SetChanColor(g_GX.ambColor, chan, color, "GXSetChanAmbColor");
}

void GXSetChanMatColor(GXChannelID chan, GXColor color)
{
    GXTraceCall("GXSetChanMatColor");
    GX_RECORD(GXSetChanMatColor, chan, color);
    SetChanColor(g_GX.matColor, chan, color, "GXSetChanMatColor");
}

void GXInitLightPos(GXLightObj* obj, f32 x, f32 y, f32 z)
{
    obj->px = x;
    obj->py = y;
    obj->pz = z;
}

void GXInitLightDir(GXLightObj* obj, f32 nx, f32 ny, f32 nz)
{
    obj->dx = nx;
    obj->dy = ny;
    obj->dz = nz;
}

void GXInitLightColor(GXLightObj* obj, GXColor color)
{
    obj->color = color;
}

void GXInitLightAttn(GXLightObj* obj, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2)
{
    GXInitLightAttnA(obj, a0, a1, a2);
    GXInitLightAttnK(obj, k0, k1, k2);
}

void GXInitLightAttnA(GXLightObj* obj, f32 a0, f32 a1, f32 a2)
{
    obj->a0 = a0;
    obj->a1 = a1;
    obj->a2 = a2;
}

void GXInitLightAttnK(GXLightObj* obj, f32 k0, f32 k1, f32 k2)
{
    obj->k0 = k0;
    obj->k1 = k1;
    obj->k2 = k2;
}

void GXInitLightSpot(GXLightObj* obj, f32 cutoff, GXSpotFn fn)
{
    if (GXEnumWord(fn) > GX_SP_RING2)
    {
        GXWarn(44, "GXInitLightSpot: unknown spot function %u", GXEnumWord(fn));
        return;
    }
    f32 a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    // A cutoff outside (0, 90] or GX_SP_OFF keeps the constant 1, which is a light without a cone.
    // Below, cr is the cosine at the cone's edge and c the cosine LightFactor computes.
    if (cutoff > 0.0f && cutoff <= 90.0f && fn != GX_SP_OFF)
    {
        f32 cr = std::cos(cutoff * 3.14159265f / 180.0f);
        f32 d = (1.0f - cr) * (1.0f - cr);
        switch (fn)
        {
        case GX_SP_FLAT:
            // 1000 * (c - cr) is negative outside the cone and soon far above 1 inside it, so the
            // later clamps leave an almost hard edge.
            a0 = -1000.0f * cr;
            a1 = 1000.0f;
            break;
        case GX_SP_COS:
            // (c - cr) / (1 - cr) rises from 0 at the edge to 1 on the axis; a 60 degree cutoff
            // gives 2c - 1.
            a0 = -cr / (1.0f - cr);
            a1 = 1.0f / (1.0f - cr);
            break;
        case GX_SP_COS2:
            a0 = 0.0f;
            a1 = -cr / (1.0f - cr);
            a2 = 1.0f / (1.0f - cr);
            break;
        case GX_SP_SHARP:
            // Equals 1 - ((1 - c) / (1 - cr))^2: still 0 at the edge and 1 on the axis, but
            // climbing fastest near the edge.
            a0 = cr * (cr - 2.0f) / d;
            a1 = 2.0f / d;
            a2 = -1.0f / d;
            break;
        case GX_SP_RING1:
            // Equals 4 (c - cr)(1 - c) / d, which is 0 both on the axis and at the edge and peaks
            // at 1 midway between the two cosines.
            a0 = -4.0f * cr / d;
            a1 = 4.0f * (1.0f + cr) / d;
            a2 = -4.0f / d;
            break;
        case GX_SP_RING2:
            // Equals 1 - 2 (c - cr)^2 / d, so the peak of 1 lies at the cutoff itself and the axis
            // gets -1, which LightFactor cuts to 0.
            a0 = 1.0f - 2.0f * cr * cr / d;
            a1 = 4.0f * cr / d;
            a2 = -2.0f / d;
            break;
        default:
            break;
        }
    }
    GXInitLightAttnA(obj, a0, a1, a2);
}

void GXInitLightDistAttn(GXLightObj* obj, f32 refDistance, f32 refBrightness, GXDistAttnFn fn)
{
    if (GXEnumWord(fn) > GX_DA_STEEP)
    {
        GXWarn(45, "GXInitLightDistAttn: unknown distance function %u", GXEnumWord(fn));
        return;
    }
    f32 k0 = 1.0f, k1 = 0.0f, k2 = 0.0f;
    if (refDistance > 0.0f && refBrightness > 0.0f && refBrightness < 1.0f)
    {
        // Chosen so that the denominator reaches 1 / refBrightness at refDistance: a brightness of
        // 0.25 gives r = 3 and 1 + 3 = 4. The medium curve splits r evenly, 1 + 1.5 + 1.5.
        f32 r = (1.0f - refBrightness) / refBrightness;
        switch (fn)
        {
        case GX_DA_GENTLE:
            k1 = r / refDistance;
            break;
        case GX_DA_MEDIUM:
            k1 = 0.5f * r / refDistance;
            k2 = 0.5f * r / (refDistance * refDistance);
            break;
        case GX_DA_STEEP:
            k2 = r / (refDistance * refDistance);
            break;
        default:
            break;
        }
    }
    GXInitLightAttnK(obj, k0, k1, k2);
}

void GXInitSpecularDir(GXLightObj* obj, f32 nx, f32 ny, f32 nz)
{
    // Half-angle vector between the direction to the light (-n) and the view axis (0, 0, 1): n =
    // (0, 0, -1) gives (0, 0, 2), normalised to (0, 0, 1). For n = (0, 0, 1) the sum is zero and
    // stays so.
    f32 hx = -nx, hy = -ny, hz = -nz + 1.0f;
    f32 len = std::sqrt(hx * hx + hy * hy + hz * hz);
    if (len > 0.0f)
    {
        hx /= len;
        hy /= len;
        hz /= len;
    }
    GXInitSpecularDirHA(obj, nx, ny, nz, hx, hy, hz);
}

void GXInitSpecularDirHA(GXLightObj* obj, f32 nx, f32 ny, f32 nz, f32 hx, f32 hy, f32 hz)
{
    // The light is placed against its direction of travel. This replaces both position and
    // direction, so a later GXInitLightDir would overwrite the half-angle vector.
    GXInitLightPos(obj, -nx * kSpecularDistance, -ny * kSpecularDistance, -nz * kSpecularDistance);
    GXInitLightDir(obj, hx, hy, hz);
}

void GXLoadLightObjImm(const GXLightObj* obj, GXLightID light)
{
    GXTraceCall("GXLoadLightObjImm");
    GX_RECORD(GXLoadLightObjImm, obj, light);
    for (u32 i = 0; i < 8; ++i)
    {
        // Only an exact single bit matches, so an id combining several lights loads none. The slot
        // receives a copy, and later edits to `obj` need another load.
        if (GXEnumWord(light) == (1u << i))
        {
            g_GX.lights[i] = *obj;
            return;
        }
    }
    GXWarn(42, "GXLoadLightObjImm: light id 0x%X names no single light", GXEnumWord(light));
}
