/*
 * Loads directional lights and their rim variant from level data, and describes a light to the
 * renderer by filling a FrameLight. Init decides whether the light casts shadows and makes its
 * camera; Bind then acts on that decision, so it has to come after Init. SetParentMatrix keeps the
 * camera in step with the owner, and Prepare copies the camera with the light's other values. The
 * rim light runs the whole directional load and adds two angles.
 */
#include "Tools/Engine/Render/DirectionalLightComponent.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Render/RimLightComponent.h"

#include <cmath>

// RimLightComponent::Init also takes this serializer's namespace to find the directional fields
// inside its own data.
Component::DefaultSerializer<DirectionalLightComponent>
    DirectionalLightComponent::s_Serializer("QN.Data.Level.DirectionalLightComponentData");
Component::DefaultSerializer<RimLightComponent> RimLightComponent::s_Serializer("QN.Data.Level.RimLightComponentData");

VQ_DEFINE_COMPONENT_TYPE(DirectionalLightComponent, "DirectionalLightComponent", "LightComponent",
                         &DirectionalLightComponent::s_Serializer)
// Registered under the light base, not the directional light: the renderer and the shaders treat it
// as a kind of its own.
VQ_DEFINE_COMPONENT_TYPE(RimLightComponent, "RimLightComponent", "LightComponent", &RimLightComponent::s_Serializer)

DirectionalLightComponent::DirectionalLightComponent()
    : m_LocalMatrix(Math::IdentityMatrix), m_ParentMatrix(Math::IdentityMatrix), m_ShadowIntensity(0.0f),
      m_CastShadow(0), m_ShadowColor(Math::ZeroVector), m_pCamera(nullptr), m_pRenderTarget(nullptr)
{
}

DirectionalLightComponent::~DirectionalLightComponent()
{
    // Covers a light destroyed without Unbind or Uninit. Uninit leaves the camera pointer null, so
    // the delete below then does nothing.
    DeleteShadowTarget(&m_pRenderTarget);
    delete m_pCamera;
}

void DirectionalLightComponent::Bind()
{
    LightComponent::Bind();
    // Testing the pointer keeps a repeated Bind from overwriting, and so leaking, a target the
    // light still holds.
    if (m_CastShadow && !m_pRenderTarget)
        m_pRenderTarget = NewShadowTarget();
}

void DirectionalLightComponent::Unbind()
{
    DeleteShadowTarget(&m_pRenderTarget);
    LightComponent::Unbind();
}

void DirectionalLightComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    // The returned value is kept for InitLists further down, once the light's own fields have been
    // read.
    const int affects = InitLightFields(pSerializer, pParent);
    // A second Init without Uninit would otherwise leak the earlier camera.
    delete m_pCamera;
    m_pCamera = new Camera;
    float shadowNear = 0.0f;
    float shadowFar = 0.0f;
    float shadowWidth = 0.0f;
    float shadowHeight = 0.0f;
    pSerializer->ReadColor("ShadowColor", &m_ShadowColor);
    pSerializer->ReadFloat("ShadowVolumeNear", &shadowNear);
    pSerializer->ReadFloat("ShadowVolumeFar", &shadowFar);
    pSerializer->ReadFloat("ShadowVolumeWidth", &shadowWidth);
    pSerializer->ReadFloat("ShadowVolumeHeight", &shadowHeight);
    pSerializer->ReadMatrix("LocalMatrix", &m_LocalMatrix);
    pSerializer->ReadFloat("ShadowIntensity", &m_ShadowIntensity);

    // Has to precede the shadow decision, which is taken from the lists.
    InitLists(pSerializer, affects);
    // Decided once: a set that loads later does not switch shadows on.
    m_CastShadow = ShadowListsCanCast() ? 1 : 0;

    m_pCamera->SetZClipPlanes(shadowNear, shadowFar);
    m_pCamera->SetOrthographicDimensions(shadowWidth, shadowHeight);
    m_pCamera->SetMode(Camera::Mode_Orthographic);
    // Gives the new camera its first world matrix: local times identity is the local matrix. It
    // must follow the reading of LocalMatrix, and it discards a parent set before Init, so the
    // owner sets its matrix afterwards.
    SetParentMatrix(Math::IdentityMatrix);
}

