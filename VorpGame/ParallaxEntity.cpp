/*
 * Swaps the active render system for a layered one while the entity is bound and keeps each
 * background layer's fog up to date. Init reads the three layer records and publishes the entity
 * through m_pInstance, which the sorting into layers depends on; Bind subscribes to load events,
 * and the swap waits for RenderSafeUpdate. Later updates copy fog settings from the handles that
 * LookUpFogs stored, and a loaded package or reloaded entity makes that look-up run again. Unbind
 * undoes the swap and drops the fog handles, and Uninit releases the resource sets.
 */
#include "VorpGame/ParallaxEntity.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/FogComponent.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "VorpGame/FogEntity.h"
#include "VorpGame/ParallaxRenderSystem.h"

#include <initializer_list>

Resource::DefaultSerializer<ParallaxEntity> ParallaxEntity::s_Serializer("QN.Data.Level.ParallaxEntityData");

VQ_DEFINE_RESOURCE_TYPE(ParallaxEntity, "ParallaxEntity", "Entity", &ParallaxEntity::s_Serializer)

ParallaxEntity* ParallaxEntity::m_pInstance = nullptr;

namespace
{
ArgSig PackageLoadedSig()
{
    ArgSig sig("PackageLoaded");
    sig.AddString();
    sig.AddString();
    return sig;
}

ArgSig EntityReloadedSig()
{
    ArgSig sig("EntityReloaded");
    sig.AddResourceHandle();
    return sig;
}

/// The tools link's channel; none before the link has joined the resource system.
Channel* ToolsChannel()
{
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    return pLink->IsAdded() ? pLink->GetChannel() : nullptr;
}

/// One layer group: "Weight" is the percentage of the main camera's movement the layer does not
/// follow.
void ReadCameraData(const char* pScope, ObjectSerializer* pSerializer, ParallaxCameraData* pData)
{
    // A group the level leaves out keeps the defaults: the layer follows the main camera.
    if (!pSerializer->GetObjectTag(pScope, nullptr, 0))
        return;
    SerializerScope scope(pScope, pSerializer);
    // Starts at zero so that a group without "Weight" still yields a movement weight of 1. A value
    // of 25 gives 1 - 25 * 0.01 = 0.75, and 100 gives 0, a layer that ignores the main camera's x
    // and y.
    float weight = 0.0f;
    pSerializer->ReadFloat("Weight", &weight);
    pData->m_MovementWeight = 1.0f - weight * 0.01f;
    ResourceID set;
    set.Empty();
    // An absent or empty id leaves m_pSetHandle null. ResourceInSet and GetFog both treat a null
    // set as nothing found, so the layer then gets no members through a set and no fog. The handle
    // stored here is given back in Uninit.
    if (pSerializer->ReadResourceID("SearchSet", &set) && !set.IsEmpty())
        pData->m_pSetHandle = ResourceSystem::Instance()->GetHandle(set);
    pSerializer->ReadVector("ShakeAmount", &pData->m_ShakeAmount);
    pSerializer->ReadVector("ShakeSpeed", &pData->m_ShakeSpeed);
}

/// The camera of `pFrom`'s "MainViewport" copied into `pTo`'s, where both exist.
void CopyMainCamera(RenderSystem* pFrom, IViewport* pTo)
{
    IViewport* pSource = pFrom->GetViewport("MainViewport");
    Camera* pSourceCamera = pSource ? pSource->GetCamera() : nullptr;
    Camera* pTarget = pTo ? pTo->GetCamera() : nullptr;
    if (pSourceCamera && pTarget)
        pTarget->Copy(*pSourceCamera);
}

void ReleaseHandle(ResourceHandle** ppHandle)
{
    if (*ppHandle)
        (*ppHandle)->Release();
    *ppHandle = nullptr;
}
} // namespace

ParallaxEntity::ParallaxEntity()
    : m_pOldRenderSystem(nullptr), m_pParallaxRenderSystem(nullptr), m_ListeningToTools(false)
{
}

ParallaxEntity::~ParallaxEntity()
{
    // A later entity may already have taken over m_pInstance; the comparison keeps this one from
    // clearing the other's entry. Uninit makes the same test.
    if (m_pInstance == this)
        m_pInstance = nullptr;
}

void ParallaxEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    VQASSERT(m_pInstance == NULL, "Attempting to initialize multiple ParallaxEntities!\n");
    m_pInstance = this;
    ReadCameraData("Bg1Camera", pSerializer, &m_Bg1Camera);
    ReadCameraData("Bg2Camera", pSerializer, &m_Bg2Camera);
    ReadCameraData("SkyCamera", pSerializer, &m_SkyCamera);
    // The swap happens in RenderSafeUpdate, so the entity has to ask for that callback. The null
    // pointer set below marks the layered system as not yet installed.
    SetWantsRenderSafeUpdate(true);
    m_pParallaxRenderSystem = nullptr;
}

void ParallaxEntity::Uninit()
{
    ReleaseFogs();
    for (ParallaxCameraData* pData : {&m_Bg1Camera, &m_Bg2Camera, &m_SkyCamera})
        ReleaseHandle(&pData->m_pSetHandle);
    if (m_pInstance == this)
        m_pInstance = nullptr;
    Entity::Uninit();
}

void ParallaxEntity::Bind()
{
    Entity::Bind();
    ResourceSystem::Instance()->GetChannel()->AddEventListener(
        EventMap<ParallaxEntity>(PackageLoadedSig(), this, &ParallaxEntity::OnPackageLoaded));
    if (Channel* pTools = ToolsChannel())
    {
        pTools->AddEventListener(
            EventMap<ParallaxEntity>(EntityReloadedSig(), this, &ParallaxEntity::OnEntityReloaded));
        // Remembers that the listener was really added, so Unbind does not try to remove one when
        // the link had no channel at bind time.
        m_ListeningToTools = true;
    }
}

void ParallaxEntity::Unbind()
{
    // The listeners go first, so no load event can reach LookUpFogs once the layered system has
    // been taken down.
    ResourceSystem::Instance()->GetChannel()->RemoveEventListener(
        EventMap<ParallaxEntity>(PackageLoadedSig(), this, &ParallaxEntity::OnPackageLoaded));
    if (m_ListeningToTools)
    {
        if (Channel* pTools = ToolsChannel())
            pTools->RemoveEventListener(
                EventMap<ParallaxEntity>(EntityReloadedSig(), this, &ParallaxEntity::OnEntityReloaded));
        m_ListeningToTools = false;
    }
    Restore();
    ReleaseFogs();
    Entity::Unbind();
}

void ParallaxEntity::RenderSafeUpdate()
{
    // The call that installs the system returns without applying fog, so the fogs found by Install
    // show from the next update on. When Install finds no active render system the pointer stays
    // null and the next update tries again.
    if (!m_pParallaxRenderSystem)
    {
        Install();
        return;
    }
    // Clearing first lets a layer whose fog entity is gone fall back to no fog; ApplyFogs skips
    // such a layer and would otherwise leave its last setting in place.
    m_pParallaxRenderSystem->ClearFog();
    ApplyFogs();
}

void ParallaxEntity::Install()
{
    RenderSystem* pOld = RenderSystem::Instance();
    // The layers draw with the active system's renderer: without one there is nothing to replace.
    if (!pOld)
        return;
    AllocationScope scope("Engine", "ParallaxEntity::Install");
    m_pOldRenderSystem = pOld;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pParallaxRenderSystem = new ParallaxRenderSystem;
    // Init must run before the switch below, because it takes its renderer from the system that is
    // active at that moment, which is still pOld.
    m_pParallaxRenderSystem->Init();
    IViewport* pViewport = m_pParallaxRenderSystem->AddViewport("MainViewport");
    // The camera behaviours move on to the new viewport's camera as it becomes active; it starts
    // where the old one stood, since they place it only when they are reset.
    CopyMainCamera(pOld, pViewport);
    RenderSystem::SetActiveRenderSystem(m_pParallaxRenderSystem);
    // Each renderable and light is filed by its layer as it arrives.
    RenderSystem::MoveContents(pOld, m_pParallaxRenderSystem);
    LookUpFogs();
}

void ParallaxEntity::Restore()
{
    if (!m_pParallaxRenderSystem)
        return;
    AllocationScope scope("Engine", "ParallaxEntity::Restore");
    // The camera is copied back while the layered viewport still exists, so the view goes on from
    // where it stood instead of jumping to the place it had before the swap.
    if (m_pOldRenderSystem)
        CopyMainCamera(m_pParallaxRenderSystem, m_pOldRenderSystem->GetViewport("MainViewport"));
    RenderSystem::SetActiveRenderSystem(m_pOldRenderSystem);
    if (m_pOldRenderSystem)
    {
        // The lists are filled before Uninit below deletes the searches. The old system receives
        // the contents of all layers together.
        ContainerList<Renderable*> renderables(1024);
        m_pParallaxRenderSystem->GetAllRenderables(&renderables);
        for (int i = 0; i < renderables.GetSize(); ++i)
            m_pOldRenderSystem->AddRenderable(renderables[i]);
        ContainerList<LightComponent*> lights(64);
        m_pParallaxRenderSystem->GetAllLights(&lights);
        for (int i = 0; i < lights.GetSize(); ++i)
            m_pOldRenderSystem->AddLight(lights[i]);
    }
    m_pParallaxRenderSystem->Uninit();
    delete m_pParallaxRenderSystem;
    m_pParallaxRenderSystem = nullptr;
    m_pOldRenderSystem = nullptr;
}

