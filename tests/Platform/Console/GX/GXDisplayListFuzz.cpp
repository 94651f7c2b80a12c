// Display lists come from asset files: any bytes must decode, clip and draw without a crash or a
// hang. The first byte chooses how each attribute arrives; arrays hold every 16-bit index.
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXState.h"

#include <cstring>
#include <vector>

namespace
{
// Malformed lists are the normal case here, so warnings are dropped instead of reported.
void Quiet(GXWarningLevel, u32, const char*) {}

struct Arrays
{
    // The sizes go with the strides given to GXSetArray: position index 65535 at 12 bytes ends at
    // byte 786432, exactly the end of the array. A larger stride needs a larger array. The
    // contents are computed from the index, so an input reads the same values in every run.
    Arrays() : pos(65536 * 3), nrm(65536 * 9), clr(65536), tex(65536 * 2)
    {
        for (size_t i = 0; i < pos.size(); ++i)
            pos[i] = (f32)((i * 2654435761u) % 2000) - 1000.0f;
        for (size_t i = 0; i < nrm.size(); ++i)
            nrm[i] = (f32)(i % 3) - 1.0f;
        for (size_t i = 0; i < clr.size(); ++i)
            clr[i] = (u32)(i * 2246822519u);
        for (size_t i = 0; i < tex.size(); ++i)
            tex[i] = (f32)(i % 17) * 0.25f;
    }
    std::vector<f32> pos, nrm;
    std::vector<u32> clr;
    std::vector<f32> tex;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Arrays s_Arrays;
    // Both settings bytes must exist; the display list after them may be empty.
    if (size < 2)
        return 0;
    GXSetVerifyCallback(&Quiet);
    GXInit(nullptr, 0);
    // Example: mode 0x2B selects perspective, cull mode 1, clipping disabled, one channel with
    // lighting on, and no texture coordinates.
    u8 mode = data[0];
    u8 types = data[1];
    GXSetViewport(0, 0, 64, 48, 0.0f, 1.0f);
    GXSetScissor(0, 0, 64, 48);
    Mtx44 p;
    if (mode & 1)
        C_MTXPerspective(p, 60.0f, 1.33f, 0.5f, 100.0f);
    else
        C_MTXOrtho(p, 0.0f, 48.0f, 0.0f, 64.0f, 0.0f, 1.0f);
    GXSetProjection(p, (mode & 1) ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
    GXSetCullMode((GXCullMode)((mode >> 1) & 3));
    GXSetClipMode((mode & 8) ? GX_CLIP_DISABLE : GX_CLIP_ENABLE);
    GXSetNumChans(1 + ((mode >> 4) & 1));
    GXSetChanCtrl(GX_COLOR0A0, (mode & 32) != 0, GX_SRC_VTX, GX_SRC_VTX, 1, GX_DF_CLAMP, GX_AF_SPOT);
    GXSetNumTexGens((mode >> 6) & 3);

    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_PNMTXIDX, (types & 1) ? GX_DIRECT : GX_NONE);
    // This yields 1 (direct) or 3 (16-bit index), so a position is always present, unlike the
    // other attributes, which may be GX_NONE.
    GXSetVtxDesc(GX_VA_POS, (GXAttrType)(1 + ((types >> 1) & 1) * 2));
    GXSetVtxDesc(GX_VA_NRM, (GXAttrType)((types >> 2) & 3));
    GXSetVtxDesc(GX_VA_CLR0, (GXAttrType)((types >> 4) & 3));
    GXSetVtxDesc(GX_VA_TEX0, (GXAttrType)((types >> 6) & 3));
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    // Bit 3 is also the upper bit of the normal's type, so GX_NRM_NBT3, with its three separate
    // indices, is only paired with indexed normals: 0x08 gives 8-bit indices with NBT3, 0x04
    // direct normals with XYZ.
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, (types & 8) ? GX_NRM_NBT3 : GX_NRM_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_S16, 4);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGB, GX_RGB565, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_S, GX_U8, 7);
    GXSetArray(GX_VA_POS, s_Arrays.pos.data(), 12);
    GXSetArray(GX_VA_NRM, s_Arrays.nrm.data(), 12);
    GXSetArray(GX_VA_CLR0, s_Arrays.clr.data(), 4);
    GXSetArray(GX_VA_TEX0, s_Arrays.tex.data(), 8);
    GXCallDisplayList(data + 2, (u32)(size - 2));
    return 0;
}
