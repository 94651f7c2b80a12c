#pragma once
// One drawn instance of a model asset on an entity: a renderable with a world matrix, a material
// per surface, an optional skeleton that animation writes, the lights that reach it, optional
// camera facing, an optional override fog and a timed colour modulation. Each surface draws through
// a surface renderable of its own, which the model files into the renderer's stage lists each frame.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/Renderable.h"

class ArgList;
class Model;
class ModelAsset;
class ObjectSerializer;
class Resource;
class ResourceHandle;

/// The bone matrices of a pose.
class Skeleton
{
public:
    explicit Skeleton(u16 numBones);
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    /// Asserts when the bone counts differ; copies the destination's count either way, never more
    /// than the source holds.
    void Copy(const Skeleton& source);
    const Matrix* GetBones() const { return m_pBones; }
    Matrix* WriteBones() { return m_pBones; }
    u16 GetNumBones() const { return m_NumBones; }

private:
    Matrix* m_pBones;
    u16 m_NumBones;
};

/// One surface of a model; drawn with the material of its render event.
class SurfaceRenderable : public Renderable
{
public:
    SurfaceRenderable(Resource* pParentResource, Model* pModel, u16 surfaceIndex);
    ~SurfaceRenderable() override;
    /// Placed where its model is.
    const Matrix* GetWorldMatrix() override;
    using Renderable::GetWorldMatrix;
    void PerformRenderEvent(ResourceHandle* pMaterial) override;
    u16 GetSurfaceIndex() const { return m_SurfaceIndex; }

private:
    Model* m_pModel;
    u16 m_SurfaceIndex;
};

class Model : public Renderable
{
public:
    enum
    {
        /// Material slots; surfaces past the last draw with "default.material".
        MaxMaterials = 24,
    };

    enum CameraFace : int
    {
        CameraFace_None = 0,
        CameraFace_RotateOnXYZ = 1,
        CameraFace_RotateOnYOnly = 2,
        CameraFace_RotateOnXOnly = 3,
    };

    /// While `enable` is set the model blends from `start` to `end` over `interpolateTime` seconds
    /// from `startTime` (engine time).
    struct ModulatedColor
    {
        Vector start;
        Vector end;
        float interpolateTime;
        float startTime;
        int enable;
    };

    explicit Model(Resource* pParentResource);
    ~Model() override;

    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Renderable::GetWorldMatrix;
    float GetBoundingBox(const Vector** ppCenter, const Vector** ppHalf) override;
    /// Faces the camera when asked, copies the skeleton for drawing and files one render event per
    /// surface.
    void SetupRenderEvent() override;
    LightContainer* GetLightContainer() override { return &m_LightContainer; }
    void SetupShadowMapRenderEvent() override;
    void SetupShadowReceiverRenderEvent() override;

    /// From level data (the model component's fields).
    virtual void Init(ObjectSerializer* pSerializer, Resource* pParent);
    /// A model made in code: no skeleton, no materials, identity world; the handle is used without
    /// taking a reference.
    virtual void Init(ResourceHandle* pModelHandle);
    /// Stops listening, releases every handle, the surfaces and the skeletons.
    virtual void Uninit();
    /// Loads the model and checks the override fog.
    virtual void Bind();
    virtual void Unbind();
    float GetRealBoundingBox(const Vector** ppCenter, const Vector** ppHalf);
    float GetBoundingRadius() const { return m_BoundingRadius; }
    float GetRealBoundingRadius() const { return m_RealBoundingRadius; }
    /// The radius becomes the half size's magnitude.
    void SetBoundingBox(const Vector& center, const Vector& half);
    /// Adds nothing: the model files its surfaces itself.
    virtual void GetRenderables(ContainerList<Renderable*>*) {}
    virtual void SetWorldMatrix(const Matrix& world) { m_WorldMatrix = world; }
    /// Before a surface draws with the material. The base does nothing.
    virtual void SetStates(ResourceHandle* pMaterial, int surfaceIndex) {}
    /// "PostAssetReloaded": reloads when it is this model's asset.
    virtual void OnPostAssetReloaded(const ArgList& args);
    virtual void LoadModel(ResourceHandle* pModelHandle);

    /// Ignored from MaxMaterials on (and below 0); takes a reference and releases the old one.
    void SetMaterialResourceHandle(int index, ResourceHandle* pHandle);
    /// Null outside the slots.
    ResourceHandle* GetMaterialResourceHandle(int index) const;
    /// The material a surface draws with: its slot, "default.material" past the slots.
    ResourceHandle* GetSurfaceMaterial(unsigned int surface) const;
    unsigned int GetNumMaterials() const { return m_NumMaterials; }
    ResourceHandle* GetModelResourceHandle() const { return m_pModelResourceHandle; }
    /// Null for a model without bones.
    const Skeleton* GetSkeleton() const { return m_pSkeleton; }
    Skeleton* WriteSkeleton() { return m_pSkeleton; }
    const Skeleton* GetRenderSkeleton() const { return m_pRenderSkeleton; }
    ResourceHandle* GetOverrideFog() const { return m_pOverrideFog; }
    void SetCameraFace(CameraFace face) { m_CameraFace = face; }
    CameraFace GetCameraFace() const { return m_CameraFace; }
    /// Also lets the finish event be queued once more.
    void SetModulatedColor(const ModulatedColor& color);
    const ModulatedColor& GetModulatedColor() const { return m_ModulatedColor; }
    /// The modulation colour to draw with now; queues "ModulateColorFinished" on the owner's channel
    /// the first time it reaches its end. False while no modulation is enabled.
    bool EvaluateModulatedColor(Vector* pColor);
    SurfaceRenderable* GetSurfaceRenderable(unsigned int surface) const
    {
        return surface < m_NumMaterials && m_pSurfaceRenderables ? m_pSurfaceRenderables[surface] : nullptr;
    }
    /// The loaded asset, or null.
    ModelAsset* GetModelAsset() const;

    /// Exact names; another text asserts and gives CameraFace_None.
    static CameraFace CameraFaceFromString(const char* pName);
    /// The input turned toward the frame camera as the facing mode asks.
    void DoCameraFacing(Matrix* pOut, const Matrix& in) const;

protected:
    void DeleteSurfaces();
    void ClearModulation();

    LightContainer m_LightContainer;
    Matrix m_WorldMatrix;
    Vector m_BoundingBoxCenter;
    Vector m_BoundingBoxHalf;
    float m_BoundingRadius;
    Vector m_RealBoundingBoxCenter;
    Vector m_RealBoundingBoxHalf;
    float m_RealBoundingRadius;
    CameraFace m_CameraFace;
    Skeleton* m_pSkeleton;
    Skeleton* m_pRenderSkeleton;
    SurfaceRenderable** m_pSurfaceRenderables;
    ResourceHandle* m_pOverrideFog;
    ResourceHandle* m_pModelResourceHandle;
    ResourceHandle* m_pMaterialResourceHandle[MaxMaterials];
    /// Held while some surface lies past the slots.
    ResourceHandle* m_pDefaultMaterial;
    unsigned int m_NumMaterials;
    ModulatedColor m_ModulatedColor;
    bool m_ModulationFinishQueued;
    /// Whether Init(ResourceHandle*) was used: the model handle is then not ours to release.
    bool m_BorrowedModelHandle;
    bool m_Listening;
};
