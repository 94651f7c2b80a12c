#pragma once
// The asset of a registered type whose own class has not landed yet: it is a real Asset (so the
// database adds, binds and unloads it like any other, under its index id) that keeps its bytes and
// reads nothing from them.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Data/MemoryInputStream.h"

class PlaceholderAsset : public Asset
{
public:
    /// `pTypeName` is the registered type's name and must outlive the asset.
    explicit PlaceholderAsset(const char* pTypeName) : m_pTypeName(pTypeName) {}
    ResourceType* GetResourceType() const override;
    /// Keeps a copy of the asset's bytes.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;

    int GetNumBytes() { return m_Bytes.GetLength(); }

private:
    const char* m_pTypeName;
    MemoryInputStream m_Bytes;
};

/// The serializer of such a type: its namespace is the type's name, as for every asset type.
class PlaceholderAssetSerializer : public IResourceSerializer
{
public:
    explicit PlaceholderAssetSerializer(const char* pTypeName) : m_pTypeName(pTypeName) {}
    const char* GetNamespace() override { return m_pTypeName; }
    Resource* Alloc() override;
    void Free(Resource* pResource) override { delete pResource; }
    void Serialize(Resource*, ObjectSerializer*) override;
    void Deserialize(Resource* pResource, ObjectSerializer* pSerializer) override { pResource->Init(pSerializer); }

private:
    const char* m_pTypeName;
};
