#pragma once
// Recording of the graphics calls into a file and their replay: a frame captured from the game can
// be drawn again without the engine (benchmarks, tests).
//
// While recording, every call that changes GX state or draws is appended with its arguments; the
// memory a call points at is captured by content: texture and palette images, display lists and the
// used range of each indexed vertex or matrix array. Immediate primitives (GXBegin .. GXEnd) are
// stored as the display-list command their vertex bytes form. Replay plays the calls back in order
// through the same functions, into memory it owns; copies go to scratch memory.
//
// File (big-endian): "VQGR", u32 version, u32 command count, then per command u16 op, u32 payload
// length and the payload. Scalars are u32 words (floats by their bits); texture, palette and display
// list bytes are kept as in memory (big-endian); vertex and matrix arrays are stored big-endian per
// component and replayed in host order, as the loaders leave them.
#include "Platform/Console/GX/GX.h"

#include <string>
#include <type_traits>
#include <vector>

// The recorded calls, in the order of their op numbers (part of the file format: append only).
#define GX_RECORD_OPS(X)                                                                                               \
    X(GXSetViewport) X(GXSetViewportJitter) X(GXSetScissor) X(GXSetScissorBoxOffset)           \
    X(GXSetClipMode) X(GXSetCullMode) X(GXSetPixelFmt) X(GXSetFieldMode)           \
    X(GXClearVtxDesc) X(GXSetVtxDesc) X(GXSetVtxAttrFmt) X(GXSetProjectionv) X(GXLoadPosMtxImm)       \
    X(GXLoadPosMtxIndx) X(GXLoadNrmMtxImm) X(GXLoadNrmMtxImm3x3) X(GXLoadNrmMtxIndx3x3) X(GXLoadTexMtxImm)             \
    X(GXLoadTexMtxIndx) X(GXSetCurrentMtx) X(GXSetNumTexGens) X(GXSetTexCoordGen2) X(GXSetNumChans) X(GXSetChanCtrl)   \
    X(GXSetChanAmbColor) X(GXSetChanMatColor) X(GXLoadLightObjImm) X(GXSetDispCopySrc) X(GXSetDispCopyDst)             \
    X(GXSetDispCopyGamma) X(GXSetDispCopyYScale) X(GXCopyDisp) X(GXSetTexCopySrc)          \
    X(GXSetTexCopyDst) X(GXCopyTex) X(GXSetCopyClear) X(GXSetCopyFilter) X(GXSetFog) X(GXSetFogColor)                  \
    X(GXSetFogRangeAdj) X(GXSetAlphaCompare) X(GXSetZMode) X(GXSetZCompLoc) X(GXSetBlendMode) X(GXSetColorUpdate)      \
    X(GXSetAlphaUpdate) X(GXSetDstAlpha) X(GXSetDither) X(GXSetZScaleOffset) X(GXSetZTexture) X(GXFlush)               \
    X(GXDrawDone) X(GXPixModeSync) X(GXWriteRawBPReg) X(GXWriteRawXFReg) X(GXSetNumTevStages) X(GXSetTevOrder)         \
    X(GXSetTevColorIn) X(GXSetTevAlphaIn) X(GXSetTevColorOp) X(GXSetTevAlphaOp) X(GXSetTevColor) X(GXSetTevColorS10)   \
    X(GXSetTevKColor) X(GXSetTevKColorSel) X(GXSetTevKAlphaSel) X(GXSetTevSwapMode) X(GXSetTevSwapModeTable)           \
    X(GXSetNumIndStages) X(GXSetIndTexOrder) X(GXSetIndTexCoordScale) X(GXSetIndTexMtx) X(GXSetTevIndirect)            \
    X(GXSetTevDirect) X(GXLoadTexObj) X(GXLoadTlut) X(GXInvalidateTexAll)

enum GXRecordOp : u16
{
#define GX_RECORD_OP_ENUM(f) GXRecordOp_##f,
    GX_RECORD_OPS(GX_RECORD_OP_ENUM)
#undef GX_RECORD_OP_ENUM
    GXRecordOp_GXCallDisplayList,
    /// u32 attribute, u32 stride, u32 component size, then the bytes (big-endian per component).
    GXRecordOp_ArrayData,
    GXRecordOp_Count
};

