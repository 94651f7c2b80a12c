#pragma once
// The render system a level's parallax entity installs: the picture is drawn in four layers, back to
// front (sky, background 2, background 1, main), each with its own renderable search, lights and
// fog, through the one renderer of the system it replaced. The background layers' cameras follow
// the main camera (the first viewport's) scaled by their weight and shaken by Perlin noise. Which
// layer a renderable or light belongs to is asked of the parallax entity when it is added. Main
// thread only.
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Render/FogComponent.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/ViewportTable.h"

class Camera;
class Resource;

class ParallaxRenderSystem : public RenderSystem
{
public:
    static void Register();
    static ResourceType* StaticType();
    ResourceType* GetResourceType() const override;

    /// The four layers, in their drawing order.
    enum Layer
    {
        Layer_Sky = 0,
        Layer_Bg2 = 1,
        Layer_Bg1 = 2,
        Layer_Main = 3,
        Layer_Count = 4,
    };

    ParallaxRenderSystem();
    ~ParallaxRenderSystem() override;

    using RenderSystem::Init;
    /// Joins the resource system and takes the renderer of the active render system (which must
    /// exist); makes the searches and the layer cameras, the fog cleared.
    void Init() override;
    void Uninit() override;

    /// Filed by its parent resource: a parent named "Cursor" goes into the sky and the main layer.
    void AddRenderable(Renderable* pRenderable) override;
    void RemoveRenderable(Renderable* pRenderable) override;
    void RemoveAllRenderables() override;
    /// The layer being drawn (the main layer outside a frame).
    void GetRenderables(ContainerList<Renderable*>* pList) override;
    /// A light already in its layer is ignored.
    void AddLight(LightComponent* pLight) override;
    void RemoveLight(LightComponent* pLight) override;
    void RemoveAllLights() override;
    /// The layer being drawn (the main layer outside a frame).
    void GetLights(ContainerList<LightComponent*>* pList) override;
    RenderableSearch* GetSearchHierarchy() override { return m_pCurrentSearch; }
    /// A name in use asserts; the new viewport then replaces the old one, which is deleted.
    IViewport* AddViewport(const char* pName) override;
    void RemoveViewport(const char* pName) override;
    IViewport* GetViewport(const char* pName) override;
    void GetViewports(ContainerList<IViewport*>* pList) override;
    Renderer* GetRenderer() override { return m_pRenderer; }
    /// Nothing: each layer is set up as it is drawn.
    void SetupFrame(Camera* pCamera, bool isLastCamera) override;
    /// Places the layer cameras and draws the enabled layers; nothing without a viewport.
    void StartFrame() override;
    /// Presents the picture.
    void FinishFrame() override;

    /// Each background layer's fog: none, ending at its camera's far plane.
    void ClearFog();
    void SetBg1Fog(const FogComponent::Desc& desc) { m_Layers[Layer_Bg1].m_Fog = desc; }
    void SetBg2Fog(const FogComponent::Desc& desc) { m_Layers[Layer_Bg2].m_Fog = desc; }
    void SetSkyFog(const FogComponent::Desc& desc) { m_Layers[Layer_Sky].m_Fog = desc; }
    /// Every layer's, in the order background 1, background 2, sky, main (appended).
    void GetAllRenderables(ContainerList<Renderable*>* pList);
    void GetAllLights(ContainerList<LightComponent*>* pList);

    // For the tests and the debug pages.
    RenderableSearch* GetLayerSearch(Layer layer) const { return m_Layers[layer].m_pSearch; }
    /// Appends the layer's lights in the order they were added.
    void GetLayerLights(Layer layer, ContainerList<LightComponent*>* pList) const;
    /// None for the main layer, whose camera is the first viewport's.
    Camera* GetLayerCamera(Layer layer) const { return m_Layers[layer].m_pCamera; }
    const FogComponent::Desc& GetLayerFog(Layer layer) const { return m_Layers[layer].m_Fog; }
    /// (unit: s) the shake clock.
    float GetElapsedNoiseTime() const { return m_ElapsedNoiseTime; }

private:
    /// Lights keyed by address, with the order they were added in, which decides the order they are
    /// prepared in: the address-keyed table's order would depend on where the heaps placed them.
    struct LightTable
    {
        ContainerHashTable<unsigned long, LightComponent*, StandardHash<unsigned long>> m_Hash;
        ContainerList<LightComponent*> m_Order;
    };
    struct LayerState
    {
        LayerState() : m_pSearch(nullptr), m_pCamera(nullptr) {}
        LightTable m_Lights;
        RenderableSearch* m_pSearch;
        Camera* m_pCamera;
        FogComponent::Desc m_Fog;
    };

    static unsigned long KeyOf(const LightComponent* pLight) { return reinterpret_cast<unsigned long>(pLight); }
    /// The background layer whose set holds the resource, else the main layer.
    static Layer LayerOf(Resource* pParent);
    static bool AddToTable(LightTable* pTable, LightComponent* pLight);
    static void RemoveFromTable(LightTable* pTable, LightComponent* pLight);
    void PlaceLayerCameras(Camera* pMain);
    void DrawLayer(Layer layer, Camera* pCamera, bool first, bool last);

    ViewportTable m_ViewportHash;
    Renderer* m_pRenderer;
    LightTable* m_pCurrentLightHash;
    RenderableSearch* m_pCurrentSearch;
    LayerState m_Layers[Layer_Count];
    float m_ElapsedNoiseTime;
    /// Reused every frame.
    ContainerList<IViewport*> m_Viewports;
    bool m_Added;
};
