#pragma once
// Enumerations and records of the graphics library's geometry, transform, lighting, raster,
// frame-buffer, display-copy and video-mode calls. Every value is fixed once: asset files store
// vertex-format lists and some of these values raw. Where the console's command stream fixes a
// value (primitive opcodes carry the vertex-format slot in their low three bits) it is kept.
#include "Platform/Console/Types.h"

typedef enum _GXPrimitive
{
    GX_QUADS = 0x80,
    GX_TRIANGLES = 0x90,
    GX_TRIANGLESTRIP = 0x98,
    GX_TRIANGLEFAN = 0xA0,
    GX_LINES = 0xA8,
    GX_LINESTRIP = 0xB0,
    GX_POINTS = 0xB8,
} GXPrimitive;

/// Command bytes of a display list besides the primitives (low three bits of a primitive: format slot).
enum
{
    GX_CMD_NOP = 0x00,
    GX_CMD_INVL_VC = 0x48,
    GX_PRIMITIVE_MASK = 0xF8,
    GX_VAT_MASK = 0x07,
};

typedef enum _GXVtxFmt
{
    GX_VTXFMT0 = 0,
    GX_VTXFMT1,
    GX_VTXFMT2,
    GX_VTXFMT3,
    GX_VTXFMT4,
    GX_VTXFMT5,
    GX_VTXFMT6,
    GX_VTXFMT7,
    GX_MAX_VTXFMT,
} GXVtxFmt;

/// Vertex attributes, in the order their data follows each other in a vertex.
typedef enum _GXAttr
{
    GX_VA_PNMTXIDX = 0,
    GX_VA_TEX0MTXIDX,
    GX_VA_TEX1MTXIDX,
    GX_VA_TEX2MTXIDX,
    GX_VA_TEX3MTXIDX,
    GX_VA_TEX4MTXIDX,
    GX_VA_TEX5MTXIDX,
    GX_VA_TEX6MTXIDX,
    GX_VA_TEX7MTXIDX,
    GX_VA_POS = 9,
    GX_VA_NRM,
    GX_VA_CLR0,
    GX_VA_CLR1,
    GX_VA_TEX0,
    GX_VA_TEX1,
    GX_VA_TEX2,
    GX_VA_TEX3,
    GX_VA_TEX4,
    GX_VA_TEX5,
    GX_VA_TEX6,
    GX_VA_TEX7,
    GX_POS_MTX_ARRAY = 21,
    GX_NRM_MTX_ARRAY,
    GX_TEX_MTX_ARRAY,
    GX_LIGHT_ARRAY,
    GX_VA_NBT = 25,
    GX_VA_MAX_ATTR,
    GX_VA_NULL = 0xFF,
} GXAttr;

typedef enum _GXAttrType
{
    GX_NONE = 0,
    GX_DIRECT,
    GX_INDEX8,
    GX_INDEX16,
} GXAttrType;

typedef enum _GXCompCnt
{
    GX_POS_XY = 0,
    GX_POS_XYZ = 1,
    GX_NRM_XYZ = 0,
    GX_NRM_NBT = 1,
    /// Normal, binormal and tangent, each with an index of its own.
    GX_NRM_NBT3 = 2,
    GX_CLR_RGB = 0,
    GX_CLR_RGBA = 1,
    GX_TEX_S = 0,
    GX_TEX_ST = 1,
} GXCompCnt;

typedef enum _GXCompType
{
    GX_U8 = 0,
    GX_S8 = 1,
    GX_U16 = 2,
    GX_S16 = 3,
    GX_F32 = 4,
    GX_RGB565 = 0,
    GX_RGB8 = 1,
    GX_RGBX8 = 2,
    GX_RGBA4 = 3,
    GX_RGBA6 = 4,
    GX_RGBA8 = 5,
} GXCompType;

typedef struct _GXVtxDescList
{
    GXAttr attr;
    GXAttrType type;
} GXVtxDescList;

/// `frac`: fraction bits of u8/s8/u16/s16 positions and texture coordinates (normals use a fixed 6
/// for s8 and 14 for s16).
typedef struct _GXVtxAttrFmtList
{
    GXAttr attr;
    GXCompCnt cnt;
    GXCompType type;
    u8 frac;
} GXVtxAttrFmtList;

/// Matrix memory addresses: position and texture matrices share one memory of 64 rows (an id is
/// the first row, three rows each); normal matrices mirror the position ids in a memory of their
/// own; post-transform matrices have a third memory (ids from 64).
typedef enum _GXPosNrmMtx
{
    GX_PNMTX0 = 0,
    GX_PNMTX1 = 3,
    GX_PNMTX2 = 6,
    GX_PNMTX3 = 9,
    GX_PNMTX4 = 12,
    GX_PNMTX5 = 15,
    GX_PNMTX6 = 18,
    GX_PNMTX7 = 21,
    GX_PNMTX8 = 24,
    GX_PNMTX9 = 27,
} GXPosNrmMtx;

