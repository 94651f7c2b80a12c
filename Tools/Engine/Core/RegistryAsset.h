#pragma once
// A registry file carried inside a package: binding the asset loads its values into the registry.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Data/MemoryInputStream.h"

class RegistryAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<RegistryAsset> s_Serializer;

    RegistryAsset();
    ~RegistryAsset() override;
    /// Keeps a copy of the document (loader thread or main thread); the registry is not touched.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Loads the kept document into the registry, on the main thread, where the registry's values
    /// are read every frame without a lock. The values stay after the asset is unloaded. A damaged
    /// document asserts and loads nothing.
    void Bind() override;

private:
    MemoryInputStream m_Document;
};
