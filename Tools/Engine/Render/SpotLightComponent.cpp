/*
 * Models a spot light as a perspective camera looking down its cone, so that finding lit models,
 * projecting a texture and rendering shadows can share one frustum. Init reads the level data and
 * builds that camera, SetParentMatrix moves it, and Bind and Unbind hold the shadow target.
 * Prepare then gathers the models the light reaches and copies the light's state into a
 * FrameLight. Without a camera, before Init or after Uninit, the placement, visibility and model
 * search steps do nothing.
 */
#include "Tools/Engine/Render/SpotLightComponent.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/PerfEvents.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Render/RenderableSearch.h"

#include <cmath>

Component::DefaultSerializer<SpotLightComponent> SpotLightComponent::s_Serializer("QN.Data.Level.SpotLightComponentData");

VQ_DEFINE_COMPONENT_TYPE(SpotLightComponent, "SpotLightComponent", "LightComponent", &SpotLightComponent::s_Serializer)

namespace
{
/// The console's performance event bracketing a spot light's preparation.
const int kSpotLightPerfEvent = 8;

// Converts degrees, as the level data gives cone angles, to the radians that std::cos and the
// camera's field of view take.
float Radians(float degrees)
{
    return degrees * static_cast<float>(M_PI) / 180.0f;
}
} // namespace

// Both cosines start at 1, the cosine of a zero angle, so the cone is closed until Init reads its
// angles.
SpotLightComponent::SpotLightComponent()
    : m_LocalMatrix(Math::IdentityMatrix), m_pCamera(nullptr), m_pRenderTarget(nullptr), m_pProjectedTexture(nullptr),
      m_HotspotCosine(1.0f), m_FalloffCosine(1.0f), m_ShadowIntensity(0.0f), m_CastShadow(false),
      m_ShadowColor(Math::ZeroVector)
{
}

// Uninit nulls the texture and camera pointers it lets go, so running it before destruction does
// not release them twice.
SpotLightComponent::~SpotLightComponent()
{
    DeleteShadowTarget(&m_pRenderTarget);
    if (m_pProjectedTexture)
        m_pProjectedTexture->Release();
    delete m_pCamera;
}

void SpotLightComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The inner braces end this scope before the light's own fields are read below.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    float nearAttenuation = 0.0f;
    float farAttenuation = 0.0f;
    float hotspot = 0.0f;
    float falloff = 0.0f;
    float intensity = 0.0f;
    bool affectsParticles = false;
    pSerializer->ReadColor("Color", &m_ColorAndIntensity);
    pSerializer->ReadColor("ShadowColor", &m_ShadowColor);
    pSerializer->ReadFloat("NearAttenuation", &nearAttenuation);
    pSerializer->ReadFloat("FarAttenuation", &farAttenuation);
    pSerializer->ReadFloat("Hotspot", &hotspot);
    pSerializer->ReadFloat("Falloff", &falloff);
    pSerializer->ReadMatrix("LocalMatrix", &m_LocalMatrix);
    pSerializer->ReadFloat("Intensity", &intensity);
    // The intensity is stored in the w of the colour, so it is set after ReadColor has filled the
    // vector.
    m_ColorAndIntensity.SetW(intensity);
    pSerializer->ReadFloat("ShadowIntensity", &m_ShadowIntensity);
    pSerializer->ReadBool("AffectsParticles", &affectsParticles);

    InitLists(pSerializer, affectsParticles ? 1 : 0);

    bool useProjectedTexture = false;
    pSerializer->ReadBool("UseProjectedTexture", &useProjectedTexture);
    // A repeated Init gives back the earlier texture first. The pointer is then nulled, so the
    // light has no projected texture when the flag is off.
    if (m_pProjectedTexture)
        m_pProjectedTexture->Release();
    m_pProjectedTexture = nullptr;
    if (useProjectedTexture)
        pSerializer->ReadResourceHandle("ProjectedTextureAsset", &m_pProjectedTexture, false);

    // A perspective projection needs a near plane in front of the eye, so zero and negative
    // distances become a small positive one.
    if (nearAttenuation <= 0.0f)
        nearAttenuation = 0.001f;
    // Hotspot and Falloff are full cone angles in degrees, while the cosines describe the half
    // angle from the axis. A hotspot of 60 gives cos(30), about 0.866. A wider angle gives a
    // smaller cosine.
    m_HotspotCosine = std::cos(Radians(hotspot * 0.5f));
    m_FalloffCosine = std::cos(Radians(falloff * 0.5f));
    // Decided once: a set that loads later does not switch shadows on.
    m_CastShadow = ShadowListsCanCast();

    delete m_pCamera;
    m_pCamera = new Camera;
    m_pCamera->SetMode(Camera::Mode_Perspective);
    // The field of view takes the full falloff angle, not the half: 90 degrees becomes about 1.571
    // radians. With the square aspect ratio below, the frustum opens equally in both directions
    // around the cone.
    m_pCamera->SetFOV(Radians(falloff));
    m_pCamera->SetZClipPlanes(nearAttenuation, farAttenuation);
    m_pCamera->SetAspectRatio(1.0f);
    // Places the new camera at the local matrix alone until the real parent transform is passed
    // in.
    SetParentMatrix(Math::IdentityMatrix);
}

