// Adding and then removing n resources, in the order a level loads and unloads them (added in
// level order, removed in the same order), against its peer, adding and removing one resource n
// times. Both grow linearly with n when the tick list's cost per resource does not depend on its
// length; the reported complexity shows it.
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
class PlainResource : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()
};
VQ_DEFINE_RESOURCE_TYPE(PlainResource, "PlainResource", "Resource", nullptr)

ResourceSystem* System()
{
    static ResourceSystem* s_pSystem = []()
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ResourceSystem* pSystem = ResourceSystem::Instance();
        pSystem->Init();
        PlainResource::Register();
        return pSystem;
    }();
    return s_pSystem;
}

std::vector<PlainResource*> MakeResources(int count)
{
    std::vector<PlainResource*> resources(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        resources[static_cast<size_t>(i)] = new PlainResource;
        resources[static_cast<size_t>(i)]->Init("Plain", false);
    }
    return resources;
}

void FreeResources(std::vector<PlainResource*>& resources)
{
    for (PlainResource* pResource : resources)
    {
        pResource->Uninit();
        delete pResource;
    }
}

void BM_AddThenRemoveAll(benchmark::State& state)
{
    ResourceSystem* pSystem = System();
    std::vector<PlainResource*> resources = MakeResources(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        for (PlainResource* pResource : resources)
            pSystem->AddResource(pResource);
        for (PlainResource* pResource : resources)
            pSystem->RemoveResource(pResource);
    }
    FreeResources(resources);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddThenRemoveAll)->RangeMultiplier(4)->Range(1000, 16000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_AddAndRemoveOneRepeatedly(benchmark::State& state)
{
    ResourceSystem* pSystem = System();
    std::vector<PlainResource*> resources = MakeResources(1);
    for (auto _ : state)
    {
        for (int64_t i = 0; i < state.range(0); ++i)
        {
            pSystem->AddResource(resources[0]);
            pSystem->RemoveResource(resources[0]);
        }
    }
    FreeResources(resources);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddAndRemoveOneRepeatedly)
    ->RangeMultiplier(4)
    ->Range(1000, 16000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
} // namespace
