#pragma once
// A light shining along one direction over the whole scene. Its orthographic camera is both the
// direction (the look axis of its world matrix) and the box in which it would compute projected
// shadows; the shadow pass itself is shared with the spot light.
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/LightComponent.h"

class RenderTarget;

class DirectionalLightComponent : public LightComponent
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<DirectionalLightComponent> s_Serializer;

    DirectionalLightComponent();
    ~DirectionalLightComponent() override;

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// Unregisters the light and deletes its camera.
    void Uninit() override;
    /// Makes the shadow-map target when the light casts shadows.
    void Bind() override;
    /// Deletes the shadow-map target, if any.
    void Unbind() override;

    /// Every registered renderable that can be lit (include-all, visible or not), those not in the
    /// set (exclude-only) or the set's models (include-only); any other search type lights nothing.
    void Prepare(FrameLight* pFrameLight) override;
    /// A directional light reaches everywhere.
    bool IsVisibleOnScreen(Camera*) override { return true; }
    /// The owner's world matrix: the camera's world becomes the local matrix within it.
    void SetParentMatrix(const Matrix& parent);

    float GetShadowIntensity() const { return m_ShadowIntensity; }
    int GetCastShadow() const { return m_CastShadow; }
    Camera* GetCamera() const { return m_pCamera; }
    RenderTarget* GetRenderTarget() const { return m_pRenderTarget; }
    const Matrix& GetLocalMatrixValue() const { return m_LocalMatrix; }

protected:
    Matrix m_LocalMatrix;
    Matrix m_ParentMatrix;
    float m_ShadowIntensity;
    int m_CastShadow;
    Vector m_ShadowColor;
    Camera* m_pCamera;
    RenderTarget* m_pRenderTarget;
};