/// Starts a recording (dropping any unfinished one).
void GXRecordStart();
/// With VQ_GX_RECORD set (a file name): records from now (GXInit calls it) until the 10th display
/// copy has been made, then writes the file. Replayed after a GXInit, it draws those frames again.
void GXRecordStartFromSetting();
/// Ends the recording and returns the file bytes.
std::vector<u8> GXRecordStop();
/// Replays a recording. False, with a message in `error`, when the file is damaged: every command is
/// checked before the first one runs.
bool GXReplay(const u8* data, size_t size, std::string* error);

/// Recording hooks, called by the GX entry points.
extern bool g_GXRecording;

/// Counts nested GX calls while recording, so a call made from inside another one is not recorded
/// twice.
class GXRecordScope
{
public:
    GXRecordScope();
    ~GXRecordScope();
    bool IsOuter() const { return m_Armed && s_Depth == 1; }

private:
    bool m_Armed;
    static u32 s_Depth;
};

/// Indexed array `attr` was read at byte `end` (exclusive) from its base; `componentSize` is the
/// size of its numeric components (1 for colours: never swapped). Any thread.
void GXRecordArrayUse(u32 attr, size_t end, u32 componentSize);
/// An immediate primitive's command byte, vertex count and big-endian vertex bytes.
void GXRecordPrimitive(u8 command, u16 count, const u8* bytes, u32 size);
void GXRecordDisplayList(const void* list, u32 nbytes);

/// Serialised arguments: big-endian words.
struct GXRecordWriter
{
    std::vector<u8> bytes;
    void U32(u32 v);
    void F32(f32 v);
    void Blob(const void* data, u32 size);
};

/// Appends a finished command (recording thread).
void GXRecordAppend(u16 op, const GXRecordWriter& args);

/// Writes one argument as its parameter type; the replayer reads it back (GXRecord.cpp).
void GXRecordWriteArg(GXRecordWriter& w, const f32 (*m)[4]);
void GXRecordWriteArg(GXRecordWriter& w, const f32 (*m)[3]);
void GXRecordWriteArg(GXRecordWriter& w, const f32* projection);
void GXRecordWriteArg(GXRecordWriter& w, const u8 (*pattern)[2]);
void GXRecordWriteArg(GXRecordWriter& w, const u8* verticalFilter);
void GXRecordWriteArg(GXRecordWriter& w, void* copyDest);
void GXRecordWriteArg(GXRecordWriter& w, GXColor c);
void GXRecordWriteArg(GXRecordWriter& w, GXColorS10 c);
void GXRecordWriteArg(GXRecordWriter& w, const GXLightObj* light);
void GXRecordWriteArg(GXRecordWriter& w, const GXTexObj* tex);
void GXRecordWriteArg(GXRecordWriter& w, const GXTlutObj* tlut);
void GXRecordWriteArg(GXRecordWriter& w, const GXFogAdjTable* table);
inline void GXRecordWriteArg(GXRecordWriter& w, f32 v)
{
    w.F32(v);
}
template <typename T>
void GXRecordWriteArg(GXRecordWriter& w, T v)
{
    static_assert(std::is_integral<T>::value || std::is_enum<T>::value, "no codec for this argument");
    w.U32(static_cast<u32>(v));
}

template <typename R, typename... P, typename... A>
void GXRecordCall(u16 op, R (*)(P...), A... args)
{
    GXRecordWriter w;
    (GXRecordWriteArg(w, static_cast<P>(args)), ...);
    GXRecordAppend(op, w);
}

/// In a GX entry point: records the call with its arguments unless it runs inside another
/// recorded call.
#define GX_RECORD(fn, ...)                                                                                             \
    GXRecordScope gxRecordScope;                                                                                       \
    if (gxRecordScope.IsOuter())                                                                                       \
    GXRecordCall(GXRecordOp_##fn, &fn, __VA_ARGS__)
#define GX_RECORD0(fn)                                                                                                 \
    GXRecordScope gxRecordScope;                                                                                       \
    if (gxRecordScope.IsOuter())                                                                                       \
    GXRecordCall(GXRecordOp_##fn, &fn)
