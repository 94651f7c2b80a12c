/*
 * Prepares hardware state for shaders that set up their own draws. The material helpers read the
 * handle the vertex manager currently holds, so they give something only between its SetMaterial
 * and Done. SetFrameCameraMatrices just stores matrices in the vertex manager; they reach the
 * hardware when SubmitMatrices or SubmitMaterial runs.
 */
#include "Tools/Engine/Render/WiiShaderSupport.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiCamera.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

namespace
{
void SetChannel(GXChannelID channel, const MaterialAsset::ChannelDesc& desc)
{
    GXSetChanCtrl(channel, desc.enable, static_cast<GXColorSrc>(desc.ambSrc), static_cast<GXColorSrc>(desc.matSrc),
                  GX_LIGHT_NULL, static_cast<GXDiffuseFn>(desc.diffFn), static_cast<GXAttnFn>(desc.attnFn));
}
} // namespace

MaterialAsset::MaterialBlend* WiiShaderSupport::CurrentMaterialBlend()
{
    ResourceHandle* pHandle = WiiVertexManager::Instance()->GetMaterialHandle();
    MaterialAsset* pMaterial =
        pHandle && pHandle->m_pResource ? dynamic_cast<MaterialAsset*>(pHandle->m_pResource) : nullptr;
    return pMaterial ? pMaterial->GetMaterialBlend() : nullptr;
}

const char* WiiShaderSupport::CurrentMaterialName()
{
    ResourceHandle* pHandle = WiiVertexManager::Instance()->GetMaterialHandle();
    return pHandle ? pHandle->m_ResourceID.ToString() : "";
}

void WiiShaderSupport::SetChannelControls()
{
    const MaterialAsset::MaterialBlend* pBlend = CurrentMaterialBlend();
    // Returning early leaves the channel controls of the previous draw in force.
    if (!pBlend)
        return;
    SetChannel(GX_COLOR0, pBlend->color0);
    SetChannel(GX_ALPHA0, pBlend->alpha0);
    SetChannel(GX_COLOR1, pBlend->color1);
    SetChannel(GX_ALPHA1, pBlend->alpha1);
}

void WiiShaderSupport::SetFrameCameraMatrices(const Matrix& world)
{
    RenderSystem* pSystem = RenderSystem::Instance();
    Renderer* pRenderer = pSystem ? pSystem->GetRenderer() : nullptr;
    const Camera* pCamera = pRenderer ? pRenderer->GetFrameCamera() : nullptr;
    Matrix view = Math::IdentityMatrix;
    Matrix4x4 projection;
    GXProjectionType type = GX_ORTHOGRAPHIC;
    if (pCamera)
    {
        pCamera->GetViewMatrix(&view);
        WiiCamera::GetWiiGPUProjectionMatrix(*pCamera, &projection);
        type = pCamera->IsOrthographic() ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE;
    }
    else
    {
        Math::GPUOrtho(&projection, -1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1000.0f);
    }
    // The order is world first, then view. GX looks down the negative z axis, so a point 5 units
    // in front, at view z 5, must become -5 before the projection. Normals take the same matrix,
    // so they flip with the positions.
    Matrix positionView;
    Math::Multiply(&positionView, world, view);
    positionView.NegateZ();
    WiiVertexManager::Instance()->SetMatrices(world, positionView, positionView, projection, type);
}