void ParallaxEntity::LookUpFogs()
{
    for (ParallaxCameraData* pData : {&m_Bg1Camera, &m_Bg2Camera, &m_SkyCamera})
    {
        ResourceHandle* pFog = GetFog(pData->m_pSetHandle);
        // The new reference first, so looking up the same fog again never frees its handle.
        if (pFog)
            pFog->AddRef();
        ReleaseHandle(&pData->m_pFogHandle);
        pData->m_pFogHandle = pFog;
    }
}

void ParallaxEntity::ReleaseFogs()
{
    for (ParallaxCameraData* pData : {&m_Bg1Camera, &m_Bg2Camera, &m_SkyCamera})
        ReleaseHandle(&pData->m_pFogHandle);
}

void ParallaxEntity::ApplyFogs()
{
    struct LayerFog
    {
        ParallaxCameraData* m_pData;
        void (ParallaxRenderSystem::*m_pSet)(const FogComponent::Desc&);
    };
    const LayerFog layers[] = {{&m_Bg1Camera, &ParallaxRenderSystem::SetBg1Fog},
                               {&m_Bg2Camera, &ParallaxRenderSystem::SetBg2Fog},
                               {&m_SkyCamera, &ParallaxRenderSystem::SetSkyFog}};
    for (const LayerFog& layer : layers)
    {
        ResourceHandle* pHandle = layer.m_pData->m_pFogHandle;
        // The cast is repeated at each update because the handle can stay while its resource goes:
        // with m_pResource null, dynamic_cast gives null and the layer is skipped.
        FogEntity* pFog = pHandle ? dynamic_cast<FogEntity*>(pHandle->m_pResource) : nullptr;
        FogComponent* pComponent = pFog ? pFog->GetFogComponent() : nullptr;
        if (pComponent)
            (m_pParallaxRenderSystem->*layer.m_pSet)(pComponent->GetDesc());
    }
}

void ParallaxEntity::OnPackageLoaded(const ArgList&)
{
    // Before the swap there is nothing to refresh, and Install does its own look-up. Afterwards a
    // package may bring in a set or a fog entity that was missing earlier, hence the new search.
    if (!m_pParallaxRenderSystem)
        return;
    m_pParallaxRenderSystem->ClearFog();
    LookUpFogs();
}

void ParallaxEntity::OnEntityReloaded(const ArgList&)
{
    if (!m_pParallaxRenderSystem)
        return;
    m_pParallaxRenderSystem->ClearFog();
    LookUpFogs();
}

bool ParallaxEntity::ResourceInSet(Resource* pResource, ParallaxCameraData* pData)
{
    if (!pResource || !pData->m_pSetHandle)
        return false;
    ResourceSet* pSet = dynamic_cast<ResourceSet*>(pData->m_pSetHandle->m_pResource);
    if (!pSet)
        return false;
    ResourceHandleList* pMembers = pSet->GetHandleList();
    for (int i = 0; i < pMembers->GetSize(); ++i)
    {
        ResourceHandle* pMember = pMembers->Get(i);
        // Compares resource pointers, not handles or names. A member that is not loaded has no
        // resource and cannot match, so the answer for the same set can change as packages come
        // and go.
        if (pMember && pMember->m_pResource && pMember->m_pResource == pResource)
            return true;
    }
    return false;
}

ResourceHandle* ParallaxEntity::GetFog(ResourceHandle* pSetHandle)
{
    ResourceSet* pSet = pSetHandle ? dynamic_cast<ResourceSet*>(pSetHandle->m_pResource) : nullptr;
    if (!pSet)
        return nullptr;
    ResourceHandleList* pMembers = pSet->GetHandleList();
    for (int i = 0; i < pMembers->GetSize(); ++i)
    {
        ResourceHandle* pMember = pMembers->Get(i);
        // A null resource makes dynamic_cast give null, so an unloaded member is passed over
        // without a test of its own.
        if (pMember && dynamic_cast<FogEntity*>(pMember->m_pResource))
            return pMember;
    }
    return nullptr;
}
