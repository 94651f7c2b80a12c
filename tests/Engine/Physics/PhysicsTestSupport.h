#pragma once
// A running physics system for tests: the heap "Havok", the resource system, the profiler, the
// registry values the world reads, and the system started (world made on request) and stopped.
#include "Platform/Havok/Common/hkVisualDebugger.h"
#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpInertiaTensorComputer.h"
#include "Platform/Havok/Physics/hkpPrimitiveShapes.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/TestHeaps.h"
#include "tests/Support/ResourceSystemReset.h"

#include <gtest/gtest.h>

/// Writes a registry value the way a loaded file would (made when absent).
inline void SetRegistryFloat(const char* pKey, const char* pName, float value)
{
    Registry::Instance()->AllocHandle(pKey, pName)->SetValue(value);
}

inline void SetRegistryBool(const char* pKey, const char* pName, bool value)
{
    Registry::Instance()->AllocHandle(pKey, pName)->SetValue(value);
}

inline void SetRegistryInt(const char* pKey, const char* pName, int value)
{
    Registry::Instance()->AllocHandle(pKey, pName)->SetValue(value);
}

inline Volume MakeVolume(ShapeType shape, float x, float y, float z)
{
    Volume volume;
    volume.SetShape(shape);
    volume.SetDimensions(Vector(x, y, z));
    return volume;
}

class PhysicsTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        m_Registry.Take();
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        static const MemoryRegistryValue kHavok[] = {
            {"Size", 8 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryValue kEngine[] = {
            {"Size", 1 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryValue kDebug[] = {
            {"Size", 2 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        // Packages of physics assets load into "Level".
        static const MemoryRegistryValue kLevel[] = {
            {"Size", 1 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
        static const MemoryRegistryHeap kHeaps[] = {
            {"Havok", kHavok, 3}, {"Engine", kEngine, 3}, {"Debug", kDebug, 3}, {"Level", kLevel, 3}};
        testing::internal::CaptureStdout();
        UseTestHeaps(kHeaps, 4);
        testing::internal::GetCapturedStdout();
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        PhysicsSystem::Register();
        SetRegistryFloat("Game", "PhysicsWorldSize", 12000.0f);
        PhysicsSystem::Instance()->Init();
    }

    void TearDown() override
    {
        if (GetManager()->GetWorld())
        {
            testing::internal::CaptureStdout();
            PhysicsSystem::Instance()->UninitWorld();
            testing::internal::GetCapturedStdout();
        }
        PhysicsSystem::Instance()->Uninit();
        AssertCaptureTest::TearDown();
        StopResourceSystem();
        // The visual debugger installs the socket layer and resets the timer stream for the process.
        hkSocket::s_create = nullptr;
        hkSocket::s_platformNetInit = nullptr;
        hkSocket::s_platformNetQuit = nullptr;
        hkMonitorStream::getInstance() = hkMonitorStream();
        // Switches a test turned on (debug drawing, the visual debugger, caches) stay off for the next.
        m_Registry.Restore();
    }

    static HavokManager* GetManager() { return PhysicsSystem::Instance()->GetHavokManager(); }
    static hkpWorld* GetWorld() { return GetManager()->GetWorld(); }

    static void InitWorld() { PhysicsSystem::Instance()->InitWorld(); }

    /// A dynamic unit box at `x`, `y`, `z`, added to the world (which keeps it).
    static hkpRigidBody* AddBox(float x, float y, float z, int layer = 1)
    {
        hkVector4 halfExtents;
        halfExtents.set(0.5f, 0.5f, 0.5f);
        hkpShape* pShape = new hkpBoxShape(halfExtents, 0.0f);
        hkpRigidBodyCinfo info;
        info.m_shape = pShape;
        info.m_position.set(x, y, z);
        info.m_collisionFilterInfo = hkpGroupFilter::calcFilterInfo(layer);
        hkpInertiaTensorComputer::setShapeVolumeMassProperties(pShape, 1.0f, info);
        hkpRigidBody* pBody = new hkpRigidBody(info);
        pShape->removeReference();
        GetWorld()->addEntity(pBody);
        pBody->removeReference();
        return pBody;
    }

    RegistrySnapshot m_Registry;
};
