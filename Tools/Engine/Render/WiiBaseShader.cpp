/*
 * Passes material, skinning and matrices on to the one vertex manager, so this base class keeps no
 * drawing state itself.
 */
#include "Tools/Engine/Render/WiiBaseShader.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiCamera.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

const GXTevStageID WiiBaseShader::m_GxTevStage[16] = {
    GX_TEVSTAGE0,  GX_TEVSTAGE1,  GX_TEVSTAGE2,  GX_TEVSTAGE3,  GX_TEVSTAGE4,  GX_TEVSTAGE5,
    GX_TEVSTAGE6,  GX_TEVSTAGE7,  GX_TEVSTAGE8,  GX_TEVSTAGE9,  GX_TEVSTAGE10, GX_TEVSTAGE11,
    GX_TEVSTAGE12, GX_TEVSTAGE13, GX_TEVSTAGE14, GX_TEVSTAGE15,
};

void WiiBaseShader::SetMaterial(ResourceHandle* pModelHandle, ResourceHandle* pMaterialHandle)
{
    WiiVertexManager::Instance()->SetMaterial(pModelHandle, pMaterialHandle);
}

void WiiBaseShader::SetSkinning(GpuSurfaceSkin* pSkin)
{
    WiiVertexManager::Instance()->SetSkinning(pSkin);
}

void WiiBaseShader::SubmitFrameCameraMatrices(const Matrix& world)
{
    RenderSystem* pSystem = RenderSystem::Instance();
    // Without a frame camera the function returns early and the vertex manager keeps the matrices
    // it had.
    Camera* pCamera = pSystem && pSystem->GetRenderer() ? pSystem->GetRenderer()->GetFrameCamera() : nullptr;
    if (!pCamera)
        return;
    Matrix view;
    pCamera->GetViewMatrix(&view);
    Matrix worldView;
    // The first operand applies first: points go from object to world, then to view. The z of the
    // combined result is negated afterwards, to agree with the projection WiiCamera builds for a
    // negated view z.
    Math::Multiply(&worldView, world, view);
    worldView.NegateZ();
    Matrix4x4 projection;
    WiiCamera::GetWiiGPUProjectionMatrix(*pCamera, &projection);
    WiiVertexManager::Instance()->SetMatrices(world, worldView, worldView, projection,
                                              pCamera->IsPerspective() ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC);
}
