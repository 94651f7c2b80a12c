/*
 * Draws a frame as up to four layers with a renderer borrowed from the render system that was
 * active at Init. Each layer has its own search for renderables and table of lights; a new item is
 * sorted by asking ParallaxEntity which set its parent resource is in. StartFrame places the
 * background cameras from the main one and runs DrawLayer from back to front. DrawLayer points
 * m_pCurrentSearch and m_pCurrentLightHash at one layer, and GetRenderables and GetLights answer
 * from those two pointers. FinishFrame then closes the picture.
 */
#include "VorpGame/ParallaxRenderSystem.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/PerlinNoise.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/LightComponent.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Render/RenderableSearch.h"
#include "Tools/Engine/Render/Renderer.h"
#include "VorpGame/ParallaxEntity.h"

#include <cstring>
#include <initializer_list>

namespace
{
// StartFrame asks for these values on each call. A layer switched off is skipped when drawing, but
// its renderables and lights stay filed.
RegistryBool s_RenderMain("ParallaxRenderer", "RenderMain", true);
RegistryBool s_RenderBg1("ParallaxRenderer", "RenderBg1", true);
RegistryBool s_RenderBg2("ParallaxRenderer", "RenderBg2", true);
RegistryBool s_RenderSky("ParallaxRenderer", "RenderSky", true);

/// The layer record of a background layer; a level without a parallax entity moves its layers with
/// the main camera and does not shake them.
const ParallaxCameraData& CameraDataOf(ParallaxRenderSystem::Layer layer)
{
    static const ParallaxCameraData s_Still;
    ParallaxEntity* pEntity = ParallaxEntity::GetInstance();
    if (!pEntity)
        return s_Still;
    switch (layer)
    {
    case ParallaxRenderSystem::Layer_Bg1:
        return *pEntity->GetBg1CameraData();
    case ParallaxRenderSystem::Layer_Bg2:
        return *pEntity->GetBg2CameraData();
    default:
        return *pEntity->GetSkyCameraData();
    }
}
} // namespace

void ParallaxRenderSystem::Register()
{
    ResourceSystem::Instance()->AddResourceType("ParallaxRenderSystem", "RenderSystem", nullptr);
}

ResourceType* ParallaxRenderSystem::StaticType()
{
    return ResourceSystem::Instance()->GetResourceType("ParallaxRenderSystem");
}

ResourceType* ParallaxRenderSystem::GetResourceType() const
{
    return StaticType();
}

ParallaxRenderSystem::ParallaxRenderSystem()
    : m_ViewportHash("ParallaxRenderSystem"), m_pRenderer(nullptr), m_pCurrentLightHash(nullptr),
      m_pCurrentSearch(nullptr), m_ElapsedNoiseTime(0.0f), m_Added(false)
{
}

ParallaxRenderSystem::~ParallaxRenderSystem()
{
    // The main layer's search pointer doubles as the mark for an initialised system: Init creates
    // it and Uninit nulls it. Deleting after an explicit Uninit therefore does not tear down
    // twice, and a system that was never initialised is left alone.
    if (m_Layers[Layer_Main].m_pSearch)
        Uninit();
}

void ParallaxRenderSystem::Init()
{
    AllocationScope scope("Engine", "ParallaxRenderSystem::Init");
    RenderSystem::Init();
    ResourceSystem::Instance()->AddResource(this);
    m_Added = true;
    RenderSystem* pActive = RenderSystem::Instance();
    VQASSERT(pActive && pActive != this, "ParallaxRenderSystem needs an active render system to draw with");
    // The renderer stays the property of the other system: it is used here but not deleted. With
    // no other active system the pointer is null, and StartFrame and FinishFrame draw nothing.
    m_pRenderer = pActive && pActive != this ? pActive->GetRenderer() : nullptr;
    for (int i = 0; i < Layer_Count; ++i)
    {
        LayerState& layer = m_Layers[i];
        VQSetMemoryInfo(__FILE__, __LINE__);
        layer.m_pSearch = new RenderableSearch;
        // The main layer gets no camera of its own because it is drawn with the viewport's camera.
        if (i != Layer_Main)
        {
            VQSetMemoryInfo(__FILE__, __LINE__);
            layer.m_pCamera = new Camera;
        }
        layer.m_Lights.m_Hash.Init(64, 64, 1.0f);
        layer.m_Lights.m_Order.Init(64);
    }
    m_ViewportHash.Init();
    m_Viewports.Init(4);
    for (LayerState& layer : m_Layers)
        layer.m_pSearch->Init(1024, Vector(150.0f, 150.0f, 150.0f), Vector(5000.0f, 5000.0f, 5000.0f));
    m_pCurrentSearch = m_Layers[Layer_Main].m_pSearch;
    m_pCurrentLightHash = &m_Layers[Layer_Main].m_Lights;
    m_ElapsedNoiseTime = 0.0f;
    // ClearFog reads each background camera's far plane, so it comes after the cameras are
    // created.
    ClearFog();
}