typedef enum _GXTexMtx
{
    GX_TEXMTX0 = 30,
    GX_TEXMTX1 = 33,
    GX_TEXMTX2 = 36,
    GX_TEXMTX3 = 39,
    GX_TEXMTX4 = 42,
    GX_TEXMTX5 = 45,
    GX_TEXMTX6 = 48,
    GX_TEXMTX7 = 51,
    GX_TEXMTX8 = 54,
    GX_TEXMTX9 = 57,
    GX_IDENTITY = 60,
} GXTexMtx;

typedef enum _GXPTTexMtx
{
    GX_PTTEXMTX0 = 64,
    GX_PTTEXMTX1 = 67,
    GX_PTTEXMTX2 = 70,
    GX_PTTEXMTX3 = 73,
    GX_PTTEXMTX4 = 76,
    GX_PTTEXMTX5 = 79,
    GX_PTTEXMTX6 = 82,
    GX_PTTEXMTX7 = 85,
    GX_PTTEXMTX8 = 88,
    GX_PTTEXMTX9 = 91,
    GX_PTTEXMTX10 = 94,
    GX_PTTEXMTX11 = 97,
    GX_PTTEXMTX12 = 100,
    GX_PTTEXMTX13 = 103,
    GX_PTTEXMTX14 = 106,
    GX_PTTEXMTX15 = 109,
    GX_PTTEXMTX16 = 112,
    GX_PTTEXMTX17 = 115,
    GX_PTTEXMTX18 = 118,
    GX_PTTEXMTX19 = 121,
    GX_PTIDENTITY = 125,
} GXPTTexMtx;

typedef enum _GXTexMtxType
{
    GX_MTX3x4 = 0,
    GX_MTX2x4 = 1,
} GXTexMtxType;

typedef enum _GXTexCoordID
{
    GX_TEXCOORD0 = 0,
    GX_TEXCOORD1,
    GX_TEXCOORD2,
    GX_TEXCOORD3,
    GX_TEXCOORD4,
    GX_TEXCOORD5,
    GX_TEXCOORD6,
    GX_TEXCOORD7,
    GX_MAX_TEXCOORD,
    GX_TEXCOORD_NULL = 0xFF,
} GXTexCoordID;

typedef enum _GXTexGenType
{
    GX_TG_MTX3x4 = 0,
    GX_TG_MTX2x4,
    GX_TG_BUMP0,
    GX_TG_BUMP1,
    GX_TG_BUMP2,
    GX_TG_BUMP3,
    GX_TG_BUMP4,
    GX_TG_BUMP5,
    GX_TG_BUMP6,
    GX_TG_BUMP7,
    GX_TG_SRTG,
} GXTexGenType;

typedef enum _GXTexGenSrc
{
    GX_TG_POS = 0,
    GX_TG_NRM,
    GX_TG_BINRM,
    GX_TG_TANGENT,
    GX_TG_TEX0,
    GX_TG_TEX1,
    GX_TG_TEX2,
    GX_TG_TEX3,
    GX_TG_TEX4,
    GX_TG_TEX5,
    GX_TG_TEX6,
    GX_TG_TEX7,
    GX_TG_TEXCOORD0,
    GX_TG_TEXCOORD1,
    GX_TG_TEXCOORD2,
    GX_TG_TEXCOORD3,
    GX_TG_TEXCOORD4,
    GX_TG_TEXCOORD5,
    GX_TG_TEXCOORD6,
    GX_TG_COLOR0,
    GX_TG_COLOR1,
} GXTexGenSrc;

typedef enum _GXProjectionType
{
    GX_PERSPECTIVE = 0,
    GX_ORTHOGRAPHIC,
} GXProjectionType;

/// Front faces wind clockwise on screen (y down); GX_CULL_BACK drops counter-clockwise ones.
typedef enum _GXCullMode
{
    GX_CULL_NONE = 0,
    GX_CULL_FRONT,
    GX_CULL_BACK,
    GX_CULL_ALL,
} GXCullMode;

typedef enum _GXClipMode
{
    GX_CLIP_ENABLE = 0,
    GX_CLIP_DISABLE = 1,
} GXClipMode;

typedef enum _GXChannelID
{
    GX_COLOR0 = 0,
    GX_COLOR1,
    GX_ALPHA0,
    GX_ALPHA1,
    GX_COLOR0A0,
    GX_COLOR1A1,
    GX_COLOR_ZERO,
    GX_ALPHA_BUMP,
    GX_ALPHA_BUMPN,
    GX_COLOR_NULL = 0xFF,
} GXChannelID;

typedef enum _GXColorSrc
{
    GX_SRC_REG = 0,
    GX_SRC_VTX,
} GXColorSrc;

