// Reads arbitrary bytes as a material file, evaluates every UV modifier, asks for its textures,
// applies its states to the GPU stand-in and draws one triangle with them, and frees it. Asserts
// are answered Continue and GPU warnings are quiet: only crashes, hangs, leaks, reads out of bounds
// and undefined behaviour (an enum word reaching the GPU unchecked) count as findings.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/WiiShaderSupport.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstdint>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

void QuietWarning(GXWarningLevel, u32, const char*) {}

/// The material's states on the graphics processor, then one small triangle drawn with them.
void DrawOneTriangle(MaterialAsset* pMaterial)
{
    ResourceSystem::Instance()->AddResource(pMaterial);
    {
        ResourceHandleScope handle(pMaterial->GetResourceID());
        WiiVertexManager* pManager = WiiVertexManager::Instance();
        pManager->SetMaterial(nullptr, handle.GetHandle());
        pManager->SubmitMaterial(nullptr);
        WiiShaderSupport::SetChannelControls();
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
        GXPosition3f32(-0.5f, -0.5f, -0.5f);
        GXPosition3f32(0.5f, -0.5f, -0.5f);
        GXPosition3f32(0.0f, 0.5f, -0.5f);
        GXEnd();
        pManager->Done();
    }
    ResourceSystem::Instance()->RemoveResource(pMaterial);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    TextureAsset::Register();
    MaterialAsset::Register();
    GXSetVerifyCallback(QuietWarning);
    GXInit(nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    MaterialAsset material;
    material.Resource::Init(ResourceID("Fuzz.material"), "Fuzz", false);
    material.Load(&stream);
    for (unsigned int i = 0; i < 9; ++i)
    {
        Matrix m;
        GXPTTexMtx slot;
        material.GetUVModifierAt(&m, &slot, i, 2.5f, 0.5f);
    }
    material.HasAllDependencies();
    DrawOneTriangle(&material);
    material.Uninit();
    return 0;
}
