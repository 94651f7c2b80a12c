/*
 * Owns the renderer, the visibility search and the light and viewport tables, and forwards render
 * calls to the one responsible. Init builds them and Uninit takes them down; the renderer and
 * search pointers are null outside that span, so renderable and frame calls are valid only in
 * between. Lights are held twice, in a table that tells whether one is present and in a list that
 * keeps the order, and the two have to change together.
 */
#include "Tools/Engine/Render/DefaultRenderSystem.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Render/RenderableSearch.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/Viewport.h"

void DefaultRenderSystem::Register()
{
    ResourceSystem::Instance()->AddResourceType("DefaultRenderSystem", "RenderSystem", nullptr);
}

// Finds the type by the name Register added it under, so Register has to run first.
ResourceType* DefaultRenderSystem::StaticType()
{
    return ResourceSystem::Instance()->GetResourceType("DefaultRenderSystem");
}

ResourceType* DefaultRenderSystem::GetResourceType() const
{
    return StaticType();
}

DefaultRenderSystem::DefaultRenderSystem()
    : m_ViewportHash("DefaultRenderSystem"), m_pRenderer(nullptr), m_pRenderableSearch(nullptr), m_Added(false)
{
}

DefaultRenderSystem::~DefaultRenderSystem()
{
    // After an explicit Uninit the renderer is null and nothing is torn down twice. Inside a
    // destructor the call reaches this class's own version, even for a derived object.
    if (m_pRenderer)
        Uninit();
}

void DefaultRenderSystem::Init()
{
    AllocationScope scope("Engine", "DefaultRenderSystem::Init");
    RenderSystem::Init();
    ResourceSystem::Instance()->AddResource(this);
    // Uninit leaves the resource system only when this is set.
    m_Added = true;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pRenderer = new Renderer;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pRenderableSearch = new RenderableSearch;
    m_LightHash.Init(64, 64, 1.0f);
    m_LightOrder.Init(64);
    m_ViewportHash.Init();
    m_pRenderer->Init();
    m_pRenderableSearch->Init(1024, Vector(150.0f, 150.0f, 150.0f), Vector(5000.0f, 5000.0f, 5000.0f));
}

void DefaultRenderSystem::Uninit()
{
    if (!m_pRenderer)
        return;
    // The tables are emptied and the search is shut down while the renderer still exists.
    m_LightHash.Clear();
    m_LightOrder.Clear();
    m_ViewportHash.Uninit();
    m_LightHash.UnInit();
    m_LightOrder.UnInit();
    m_pRenderableSearch->Uninit();
    m_pRenderer->Uninit();
    delete m_pRenderableSearch;
    delete m_pRenderer;
    m_pRenderableSearch = nullptr;
    m_pRenderer = nullptr;
    if (m_Added)
        ResourceSystem::Instance()->RemoveResource(this);
    m_Added = false;
    RenderSystem::Uninit();
}

void DefaultRenderSystem::AddRenderable(Renderable* pRenderable)
{
    m_pRenderableSearch->AddRenderable(pRenderable);
}

void DefaultRenderSystem::RemoveRenderable(Renderable* pRenderable)
{
    m_pRenderableSearch->RemoveRenderable(pRenderable);
}

void DefaultRenderSystem::RemoveAllRenderables()
{
    m_pRenderableSearch->RemoveAllRenderables();
}

void DefaultRenderSystem::GetRenderables(ContainerList<Renderable*>* pList)
{
    m_pRenderableSearch->GetRenderables(pList);
}

void DefaultRenderSystem::AddLight(LightComponent* pLight)
{
    // A second add would put the light into the list twice, while RemoveLight takes out a single
    // entry.
    if (m_LightHash.Exists(KeyOf(pLight)))
        return;
    m_LightHash.Add(KeyOf(pLight), pLight);
    m_LightOrder.Add(pLight);
}

void DefaultRenderSystem::RemoveLight(LightComponent* pLight)
{
    m_LightHash.Remove(KeyOf(pLight));
    // A list with no capacity is not searched and counts as not holding the light.
    int index = m_LightOrder.GetCapacity() > 0 ? m_LightOrder.GetIndex(pLight) : -1;
    if (index != -1)
        m_LightOrder.RemoveSorted(index);
}

void DefaultRenderSystem::RemoveAllLights()
{
    m_LightHash.Clear();
    m_LightOrder.Clear();
}

void DefaultRenderSystem::GetLights(ContainerList<LightComponent*>* pList)
{
    // Appends to whatever pList already holds; it is not cleared first.
    for (int i = 0; i < m_LightOrder.GetSize(); ++i)
        pList->Add(m_LightOrder[i]);
}

IViewport* DefaultRenderSystem::AddViewport(const char* pName)
{
    return m_ViewportHash.Add(pName);
}

void DefaultRenderSystem::RemoveViewport(const char* pName)
{
    m_ViewportHash.Remove(pName);
}

IViewport* DefaultRenderSystem::GetViewport(const char* pName)
{
    return m_ViewportHash.Get(pName);
}

void DefaultRenderSystem::GetViewports(ContainerList<IViewport*>* pList)
{
    m_ViewportHash.GetAll(pList);
}

void DefaultRenderSystem::SetupFrame(Camera* pCamera, bool isLastCamera)
{
    m_pRenderer->SetupFrame(pCamera, isLastCamera);
}

void DefaultRenderSystem::StartFrame()
{
    m_pRenderer->StartFrame(true, true);
}

void DefaultRenderSystem::FinishFrame()
{
    m_pRenderer->FinishFrame(true);
}
