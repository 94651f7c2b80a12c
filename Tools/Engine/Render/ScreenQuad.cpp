/*
 * Draws a textured quad over the whole frame by sending its vertices straight to GX. Draw builds a
 * vertex layout from the number of coordinate sets, registers it with the vertex manager, then
 * emits four corners whose coordinates are shifted by pixel offsets scaled to the frame size. It
 * does not load matrices itself, so SetProjection has to run first, and again after other code
 * changes the projection or the current position matrix.
 */
#include "Tools/Engine/Render/ScreenQuad.h"

#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

namespace
{
// Null while there is no render system or no renderer; the size getters then use their fallbacks.
const GXRenderModeObj* ActiveRenderMode()
{
    RenderSystem* pSystem = RenderSystem::Instance();
    Renderer* pRenderer = pSystem ? pSystem->GetRenderer() : nullptr;
    return pRenderer ? &pRenderer->GetRenderMode() : nullptr;
}

// Position, then base coordinates, counter-clockwise from the bottom left.
const float kCorners[4][4] = {
    {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f, 0.0f}};
} // namespace

void ScreenQuad::SetProjection()
{
    Mtx44 ortho;
    C_MTXOrtho(ortho, 1.0f, -1.0f, -1.0f, 1.0f, 0.0f, 1.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXLoadPosMtxImm(Math::IdentityMatrix.matrix, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
}

// A mode whose width is still 0 also gets the fallback, which keeps Draw's 1 / FrameWidth()
// finite.
u16 ScreenQuad::FrameWidth()
{
    const GXRenderModeObj* pMode = ActiveRenderMode();
    return pMode && pMode->fbWidth ? pMode->fbWidth : 640;
}

u16 ScreenQuad::FrameHeight()
{
    const GXRenderModeObj* pMode = ActiveRenderMode();
    return pMode && pMode->efbHeight ? pMode->efbHeight : 456;
}

void ScreenQuad::Draw(const Offset* pOffsets, int count)
{
    if (count < 0 || count > MaxCoordinateSets || (count > 0 && !pOffsets))
        return;
    // Two entries beyond the coordinate sets: the position in front and the GX_VA_NULL terminator
    // behind. With count 8 the terminator lands at index 9, the last one.
    GXVtxAttrFmtList format[MaxCoordinateSets + 2];
    GXVtxDescList desc[MaxCoordinateSets + 2];
    format[0] = {GX_VA_POS, GX_POS_XY, GX_F32, 0};
    desc[0] = {GX_VA_POS, GX_DIRECT};
    for (int i = 0; i < count; ++i)
    {
        GXAttr attr = static_cast<GXAttr>(GX_VA_TEX0 + i);
        format[i + 1] = {attr, GX_TEX_ST, GX_F32, 0};
        desc[i + 1] = {attr, GX_DIRECT};
    }
    format[count + 1] = {GX_VA_NULL, GX_POS_XY, GX_F32, 0};
    desc[count + 1] = {GX_VA_NULL, GX_NONE};
    WiiVertexManager* pVertexManager = WiiVertexManager::Instance();
    // The byte sizes cover the position and the coordinate sets but leave out the terminator.
    GXVtxFmt vertexFormat =
        pVertexManager->SetVertexFormat(format, static_cast<unsigned int>((count + 1) * sizeof(format[0])), nullptr);
    pVertexManager->SetVertexDesc(desc, static_cast<unsigned int>((count + 1) * sizeof(desc[0])));

    float du = 1.0f / FrameWidth();
    float dv = 1.0f / FrameHeight();
    GXBegin(GX_QUADS, vertexFormat, 4);
    for (const float* corner : kCorners)
    {
        // The order must match the descriptors: position, then TEX0 upward, exactly count sets per
        // corner. GX reads direct data as a plain stream, so a missing or extra value would shift
        // everything after it.
        GXPosition2f32(corner[0], corner[1]);
        for (int i = 0; i < count; ++i)
            GXTexCoord2f32(corner[2] + pOffsets[i].u * du, corner[3] + pOffsets[i].v * dv);
    }
    GXEnd();
}
