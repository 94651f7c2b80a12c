#pragma once
// A light shining in all directions from a point, up to a radius. It casts no shadows. Its place is
// a local offset added to the owner's translation (the owner's rotation does not turn it).
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/LightComponent.h"

class PointLightComponent : public LightComponent
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<PointLightComponent> s_Serializer;

    PointLightComponent();
    ~PointLightComponent() override {}

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    void Uninit() override;

    /// Include-all: what the sphere search finds; exclude-only: the same without the set's models;
    /// any other search type: the set's models whose bounding sphere overlaps the light's.
    void Prepare(FrameLight* pFrameLight) override;
    /// True when the cube of half size radius around the light meets the camera's frustum.
    bool IsVisibleOnScreen(Camera* pCamera) override;
    /// SetPosition with the matrix's translation.
    void SetWorldMatrix(const Matrix& world);

    void GetPosition(Vector* pOut) const { *pOut = m_Position; }
    /// The world position becomes the local offset plus `position`.
    void SetPosition(const Vector& position);
    float GetRadius() const { return m_Radius; }
    float GetFalloffExponent() const { return m_FalloffExponent; }

private:
    Vector m_LocalPosition;
    Vector m_Position;
    float m_FalloffExponent;
    float m_Radius;
};
