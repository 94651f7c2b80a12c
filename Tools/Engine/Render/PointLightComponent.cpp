/*
 * Loads a point light, places it in the world and, for each frame, fills a FrameLight with its
 * values and the models it may reach. Visibility and reach are both worked out from the world
 * position, so SetPosition or SetWorldMatrix has to run before IsVisibleOnScreen and Prepare.
 */
#include "Tools/Engine/Render/PointLightComponent.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Render/RenderableSearch.h"

Component::DefaultSerializer<PointLightComponent>
    PointLightComponent::s_Serializer("QN.Data.Level.PointLightComponentData");

VQ_DEFINE_COMPONENT_TYPE(PointLightComponent, "PointLightComponent", "LightComponent",
                         &PointLightComponent::s_Serializer)

namespace
{
/// Gathers what the sphere search finds.
class Gather : public RenderableSearchResult
{
public:
    // The list is borrowed and must outlive the search.
    explicit Gather(ContainerList<Renderable*>* pOut) : m_pOut(pOut) {}
    void ProcessResult(Renderable* pRenderable, int) override { m_pOut->Add(pRenderable); }

private:
    ContainerList<Renderable*>* m_pOut;
};
} // namespace

PointLightComponent::PointLightComponent()
    : m_LocalPosition(Math::ZeroVector), m_Position(Math::ZeroVector), m_FalloffExponent(0.0f), m_Radius(0.0f)
{
}

void PointLightComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    // The returned value is kept until the receiver list has been read, because
    // SetLightReceiverList takes them together.
    const int affects = InitLightFields(pSerializer, pParent);
    pSerializer->ReadFloat("FalloffExponent", &m_FalloffExponent);
    pSerializer->ReadFloat("Radius", &m_Radius);
    // Reading the offset does not move the light; the next SetPosition applies it.
    pSerializer->ReadVector("LocalPosition", &m_LocalPosition);
    SearchType type;
    ResourceID set;
    ReadList(pSerializer, "LightReceiverSearchType", "LightReceiverSet", &type, &set);
    SetLightReceiverList(affects, type, set);
}

void PointLightComponent::Uninit()
{
    SetState(ObjectState::Deactivate());
    LightComponent::Uninit();
}

void PointLightComponent::SetWorldMatrix(const Matrix& world)
{
    SetPosition(world.GetTranslation());
}

void PointLightComponent::SetPosition(const Vector& position)
{
    // Offset (0, 2, 0) and position (5, 0, 1) give (5, 2, 1). The result replaces the old
    // position, so repeated calls do not add up.
    Math::Add(&m_Position, m_LocalPosition, position);
}

bool PointLightComponent::IsVisibleOnScreen(Camera* pCamera)
{
    // The cube encloses the light's sphere, so a light can count as visible when only a corner of
    // the cube is in view. A null camera gives false.
    const Vector half(m_Radius, m_Radius, m_Radius);
    return pCamera && AxisAlignedBoxInFrustum(m_Position, half, pCamera->GetFrustum(), nullptr) != 0;
}

void PointLightComponent::Prepare(FrameLight* pFrameLight)
{
    ProfilerTimer_Scope timer("PointLight");
    // The static lists are shared by all point lights and reused from call to call, so each must
    // be cleared before it is filled and Prepare must not be re-entered.
    static ContainerList<Renderable*> s_Reached(256);
    static ContainerList<Renderable*> s_SetModels(64);
    static ContainerList<Renderable*> s_Candidates(256);
    s_Candidates.Clear();
    RenderSystem* pSystem = RenderSystem::Instance();
    const SearchType type = GetLightSearchType();
    // A light that casts nothing adds no candidates, but its values below are still filled in.
    if (GetCastLight() && pSystem)
    {
        if (type == SearchIncludeAll || type == SearchExcludeOnly)
        {
            s_Reached.Clear();
            Gather gather(&s_Reached);
            // Without a search hierarchy, s_Reached stays empty.
            if (RenderableSearch* pSearch = pSystem->GetSearchHierarchy())
                pSearch->Process(m_Position, m_Radius, &gather);
            KeepAllowed(s_Reached, &s_Candidates);
        }
        else
        {
            // Any other search type is taken as include-only.
            s_SetModels.Clear();
            GetRenderables(m_pLightReceiverHandles, &s_SetModels);
            for (int i = 0; i < s_SetModels.GetSize(); ++i)
            {
                const Vector* pCenter = nullptr;
                const Vector* pHalf = nullptr;
                const float radius = s_SetModels[i]->GetBoundingBox(&pCenter, &pHalf);
                Vector center;
                // The box centre is in the model's space, while m_Position is in the world's.
                Math::Transform(&center, *pCenter, *s_SetModels[i]->GetWorldMatrix());
                if (BasicCollision::SphereVsSphere(center, radius, m_Position, m_Radius))
                    s_Candidates.Add(s_SetModels[i]);
            }
        }
        AddToCandidates(pFrameLight, s_Candidates);
    }
    pFrameLight->type = GetComponentType();
    pFrameLight->position = m_Position;
    pFrameLight->colorAndIntensity = m_ColorAndIntensity;
    pFrameLight->radius = m_Radius;
    pFrameLight->falloffExponent = m_FalloffExponent;
}
