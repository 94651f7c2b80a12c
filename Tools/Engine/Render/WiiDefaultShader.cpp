/*
 * Draws a model surface by binding its vertex arrays, checking the material against them, loading
 * lights, and then layering per-object state over the material that the vertex manager submits.
 * The matrix, light, object id and parameter setters must run before Draw, which uses up the
 * lights and the modulation colour and clears both at its end; the world matrix stays until it is
 * set again. The helpers fetch the current material, model and skin from the vertex manager on
 * each use, and the camera from the active renderer, so a material swapped in midway is seen by
 * the later steps.
 */
#include "Tools/Engine/Render/WiiDefaultShader.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Model/GpuSurfaceSkin.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/GXUtility.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiCamera.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstdio>
#include <cstring>

namespace
{
// While this is true, ValidateMaterial replaces the material even when every check passes.
RegistryBool s_ForceSimpleMaterials("Renderer", "ForceSimpleMaterials", false);

enum
{
    // Six diffuse lights fill slots 0 to 5, which leaves slot 6 for one specular light.
    MaxDiffuseLights = 6,
    /// Specular lights stop below the last slot.
    SpecularSlotLimit = 7,
};

// Each id is a single bit, so the same value names the slot to load and can be ORed into a
// channel's light mask.
const GXLightID s_LightIds[8] = {GX_LIGHT0, GX_LIGHT1, GX_LIGHT2, GX_LIGHT3,
                                 GX_LIGHT4, GX_LIGHT5, GX_LIGHT6, GX_LIGHT7};

// Gives null for a null handle, a handle with no resource yet and a resource of another type, so
// callers need only one test.
template <class T> T* LoadedAs(ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource ? dynamic_cast<T*>(pHandle->m_pResource) : nullptr;
}

MaterialAsset::MaterialBlend* CurrentBlend()
{
    MaterialAsset* pMaterial = LoadedAs<MaterialAsset>(WiiVertexManager::Instance()->GetMaterialHandle());
    return pMaterial ? pMaterial->GetMaterialBlend() : nullptr;
}

Renderer* ActiveRenderer()
{
    RenderSystem* pSystem = RenderSystem::Instance();
    return pSystem ? pSystem->GetRenderer() : nullptr;
}

Camera* FrameCamera()
{
    Renderer* pRenderer = ActiveRenderer();
    return pRenderer ? pRenderer->GetFrameCamera() : nullptr;
}

/// Exact type by name: a light kind derived from another (a rim light is a directional light)
/// is not taken for its base, and a kind not registered in this run matches nothing.
bool IsType(const FrameLight* pLight, const char* pName)
{
    return std::strcmp(pLight->type.ToString(), pName) == 0;
}

/// The handle's id as text, copied: the id is returned by value.
struct IdText
{
    explicit IdText(ResourceHandle* pHandle)
    {
        // Ids longer than 127 characters are cut short, and a null handle gives empty text.
        std::snprintf(text, sizeof(text), "%s", pHandle ? pHandle->GetResourceID().ToString() : "");
    }
    char text[128];
};

// Clamps to 0..255 and drops the fraction: 0.5 gives 127 and 1.5 gives 255. The negated test also
// sends NaN to 0, where a plain "less than" would let it reach the cast.
u8 ToByte(float value)
{
    float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled > 255.0f)
        return 255;
    return static_cast<u8>(scaled);
}

Matrix WithoutTranslation(const Matrix& m)
{
    Matrix out = m;
    out.SetTranslation(Math::ZeroVector);
    return out;
}

// The material's `lights` value picks the mask: 0 for no lights, 1 for the diffuse set, 2 for the
// specular set. Anything larger falls back to no lights instead of reading past the table.
void SetChannel(GXChannelID channel, const MaterialAsset::ChannelDesc& desc, u32 diffuseMask, u32 specularMask)
{
    const u32 masks[3] = {0, diffuseMask, specularMask};
    const u32 mask = desc.lights < 3 ? masks[desc.lights] : 0;
    GXSetChanCtrl(channel, desc.enable, static_cast<GXColorSrc>(desc.ambSrc), static_cast<GXColorSrc>(desc.matSrc),
                  mask, static_cast<GXDiffuseFn>(desc.diffFn), static_cast<GXAttnFn>(desc.attnFn));
}

