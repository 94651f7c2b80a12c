#pragma once
// A shader record of a package. The shaders are fixed objects of the renderer, chosen by name from
// each material, so the record carries nothing the game uses: it loads so that packages holding
// one load without error.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ShaderAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    struct GlobalConstants
    {
        Vector m_ShadowColor;
    };

    ShaderAsset() {}
    ~ShaderAsset() override {}
    /// Reads nothing.
    void Init(ObjectSerializer* pSerializer) override {}
    using Asset::Init;

    /// Nothing to map: the engine's start-up calls it once the engine package is loaded.
    static void MapGlobalRegisters() {}

    static GlobalConstants m_sGlobalConstants;
};
