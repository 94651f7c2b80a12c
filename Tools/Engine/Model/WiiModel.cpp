/*
 * Keeps the matrices that skin a rigged model on the graphics processor. LoadModel sizes and
 * allocates them from the skeleton and the model asset; SetStates then refreshes them when a
 * surface is about to be drawn. Data flows from the bones through the camera transform into
 * m_pPostTransformMatrices, from there with the bone weights into m_pGlobalGpuBones, and finally
 * into the arrays of each surface, which the material receives. A model without a skeleton has
 * none of these and SetStates leaves it alone.
 */
#include "Tools/Engine/Model/WiiModel.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstring>

namespace
{
/// Matrices the graphics processor reads: on 32-byte boundaries, set to the identity.
template <class T> T* AllocateGpu(unsigned int count)
{
    // A count of 0 still asks for one element. The memory is not initialised here: callers fill it
    // themselves.
    T* p = static_cast<T*>(VQmalloc(static_cast<unsigned long>(sizeof(T) * (count ? count : 1)), __FILE__, __LINE__));
    return p;
}

void SetIdentity(Matrix* pMatrices, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        pMatrices[i] = Math::IdentityMatrix;
}
} // namespace

WiiModel::WiiModel(Resource* pParentResource)
    : Model(pParentResource), m_LastCameraMatrix(Math::IdentityMatrix), m_pGpuModelSkin(nullptr),
      m_pGlobalGpuBones(nullptr), m_pPostTransformMatrices(nullptr), m_LastFrame(-1), m_NumGlobalGpuBones(0),
      m_NumSkinnedSurfaces(0)
{
}

WiiModel::~WiiModel()
{
    FreeSkin();
}

void WiiModel::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    Model::Init(pSerializer, pParent);
}

void WiiModel::Uninit()
{
    FreeSkin();
    Model::Uninit();
}

// Safe to repeat, since it leaves null pointers and zero counts; LoadModel, Uninit, a reload and
// the destructor all rely on that.
void WiiModel::FreeSkin()
{
    if (m_pGpuModelSkin)
    {
        // The arrays of each surface go before the table that holds their pointers. The count must
        // still be the one the table was allocated with, so it is reset only afterwards.
        for (unsigned int i = 0; i < m_NumSkinnedSurfaces; ++i)
        {
            GpuSurfaceSkin& skin = m_pGpuModelSkin->pGpuSurfaceSkins[i];
            VQfree(skin.pGpuSubSurfaces);
            VQfree(skin.pGpuPosMatrices);
            VQfree(skin.pGpuTexMatrices);
            VQfree(skin.pGpuNrmMatrices);
        }
        delete[] m_pGpuModelSkin->pGpuSurfaceSkins;
        delete m_pGpuModelSkin;
    }
    m_pGpuModelSkin = nullptr;
    VQfree(m_pGlobalGpuBones);
    VQfree(m_pPostTransformMatrices);
    m_pGlobalGpuBones = nullptr;
    m_pPostTransformMatrices = nullptr;
    m_NumGlobalGpuBones = 0;
    m_NumSkinnedSurfaces = 0;
    // Forgetting the frame makes the next calculation run in full, even if the model is loaded
    // again within the same frame and under the same camera.
    m_LastFrame = -1;
}

// Reloads of other models are ignored. The matrices were sized from the old asset, so they go
// before the base class handles the new one.
void WiiModel::OnPostAssetReloaded(const ArgList& args)
{
    if (args.GetResourceHandle(0) != m_pModelResourceHandle)
        return;
    FreeSkin();
    Model::OnPostAssetReloaded(args);
}

