/*
 * Draws a debug line list by pointing the graphics processor at the surface's position and colour
 * arrays and sending only indices. Draw sets the vertex layout first, then the arrays, then the
 * material, and sends the lines last; each way out of it calls Done on the vertex manager.
 */
#include "Tools/Engine/Render/WiiDebugGraphicsShader.h"

#include "Tools/Engine/Render/DebugGraphicsSurface.h"
#include "Tools/Engine/Render/GpuValidate.h"
#include "Tools/Engine/Render/WiiShaderSupport.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

void WiiDebugGraphicsShader::SetMatrices(const Matrix* pWorldMatrix)
{
    WiiShaderSupport::SetFrameCameraMatrices(pWorldMatrix ? *pWorldMatrix : Math::IdentityMatrix);
}

void WiiDebugGraphicsShader::Draw(ShaderSurface* pSurface, int)
{
    // Counts calls, including those with a surface of another type or with no vertices.
    ++m_DrawCount;
    WiiVertexManager* pVertexManager = WiiVertexManager::Instance();
    const DebugGraphicsSurface* pLines = dynamic_cast<const DebugGraphicsSurface*>(pSurface);
    if (!pLines)
    {
        pVertexManager->Done();
        return;
    }
    const ShaderSurface::VertexDesc* pPositionDesc = nullptr;
    const ShaderSurface::VertexDesc* pColorDesc = nullptr;
    const void* pPositions = nullptr;
    const void* pColors = nullptr;
    pSurface->GetPositions(&pPositionDesc, &pPositions);
    pSurface->GetColor0(&pColorDesc, &pColors);

    // The loop below sends 16-bit indices, so the index sizes in the surface's descriptions must
    // name that width for the stream to be read correctly.
    const GXVtxDescList desc[] = {{GX_VA_POS, static_cast<GXAttrType>(pPositionDesc->indexSize)},
                                  {GX_VA_CLR0, static_cast<GXAttrType>(pColorDesc->indexSize)},
                                  {GX_VA_NULL, GX_NONE}};
    const GXVtxAttrFmtList format[] = {{GX_VA_POS, GX_POS_XYZ, static_cast<GXCompType>(pPositionDesc->vertexType),
                                        static_cast<u8>(pPositionDesc->fractionBits)},
                                       {GX_VA_CLR0, GX_CLR_RGBA, static_cast<GXCompType>(pColorDesc->vertexType),
                                        static_cast<u8>(pColorDesc->fractionBits)},
                                       {GX_VA_NULL, GX_POS_XYZ, GX_F32, 0}};
    pVertexManager->SetVertexDesc(desc, sizeof(desc));
    // SetVertexFormat receives the slot's address, and GXBegin must name the same slot.
    GXVtxFmt slot = GX_VTXFMT0;
    pVertexManager->SetVertexFormat(format, sizeof(format), &slot);

    pVertexManager->DoPPCSync();
    GXSetArray(GX_VA_POS, pPositions, static_cast<u8>(pPositionDesc->stride));
    GXSetArray(GX_VA_CLR0, pColors, static_cast<u8>(pColorDesc->stride));

    pVertexManager->SubmitMaterial(this);
    {
        GpuValidateScope validate(WiiShaderSupport::CurrentMaterialName());
        WiiShaderSupport::SetChannelControls();
        u16 count = pLines->m_VertexCount;
        if (count > 0)
        {
            // GXBegin announces the vertex count, and exactly that many must follow before GXEnd.
            // Two vertices make a line: a count of 6 sends indices 0 to 5 and draws three lines.
            GXBegin(GX_LINES, slot, count);
            for (u16 i = 0; i < count; ++i)
            {
                GXPosition1x16(i);
                GXColor1x16(i);
            }
            GXEnd();
        }
    }
    pVertexManager->Done();
}
