// Reads arbitrary bytes as a model file, builds its CPU model with every array, casts a ray through
// it and frees it. Asserts are answered Continue: only crashes, hangs, leaks and reads out of bounds
// count as findings.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Model/CPUModel.h"
#include "Tools/Engine/Model/GpuSurfaceSkin.h"
#include "Tools/Engine/Model/ModelAsset.h"

#include <cstdint>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Asset::Register();
    ModelAsset::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    ModelAsset model;
    model.Resource::Init("Fuzz", false);
    model.Load(&stream);
    model.GetRig().GetBoneIndex("Root");

    // Skin every surface from the global table, as a model instance does.
    std::vector<Matrix> globals(model.GetNumGlobalGpuBones());
    for (unsigned int i = 0; i < globals.size(); ++i)
        globals[i] = model.GetGlobalGpuBones()[i].matrix;
    for (unsigned int s = 0; s < model.GetNumSurfaces(); ++s)
    {
        ModelSurface* pSurface = model.GetSurface(s);
        std::vector<Matrix> pos(pSurface->GetNumGpuBones() + 1), tex(pos.size());
        std::vector<NormalMatrix> nrm(pos.size());
        GpuSurfaceSkin skin = {nullptr, pos.data(), tex.data(), nrm.data(), pSurface->GetNumGpuBones()};
        pSurface->ComputeGpuMatrices(&skin, globals.data());
    }

    model.GenerateCPUModel(0x3FF);
    CPUModel* pCPU = model.GetCPUModel();
    Vector3D position, normal;
    Vector2D uv;
    pCPU->GetNearestRayTriangleIntersection(&position, &normal, &uv, Vector3D(0, 0, 10), Vector3D(0, 0, -10));
    model.Uninit();
    return 0;
}
