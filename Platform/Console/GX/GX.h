#pragma once
// Stand-in for the console's graphics library: a deterministic, headless software graphics
// processor. Calls change state; drawing runs at once ("calls -> state -> execution"): vertex
// decode, transform and lighting, clipping, rasterisation into the embedded frame buffer (EFB),
// and copies out of it.
//
// Byte order: the command stream (display lists and the immediate calls between GXBegin and
// GXEnd) is big-endian, as the console's files store it. Arrays named by GXSetArray (positions,
// normals, texture coordinates, matrix arrays) are memory the CPU wrote and are read in host order:
// loaders swap file data when they load it. Colour arrays are read in the console's byte order
// (GX_RGBA8 as the bytes r, g, b, a; 16-bit colours big-endian), as from the command stream.
//
// Lighting, per vertex and per channel (colour and alpha channels alike), with colours in 0..1:
//   out = mat * clamp(amb + sum over enabled lights i of (diffuse_i * atten_i * light_i), 0, 1)
// mat and amb come from the vertex colour or the channel's register (GXSetChanCtrl); a disabled
// channel gives out = mat. For light i with eye-space position P, direction D (unit), vertex V and
// unit normal N: L = normalise(P - V), d = |P - V|;
//   diffuse: GX_DF_NONE 1, GX_DF_SIGN N.L, GX_DF_CLAMP max(N.L, 0);
//   atten:   GX_AF_NONE 1;
//            GX_AF_SPOT  max(a0 + a1 c + a2 c^2, 0) / (k0 + k1 d + k2 d^2), c = D.(-L);
//            GX_AF_SPEC  (N.L > 0 only, else 0) max(a0 + a1 h + a2 h^2, 0) / (k0 + k1 h + k2 h^2),
//                        h = max(N.D, 0): D holds the half-angle vector (GXInitSpecularDir).
// A zero denominator gives no light. Results are rounded to the nearest 8-bit value.
//
// Depth: clip space keeps z in -w..0 (near..far). Window depth = far + (z/w) * (far - near) of the
// viewport's range, clamped to 0..1 and scaled to 24 bits; the pixel stage then applies the z
// scale and offset (GXSetZScaleOffset) to that 24-bit value, once.
//
// Each covered pixel goes through the texture environment and pixel pipeline (GXPixel.h) into the
// EFB. Texture coordinates arrive with screen derivatives from which sampling picks the level of
// detail: exact per pixel for triangles; lines and points have none and use the magnification
// filter.
//
// Problems with arguments or command streams are severe warnings: they go to the verify callback
// (GXSetVerifyCallback), or to stderr while none is installed, unless the verification level
// (GX_WARN_SEVERE after GXInit) is GX_WARN_NONE; the call then does nothing or stops reading the
// stream.
#include "Platform/Console/GX/GXPixelEnums.h"
#include "Platform/Console/GX/GXSyncEnums.h"
#include "Platform/Console/GX/GXTevEnums.h"
#include "Platform/Console/GX/GXTexEnums.h"
#include "Platform/Console/GX/GXTypes.h"
#include "Platform/Console/GX/Pipeline/GXCopyEncode.h"
#include "Platform/Console/GX/Pipeline/GXFog.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/GX/Pipeline/GXTev.h"
#include "Platform/Console/GX/Pipeline/GXTexture.h"
#include "Platform/Console/MTX.h"
#include "Platform/Console/OS.h"

// Start-up. Synchronisation, metrics and verification are in GXSync.h; textures, the texture
// environment, the pixel pipeline, fog and texture copies in the other Pipeline headers, all
// included here.
GXFifoObj* GXInit(void* base, u32 size);
void GXInvalidateVtxCache();

// Geometry.
void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
/// List ends at the first GX_VA_NULL entry.
void GXSetVtxDescv(const GXVtxDescList* list);
void GXGetVtxDesc(GXAttr attr, GXAttrType* type);
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac);
void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list);
void GXGetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt* cnt, GXCompType* type, u8* frac);
/// Indexed data of `attr` (a vertex attribute or a matrix array) at `base`, one element every
/// `stride` bytes. The memory stays the caller's and must outlive the draws that use it.
void GXSetArray(GXAttr attr, const void* base, u8 stride);
/// Size in bytes of one vertex of `fmt` in the command stream under the current descriptors.
u32 GXGetVtxSize(GXVtxFmt fmt);

