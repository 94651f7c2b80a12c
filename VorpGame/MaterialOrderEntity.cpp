/*
 * Applies a level's table of render stages to the loaded materials. Bind registers listeners on
 * the resource system's channel and, if it is available, on the tools link's channel; Unbind
 * removes them. The three handlers filter their events and end in the same full pass, which
 * gathers the materials into one shared list, searches the table for each and sets its render
 * order. Because the pass starts over from the whole table, it can be repeated at any time between
 * Init and Uninit.
 */
#include "VorpGame/MaterialOrderEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <climits>

Resource::DefaultSerializer<MaterialOrderEntity>
    MaterialOrderEntity::s_Serializer("QN.Data.Level.MaterialOrderEntityData");

VQ_DEFINE_RESOURCE_TYPE(MaterialOrderEntity, "MaterialOrderEntity", "Entity", &MaterialOrderEntity::s_Serializer)

namespace
{
// Used for both adding and removing the listener, so the two registrations describe the same
// event.
ArgSig PackageLoadedSig()
{
    ArgSig sig("PackageLoaded");
    sig.AddString();
    sig.AddString();
    return sig;
}

ArgSig HandleSig(const char* pName)
{
    ArgSig sig(pName);
    sig.AddResourceHandle();
    return sig;
}

/// The tools link's channel; none before the link has joined the resource system.
Channel* ToolsChannel()
{
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    return pLink->IsAdded() ? pLink->GetChannel() : nullptr;
}

/// Shared by every material order entity and reused between calls, so applying a table allocates
/// nothing after the first time.
ResourceHandleList* MaterialList()
{
    static ResourceHandleList* s_pMaterials = nullptr;
    if (!s_pMaterials)
    {
        // The list is static and outlives the entity that first needs it, so it goes on the
        // "Engine" heap when that exists and on the current heap otherwise.
        const bool engineHeap = MemoryManager::Instance().GetHeap("Engine") != nullptr;
        AllocationScope heap(engineHeap ? "Engine" : MemoryManager::Instance().GetCurrentHeap()->GetName(),
                             "MaterialOrderEntity");
        VQSetMemoryInfo(__FILE__, __LINE__);
        s_pMaterials = new ResourceHandleList(64, -1, INT_MAX);
    }
    return s_pMaterials;
}
} // namespace

MaterialOrderEntity::MaterialOrderEntity() : m_ListeningToTools(false) {}

MaterialOrderEntity::~MaterialOrderEntity() {}

void MaterialOrderEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    // Opened after the entity scope has closed, so the table's namespace sits beside the entity's
    // and not inside it.
    SerializerScope scope("MaterialOrderData", pSerializer);
    m_MaterialOrderData.Init(pSerializer);
}

void MaterialOrderEntity::Uninit()
{
    m_MaterialOrderData.Uninit();
    Entity::Uninit();
}

void MaterialOrderEntity::Bind()
{
    Entity::Bind();
    Channel* pResources = ResourceSystem::Instance()->GetChannel();
    pResources->AddEventListener(
        EventMap<MaterialOrderEntity>(PackageLoadedSig(), this, &MaterialOrderEntity::OnPackageLoaded));
    pResources->AddEventListener(
        EventMap<MaterialOrderEntity>(HandleSig("AssetReloaded"), this, &MaterialOrderEntity::OnAssetReloaded));
    if (Channel* pTools = ToolsChannel())
    {
        pTools->AddEventListener(
            EventMap<MaterialOrderEntity>(HandleSig("EntityReloaded"), this, &MaterialOrderEntity::OnEntityReloaded));
        // Remembers that the listener was really added: the tools channel may be absent now and
        // present by the time of Unbind.
        m_ListeningToTools = true;
    }
}

