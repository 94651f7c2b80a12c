/*
 * Draws icons as flat textured shapes whose vertices go straight into the command stream.
 * SetParameter and SetMatrices store colour, depth, scale, offset and world; these stay in force
 * from one draw to the next until set again. Draw combines them into matrices, submits the
 * material and sends the vertices, and it calls Done on the vertex manager even when it has
 * nothing to draw.
 */
#include "Tools/Engine/Render/WiiDefaultIconShader.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/GpuValidate.h"
#include "Tools/Engine/Render/Icon.h"
#include "Tools/Engine/Render/WiiShaderSupport.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstring>

// These defaults leave an icon unchanged: scale 1, no offset, opaque white, depth 0.
WiiDefaultIconShader::WiiDefaultIconShader()
    : m_IconScale(1.0f, 1.0f, 1.0f, 1.0f), m_IconOffset(0.0f, 0.0f, 0.0f, 0.0f), m_IconColor{255, 255, 255, 255},
      m_IconDepth(0.0f), m_World(Math::IdentityMatrix)
{
}

// The size argument is ignored, so pValue must point at a whole Vector, or at one float for the
// depth.
void WiiDefaultIconShader::SetParameter(const char* pName, const void* pValue, unsigned int)
{
    if (std::strcmp(pName, "g_IconColor") == 0)
    {
        Vector color;
        std::memcpy(&color, pValue, sizeof(Vector));
        GXUtility::GXColorFromVector(&m_IconColor, color);
    }
    else if (std::strcmp(pName, "g_IconDepth") == 0)
        std::memcpy(&m_IconDepth, pValue, sizeof(float));
    else if (std::strcmp(pName, "g_IconScale") == 0)
        std::memcpy(&m_IconScale, pValue, sizeof(Vector));
    else if (std::strcmp(pName, "g_IconOffset") == 0)
        std::memcpy(&m_IconOffset, pValue, sizeof(Vector));
    else
        VQASSERT(0, "unrecognized default icon shader parameter: %s", pName);
}

void WiiDefaultIconShader::SetMatrices(const Matrix* pWorldMatrix)
{
    // Kept because Draw builds the matrices again and needs the world then.
    m_World = pWorldMatrix ? *pWorldMatrix : Math::IdentityMatrix;
    SubmitIconMatrices();
}

// Only the translation of the world matrix reaches the position matrix; its rotation and scale do
// not. With a world x of 100, an offset of 20 and a scale of 0.0025, a vertex at x = 8 lands at (8
// + 120) * 0.0025 = 0.32, inside the projection's range of -1 to 1.
void WiiDefaultIconShader::SubmitIconMatrices()
{
    Matrix scale = Math::IdentityMatrix;
    scale.matrix[0][0] = m_IconScale.GetX();
    scale.matrix[1][1] = m_IconScale.GetY();
    scale.matrix[2][2] = m_IconScale.GetZ();
    Vector t = m_World.GetTranslation();
    // The depth is subtracted because the visible range lies along negative z: a larger depth puts
    // the icon farther away.
    t.Set(t.GetX() + m_IconOffset.GetX(), t.GetY() + m_IconOffset.GetY(), t.GetZ() + m_IconOffset.GetZ() - m_IconDepth,
          0.0f);
    // Translation first, then the scale: the translation is in unscaled icon units.
    Matrix translation(t);
    Matrix position;
    Math::Multiply(&position, translation, scale);
    Matrix4x4 projection;
    Math::GPUOrtho(&projection, -1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1000.0f);
    WiiVertexManager::Instance()->SetMatrices(m_World, position, Math::IdentityMatrix, projection, GX_ORTHOGRAPHIC);
}

