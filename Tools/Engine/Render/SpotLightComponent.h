#pragma once
// A light that lights a cone. Its perspective camera looks along the cone: the field of view is the
// outer angle, the near and far planes the attenuation range. The camera decides what the light
// reaches, projects the optional projected texture and is the view of its projected shadow.
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/LightComponent.h"

class RenderTarget;

class SpotLightComponent : public LightComponent
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<SpotLightComponent> s_Serializer;

    SpotLightComponent();
    ~SpotLightComponent() override;

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// Unregisters the light, releases the projected texture and deletes the camera.
    void Uninit() override;
    /// Makes the shadow-map target when the light casts shadows.
    void Bind() override;
    /// Deletes the shadow-map target, if any.
    void Unbind() override;

    void Prepare(FrameLight* pFrameLight) override;
    /// Whether the cube around the light's position, half as wide as the far plane is distant,
    /// touches the camera's frustum.
    bool IsVisibleOnScreen(Camera* pCamera) override;
    /// The owner's world matrix: the camera's world becomes the local matrix within it.
    void SetParentMatrix(const Matrix& parent);

    float GetHotspotCosine() const { return m_HotspotCosine; }
    float GetFalloffCosine() const { return m_FalloffCosine; }
    bool GetCastShadow() const { return m_CastShadow; }
    Camera* GetCamera() const { return m_pCamera; }
    RenderTarget* GetRenderTarget() const { return m_pRenderTarget; }
    ResourceHandle* GetProjectedTexture() const { return m_pProjectedTexture; }

protected:
    Matrix m_LocalMatrix;
    Camera* m_pCamera;
    RenderTarget* m_pRenderTarget;
    ResourceHandle* m_pProjectedTexture;
    float m_HotspotCosine;
    float m_FalloffCosine;
    float m_ShadowIntensity;
    bool m_CastShadow;
    Vector m_ShadowColor;
};
