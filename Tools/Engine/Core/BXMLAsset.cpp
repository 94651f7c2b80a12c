/*
 * Registers the asset type with its default serializer and fills the asset by parsing the
 * serializer's stream as binary XML.
 */
#include "Tools/Engine/Core/BXMLAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"

Resource::DefaultSerializer<BXMLAsset> BXMLAsset::s_Serializer("BXMLAsset");

VQ_DEFINE_RESOURCE_TYPE(BXMLAsset, "BXMLAsset", "Asset", &BXMLAsset::s_Serializer)

BXMLAsset::BXMLAsset() {}

BXMLAsset::~BXMLAsset() {}

void BXMLAsset::Init(ObjectSerializer* pSerializer)
{
    LoadFromBXML(pSerializer->GetInputStream());
}
