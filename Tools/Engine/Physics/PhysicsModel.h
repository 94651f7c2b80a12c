#pragma once
// One debug model of a physics component's volume: a unit model (cube, sphere or cylinder) scaled to
// the volume and placed by the component's body. Model instances do not exist yet, so this is a
// renderable that only keeps what it is given (the model handle, its materials, scale, position and
// world matrix) and draws nothing; it becomes a model instance when they land.
#include "Tools/Engine/Render/Renderable.h"

class PhysicsModel : public Renderable
{
public:
    enum CameraFace
    {
        CameraFace_None = 0,
        CameraFace_RotateOnXYZ = 1,
        CameraFace_RotateOnYOnly = 2,
        CameraFace_RotateOnXOnly = 3,
    };
    /// A model has at most this many surfaces, one material each.
    static const unsigned int kMaxMaterials = 24;

    /// `scale` and `position` place the unit model inside the body (see Update).
    PhysicsModel(Resource* pParentResource, const Vector& scale, const Vector& position);
    /// Only inside the render-safe block, after Uninit.
    ~PhysicsModel() override;

    /// Takes over the caller's reference to the model asset's handle; identity world matrix.
    void Init(ResourceHandle* pModelHandle);
    /// Releases the model and material handles.
    void Uninit();
    void Bind() { m_Bound = true; }
    void Unbind() { m_Bound = false; }
    bool IsBound() const { return m_Bound; }

    /// Takes a reference; an index of kMaxMaterials or more is ignored.
    void SetMaterialResourceHandle(unsigned int index, ResourceHandle* pHandle);
    /// Null for an index of kMaxMaterials or more.
    ResourceHandle* GetMaterialResourceHandle(unsigned int index) const;
    ResourceHandle* GetModelResourceHandle() const { return m_pModelResourceHandle; }
    void SetCameraFace(CameraFace face) { m_CameraFace = face; }
    CameraFace GetCameraFace() const { return m_CameraFace; }
    const Vector& GetScale() const { return m_Scale; }
    const Vector& GetPosition() const { return m_Position; }

    using Renderable::GetWorldMatrix;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    void SetWorldMatrix(const Matrix& matrix) { m_WorldMatrix = matrix; }
    /// The unit model's box: centre at the origin, half size 0.5.
    float GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents) override;
    /// World matrix = the unit model scaled by the scale and moved to the position, then placed by
    /// `physicsMatrix`.
    void Update(const Matrix& physicsMatrix);

private:
    Matrix m_WorldMatrix;
    Vector m_Scale;
    Vector m_Position;
    ResourceHandle* m_pModelResourceHandle = nullptr;
    ResourceHandle* m_pMaterialResourceHandle[kMaxMaterials] = {};
    CameraFace m_CameraFace = CameraFace_None;
    bool m_Bound = false;
};
