#include "Tools/Engine/Core/RegistryAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"

Resource::DefaultSerializer<RegistryAsset> RegistryAsset::s_Serializer("RegistryAsset");

VQ_DEFINE_RESOURCE_TYPE(RegistryAsset, "RegistryAsset", "Asset", &RegistryAsset::s_Serializer)

RegistryAsset::RegistryAsset() {}

RegistryAsset::~RegistryAsset() {}

void RegistryAsset::Init(ObjectSerializer* pSerializer)
{
    // The registry takes its own lock for the whole document, so a loader thread may load it.
    const bool loaded = Registry::Instance()->Load(pSerializer->GetInputStream());
    VQASSERT(loaded, "RegistryAsset %s holds no readable registry document", GetName());
}
