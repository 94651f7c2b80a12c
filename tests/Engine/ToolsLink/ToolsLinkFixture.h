#pragma once
// The heap "Debug" the tools link allocates from, the main thread recorded, and asserts captured.
#include "Platform/Console/SO.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/Support/TestHeaps.h"

class ToolsLinkFixture : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        static const MemoryRegistryValue kDebug[] = {
            {"Size", 24 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {{"Debug", kDebug, 3}};
        UseTestHeaps(kHeaps, 1);
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    }
    /// What a link with a socket starts on: a fresh socket stand-in, the profiler's probes and the
    /// resource system with the link's proxy type.
    static void StartLinkSystems()
    {
        SOTestReset();
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        RealtimePreviewResource::Register();
    }
    /// Their end, after the link's Uninit, with the fixture's own.
    void StopLinkSystems()
    {
        Network::Instance().Uninit();
        SOTestReset();
        ToolsLinkFixture::TearDown();
        StopResourceSystem();
    }
};
