#pragma once
// The console's model instance: skinning on the graphics processor. Once per frame and camera the
// render skeleton becomes post-transform matrices in camera space, each global GPU bone takes its
// bone's matrix times its weight, and every surface sums those into its GPU bones' matrices.
#include "Tools/Engine/Model/GpuSurfaceSkin.h"
#include "Tools/Engine/Model/Model.h"

class Camera;

struct GpuModelSkin
{
    /// One per surface.
    GpuSurfaceSkin* pGpuSurfaceSkins;
};

class WiiModel : public Model
{
public:
    explicit WiiModel(Resource* pParentResource);
    ~WiiModel() override;

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Model::Init;
    void Uninit() override;
    /// Skins the surface for the material: nothing for a model without a skin.
    void SetStates(ResourceHandle* pMaterial, int surfaceIndex) override;
    void OnPostAssetReloaded(const ArgList& args) override;
    void LoadModel(ResourceHandle* pModelHandle) override;

    /// Nothing without a render skeleton, or when already done for this frame and camera.
    void CalculatePostTransformMatrices(const Camera* pCamera);
    /// The surface's GPU matrices from the global GPU bones; a normal scale other than 1 scales the
    /// normal matrices uniformly.
    void CalculateGpuSkin(unsigned int surfaceIndex, float normalScale);

    const Matrix* GetPostTransformMatrices() const { return m_pPostTransformMatrices; }
    const Matrix* GetGlobalGpuBones() const { return m_pGlobalGpuBones; }
    unsigned int GetNumGlobalGpuBones() const { return m_NumGlobalGpuBones; }
    GpuSurfaceSkin* GetSurfaceSkin(unsigned int surface) const
    {
        return m_pGpuModelSkin && surface < m_NumMaterials ? &m_pGpuModelSkin->pGpuSurfaceSkins[surface] : nullptr;
    }
    int GetLastSkinnedFrame() const { return m_LastFrame; }

private:
    void FreeSkin();

    Matrix m_LastCameraMatrix;
    GpuModelSkin* m_pGpuModelSkin;
    Matrix* m_pGlobalGpuBones;
    Matrix* m_pPostTransformMatrices;
    int m_LastFrame;
    unsigned int m_NumGlobalGpuBones;
    /// Surfaces the skin was made for.
    unsigned int m_NumSkinnedSurfaces;
};
