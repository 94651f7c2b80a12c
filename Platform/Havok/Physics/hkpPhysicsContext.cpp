/*
 * Keeps one process-wide registration flag and, in each context, a list of world pointers without
 * taking references.
 */
#include "Platform/Havok/Physics/hkpPhysicsContext.h"

#include <atomic>

namespace
{
std::atomic<bool> s_ProcessesRegistered{false};
} // namespace

void hkpPhysicsContext::registerAllPhysicsProcesses()
{
    s_ProcessesRegistered.store(true);
}

hkBool hkpPhysicsContext::arePhysicsProcessesRegistered()
{
    return s_ProcessesRegistered.load();
}

void hkpPhysicsContext::addWorld(hkpWorld* world)
{
    // Null and worlds already listed are ignored, so one `removeWorld` takes a world out.
    if (world && m_worlds.indexOf(world) < 0)
        m_worlds.pushBack(world);
}

void hkpPhysicsContext::removeWorld(hkpWorld* world)
{
    int index = m_worlds.indexOf(world);
    if (index >= 0)
        m_worlds.removeAtAndCopy(index);
}
