#pragma once
// A second asset type with the Lua asset's stored form, whose chunk reference is given back when the
// asset is uninitialised rather than unbound.
#include "Tools/Engine/Core/Asset.h"

class ResTypeAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    ResTypeAsset() {}
    ~ResTypeAsset() override {}
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    void Uninit() override;

private:
    static Resource::DefaultSerializer<ResTypeAsset> s_Serializer;
};
