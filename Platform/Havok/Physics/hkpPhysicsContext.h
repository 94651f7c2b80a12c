#pragma once
// The visual debugger's view of physics: the worlds its viewer processes show.
#include "Platform/Havok/Common/hkVisualDebugger.h"

class hkpWorld;

class hkpPhysicsContext : public hkReferencedObject, public hkProcessContext
{
public:
    /// Makes every physics viewer process available to debuggers made from now on.
    static void registerAllPhysicsProcesses();
    static hkBool arePhysicsProcessesRegistered();

    /// The context does not hold the world: remove it (or release the context) first.
    void addWorld(hkpWorld* world);
    void removeWorld(hkpWorld* world);
    int getNumWorlds() const { return m_worlds.getSize(); }
    hkpWorld* getWorld(int i) const { return m_worlds[i]; }

private:
    hkArray<hkpWorld*> m_worlds;
};