void ParallaxRenderSystem::Uninit()
{
    if (!m_Layers[Layer_Main].m_pSearch)
        return;
    for (LayerState& layer : m_Layers)
    {
        layer.m_Lights.m_Hash.UnInit();
        layer.m_Lights.m_Order.UnInit();
    }
    m_pCurrentLightHash = nullptr;
    m_ViewportHash.Uninit();
    m_Viewports.UnInit();
    for (LayerState& layer : m_Layers)
    {
        layer.m_pSearch->Uninit();
        delete layer.m_pSearch;
        layer.m_pSearch = nullptr;
        delete layer.m_pCamera;
        layer.m_pCamera = nullptr;
    }
    m_pCurrentSearch = nullptr;
    m_pRenderer = nullptr;
    if (m_Added)
        ResourceSystem::Instance()->RemoveResource(this);
    m_Added = false;
    RenderSystem::Uninit();
}

ParallaxRenderSystem::Layer ParallaxRenderSystem::LayerOf(Resource* pParent)
{
    ParallaxEntity* pEntity = ParallaxEntity::GetInstance();
    if (!pEntity || !pParent)
        return Layer_Main;
    // The tests run in a fixed order and the first match wins, so a resource listed in both the
    // background 1 and the sky set goes to Layer_Bg1. Without an entity, a parent or a match it
    // belongs to the main layer.
    if (pEntity->ResourceInBg1Set(pParent))
        return Layer_Bg1;
    if (pEntity->ResourceInBg2Set(pParent))
        return Layer_Bg2;
    if (pEntity->ResourceInSkySet(pParent))
        return Layer_Sky;
    return Layer_Main;
}

void ParallaxRenderSystem::AddRenderable(Renderable* pRenderable)
{
    Resource* pParent = pRenderable->GetParentResource();
    if (pParent && std::strcmp(pParent->GetName(), "Cursor") == 0)
    {
        // The cursor is drawn over the sky as well as over the scene.
        m_Layers[Layer_Sky].m_pSearch->AddRenderable(pRenderable);
        m_Layers[Layer_Main].m_pSearch->AddRenderable(pRenderable);
        return;
    }
    m_Layers[LayerOf(pParent)].m_pSearch->AddRenderable(pRenderable);
}

void ParallaxRenderSystem::RemoveRenderable(Renderable* pRenderable)
{
    // From every layer, not only the one its set names now: a set unloaded (or changed by the
    // tools) since the renderable was filed would otherwise leave it in a search after it is gone.
    for (LayerState& layer : m_Layers)
        layer.m_pSearch->RemoveRenderable(pRenderable);
}

void ParallaxRenderSystem::RemoveAllRenderables()
{
    for (LayerState& layer : m_Layers)
        layer.m_pSearch->RemoveAllRenderables();
}

void ParallaxRenderSystem::GetRenderables(ContainerList<Renderable*>* pList)
{
    m_pCurrentSearch->GetRenderables(pList);
}

bool ParallaxRenderSystem::AddToTable(LightTable* pTable, LightComponent* pLight)
{
    // The hash turns away a light that is already filed, and the order list is what gets walked
    // when lights are handed out. Both must change together, here and in RemoveFromTable, or
    // GetLights would still return a light that has been removed.
    if (pTable->m_Hash.Exists(KeyOf(pLight)))
        return false;
    pTable->m_Hash.Add(KeyOf(pLight), pLight);
    pTable->m_Order.Add(pLight);
    return true;
}