void MaterialOrderEntity::Unbind()
{
    Channel* pResources = ResourceSystem::Instance()->GetChannel();
    pResources->RemoveEventListener(
        EventMap<MaterialOrderEntity>(PackageLoadedSig(), this, &MaterialOrderEntity::OnPackageLoaded));
    pResources->RemoveEventListener(
        EventMap<MaterialOrderEntity>(HandleSig("AssetReloaded"), this, &MaterialOrderEntity::OnAssetReloaded));
    if (m_ListeningToTools)
    {
        // Looked up afresh, since the link may have left the resource system since Bind; then
        // there is no channel to remove from.
        if (Channel* pTools = ToolsChannel())
            pTools->RemoveEventListener(EventMap<MaterialOrderEntity>(HandleSig("EntityReloaded"), this,
                                                                      &MaterialOrderEntity::OnEntityReloaded));
        m_ListeningToTools = false;
    }
    Entity::Unbind();
}

void MaterialOrderEntity::OnPackageLoaded(const ArgList&)
{
    // The package names in the event are ignored: any package may have brought in materials that
    // the table lists.
    SetRenderStages();
}

void MaterialOrderEntity::OnAssetReloaded(const ArgList& list)
{
    ResourceHandle* pAsset = list.GetResourceHandle(0);
    Resource* pResource = pAsset ? pAsset->m_pResource : nullptr;
    ResourceType* pType = pResource ? pResource->GetResourceType() : nullptr;
    // Reloads of other asset types are skipped. Both type pointers are tested first because the
    // comparison dereferences them.
    if (pType && MaterialAsset::StaticType() && *pType == *MaterialAsset::StaticType())
        SetRenderStages();
}

void MaterialOrderEntity::OnEntityReloaded(const ArgList& list)
{
    ResourceHandle* pEntity = list.GetResourceHandle(0);
    // Compared by resource ID, so the reload of another entity does not trigger a pass.
    if (pEntity && pEntity->GetResourceID() == GetResourceID())
        SetRenderStages();
}

void MaterialOrderEntity::SetRenderStages()
{
    ProfilerTimer_Scope timer("Reorder Materials");
    ResourceType* pMaterialType = MaterialAsset::StaticType();
    if (!pMaterialType)
        return;
    ResourceHandleList* pMaterials = MaterialList();
    // Emptied first, as the list is shared and reused between entities.
    pMaterials->Clear();
    ResourceSystem::Instance()->GetResourceList(pMaterials, *pMaterialType, false);
    const int numStages = m_MaterialOrderData.GetNumStages();
    for (int i = 0; i < pMaterials->GetSize(); ++i)
    {
        ResourceHandle* pHandle = pMaterials->Get(i);
        MaterialAsset* pMaterial = GetResourceAs<MaterialAsset>(pHandle, __FILE__, __LINE__);
        // A handle that yields no material is passed over and the rest are still handled.
        if (!pMaterial)
            continue;
        int stage = 0;
        for (; stage < numStages; ++stage)
        {
            const MaterialOrderData::MaterialStage* pStage = m_MaterialOrderData.GetStage(stage);
            // The first stage that contains the material wins, and the break leaves its index in
            // the stage variable. With four stages, a material at index 3 of stage 1 gets that
            // stage's render stage and sort position 3.0; an unlisted one leaves the loop with 4.
            if (pStage->list.Contains(pHandle))
            {
                pMaterial->SetRenderOrder(static_cast<Renderer::RenderStage>(pStage->renderStage),
                                          static_cast<float>(pStage->list.GetIndex(pHandle)));
                break;
            }
        }
        // Kept as the tables were made: the search's stop index is compared with the number of
        // render stages, not of the table's stages.
        if (stage == Renderer::RenderStage_Count)
            pMaterial->SetRenderOrder(pMaterial->IsSemiTransparent() ? Renderer::RenderStage_Transparency
                                                                     : Renderer::RenderStage_Opaque,
                                      0.0f);
    }
    // The buffer stays for the next call; the references do not outlive it.
    pMaterials->Clear();
}