/// Texture matrices the graphics processor reads: zeroed by cache line first (no memory read on the
/// console), filled, then flushed without waiting; one processor sync follows before the draw.
void BeginTexMatrices(GpuSurfaceSkin* pSkin)
{
    // Zeroing works on whole cache lines, so the array must not share its lines with other data,
    // and the caller must then write every bone's matrix.
    DCZeroRange(pSkin->pGpuTexMatrices, pSkin->numGpuBones * sizeof(Matrix));
    // The position matrices are only read by the loop that follows, so they are prefetched, not
    // cleared.
    DCTouchRange(pSkin->pGpuPosMatrices, pSkin->numGpuBones * sizeof(Matrix));
}

void EndTexMatrices(GpuSurfaceSkin* pSkin)
{
    DCFlushRangeNoSync(pSkin->pGpuTexMatrices, pSkin->numGpuBones * sizeof(Matrix));
    WiiVertexManager::Instance()->NeedsPPCSync();
}
} // namespace

WiiDefaultShader* WiiDefaultShader::Instance()
{
    static WiiDefaultShader s_Instance;
    return &s_Instance;
}

WiiDefaultShader::WiiDefaultShader()
    : m_WorldMatrix(Math::IdentityMatrix), m_ModulatedColor(Math::ZeroVector), m_UseModulatedColor(0)
{
}

void WiiDefaultShader::SetMatrices(const Matrix* pWorldMatrix)
{
    // Kept as well as submitted, because the texture-light and rim matrices are built from it
    // later, during Draw. The pointer must not be null.
    m_WorldMatrix = *pWorldMatrix;
    SubmitFrameCameraMatrices(*pWorldMatrix);
}

void WiiDefaultShader::SetLights(LightContainer* pLights, const Matrix*)
{
    // A null container leaves the stored lights as they are; after a Draw that means an empty
    // list.
    if (pLights)
        m_LightContainer = *pLights;
}

void WiiDefaultShader::SetObjectId(int id)
{
    // Alpha writes must be on for the id to reach the frame buffer. An id of 300 is stored as 44.
    GXSetAlphaUpdate(TRUE);
    GXSetDstAlpha(TRUE, static_cast<u8>(id & 0xFF));
}

void WiiDefaultShader::SetParameter(const char* pName, const void* pValue, unsigned int)
{
    if (pName && pValue && std::strcmp(pName, "g_ModColor") == 0)
    {
        // The size argument is ignored and a whole Vector is read, so the caller must pass at
        // least that many bytes. The flag set next holds for one Draw only.
        std::memcpy(&m_ModulatedColor, pValue, sizeof(Vector));
        m_UseModulatedColor = 1;
    }
}

// Each failed check reports on its own and clears `success`; the swap happens once, at the end.
// With no current material nothing is checked or replaced.
void WiiDefaultShader::ValidateMaterial(const ShaderSurface::VertexDesc* pColor1,
                                        const ShaderSurface::VertexDesc* pNormal)
{
    WiiVertexManager* pManager = WiiVertexManager::Instance();
    MaterialAsset::MaterialBlend* pBlend = CurrentBlend();
    if (!pBlend)
        return;
    ResourceHandle* pModel = pManager->GetModelHandle();
    ResourceHandle* pMaterial = pManager->GetMaterialHandle();
    const IdText materialId(pMaterial);
    const IdText modelId(pModel);
    bool success = true;
    // A missing descriptor and an empty buffer both count as having no second colour channel.
    if (pBlend->numChans == 2 && (!pColor1 || pColor1->bufferSize == 0))
    {
        success = false;
        VQASSERT(success,
                 "Material %s needs a second color channel.  But model %s which was compressed without a second color "
                 "channel.  This material will not be rendered. You can change the compression settings in the "
                 "metadata",
                 materialId.text, modelId.text);
    }
    if (pBlend->requiredNormal != 0)
    {
        const u32 attr = pNormal ? static_cast<u32>(pNormal->attr) : static_cast<u32>(GX_VA_NULL);
        // This fires only when the model has plain normals and the material requires a different
        // attribute. A model without normals gives GX_VA_NULL here and is caught by the next test
        // instead.
        if (attr != pBlend->requiredNormal && attr != GX_VA_NBT && attr == GX_VA_NRM)
        {
            VQASSERT(FALSE,
                     "Material %s needs normals, binormals, tangents but is rendering model %s which was compressed "
                     "without binormals and tangents.  You can change the compression settings in the metadata.",
                     materialId.text, modelId.text);
            success = false;
        }
        if (!pNormal || pNormal->bufferSize == 0)
        {
            VQASSERT(FALSE,
                     "Material %s needs normals but is rendering model %s which was compressed without normals.  You "
                     "can change the compression settings in the metadata.",
                     materialId.text, modelId.text);
            success = false;
        }
    }
    if (s_ForceSimpleMaterials.GetValue() || !success)
    {
        // The model handle is passed back unchanged, so only the material differs afterwards.
        // Callers holding a blend pointer from before this call must fetch it again.
        ResourceHandleScope pink{ResourceID("pink.material")};
        pManager->SetMaterial(pModel, pink.GetHandle());
    }
}