void GXBegin(GXPrimitive type, GXVtxFmt fmt, u16 nverts);
void GXEnd();
void GXPosition3f32(f32 x, f32 y, f32 z);
void GXPosition2f32(f32 x, f32 y);
void GXPosition3s16(s16 x, s16 y, s16 z);
void GXPosition2s16(s16 x, s16 y);
void GXPosition3u16(u16 x, u16 y, u16 z);
void GXPosition3s8(s8 x, s8 y, s8 z);
void GXPosition3u8(u8 x, u8 y, u8 z);
void GXPosition1x16(u16 index);
void GXPosition1x8(u8 index);
void GXNormal3f32(f32 x, f32 y, f32 z);
void GXNormal3s16(s16 x, s16 y, s16 z);
void GXNormal3s8(s8 x, s8 y, s8 z);
void GXNormal1x16(u16 index);
void GXNormal1x8(u8 index);
void GXColor4u8(u8 r, u8 g, u8 b, u8 a);
void GXColor3u8(u8 r, u8 g, u8 b);
void GXColor1u32(u32 rgba);
void GXColor1u16(u16 packed);
void GXColor1x16(u16 index);
void GXColor1x8(u8 index);
void GXTexCoord2f32(f32 s, f32 t);
void GXTexCoord1f32(f32 s);
void GXTexCoord2s16(s16 s, s16 t);
void GXTexCoord2u16(u16 s, u16 t);
void GXTexCoord2s8(s8 s, s8 t);
void GXTexCoord2u8(u8 s, u8 t);
void GXTexCoord1x16(u16 index);
void GXTexCoord1x8(u8 index);
void GXMatrixIndex1x8(u8 index);

/// Runs `nbytes` of a prebuilt big-endian command stream: primitives, zero bytes as padding and
/// vertex-cache invalidation. Any other command stops the list with a warning.
void GXCallDisplayList(const void* list, u32 nbytes);
/// Until GXEndDisplayList, primitives (GXBegin .. GXEnd) are written into `list` (`size` bytes, a
/// multiple of 32) as display-list commands instead of being drawn; state calls in between still
/// take effect at once.
void GXBeginDisplayList(void* list, u32 size);
/// The list's size in bytes, padded with no-ops to a multiple of 32; 0 when it overflowed.
u32 GXEndDisplayList();

// Matrices and projection.
void GXSetProjection(const Mtx44 mtx, GXProjectionType type);
/// p[0] type, then scale x, offset x, scale y, offset y, z scale, z offset.
void GXSetProjectionv(const f32* p);
void GXGetProjectionv(f32* p);
void GXLoadPosMtxImm(const Mtx mtx, u32 id);
void GXLoadPosMtxIndx(u16 index, u32 id);
/// The upper 3 x 3 of `mtx` becomes the normal matrix of position matrix `id`.
void GXLoadNrmMtxImm(const Mtx mtx, u32 id);
void GXLoadNrmMtxImm3x3(const f32 mtx[3][3], u32 id);
void GXLoadNrmMtxIndx3x3(u16 index, u32 id);
/// 2 x 4 loads the first two rows; ids from GX_PTTEXMTX0 go to the post-transform memory.
void GXLoadTexMtxImm(const Mtx mtx, u32 id, GXTexMtxType type);
void GXLoadTexMtxIndx(u16 index, u32 id, GXTexMtxType type);
void GXSetCurrentMtx(u32 id);

// Texture-coordinate generation.
void GXSetNumTexGens(u8 n);
void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx);
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx, BOOL normalize, u32 postMtx);

