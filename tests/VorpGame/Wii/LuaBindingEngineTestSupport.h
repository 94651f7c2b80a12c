#pragma once
// The engine state the binding's engine-side tests run on: the main thread, the profiler, a running
// resource system with the entity type, and asserts captured; the resource system stops afterwards.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

class LuaBindingEngineTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        Entity::Register();
    }
    void TearDown() override
    {
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }
};