// Both passes share `nextSlot`, so the two masks never overlap. Two point lights and a rim light
// on a specular material give diffuse slots 0 and 1 (mask 3) and specular slots 2 and 3 (mask 12);
// the rim light takes no slot.
void WiiDefaultShader::SetLightRegisters(ResourceHandle* pMaterialHandle, u32* pDiffuseMask, u32* pSpecularMask)
{
    u32 nextSlot = 0;
    *pDiffuseMask = 0;
    *pSpecularMask = 0;

    Renderer* pRenderer = ActiveRenderer();
    GXColor ambient = {0, 0, 0, 0};
    if (pRenderer)
        GXUtility::GXColorFromVector(&ambient, pRenderer->GetAmbientColor());
    GXSetChanAmbColor(GX_COLOR0A0, ambient);
    // Channel 1 gets black, so the scene's ambient colour enters through channel 0 alone and is
    // not counted twice.
    GXSetChanAmbColor(GX_COLOR1A1, GXColor{0, 0, 0, 0});

    // Hardware lights are evaluated in view space, so each light is set up with this matrix; it
    // stays identity when there is no camera.
    Matrix view = Math::IdentityMatrix;
    if (Camera* pCamera = FrameCamera())
        pCamera->GetViewMatrix(&view);
    // Only the point light setup takes the model's bounds. With no loaded model it receives a zero
    // centre and radius.
    Vector center = Math::ZeroVector;
    float radius = 0.0f;
    if (ModelAsset* pModel = LoadedAs<ModelAsset>(WiiVertexManager::Instance()->GetModelHandle()))
    {
        center = pModel->GetBoundingBoxCenter();
        radius = pModel->GetBoundingRadius();
    }

    FrameLightList* pList = m_LightContainer.GetLightList();
    const u32 maxLights = MaxDiffuseLights;
    // The limit counts list entries, not loaded lights: if the first of seven entries is a rim
    // light, at most five diffuse lights are loaded and the seventh entry is never looked at.
    const u32 considered = pList->GetNumLights() < maxLights ? pList->GetNumLights() : maxLights;
    GXLightObj light;
    for (u32 i = 0; i < considered; ++i)
    {
        const FrameLight* pLight = pList->GetLight(i);
        if (IsType(pLight, "PointLightComponent"))
            GXUtility::InitPointLight(&light, pLight, center, radius, view);
        else if (IsType(pLight, "DirectionalLightComponent"))
            GXUtility::InitDirectionalLight(&light, pLight, view);
        else if (IsType(pLight, "SpotLightComponent"))
            GXUtility::InitSpotLight(&light, pLight, view);
        else
            continue;
        GXLoadLightObjImm(&light, s_LightIds[nextSlot]);
        *pDiffuseMask |= s_LightIds[nextSlot];
        ++nextSlot;
    }

    MaterialAsset* pMaterial = LoadedAs<MaterialAsset>(pMaterialHandle);
    MaterialAsset::MaterialBlend* pBlend = pMaterial ? pMaterial->GetMaterialBlend() : nullptr;
    if (pBlend && pBlend->wantSpecular)
    {
        // Walks the same entries again, continuing from the slot after the last diffuse light.
        // With six diffuse lights only the first entry gets a specular form.
        for (u32 i = 0; i < considered && nextSlot < SpecularSlotLimit; ++i)
        {
            const FrameLight* pLight = pList->GetLight(i);
            if (IsType(pLight, "PointLightComponent"))
                GXUtility::InitPointLightSpecular(&light, pLight, center, radius, view, pBlend->shininess);
            else if (IsType(pLight, "DirectionalLightComponent"))
                GXUtility::InitDirectionalLightSpecular(&light, pLight, view, pBlend->shininess);
            else if (IsType(pLight, "SpotLightComponent"))
                GXUtility::InitSpotLightSpecular(&light, pLight, view, pBlend->shininess);
            else
                continue;
            GXLoadLightObjImm(&light, s_LightIds[nextSlot]);
            *pSpecularMask |= s_LightIds[nextSlot];
            ++nextSlot;
        }
    }

    // A channel that asks for lights always gets one, so an unlit surface shows its ambient term.
    if (*pDiffuseMask == 0)
    {
        // `light` may still hold the last light set up above, so it is wiped before being reused
        // as a black one.
        std::memset(&light, 0, sizeof(light));
        GXInitLightColor(&light, GXColor{0, 0, 0, 255});
        GXInitLightPos(&light, 0.0f, 0.0f, 0.0f);
        GXInitLightDir(&light, 0.0f, 0.0f, 1.0f);
        GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        GXLoadLightObjImm(&light, s_LightIds[nextSlot]);
        *pDiffuseMask = s_LightIds[nextSlot];
        ++nextSlot;
    }
    // An empty specular mask means the specular pass loaded nothing, so `nextSlot` is at most 6
    // here and stays inside the table. With no usable light at all, the diffuse mask ends as 1 and
    // the specular mask as 2.
    if (*pSpecularMask == 0)
    {
        std::memset(&light, 0, sizeof(light));
        GXInitLightColor(&light, GXColor{0, 0, 0, 255});
        GXInitLightAttn(&light, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
        GXInitSpecularDir(&light, 0.0f, 0.0f, 1.0f);
        GXLoadLightObjImm(&light, s_LightIds[nextSlot]);
        *pSpecularMask = s_LightIds[nextSlot];
    }
}

void WiiDefaultShader::GetTextureLight(Matrix* pOut, const Vector& d, u8 rampIndex)
{
    const float r = rampIndex / 255.0f;
    // A row-vector matrix: the first column gives n . d as x, and the last row puts the ramp row
    // at y = 1 - 2r. TextureMatrix then maps -1..1 to texture space, so rampIndex 51 gives r =
    // 0.2, y = 0.6 and t = 0.2.
    const Matrix light(Vector(d.vector.x, 0.0f, 0.0f), Vector(d.vector.y, 0.0f, 0.0f), Vector(d.vector.z, 0.0f, 0.0f),
                       Vector(0.0f, 1.0f - 2.0f * r, 0.0f));
    Math::Multiply(pOut, light, Math::TextureMatrix);
}

// Loads one matrix for rigid geometry and, if the model is skinned, also writes one matrix per
// bone. Both turn a normal into a coordinate on the lighting ramp.
void WiiDefaultShader::SetTextureLight(const MaterialAsset::MaterialBlend* pBlend)
{
    Renderer* pRenderer = ActiveRenderer();
    const Vector direction = pRenderer ? pRenderer->GetTextureLightDirection() : Math::ZeroVector;
    Matrix textureLight;
    GetTextureLight(&textureLight, direction, pBlend->textureLightingRampIndex);

    // Normals are directions, so translation is dropped, and scale is removed because it would
    // stretch n . d and shift the lookup along the ramp.
    Matrix rotation = WithoutTranslation(m_WorldMatrix);
    rotation.SetOrthonormalize();
    Matrix m;
    Math::Multiply(&m, rotation, textureLight);
    GXLoadTexMtxImm(m.matrix, pBlend->rimLightMatrix, GX_MTX3x4);

    GpuSurfaceSkin* pSkin = WiiVertexManager::Instance()->GetSkinning();
    if (!pSkin || !pSkin->pGpuTexMatrices || !pSkin->pGpuPosMatrices)
        return;
    // Bone matrices are in view space: take them back to world directions before the light.
    Matrix view = Math::IdentityMatrix;
    if (Camera* pCamera = FrameCamera())
        pCamera->GetViewMatrix(&view);
    // The view is given the same z sign as the bone matrices. A bone matrix of the form B x view,
    // multiplied by the inverse of that view, then leaves B, the bone's world rotation.
    view.NegateZ();
    Matrix inverseView;
    Math::Inverse(&inverseView, view);
    inverseView.SetTranslation(Math::ZeroVector);
    Matrix toLight;
    Math::Multiply(&toLight, inverseView, textureLight);
    // Done after the early return, since both matrix arrays must exist. The loop below fills
    // exactly the range that is zeroed here.
    BeginTexMatrices(pSkin);
    for (u16 i = 0; i < pSkin->numGpuBones; ++i)
    {
        Matrix bone = WithoutTranslation(pSkin->pGpuPosMatrices[i]);
        // The z flip is undone for the orthonormalising and put back afterwards, so the bone meets
        // the inverse view with the sign it came with.
        bone.NegateZ();
        bone.SetOrthonormalize();
        bone.NegateZ();
        Math::Multiply(&pSkin->pGpuTexMatrices[i], bone, toLight);
    }
    EndTexMatrices(pSkin);
}

void WiiDefaultShader::GetRimLight(Vector* pColor, Matrix* pMatrix) const
{
    *pColor = Math::ZeroVector;
    // The search runs on a local copy, which leaves the member untouched in this const method. It
    // covers the whole list, not just the six entries considered for hardware slots.
    LightContainer copy = m_LightContainer;
    FrameLightList* pList = copy.GetLightList();
    for (u32 i = 0; i < pList->GetNumLights(); ++i)
    {
        const FrameLight* pLight = pList->GetLight(i);
        if (pLight && IsType(pLight, "RimLightComponent"))
        {
            *pColor = pLight->colorAndIntensity;
            break;
        }
    }
    Matrix view = Math::IdentityMatrix;
    if (Camera* pCamera = FrameCamera())
        pCamera->GetViewMatrix(&view);
    Matrix worldView;
    Math::Multiply(&worldView, m_WorldMatrix, view);
    // Translation has to go before TextureMatrix is applied, because that matrix carries an offset
    // of its own which must survive.
    worldView.SetTranslation(Math::ZeroVector);
    Math::Multiply(pMatrix, worldView, Math::TextureMatrix);
}

void WiiDefaultShader::SetRimLight(const MaterialAsset::MaterialBlend* pBlend)
{
    Vector color;
    Matrix m;
    GetRimLight(&color, &m);
    GXLoadTexMtxImm(m.matrix, pBlend->rimLightMatrix, GX_MTX3x4);

    GpuSurfaceSkin* pSkin = WiiVertexManager::Instance()->GetSkinning();
    if (pSkin && pSkin->pGpuTexMatrices && pSkin->pGpuPosMatrices)
    {
        BeginTexMatrices(pSkin);
        // Bone matrices are already in view space, so unlike the rigid matrix they need neither
        // the world nor the view matrix.
        for (u16 i = 0; i < pSkin->numGpuBones; ++i)
            Math::Multiply(&pSkin->pGpuTexMatrices[i], WithoutTranslation(pSkin->pGpuPosMatrices[i]),
                           Math::TextureMatrix);
        EndTexMatrices(pSkin);
    }

    // GX_MAX_KCOLOR marks a material without a rim colour; the test keeps any index outside the
    // constant registers from being written.
    if (pBlend->rimLightColorIndex < GX_MAX_KCOLOR)
        GXSetTevKColor(static_cast<GXTevKColorID>(pBlend->rimLightColorIndex),
                       GXColor{ToByte(color.vector.x), ToByte(color.vector.y), ToByte(color.vector.z), 255});
}

// Appends one stage after the material's own: with numBlends 3 it uses table entry 3 and sets the
// count to 4. The caller must make sure that numBlends is below 16.
void WiiDefaultShader::BlendModulatedColor(const MaterialAsset::MaterialBlend* pBlend)
{
    // The stage count, constant colour and perhaps the blend mode set below differ from the
    // material's own, so its submitted state can no longer be relied on for the next surface.
    WiiVertexManager::Instance()->InvalidateMaterial();
    const GXTevStageID stage = m_GxTevStage[pBlend->numBlends];
    GXSetNumTevStages(static_cast<u8>(pBlend->numBlends + 1));
    GXSetTevKColor(GX_KCOLOR3, GXColor{ToByte(m_ModulatedColor.vector.x), ToByte(m_ModulatedColor.vector.y),
                                       ToByte(m_ModulatedColor.vector.z), ToByte(m_ModulatedColor.GetW())});
    GXSetTevKColorSel(stage, GX_TEV_KCSEL_K3);
    GXSetTevKAlphaSel(stage, GX_TEV_KASEL_K3_A);
    GXSetTevSwapMode(stage, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevOrder(stage, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    // A stage computes d + (1 - c) * a + c * b, so these inputs give the constant times the
    // previous colour: 0.5 over 0.8 gives 0.4.
    GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_KONST, GX_CC_CPREV, GX_CC_ZERO);
    GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    // A blended material has its alpha multiplied just like the colour. An opaque one has blending
    // switched on and takes the modulation alpha directly, so an alpha of 0.25 shows it at a
    // quarter strength.
    if (pBlend->renderStates.alphaBlend != GX_BM_NONE)
    {
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_KONST, GX_CA_APREV, GX_CA_ZERO);
    }
    else
    {
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    }
    GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVPREV);
}

