/*
 * Stands in for asset types by keeping their raw bytes. The type is looked up by name on every
 * GetResourceType call, so it must be registered by then.
 */
#include "Tools/Engine/Core/PlaceholderAsset.h"

#include "Tools/Engine/Core/ResourceSystem.h"

ResourceType* PlaceholderAsset::GetResourceType() const
{
    return ResourceSystem::Instance()->GetResourceType(m_pTypeName);
}

void PlaceholderAsset::Init(ObjectSerializer* pSerializer)
{
    KeepBytes(pSerializer, &m_Bytes);
}

Resource* PlaceholderAssetSerializer::Alloc()
{
    VQSetMemoryInfo("PlaceholderAsset.cpp", __LINE__);
    return new PlaceholderAsset(m_pTypeName);
}

void PlaceholderAssetSerializer::Serialize(Resource*, ObjectSerializer*)
{
    VQASSERT(FALSE, "Function not implemented");
}
