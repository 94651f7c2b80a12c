/*
 * Keeps the debugger layer's process-wide state (socket hooks, network counters, two singletons),
 * while each debugger object records its own port and steps.
 */
#include "Platform/Havok/Common/hkVisualDebugger.h"

#include <atomic>

namespace
{
// Starts and stops are counted apart: two starts and one stop read 2 and 1, not a balance.
std::atomic<int> s_NetInits{0};
std::atomic<int> s_NetQuits{0};
} // namespace

hkSocket::CreateFunction hkSocket::s_create = nullptr;
hkSocket::NetFunction hkSocket::s_platformNetInit = nullptr;
hkSocket::NetFunction hkSocket::s_platformNetQuit = nullptr;

hkVtableClassRegistry& hkVtableClassRegistry::getInstance()
{
    static hkVtableClassRegistry s_Registry;
    return s_Registry;
}

hkVisualDebugger::hkVisualDebugger(const hkArray<hkProcessContext*>& contexts,
                                   const hkVtableClassRegistry* classRegistry)
    : m_contexts(contexts), m_classRegistry(classRegistry)
{
}

void hkVisualDebugger::serve(int listenPort)
{
    m_port = listenPort;
}

void hkVisualDebugger::step(hkReal frameTimeInMs)
{
    // Counts even before `serve`, as the port is not checked.
    ++m_steps;
    m_lastStepTime = frameTimeInMs;
}

void hkConsoleNetInit()
{
    ++s_NetInits;
}

void hkConsoleNetQuit()
{
    ++s_NetQuits;
}

int hkConsoleNetInitCount()
{
    return s_NetInits.load();
}

int hkConsoleNetQuitCount()
{
    return s_NetQuits.load();
}

hkMonitorStream& hkMonitorStream::getInstance()
{
    // Built on the first call, then shared, so capacity and reset count carry over between
    // callers.
    static hkMonitorStream s_Stream;
    return s_Stream;
}