void WiiModel::LoadModel(ResourceHandle* pModelHandle)
{
    FreeSkin();
    // The skeleton, the asset and m_NumMaterials are read only after this call.
    Model::LoadModel(pModelHandle);
    ModelAsset* pAsset = GetModelAsset();
    if (!m_pSkeleton || !pAsset)
        return;
    const u16 numBones = m_pSkeleton->GetNumBones();
    m_pPostTransformMatrices = AllocateGpu<Matrix>(numBones);
    SetIdentity(m_pPostTransformMatrices, numBones);

    m_pGpuModelSkin = new GpuModelSkin;
    m_pGpuModelSkin->pGpuSurfaceSkins = new GpuSurfaceSkin[m_NumMaterials ? m_NumMaterials : 1]();
    m_NumSkinnedSurfaces = m_NumMaterials;
    m_NumGlobalGpuBones = pAsset->GetNumGlobalGpuBones();
    m_pGlobalGpuBones = AllocateGpu<Matrix>(m_NumGlobalGpuBones);
    // Starts from the matrices stored in the asset, so the surfaces can be filled below before any
    // camera is known.
    for (unsigned int i = 0; i < m_NumGlobalGpuBones; ++i)
        m_pGlobalGpuBones[i] = pAsset->GetGlobalGpuBones()[i].matrix;

    // Surfaces and materials share one index, so the asset must have a surface for each material.
    for (unsigned int s = 0; s < m_NumMaterials; ++s)
    {
        const ModelSurface* pSurface = pAsset->GetSurface(s);
        GpuSurfaceSkin& skin = m_pGpuModelSkin->pGpuSurfaceSkins[s];
        const unsigned int numSubSurfaces = pSurface->GetNumSubSurfaces();
        skin.pGpuSubSurfaces = AllocateGpu<u8>(numSubSurfaces);
        for (unsigned int i = 0; i < numSubSurfaces; ++i)
            skin.pGpuSubSurfaces[i] = pSurface->GetModelSubSurface(i)->m_NumGpuBones;
        skin.numGpuBones = pSurface->GetNumGpuBones();
        skin.pGpuPosMatrices = AllocateGpu<Matrix>(skin.numGpuBones);
        skin.pGpuTexMatrices = AllocateGpu<Matrix>(skin.numGpuBones);
        skin.pGpuNrmMatrices = AllocateGpu<NormalMatrix>(skin.numGpuBones);
        SetIdentity(skin.pGpuPosMatrices, skin.numGpuBones);
        SetIdentity(skin.pGpuTexMatrices, skin.numGpuBones);
        std::memset(skin.pGpuNrmMatrices, 0, sizeof(NormalMatrix) * (skin.numGpuBones ? skin.numGpuBones : 1));
        // The variant without a sync is used in the loop because the one request after it covers
        // all surfaces.
        DCStoreRangeNoSync(skin.pGpuTexMatrices, static_cast<u32>(sizeof(Matrix) * skin.numGpuBones));
        pSurface->ComputeGpuMatrices(&skin, m_pGlobalGpuBones);
    }
    WiiVertexManager::Instance()->NeedsPPCSync();
}

