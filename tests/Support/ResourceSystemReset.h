#pragma once
// For fixtures that start the process-wide resource system in SetUp: stops it again in TearDown, so
// the next test of the program (run whole) starts it on clean tables.
#include "Tools/Engine/Core/ResourceSystem.h"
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
