/*
 * Registers an asset type whose Init has LuaAsset load a script chunk and whose Uninit has
 * LuaSystem unload it.
 */
#include "Tools/Engine/Script/ResTypeAsset.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaSystem.h"

Resource::DefaultSerializer<ResTypeAsset> ResTypeAsset::s_Serializer("ResTypeAsset");

VQ_DEFINE_RESOURCE_TYPE(ResTypeAsset, "ResTypeAsset", "Asset", &ResTypeAsset::s_Serializer)

void ResTypeAsset::Init(ObjectSerializer* pSerializer)
{
    LuaAsset::LoadChunkFrom(this, pSerializer, "ResTypeAsset");
}

void ResTypeAsset::Uninit()
{
    ResourceHandleScope handle(GetResourceID());
    // The chunk is found by this asset's own handle, so it goes before the base class
    // uninitialises.
    LuaSystem::GetInstance()->UnloadChunk(handle.GetHandle());
    Resource::Uninit();
}