// Lighting.
void GXSetNumChans(u8 n);
void GXSetChanCtrl(GXChannelID chan, BOOL enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);
void GXInitLightPos(GXLightObj* obj, f32 x, f32 y, f32 z);
void GXInitLightDir(GXLightObj* obj, f32 nx, f32 ny, f32 nz);
void GXInitLightColor(GXLightObj* obj, GXColor color);
void GXInitLightAttn(GXLightObj* obj, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2);
void GXInitLightAttnA(GXLightObj* obj, f32 a0, f32 a1, f32 a2);
void GXInitLightAttnK(GXLightObj* obj, f32 k0, f32 k1, f32 k2);
/// Spot cone of half-angle `cutoff` degrees (0 < cutoff <= 90, else off) with the named fall-off.
void GXInitLightSpot(GXLightObj* obj, f32 cutoff, GXSpotFn fn);
/// Distance fall-off reaching `refBrightness` (0 < b < 1, else off) at `refDistance`.
void GXInitLightDistAttn(GXLightObj* obj, f32 refDistance, f32 refBrightness, GXDistAttnFn fn);
/// A specular light along (nx, ny, nz) seen from an eye looking down -z: far position, half-angle direction.
void GXInitSpecularDir(GXLightObj* obj, f32 nx, f32 ny, f32 nz);
void GXInitSpecularDirHA(GXLightObj* obj, f32 nx, f32 ny, f32 nz, f32 hx, f32 hy, f32 hz);
void GXLoadLightObjImm(const GXLightObj* obj, GXLightID light);

// Raster state.
void GXSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearZ, f32 farZ);
/// Field 0 moves the viewport up half a line for the other field of an interlaced picture.
void GXSetViewportJitter(f32 left, f32 top, f32 wd, f32 ht, f32 nearZ, f32 farZ, u32 field);
void GXSetScissor(u32 left, u32 top, u32 wd, u32 ht);
void GXGetScissor(u32* left, u32* top, u32* wd, u32* ht);
/// Screen pixel (x, y) lands in EFB pixel (x - xoff, y - yoff).
void GXSetScissorBoxOffset(s32 xoff, s32 yoff);
void GXSetClipMode(GXClipMode mode);
void GXSetCullMode(GXCullMode mode);
void GXSetLineWidth(u8 width, u32 texOffsets);
void GXSetPointSize(u8 size, u32 texOffsets);
/// Line and point texture offsets per coordinate; the raster draws no wide lines or points, so
/// they are kept but change no picture.
void GXEnableTexOffsets(GXTexCoordID coord, BOOL lineEnable, BOOL pointEnable);
void GXSetPixelFmt(GXPixelFmt pixFmt, GXZFmt16 zFmt);
void GXSetFieldMode(BOOL fieldMode, BOOL halfAspectRatio);
void GXSetCoPlanar(BOOL enable);

// Copies.
void GXSetDispCopySrc(u16 left, u16 top, u16 wd, u16 ht);
/// `wd`: the external frame buffer's line length in pixels; `ht`: lines written.
void GXSetDispCopyDst(u16 wd, u16 ht);
void GXSetDispCopyFrame2Field(u32 mode);
void GXSetDispCopyGamma(GXGamma gamma);
/// Returns the number of external lines a copy of the current source height gives.
u32 GXSetDispCopyYScale(f32 vscale);
f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight);
u16 GXGetNumXfbLines(u16 efbHeight, f32 yScale);
/// Copies the display-copy source into `dest` as YUV 4:2:2 (Y0 Cb Y1 Cr per pixel pair), then
/// fills the source rectangle with the copy-clear colour and depth when `clear` is set (through
/// the colour, alpha and depth update masks, as a texture copy's clear). Clear values and filter
/// are the copy state GXSetCopyClear and GXSetCopyFilter set (GXCopyEncode.h).
void GXCopyDisp(void* dest, BOOL clear);

// Render modes of the console's mode table (our values).
extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXNtsc480Int;
extern GXRenderModeObj GXNtsc480Prog;
extern GXRenderModeObj GXNtsc480ProgSoft;
extern GXRenderModeObj GXMpal480IntDf;
extern GXRenderModeObj GXMpal480Prog;
extern GXRenderModeObj GXEurgb60Hz480IntDf;
extern GXRenderModeObj GXEurgb60Hz480Prog;
extern GXRenderModeObj GXPal528IntDf;
