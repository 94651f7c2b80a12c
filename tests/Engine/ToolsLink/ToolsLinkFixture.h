#pragma once
// The heap "Debug" the tools link allocates from, the main thread recorded, and asserts captured.
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Support/AssertCapture.h"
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
};
