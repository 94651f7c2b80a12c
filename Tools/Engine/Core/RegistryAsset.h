#pragma once
// A registry file carried inside a package: loading the asset loads its values into the registry.
#include "Tools/Engine/Core/Asset.h"

class RegistryAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<RegistryAsset> s_Serializer;

    RegistryAsset();
    ~RegistryAsset() override;
    /// Loads the serializer's input stream (the asset's bytes) into the registry. The values stay
    /// in the registry after the asset is unloaded. Loader thread or main thread; a damaged
    /// document asserts and loads nothing.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
};