void SpotLightComponent::Uninit()
{
    // Deactivation comes first, while the camera and the texture still exist.
    SetState(ObjectState::Deactivate());
    if (m_pProjectedTexture)
        m_pProjectedTexture->Release();
    m_pProjectedTexture = nullptr;
    delete m_pCamera;
    m_pCamera = nullptr;
    LightComponent::Uninit();
}

// Relies on Init having decided m_CastShadow. A target that already exists is kept, so binding
// twice does not allocate a second one.
void SpotLightComponent::Bind()
{
    LightComponent::Bind();
    if (m_CastShadow && !m_pRenderTarget)
        m_pRenderTarget = NewShadowTarget();
}

// Undoes Bind in reverse order: the shadow target goes before the base class unbinds.
void SpotLightComponent::Unbind()
{
    DeleteShadowTarget(&m_pRenderTarget);
    LightComponent::Unbind();
}

// Combines the light's local matrix with the parent's and stores the result in the camera, which
// is where the search, visibility and shadow steps take the light's placement from. The local
// matrix itself stays unchanged, so repeated calls do not accumulate.
void SpotLightComponent::SetParentMatrix(const Matrix& parent)
{
    if (!m_pCamera)
        return;
    Matrix world;
    Math::Multiply(&world, m_LocalMatrix, parent);
    m_pCamera->SetWorldMatrix(world);
}

// Tests a box around the light, not the cone. A far plane of 10 gives a box reaching 10 units
// along each local axis in both directions, behind the light too, so the result can be true while
// the cone itself is out of view.
bool SpotLightComponent::IsVisibleOnScreen(Camera* pCamera)
{
    if (!pCamera || !m_pCamera)
        return false;
    const float reach = m_pCamera->GetFarClipPlane();
    const Vector half(reach, reach, reach);
    return BoxInFrustum(Math::ZeroVector, half, &m_pCamera->GetWorldMatrix(), pCamera->GetFrustum(), nullptr) != 0;
}

// Fills the frame's record for this light. The two static lists are scratch space shared by all
// spot lights, so calls must not overlap; they are cleared before use because they still hold the
// previous light's models.
void SpotLightComponent::Prepare(FrameLight* pFrameLight)
{
    PerfEventScope event(kSpotLightPerfEvent);
    ProfilerTimer_Scope timer("SpotLight");
    static LightReceiverSearch s_Reached;
    static ContainerList<Renderable*> s_SetModels(64);
    RenderSystem* pSystem = RenderSystem::Instance();
    RenderableSearch* pSearch = pSystem ? pSystem->GetSearchHierarchy() : nullptr;
    if (GetCastLight() && m_pCamera)
    {
        if (m_pProjectedTexture)
        {
            Matrix4x4 projection;
            m_pCamera->GetProjectionMatrix(&projection);
            Math::ComputePerspectiveLightProjectionMatrix(&pFrameLight->computedShaderMatrix, projection);
        }
        s_Reached.list.Clear();
        s_SetModels.Clear();
        const SearchType type = GetLightSearchType();
        // These two search types can reach models outside the light's own set, so the whole
        // hierarchy is searched with the light's camera. The other types start from the receiver
        // handles and test each model against the frustum. Without a search hierarchy the reached
        // list stays empty.
        if (type == SearchIncludeAll || type == SearchExcludeOnly)
        {
            if (pSearch)
                pSearch->Process(m_pCamera, &s_Reached, 0);
        }
        else
        {
            GetRenderables(m_pLightReceiverHandles, &s_SetModels);
            for (int i = 0; i < s_SetModels.GetSize(); ++i)
            {
                int inside = 0;
                if (RenderableInFrustum(s_SetModels[i], m_pCamera, &inside))
                    s_Reached.ProcessResult(s_SetModels[i], inside);
            }
        }
        // Exclude-only drops the set's models from what the cone reached.
        s_SetModels.Clear();
        // s_SetModels changes roles here: it held the set's models above and now receives the ones
        // that pass the filter.
        KeepAllowed(s_Reached.list, &s_SetModels);
        AddToCandidates(pFrameLight, s_SetModels);
    }
    // Stands outside the GetCastLight branch, so a light that lights no models can still produce a
    // shadow pass.
    if (m_CastShadow)
        CalculateProjectedShadowPass(m_pRenderTarget, m_ShadowIntensity, m_pCamera, pFrameLight->pShadowCasters,
                                     pFrameLight->pShadowReceivers);

    pFrameLight->colorAndIntensity = m_ColorAndIntensity;
    pFrameLight->type = GetComponentType();
    pFrameLight->nearClip = m_pCamera ? m_pCamera->GetNearClipPlane() : 0.0f;
    pFrameLight->farClip = m_pCamera ? m_pCamera->GetFarClipPlane() : 0.0f;
    pFrameLight->falloffCosine = m_FalloffCosine;
    pFrameLight->hotspotCosine = m_HotspotCosine;
    // The target is handed on only when this light casts shadows; otherwise the record carries
    // null.
    pFrameLight->pRenderTarget = m_CastShadow ? m_pRenderTarget : nullptr;
    pFrameLight->shadowIntensity = m_ShadowIntensity;
    pFrameLight->pProjectedTexture = m_pProjectedTexture;
    pFrameLight->shadowColor = m_ShadowColor;
    // The camera is copied by value, so moving the light later does not alter this record. Without
    // a camera the record's own is left as it was, and both clip distances above are 0.
    if (m_pCamera)
        static_cast<Camera&>(pFrameLight->camera) = *m_pCamera;
}
