#pragma once
// For fixtures that start the process-wide resource system in SetUp: stops it again in TearDown, so
// the next test of the program (run whole) starts it on clean tables.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Support/AssertCapture.h"

/// Uninit when running; the asserts about what the test left loaded are dropped (they are not
/// what the test checks). Call after the fixture's own checks.
inline void StopResourceSystem()
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    if (!pSystem->IsRunning())
        return;
    AssertCapture leftovers;
    pSystem->Uninit();
    pSystem->SetHost(nullptr);
}

/// The process-wide resource system started on clean tables from this thread, with the entity and
/// component base types: what entity fixtures build on.
inline void StartEntityResourceSystem()
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Entity::Register();
    Component::Register();
}
