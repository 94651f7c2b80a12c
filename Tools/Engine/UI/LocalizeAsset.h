#pragma once
// A localisation string table: 8-bit keys to big-endian UTF-16 texts. The record is a 32-bit
// big-endian byte count N and N bytes of entries back to back, each a key ending with a zero byte
// and then its text ending with a zero unit (so a text may start at an odd offset). The hash table
// points into the kept bytes; nothing is copied. A later entry of the same key replaces the earlier.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"

class LocalizeAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<LocalizeAsset> s_Serializer;

    LocalizeAsset();
    ~LocalizeAsset() override;

    /// Reads the record into a buffer of the current heap and indexes it. A byte count beyond the
    /// asset's bytes asserts and leaves the table empty; an entry not ended within the count is
    /// dropped with an assert naming the asset.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Gives back the bytes and the index.
    void Uninit() override;
    /// Serves translations from now on, after the tables bound before it.
    void Bind() override;
    void Unbind() override;

    /// The key's text (big-endian UTF-16 ending with a zero unit, any alignment), or null.
    const void* GetString(const char* pKey) const;
    /// Distinct keys held.
    int GetNumStrings() const;

private:
    ContainerHashTable<const char*, const void*, StandardHash<const char*>> m_StringsHash;
    char* m_DataBuffer;
};
