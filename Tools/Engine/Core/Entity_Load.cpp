#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/PlatformStream.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"

void Entity::Init(ObjectSerializer* pSerializer)
{
    Resource::Init(pSerializer);

    // Only the first word of "Data" belongs to the entity; a missing or short blob reads as disabled.
    int enabled = 0;
    const void* pData = nullptr;
    int size = 0;
    if (pSerializer->GetBytes("Data", &pData, &size) && size > 0)
    {
        PlatformStream stream(pData, static_cast<u32>(size));
        stream.Get(&enabled, 1);
    }
    // The whole word is replaced: classes that tick set State_CanTick after this call.
    SetState(enabled != 0 ? ObjectState::Activate() : ObjectState::Deactivate());

    InitComponentList();
    pSerializer->EnumChildren("Components");
    while (pSerializer->EnumNext())
    {
        // A type without a serializer has been reported by the component system; the entity loads without it.
        Component* pComponent =
            ComponentSystem::Instance()->LoadComponent(pSerializer->GetObjectType(), this, pSerializer);
        if (pComponent)
            AddComponent(pComponent);
    }
    pSerializer->EnumEnd();
    SetOriginalState();
}

Entity* Entity::InstantiateEntity(ObjectSerializer* pSerializer)
{
    // An object without a type is reported by the resource system as having no serializer.
    const char* pType = pSerializer->GetObjectType();
    if (!pType)
        pType = "";
    AllocationScope scope(MemoryManager::Instance().GetCurrentHeap()->GetHeapID(), pType);
    ResourceSystem* pSystem = ResourceSystem::Instance();
    Resource* pResource = pSystem->CreateResource(pType, pSerializer);
    if (!pResource)
        return nullptr;
    // The profiler keeps each label for the rest of the run, so the label is the registered type's
    // own name: the object's type text lives in the document, which goes away after loading. The
    // entity's own bytes count under the enclosing tracker, what its loading allocates under its type.
    ProfilerAllocTracker_Scope tracker(pResource->GetResourceType()->ToString());
    // Level data can name any registered type here; only entities may be returned as one.
    Entity* pEntity = dynamic_cast<Entity*>(pResource);
    if (!pEntity)
    {
        VQASSERT(pEntity, "%s in the entity list is not an Entity", pType);
        delete pResource;
        return nullptr;
    }
    pSystem->LoadResource(pType, pEntity, pSerializer);
    return pEntity;
}

int Entity::LoadEntities(ObjectSerializer* pSerializer, Entity** ppEntities, int arraySize)
{
    int count = 0;
    pSerializer->EnumChildren("Entities");
    while (pSerializer->EnumNext())
    {
        Entity* pEntity = InstantiateEntity(pSerializer);
        if (!pEntity)
            continue;
        VQASSERT(count < arraySize, "arraySize is less than entities loaded");
        if (count >= arraySize)
        {
            // Nowhere to store it: give it back rather than writing past the array or leaking it.
            pEntity->Uninit();
            delete pEntity;
            continue;
        }
        AllocationScope scope(pEntity->GetHeapID(), "LoadEntities");
        ProfilerAllocTracker_Scope tracker(pEntity->GetResourceType()->ToString());
        ppEntities[count] = pEntity;
        ++count;
    }
    pSerializer->EnumEnd();
    return count;
}
