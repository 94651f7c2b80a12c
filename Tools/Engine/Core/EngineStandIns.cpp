/*
 * Makes minimal resources and components for registered types that have no class of their own. A
 * serializer's Alloc creates the object under a type name, Deserialize loads it through its Init,
 * and Free deletes it. The objects hold just the name and look their type up whenever asked.
 * Saving is not supported: both Serialize methods assert.
 */
#include "Tools/Engine/Core/EngineStandIns.h"

#include "Platform/Console/GX/VI.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/PlaceholderAsset.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <cstdio>
#include <cstring>

ResourceType* StandInResource::GetResourceType() const
{
    return ResourceSystem::Instance()->GetResourceType(m_pTypeName);
}

Resource* StandInSerializer::Alloc()
{
    VQSetMemoryInfo("EngineStandIns.cpp", __LINE__);
    ResourceType* pAssetType = ResourceSystem::Instance()->GetResourceType("Asset");
    // Climbs from the type through its base types. A type derived directly from "Asset" matches on
    // the second pass and becomes a PlaceholderAsset; a null type skips the loop and ends as a
    // StandInResource.
    for (ResourceType* pType = ResourceSystem::Instance()->GetResourceType(m_pTypeName); pType;
         pType = pType->GetBaseType())
    {
        if (pType == pAssetType)
            return new PlaceholderAsset(m_pTypeName);
    }
    return new StandInResource(m_pTypeName);
}

void StandInSerializer::Free(Resource* pResource)
{
    delete pResource;
}

void StandInSerializer::Serialize(Resource*, ObjectSerializer*)
{
    VQASSERT(FALSE, "Function not implemented");
}

void StandInSerializer::Deserialize(Resource* pResource, ObjectSerializer* pSerializer)
{
    pResource->Init(pSerializer);
}

const ComponentType& StandInComponent::GetComponentType() const
{
    // The lookup is dereferenced untested, so the name must be that of a registered component
    // type.
    return *ComponentSystem::Instance()->GetComponentType(m_pTypeName);
}

Component* StandInComponentSerializer::Alloc()
{
    VQSetMemoryInfo("EngineStandIns.cpp", __LINE__);
    return new StandInComponent(m_pTypeName);
}

void StandInComponentSerializer::Free(Component* pComponent)
{
    delete pComponent;
}

void StandInComponentSerializer::Serialize(Component*, ObjectSerializer*)
{
    VQASSERT(FALSE, "Function not implemented");
}

void StandInComponentSerializer::Deserialize(Component* pComponent, Resource* pParent, ObjectSerializer* pSerializer)
{
    pComponent->Init(pSerializer, pParent);
}