void WiiDefaultShader::Draw(ShaderSurface* pSurface, int cullSubSurfaces)
{
    WiiVertexManager* pManager = WiiVertexManager::Instance();

    const ShaderSurface::VertexDesc* pPositionDesc = nullptr;
    const ShaderSurface::VertexDesc* pNormalDesc = nullptr;
    const ShaderSurface::VertexDesc* pUV0Desc = nullptr;
    const ShaderSurface::VertexDesc* pUV1Desc = nullptr;
    const ShaderSurface::VertexDesc* pColor0Desc = nullptr;
    const ShaderSurface::VertexDesc* pColor1Desc = nullptr;
    const void* pPositions = nullptr;
    const void* pNormals = nullptr;
    const void* pUV0s = nullptr;
    const void* pUV1s = nullptr;
    const void* pColor0s = nullptr;
    const void* pColor1s = nullptr;
    pSurface->GetPositions(&pPositionDesc, &pPositions);
    pSurface->GetNormals(&pNormalDesc, &pNormals);
    pSurface->GetUV0s(&pUV0Desc, &pUV0s);
    pSurface->GetUV1s(&pUV1Desc, &pUV1s);
    pSurface->GetColor0(&pColor0Desc, &pColor0s);
    pSurface->GetColor1(&pColor1Desc, &pColor1s);
    const ShaderSurface::VertexDesc* const descs[] = {pPositionDesc, pNormalDesc, pColor0Desc,
                                                      pColor1Desc,   pUV0Desc,    pUV1Desc};
    const void* const arrays[] = {pPositions, pNormals, pColor0s, pColor1s, pUV0s, pUV1s};
    // Streams the surface lacks have a null descriptor and are skipped. `descs` and `arrays` must
    // keep the same order, as they are paired by index.
    for (int i = 0; i < 6; ++i)
        if (descs[i])
            GXSetArray(descs[i]->attr, arrays[i], static_cast<u8>(descs[i]->stride));

    // Runs before lights and material are submitted, so that both use the replacement if there is
    // one.
    ValidateMaterial(pColor1Desc, pNormalDesc);
    // Every later step reads the material now set: after a swap to "pink.material" the surface
    // draws exactly as that material would.
    MaterialAsset::MaterialBlend* pBlend = CurrentBlend();

    // White leaves the lighting result untinted in channels that take their material colour from
    // the register.
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 255});
    GXSetChanMatColor(GX_COLOR1A1, GXColor{255, 255, 255, 255});

    u32 diffuseMask = 0;
    u32 specularMask = 0;
    // Without this step both masks stay 0, and the channels below are set up with no lights.
    if (pBlend && pBlend->needLights == 1)
        SetLightRegisters(pManager->GetMaterialHandle(), &diffuseMask, &specularMask);

    // Must come before the channel, matrix and stage calls below, which add to or override the
    // state it sends.
    pManager->SubmitMaterial(this);

    if (pBlend)
    {
        SetChannel(GX_COLOR0, pBlend->color0, diffuseMask, specularMask);
        SetChannel(GX_ALPHA0, pBlend->alpha0, diffuseMask, specularMask);
        SetChannel(GX_COLOR1, pBlend->color1, diffuseMask, specularMask);
        SetChannel(GX_ALPHA1, pBlend->alpha1, diffuseMask, specularMask);
        // Texture lighting and rim lighting write the same texture matrix slot and the same bone
        // array, so only one can be active; texture lighting wins.
        if (pBlend->wantTextureLighting)
            SetTextureLight(pBlend);
        else if (pBlend->rimLightColorIndex != GX_MAX_KCOLOR)
            SetRimLight(pBlend);
        // The hardware has 16 stages, so a material using all of them is drawn without modulation.
        if (m_UseModulatedColor == 1 && pBlend->numBlends < 16)
            BlendModulatedColor(pBlend);
    }

    pManager->Draw(pSurface, pBlend ? static_cast<GXAttr>(pBlend->rimLightAttr) : GX_VA_NULL, cullSubSurfaces);
    pManager->Done();

    // Clearing both here keeps one object's colour and lights from carrying over to the next
    // object, which may not set its own.
    m_UseModulatedColor = 0;
    m_LightContainer.ClearAll();
}