void WiiDefaultIconShader::Draw(ShaderSurface* pSurface, int)
{
    ++m_DrawCount;
    WiiVertexManager* pVertexManager = WiiVertexManager::Instance();
    const IconSurface* pIcon = dynamic_cast<const IconSurface*>(pSurface);
    if (!pIcon)
    {
        pVertexManager->Done();
        return;
    }
    const ShaderSurface::VertexDesc* pPositionDesc = nullptr;
    const ShaderSurface::VertexDesc* pUVDesc = nullptr;
    const void* pPositionData = nullptr;
    const void* pUVData = nullptr;
    pIcon->GetPositions(&pPositionDesc, &pPositionData);
    pIcon->GetUVs(&pUVDesc, &pUVData);
    VQASSERT(pPositionDesc->vertexType == GX_F32, "Only float32 verts are allowed for default icon shader");
    VQASSERT(pUVDesc->vertexType == GX_F32, "Only float32 uvs are allowed for default icon shader");
    VQASSERT(pPositionDesc->stride == sizeof(Vector), "Only vector verts are allowed for default icon shader");
    VQASSERT(pUVDesc->stride == sizeof(Vector), "Only vector uvs are allowed for default icon shader");

    // Direct attributes carry their values in the stream, so no vertex arrays have to be set
    // before drawing.
    const GXVtxDescList desc[] = {{GX_VA_POS, GX_DIRECT}, {GX_VA_TEX0, GX_DIRECT}, {GX_VA_NULL, GX_NONE}};
    // The vertices are sent as floats whatever the descriptions claim (the asserts above), so the
    // format names floats: another type would make the graphics processor read the stream wrongly.
    const GXVtxAttrFmtList format[] = {
        {GX_VA_POS, GX_POS_XY, GX_F32, 0}, {GX_VA_TEX0, GX_TEX_ST, GX_F32, 0}, {GX_VA_NULL, GX_POS_XYZ, GX_F32, 0}};
    pVertexManager->SetVertexDesc(desc, sizeof(desc));
    GXVtxFmt slot = GX_VTXFMT0;
    pVertexManager->SetVertexFormat(format, sizeof(format), &slot);

    GXPrimitive primitive = GX_QUADS;
    bool known = true;
    switch (pIcon->m_PrimitiveType)
    {
    case IconPrimitive_QuadList:
        primitive = GX_QUADS;
        break;
    case IconPrimitive_TriangleList:
        primitive = GX_TRIANGLES;
        break;
    case IconPrimitive_LineStrip:
        primitive = GX_LINESTRIP;
        break;
    default:
        // No primitive fits an unknown type: it is reported and nothing is drawn.
        VQASSERT(0, "unrecognized icon primitive type: %d", static_cast<int>(pIcon->m_PrimitiveType));
        // The state below is still set and Done still runs; only the vertices are held back.
        known = false;
        break;
    }

    // The icon's parameters arrive after its matrices: build them again from what is set now.
    SubmitIconMatrices();
    pVertexManager->SubmitMaterial(this);
    GXSetChanAmbColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    GXSetChanMatColor(GX_COLOR0A0, m_IconColor);
    WiiShaderSupport::SetChannelControls();
    // The vertices carry no matrix index of their own, so this selects the position matrix for all
    // of them.
    GXSetCurrentMtx(GX_PNMTX0);
    if (known && pIcon->m_VertexCount > 0 && pPositionData && pUVData)
    {
        GpuValidateScope validate(WiiShaderSupport::CurrentMaterialName());
        // Both arrays are read as floats whatever the descriptions claim (the asserts above).
        const u8* pPositions = static_cast<const u8*>(pPositionData);
        const u8* pUVs = static_cast<const u8*>(pUVData);
        GXBegin(primitive, slot, pIcon->m_VertexCount);
        for (u16 i = 0; i < pIcon->m_VertexCount; ++i)
        {
            // Just the first two floats of each Vector are sent, matching the two-component
            // formats above; the stride then steps over the rest.
            float position[2], uv[2];
            std::memcpy(position, pPositions + i * pPositionDesc->stride, sizeof(position));
            std::memcpy(uv, pUVs + i * pUVDesc->stride, sizeof(uv));
            GXPosition2f32(position[0], position[1]);
            GXTexCoord2f32(uv[0], uv[1]);
        }
        GXEnd();
    }
    pVertexManager->Done();
}
