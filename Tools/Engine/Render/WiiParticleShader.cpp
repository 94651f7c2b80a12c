/*
 * Draws particle surfaces lit by a single colour, worked out on the processor and multiplied into
 * the material by one extra texture stage. SetMatrices keeps only the translation of the world
 * matrix as the point where lighting is sampled, and submits the camera with an identity world
 * matrix. SetLights stores the lights that CalculateLights sums when Draw finds a material that
 * needs them. Both setters must run before Draw, which leaves their values in place.
 */
#include "Tools/Engine/Render/WiiParticleShader.h"

#include "Tools/Engine/Model/ShaderSurface.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiShaderSupport.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cmath>
#include <cstring>

namespace
{
u8 LightingByte(float component)
{
    if (component > 1.0f)
        component = 1.0f;
    float scaled = component * 255.0f;
    return scaled <= 0.0f ? 0 : static_cast<u8>(scaled);
}
} // namespace

WiiParticleShader::WiiParticleShader() : m_LightContainer(), m_WorldPosition(Math::ZeroVector) {}

void WiiParticleShader::SetMatrices(const Matrix* pWorldMatrix)
{
    // A null matrix places the lighting point at the world origin.
    m_WorldPosition = pWorldMatrix ? pWorldMatrix->GetTranslation() : Math::ZeroVector;
    WiiShaderSupport::SetFrameCameraMatrices(Math::IdentityMatrix);
}

// Draw does not empty the list, so null has to clear it, or the previous surface's lights would
// still apply.
void WiiParticleShader::SetLights(LightContainer* pLights, const Matrix*)
{
    if (pLights)
        m_LightContainer = *pLights;
    else
        m_LightContainer.ClearAll();
}

void WiiParticleShader::SetObjectId(int id)
{
    GXSetAlphaUpdate(TRUE);
    GXSetDstAlpha(TRUE, static_cast<u8>(id & 0xFF));
}

// Starts from the ambient colour and adds each supported light at one point, so the whole surface
// gets the same result. No normal is involved, and other light types add nothing.
void WiiParticleShader::CalculateLights(Vector* pColor)
{
    RenderSystem* pSystem = RenderSystem::Instance();
    Renderer* pRenderer = pSystem ? pSystem->GetRenderer() : nullptr;
    Vector sum = pRenderer ? pRenderer->GetAmbientColor() : Math::ZeroVector;
    FrameLightList* pList = m_LightContainer.GetLightList();
    for (unsigned int i = 0; i < pList->GetNumLights() && i < FrameLightList::MaxLights; ++i)
    {
        const FrameLight* pLight = pList->GetLight(i);
        if (!pLight)
            continue;
        const char* pType = pLight->type.ToString();
        if (std::strcmp(pType, "PointLightComponent") == 0)
        {
            // A light of no reach lights nothing (and would divide by zero).
            if (pLight->radius <= 0.0f)
                continue;
            Vector d = m_WorldPosition - pLight->position;
            // The falloff is sqrt(1 - d^2 / r^2): at distance 6 from a light of radius 10, q is
            // 0.36 and the factor 0.8. Capping q at 1 gives zero from the radius outwards and
            // keeps the root's argument from going negative.
            float q = Math::DotProduct(d, d) / (pLight->radius * pLight->radius);
            if (q > 1.0f)
                q = 1.0f;
            float a = 1.0f - q;
            if (a != 0.0f)
                a = std::sqrt(a);
            sum += pLight->colorAndIntensity * a;
        }
        else if (std::strcmp(pType, "DirectionalLightComponent") == 0)
        {
            // Added at full strength whatever its direction, as there is no normal to compare it
            // with.
            sum += pLight->colorAndIntensity;
        }
        else if (std::strcmp(pType, "SpotLightComponent") == 0)
        {
            Vector lightPosition, direction;
            pLight->camera.GetPosition(&lightPosition);
            pLight->camera.GetDirection(&direction);
            Vector v = m_WorldPosition - lightPosition;
            // A point exactly at the light has no direction to normalise, so that light is
            // skipped.
            if (Math::MagnitudeSquared(v) == 0.0f)
                continue;
            Math::Normalize(&v, v);
            // The cosine of the angle off the light's axis: 60 degrees gives half strength, and
            // points behind the light get none. Distance plays no part.
            float c = Math::DotProduct(v, direction);
            if (c < 0.0f)
                c = 0.0f;
            sum += pLight->colorAndIntensity * c;
        }
    }
    *pColor = sum;
}

void WiiParticleShader::Draw(ShaderSurface* pSurface, int cullSubSurfaces)
{
    WiiVertexManager* pVertexManager = WiiVertexManager::Instance();
    const MaterialAsset::MaterialBlend* pBlend = WiiShaderSupport::CurrentMaterialBlend();
    if (!pSurface)
    {
        // Done is called on this path too, so a null surface ends the same way as a drawn one.
        pVertexManager->Done();
        return;
    }
    const ShaderSurface::VertexDesc* pDesc = nullptr;
    const void* pData = nullptr;
    pVertexManager->DoPPCSync();
    // `pDesc` is reused and read after each getter, so the surface must supply a descriptor for
    // all six streams.
    pSurface->GetPositions(&pDesc, &pData);
    GXSetArray(GX_VA_POS, pData, static_cast<u8>(pDesc->stride));
    pSurface->GetNormals(&pDesc, &pData);
    GXSetArray(GX_VA_NRM, pData, static_cast<u8>(pDesc->stride));
    pSurface->GetColor0(&pDesc, &pData);
    GXSetArray(GX_VA_CLR0, pData, static_cast<u8>(pDesc->stride));
    pSurface->GetColor1(&pDesc, &pData);
    GXSetArray(GX_VA_CLR1, pData, static_cast<u8>(pDesc->stride));
    pSurface->GetUV0s(&pDesc, &pData);
    GXSetArray(GX_VA_TEX0, pData, static_cast<u8>(pDesc->stride));
    pSurface->GetUV1s(&pDesc, &pData);
    GXSetArray(GX_VA_TEX1, pData, static_cast<u8>(pDesc->stride));

    pVertexManager->SubmitMaterial(this);
    WiiShaderSupport::SetChannelControls();
    // The stage table holds 16 entries: a material already using all of them gets no lighting stage.
    if (pBlend && pBlend->needLights && pBlend->numBlends < 16)
    {
        // The stage added below is not part of the material, so its submitted state must not be
        // reused as it stands.
        pVertexManager->InvalidateMaterial();
        Vector light;
        CalculateLights(&light);
        GXSetTevKColor(GX_KCOLOR3, GXColor{LightingByte(light.GetX()), LightingByte(light.GetY()),
                                           LightingByte(light.GetZ()), 255});
        // Stages count from 0, so a material with 2 stages gets its lighting in entry 2 and a
        // count of 3.
        GXTevStageID stage = m_GxTevStage[pBlend->numBlends];
        GXSetNumTevStages(static_cast<u8>(pBlend->numBlends + 1));
        GXSetTevKColorSel(stage, GX_TEV_KCSEL_K3);
        GXSetTevKAlphaSel(stage, GX_TEV_KASEL_K3_A);
        GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        // Gives the light colour times the previous stage's colour.
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_KONST, GX_CC_CPREV, GX_CC_ZERO);
        GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        // Only the last input is set, so the material's alpha passes through unchanged and
        // lighting never alters transparency.
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVPREV);
    }
    pVertexManager->Draw(pSurface, static_cast<GXAttr>(pBlend ? pBlend->rimLightAttr : static_cast<u32>(GX_VA_NULL)),
                         cullSubSurfaces);
    pVertexManager->Done();
}