void ParallaxRenderSystem::RemoveFromTable(LightTable* pTable, LightComponent* pLight)
{
    if (!pTable->m_Hash.Remove(KeyOf(pLight)))
        return;
    const int index = pTable->m_Order.GetIndex(pLight);
    if (index != -1)
        pTable->m_Order.RemoveSorted(index);
}

void ParallaxRenderSystem::AddLight(LightComponent* pLight)
{
    AddToTable(&m_Layers[LayerOf(pLight->GetParentResource())].m_Lights, pLight);
}

void ParallaxRenderSystem::RemoveLight(LightComponent* pLight)
{
    // From every layer, for the same reason as a renderable.
    for (LayerState& layer : m_Layers)
        RemoveFromTable(&layer.m_Lights, pLight);
}

void ParallaxRenderSystem::RemoveAllLights()
{
    for (LayerState& layer : m_Layers)
    {
        layer.m_Lights.m_Hash.Clear();
        layer.m_Lights.m_Order.Clear();
    }
}

void ParallaxRenderSystem::GetLights(ContainerList<LightComponent*>* pList)
{
    if (!m_pCurrentLightHash)
        return;
    for (int i = 0; i < m_pCurrentLightHash->m_Order.GetSize(); ++i)
        pList->Add(m_pCurrentLightHash->m_Order[i]);
}

void ParallaxRenderSystem::GetLayerLights(Layer layer, ContainerList<LightComponent*>* pList) const
{
    const ContainerList<LightComponent*>& order = m_Layers[layer].m_Lights.m_Order;
    for (int i = 0; i < order.GetSize(); ++i)
        pList->Add(order[i]);
}

void ParallaxRenderSystem::GetAllRenderables(ContainerList<Renderable*>* pList)
{
    // Ignores the current-layer pointers, so ParallaxEntity::Restore gets the contents of all
    // layers no matter which one was drawn last.
    for (Layer layer : {Layer_Bg1, Layer_Bg2, Layer_Sky, Layer_Main})
        m_Layers[layer].m_pSearch->GetRenderables(pList);
}

void ParallaxRenderSystem::GetAllLights(ContainerList<LightComponent*>* pList)
{
    for (Layer layer : {Layer_Bg1, Layer_Bg2, Layer_Sky, Layer_Main})
        GetLayerLights(layer, pList);
}

IViewport* ParallaxRenderSystem::AddViewport(const char* pName)
{
    return m_ViewportHash.Add(pName);
}

void ParallaxRenderSystem::RemoveViewport(const char* pName)
{
    m_ViewportHash.Remove(pName);
}

IViewport* ParallaxRenderSystem::GetViewport(const char* pName)
{
    return m_ViewportHash.Get(pName);
}

void ParallaxRenderSystem::GetViewports(ContainerList<IViewport*>* pList)
{
    m_ViewportHash.GetAll(pList);
}

// Nothing to do here, since DrawLayer sets up the renderer once for each layer with that layer's
// own camera.
void ParallaxRenderSystem::SetupFrame(Camera*, bool) {}

void ParallaxRenderSystem::ClearFog()
{
    for (Layer layer : {Layer_Bg1, Layer_Bg2, Layer_Sky})
    {
        FogComponent::Desc& fog = m_Layers[layer].m_Fog;
        fog.color = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        fog.type = FogComponent::Type_None;
        fog.startDistance = 0.0f;
        fog.endDistance = m_Layers[layer].m_pCamera ? m_Layers[layer].m_pCamera->GetFarClipPlane() : 0.0f;
    }
}