// Brings every bone into view space, then applies the weights. The render skeleton may have no
// more bones than the skeleton had at load, because that count sized the output array.
void WiiModel::CalculatePostTransformMatrices(const Camera* pCamera)
{
    if (!m_pRenderSkeleton || !m_pPostTransformMatrices || !pCamera)
        return;
    const int frame = ActiveRenderer::GetCurrentFrameNumber();
    const Matrix& cameraWorld = pCamera->GetWorldMatrix();
    // SetStates runs for each surface, but the bones need this work only once per frame and
    // camera. A second camera in the same frame, such as another view, makes it run again.
    if (frame == m_LastFrame && cameraWorld == m_LastCameraMatrix)
        return;
    m_LastFrame = frame;
    m_LastCameraMatrix = cameraWorld;

    Matrix view;
    pCamera->GetViewMatrix(&view);
    Matrix modelView;
    Math::Multiply(&modelView, GetRenderMatrix(), view);
    // Done on the combined matrix before the bone loop, so each bone carries the flip without a
    // step of its own.
    modelView.NegateZ();
    const Matrix* pBones = m_pRenderSkeleton->GetBones();
    const u16 numBones = m_pRenderSkeleton->GetNumBones();
    // The operands run in the order the transforms apply: bone, then model, then view.
    for (u16 i = 0; i < numBones; ++i)
        Math::Multiply(&m_pPostTransformMatrices[i], pBones[i], modelView);

    ModelAsset* pAsset = GetModelAsset();
    if (!pAsset)
        return;
    const ModelAsset::GlobalGpuBone* pGlobal = pAsset->GetGlobalGpuBones();
    for (unsigned int i = 0; i < m_NumGlobalGpuBones; ++i)
    {
        // The asset's loader holds bone indices to the rig; this guards a rig changed under it.
        const s16 bone = pGlobal[i].boneIndex;
        // With 20 bones, indices 0 to 19 pick a bone, while -1 or 20 takes the identity.
        const Matrix& source = bone >= 0 && bone < numBones ? m_pPostTransformMatrices[bone] : Math::IdentityMatrix;
        Math::Multiply(&m_pGlobalGpuBones[i], source, pGlobal[i].boneWeight);
    }
}

// Turns the shared bone matrices into those of one surface, so CalculatePostTransformMatrices must
// have run for the current camera. An index with no skin or no surface is skipped.
void WiiModel::CalculateGpuSkin(unsigned int surfaceIndex, float normalScale)
{
    ModelAsset* pAsset = GetModelAsset();
    GpuSurfaceSkin* pSkin = GetSurfaceSkin(surfaceIndex);
    if (!pAsset || !pSkin || surfaceIndex >= pAsset->GetNumSurfaces())
        return;
    const ModelSurface* pSurface = pAsset->GetSurface(surfaceIndex);
    // Exactly 1 is the value SetStates passes for a material without a blend, so the common case
    // skips the scale matrix.
    if (normalScale == 1.0f)
        pSurface->ComputeGpuMatrices(pSkin, m_pGlobalGpuBones);
    else
    {
        Matrix scale;
        Math::Scale(&scale, Vector(normalScale, normalScale, normalScale));
        pSurface->ComputeGpuMatrices(pSkin, scale, m_pGlobalGpuBones);
    }
}

// The order matters: bones for the frame camera first, then this surface's matrices, then the
// hand-over to the material. A negative index or a model without a skin returns before any of it.
void WiiModel::SetStates(ResourceHandle* pMaterialHandle, int surfaceIndex)
{
    if (!m_pGpuModelSkin || surfaceIndex < 0)
        return;
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    Renderer* pRenderer = pRenderSystem ? pRenderSystem->GetRenderer() : nullptr;
    // With no renderer the matrices keep the values of the last calculation, or those from
    // loading.
    if (pRenderer)
        CalculatePostTransformMatrices(pRenderer->GetFrameCamera());
    // A handle whose resource is not yet there, or is of another type, gives null and ends the
    // call below.
    MaterialAsset* pMaterial = pMaterialHandle && pMaterialHandle->m_pResource
                                   ? dynamic_cast<MaterialAsset*>(pMaterialHandle->m_pResource)
                                   : nullptr;
    if (!pMaterial)
        return;
    const float normalScale = pMaterial->GetMaterialBlend() ? pMaterial->GetMaterialBlend()->normalScale : 1.0f;
    CalculateGpuSkin(static_cast<unsigned int>(surfaceIndex), normalScale);
    // A surface of a rigged model that no bone weighs carries no matrix indices in its lists: it
    // draws unskinned, or a shader that adds a per-vertex matrix index would misread its vertices.
    GpuSurfaceSkin* pSkin = GetSurfaceSkin(static_cast<unsigned int>(surfaceIndex));
    pMaterial->SetSkinning(pSkin && pSkin->numGpuBones ? pSkin : nullptr);
}
