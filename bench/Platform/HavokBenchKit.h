#pragma once
// The kit's base system for a benchmark's lifetime: a plain memory object, no error function.
#include "Platform/Havok/Common/hkBaseSystem.h"

struct HavokBenchSystem
{
    HavokBenchSystem()
    {
        hkMemory* memory = new hkMemory();
        hkBaseSystem::init(memory, nullptr, nullptr);
        memory->removeReference();
    }
    ~HavokBenchSystem() { hkBaseSystem::quit(); }
};