void DirectionalLightComponent::Uninit()
{
    // Deactivated first, while the camera still exists.
    SetState(ObjectState::Deactivate());
    delete m_pCamera;
    // SetParentMatrix and Prepare test this pointer, so both skip the camera from here on.
    m_pCamera = nullptr;
    LightComponent::Uninit();
}

void DirectionalLightComponent::SetParentMatrix(const Matrix& parent)
{
    // Stored even without a camera, though the next Init resets it to identity.
    m_ParentMatrix = parent;
    if (!m_pCamera)
        return;
    Matrix world;
    // With no rotation or scale, a local offset of 5 along x under a parent at x = 100 puts the
    // camera at x = 105.
    Math::Multiply(&world, m_LocalMatrix, parent);
    m_pCamera->SetWorldMatrix(world);
}

void DirectionalLightComponent::Prepare(FrameLight* pFrameLight)
{
    ProfilerTimer_Scope timer("DirectionalLightComponent");
    // Both lists are static, so all lights going through here share them and reuse their storage.
    // Two calls must therefore not overlap, and each list has to be cleared before it is filled,
    // or it would still hold the previous light's renderables.
    static ContainerList<Renderable*> s_Reached(256);
    static ContainerList<Renderable*> s_Candidates(256);
    s_Candidates.Clear();
    RenderSystem* pSystem = RenderSystem::Instance();
    const SearchType type = GetLightSearchType();
    // A light that is switched off, or a missing render system, adds no candidates, but the fields
    // below are still filled in.
    if (GetCastLight() && pSystem)
    {
        // Everywhere is in a directional light's reach: every registered renderable, seen or not.
        if (type == SearchIncludeOnly)
            GetRenderables(m_pLightReceiverHandles, &s_Candidates);
        else if (type == SearchIncludeAll || type == SearchExcludeOnly)
        {
            s_Reached.Clear();
            pSystem->GetRenderables(&s_Reached);
            KeepAllowed(s_Reached, &s_Candidates);
        }
        AddToCandidates(pFrameLight, s_Candidates);
    }
    // Works with the target from Bind and the camera from Init, so a casting light should have
    // been through both by now.
    if (m_CastShadow)
        CalculateProjectedShadowPass(m_pRenderTarget, m_ShadowIntensity, m_pCamera, pFrameLight->pShadowCasters,
                                     pFrameLight->pShadowReceivers);
    pFrameLight->colorAndIntensity = m_ColorAndIntensity;
    pFrameLight->type = GetComponentType();
    pFrameLight->shadowIntensity = m_ShadowIntensity;
    pFrameLight->pRenderTarget = m_pRenderTarget;
    // Copied by value into the Camera part of the frame's own camera, so later moves of this light
    // do not alter a frame already prepared. Without a camera the FrameLight keeps what it held.
    if (m_pCamera)
        static_cast<Camera&>(pFrameLight->camera) = *m_pCamera;
    pFrameLight->shadowColor = m_ShadowColor;
}

void RimLightComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The directional fields sit in a child object. The scope must close before the angles are
        // read, since those belong to the rim light's own object.
        SerializerScope scope(DirectionalLightComponent::s_Serializer.GetNamespace(), pSerializer);
        DirectionalLightComponent::Init(pSerializer, pParent);
    }
    float degreesX = 0.0f;
    float degreesY = 0.0f;
    pSerializer->ReadFloat("CameraAngleOffsetX", &degreesX);
    pSerializer->ReadFloat("CameraAngleOffsetY", &degreesY);
    // Authored in degrees, kept in radians: 90 becomes about 1.571.
    m_RadiansX = degreesX * static_cast<float>(M_PI) / 180.0f;
    m_RadiansY = degreesY * static_cast<float>(M_PI) / 180.0f;
}
