#pragma once
// A directional light that the default shader takes as the scene's rim light: it colours the rim
// term instead of loading a hardware light. The two camera-angle offsets are kept for the level's
// tools; lighting does not read them.
#include "Tools/Engine/Render/DirectionalLightComponent.h"

class RimLightComponent : public DirectionalLightComponent
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<RimLightComponent> s_Serializer;

    RimLightComponent() : m_RadiansX(0.0f), m_RadiansY(0.0f) {}
    ~RimLightComponent() override {}

    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;

    float GetRadiansX() const { return m_RadiansX; }
    float GetRadiansY() const { return m_RadiansY; }

private:
    float m_RadiansX;
    float m_RadiansY;
};
