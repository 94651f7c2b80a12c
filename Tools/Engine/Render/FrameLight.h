#pragma once
// The per-frame record of one light: what the light itself fills when the renderer prepares it
// (colour, placement, cone and reach), the shadow events the renderer collects for it, and its
// shadow-map target. The renderer hands one out per visible light per frame from its pool.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiCamera.h"

class RenderTarget;
class RenderableSearchResult;
class ResourceHandle;

struct FrameLight
{
    /// Render events drawn into this light's shadow map this frame (capacity 8, grows by 8).
    ContainerList<Renderer::RenderEventDesc> casters;
    /// Render events that receive this light's shadow this frame (capacity 64, grows by 64).
    ContainerList<Renderer::RenderEventDesc> receivers;
    RenderableSearchResult* pShadowReceivers;
    RenderableSearchResult* pShadowCasters;
    /// Spot light: the projection of its projected texture.
    Matrix computedShaderMatrix;
    /// x, y, z colour; w intensity.
    Vector colorAndIntensity;
    Vector shadowColor;
    /// Point light: world position.
    Vector position;
    RenderTarget* pRenderTarget;
    /// Spot and directional lights: a copy of the light's camera.
    WiiCamera camera;
    /// The light's component type; the shaders branch on it.
    ComponentType type;
    ResourceHandle* pProjectedTexture;
    float minimumShadowDepth;
    float shadowIntensity;
    /// Spot light: cosines of the half-angles of the outer (falloff) and inner (hotspot) cones.
    float falloffCosine;
    float hotspotCosine;
    float nearClip;
    float farClip;
    /// Point light: its reach.
    float radius;
    float falloffExponent;
};
