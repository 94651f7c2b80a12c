/*
 * Registers the shader record's resource type with its serializer and defines the shared
 * constants, zeroed.
 */
#include "Tools/Engine/Model/ShaderAsset.h"

#include "Tools/Engine/Core/ResourceSystem.h"

static Resource::DefaultSerializer<ShaderAsset> s_ShaderSerializer("ShaderAsset");

VQ_DEFINE_RESOURCE_TYPE(ShaderAsset, "ShaderAsset", "Asset", &s_ShaderSerializer)

ShaderAsset::GlobalConstants ShaderAsset::m_sGlobalConstants = {};
