#pragma once
// A script asset: a big-endian 32-bit chunk size, then the chunk (Lua 5.1 source or this build's
// bytecode). Loading hands the chunk to the Lua system; unbinding gives back the asset's reference.
#include "Tools/Engine/Core/Asset.h"

class LuaAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    LuaAsset() {}
    ~LuaAsset() override {}
    /// On a package loader thread.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    void Unbind() override;

    /// Reads the stored form and loads the chunk for `pAsset`; shared with `ResTypeAsset`.
    static bool LoadChunkFrom(Asset* pAsset, ObjectSerializer* pSerializer, const char* pTag);

private:
    static Resource::DefaultSerializer<LuaAsset> s_Serializer;
};
