/*
 * Registers the asset type and its serializer with the resource system; document handling comes
 * from the BXMLAsset base.
 */
#include "Tools/Engine/Script/SMachineAsset.h"

#include "Tools/Engine/Core/ResourceSystem.h"

Resource::DefaultSerializer<SMachineAsset> SMachineAsset::s_Serializer("SMachineAsset");

VQ_DEFINE_RESOURCE_TYPE(SMachineAsset, "SMachineAsset", "Asset", &SMachineAsset::s_Serializer)

SMachineAsset::SMachineAsset() {}

SMachineAsset::~SMachineAsset() {}