void ParallaxRenderSystem::PlaceLayerCameras(Camera* pMain)
{
    float width = 0.0f, height = 0.0f, fov = 0.0f;
    const bool orthographic = pMain->IsOrthographic();
    if (orthographic)
        pMain->GetDimensions(&width, &height);
    else
        pMain->GetFOV(&fov);
    const Matrix& mainWorld = pMain->GetWorldMatrix();
    const Vector p = mainWorld.GetTranslation();
    // Advanced once, ahead of the loop, so the three layers sample the noise at one common time.
    // With a shake speed of 2 the sample point moves 2 units per second.
    m_ElapsedNoiseTime += Engine::Instance()->GetDeltaSeconds();
    const float t = m_ElapsedNoiseTime;
    for (Layer layer : {Layer_Bg1, Layer_Bg2, Layer_Sky})
    {
        const ParallaxCameraData& data = CameraDataOf(layer);
        // With the main camera at (200, 100, -500) and a weight of 0.75, the layer's camera stands
        // at (150, 75, -500) before the shake is added. A smaller weight makes the layer's view
        // shift less, so the layer looks farther away.
        const float w = data.m_MovementWeight;
        // The layers move in x and y only.
        Vector position(p.GetX() * w, p.GetY() * w, p.GetZ());
        position.SetX(position.GetX() + data.m_ShakeAmount.GetX() * noise1(t * data.m_ShakeSpeed.GetX()));
        position.SetY(position.GetY() + data.m_ShakeAmount.GetY() * noise1(t * data.m_ShakeSpeed.GetY()));
        Camera* pCamera = m_Layers[layer].m_pCamera;
        if (orthographic)
        {
            pCamera->SetMode(Camera::Mode_Orthographic);
            pCamera->SetOrthographicDimensions(width, height);
        }
        else
        {
            pCamera->SetMode(Camera::Mode_Perspective);
            pCamera->SetFOV(fov);
        }
        Matrix world = mainWorld;
        world.SetTranslation(position);
        pCamera->SetWorldMatrix(world);
    }
}

void ParallaxRenderSystem::DrawLayer(Layer layer, Camera* pCamera, bool first, bool last)
{
    // Both pointers are set before the renderer is called, because GetRenderables and GetLights
    // answer from them while this layer is drawn.
    m_pCurrentSearch = m_Layers[layer].m_pSearch;
    m_pCurrentLightHash = &m_Layers[layer].m_Lights;
    m_pRenderer->SetupFrame(pCamera, last);
    if (layer == Layer_Main)
    {
        // The main layer keeps the renderer's own fog stack; the engine presents the picture.
        m_pRenderer->StartFrame(first, true);
        return;
    }
    // Pushed and popped around this one draw, so a layer's fog neither reaches the next layer nor
    // stays on the renderer's stack.
    m_pRenderer->PushFog(m_Layers[layer].m_Fog);
    m_pRenderer->StartFrame(first, last);
    m_pRenderer->PopFog();
    // A background layer with more to come is finished at once with false. The last one is left
    // open for ParallaxRenderSystem::FinishFrame, which passes true.
    if (!last)
        m_pRenderer->FinishFrame(false);
}

void ParallaxRenderSystem::StartFrame()
{
    // The list is rebuilt on each call, so viewports added or removed since the last frame are
    // taken into account. Only the camera of entry 0 drives the picture.
    m_Viewports.Clear();
    GetViewports(&m_Viewports);
    if (m_Viewports.GetSize() == 0 || !m_pRenderer)
        return;
    Camera* pMain = m_Viewports[0]->GetCamera();
    PlaceLayerCameras(pMain);

    // Filled by position, so the entries have to follow the values of the Layer enum: sky,
    // background 2, background 1, main. The loops below use the same numbers as the drawing order
    // from back to front.
    const bool enabled[Layer_Count] = {s_RenderSky.GetValue(), s_RenderBg2.GetValue(), s_RenderBg1.GetValue(),
                                       s_RenderMain.GetValue()};
    // The last layer drawn finishes the picture: the main layer, else the nearest enabled background.
    int lastLayer = -1;
    // Ends with the highest enabled index. With the main layer off and the backgrounds on, that is
    // background 1 at index 2, which is then drawn with last set to true. With everything off it
    // stays -1 and nothing is drawn.
    for (int layer = 0; layer < Layer_Count; ++layer)
        if (enabled[layer])
            lastLayer = layer;
    bool first = true;
    for (int layer = 0; layer < Layer_Count; ++layer)
    {
        if (!enabled[layer])
            continue;
        Camera* pCamera = layer == Layer_Main ? pMain : m_Layers[layer].m_pCamera;
        DrawLayer(static_cast<Layer>(layer), pCamera, first, layer == lastLayer);
        first = false;
    }
    // Between frames the searches and lights asked for are the main layer's.
    m_pCurrentSearch = m_Layers[Layer_Main].m_pSearch;
    m_pCurrentLightHash = &m_Layers[Layer_Main].m_Lights;
}

void ParallaxRenderSystem::FinishFrame()
{
    // Matches the test in StartFrame: without a renderer no picture was begun, so there is none to
    // finish.
    if (m_pRenderer)
        m_pRenderer->FinishFrame(true);
}