typedef enum _GXLightID
{
    GX_LIGHT0 = 0x001,
    GX_LIGHT1 = 0x002,
    GX_LIGHT2 = 0x004,
    GX_LIGHT3 = 0x008,
    GX_LIGHT4 = 0x010,
    GX_LIGHT5 = 0x020,
    GX_LIGHT6 = 0x040,
    GX_LIGHT7 = 0x080,
    GX_MAX_LIGHT = 0x100,
    GX_LIGHT_NULL = 0x000,
} GXLightID;

typedef enum _GXDiffuseFn
{
    GX_DF_NONE = 0,
    GX_DF_SIGN,
    GX_DF_CLAMP,
} GXDiffuseFn;

typedef enum _GXAttnFn
{
    GX_AF_SPEC = 0,
    GX_AF_SPOT,
    GX_AF_NONE,
} GXAttnFn;

typedef enum _GXSpotFn
{
    GX_SP_OFF = 0,
    GX_SP_FLAT,
    GX_SP_COS,
    GX_SP_COS2,
    GX_SP_SHARP,
    GX_SP_RING1,
    GX_SP_RING2,
} GXSpotFn;

typedef enum _GXDistAttnFn
{
    GX_DA_OFF = 0,
    GX_DA_GENTLE,
    GX_DA_MEDIUM,
    GX_DA_STEEP,
} GXDistAttnFn;

/// One hardware light's parameters, filled by the GXInitLight* calls.
typedef struct _GXLightObj
{
    GXColor color;
    f32 a0, a1, a2;
    f32 k0, k1, k2;
    f32 px, py, pz;
    f32 dx, dy, dz;
} GXLightObj;

/// Embedded-frame-buffer pixel formats: each only reinterprets the stored 24-bit words.
typedef enum _GXPixelFmt
{
    GX_PF_RGB8_Z24 = 0,
    GX_PF_RGBA6_Z24,
    GX_PF_RGB565_Z16,
    GX_PF_Z24,
} GXPixelFmt;

typedef enum _GXZFmt16
{
    GX_ZC_LINEAR = 0,
    GX_ZC_NEAR,
    GX_ZC_MID,
    GX_ZC_FAR,
} GXZFmt16;

typedef enum _GXGamma
{
    GX_GM_1_0 = 0,
    GX_GM_1_7,
    GX_GM_2_2,
} GXGamma;

typedef enum _GXFBClamp
{
    GX_CLAMP_NONE = 0,
    GX_CLAMP_TOP = 1,
    GX_CLAMP_BOTTOM = 2,
} GXFBClamp;

/// Counter selections of the metrics calls (settings store them as numbers); the stand-in counts nothing.
typedef enum _GXPerf0
{
    GX_PERF0_NONE = 0x23,
} GXPerf0;

typedef enum _GXPerf1
{
    GX_PERF1_NONE = 0x16,
} GXPerf1;

typedef enum _GXVCachePerf
{
    GX_VC_ALL = 0x0F,
} GXVCachePerf;

typedef enum _GXWarningLevel
{
    GX_WARN_NONE = 0,
    GX_WARN_SEVERE,
    GX_WARN_MEDIUM,
    GX_WARN_ALL,
} GXWarningLevel;

typedef void (*GXVerifyCallback)(GXWarningLevel level, u32 id, const char* msg);

enum
{
    /// Largest embedded frame buffer: 640 x 528 pixels.
    GX_EFB_WIDTH = 640,
    GX_EFB_HEIGHT = 528,
    GX_MAX_Z24 = 0x00FFFFFF,
    GX_MAX_Z16 = 0x0000FFFF,
};

/// Video-interface modes: TV format in bits 2 and up, scan mode in bits 0 and 1.
typedef enum _VITVMode
{
    VI_TVMODE_NTSC_INT = 0,
    VI_TVMODE_NTSC_DS = 1,
    VI_TVMODE_NTSC_PROG = 2,
    VI_TVMODE_PAL_INT = 4,
    VI_TVMODE_PAL_DS = 5,
    VI_TVMODE_MPAL_INT = 8,
    VI_TVMODE_MPAL_DS = 9,
    VI_TVMODE_MPAL_PROG = 10,
    VI_TVMODE_EURGB60_INT = 20,
    VI_TVMODE_EURGB60_DS = 21,
    VI_TVMODE_EURGB60_PROG = 22,
} VITVMode;

typedef enum _VIXFBMode
{
    VI_XFBMODE_SF = 0,
    VI_XFBMODE_DF,
} VIXFBMode;

/// The render-mode record the video set-up copies and adjusts.
typedef struct _GXRenderModeObj
{
    VITVMode viTVmode;
    u16 fbWidth;
    u16 efbHeight;
    u16 xfbHeight;
    u16 viXOrigin;
    u16 viYOrigin;
    u16 viWidth;
    u16 viHeight;
    VIXFBMode xFBmode;
    u8 field_rendering;
    u8 aa;
    u8 sample_pattern[12][2];
    /// Display-copy vertical filter: seven weights summing to 64 (lines above, the line, below).
    u8 vfilter[7];
} GXRenderModeObj;

typedef struct _GXFifoObj
{
    u8 pad[128];
} GXFifoObj;
