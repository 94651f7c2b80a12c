#pragma once
// The visual debugger server and what it is built from: process contexts, the class registry, the
// socket layer and the monitor stream. No viewer or protocol exists here, so each is a recorder of
// the calls made on it, and nothing opens a socket. A server added later listens on loopback only:
// the debugger hands the whole world to any peer, unchecked.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkReferencedObject.h"

/// What a group of viewer processes looks at (a physics context: worlds).
class hkProcessContext
{
public:
    virtual ~hkProcessContext() = default;
};

/// The classes the debugger may describe to a viewer.
class hkVtableClassRegistry
{
public:
    static hkVtableClassRegistry& getInstance();
};

class hkVisualDebugger : public hkReferencedObject
{
public:
    /// Keeps the contexts by pointer: they must outlive the debugger.
    explicit hkVisualDebugger(const hkArray<hkProcessContext*>& contexts,
                              const hkVtableClassRegistry* classRegistry = nullptr);

    /// Records the port; opens nothing.
    void serve(int listenPort = 25001);
    /// One frame of the server: `frameTimeInMs` is the frame's length in milliseconds.
    void step(hkReal frameTimeInMs = 0.0f);

    int getNumContexts() const { return m_contexts.getSize(); }
    hkProcessContext* getContext(int i) const { return m_contexts[i]; }
    const hkVtableClassRegistry* getClassRegistry() const { return m_classRegistry; }
    /// -1 until `serve`.
    int getServePort() const { return m_port; }
    int getStepCount() const { return m_steps; }
    hkReal getLastStepTime() const { return m_lastStepTime; }

private:
    hkArray<hkProcessContext*> m_contexts;
    const hkVtableClassRegistry* m_classRegistry;
    int m_port = -1;
    int m_steps = 0;
    hkReal m_lastStepTime = 0.0f;
};

/// The socket layer the debugger would serve through; the platform installs its own.
class hkSocket : public hkReferencedObject
{
public:
    typedef hkSocket* (*CreateFunction)();
    typedef void (*NetFunction)();

    /// Makes a socket; null until the platform installs one.
    static CreateFunction s_create;
    /// Start and stop the platform's network; null until installed.
    static NetFunction s_platformNetInit;
    static NetFunction s_platformNetQuit;

    virtual hkBool isOk() const = 0;
};

/// The console's socket over a platform handle (none: not connected).
class hkConsoleSocket : public hkSocket
{
public:
    explicit hkConsoleSocket(void* handle = nullptr) : m_handle(handle) {}
    hkBool isOk() const override { return m_handle != nullptr; }
    void* getHandle() const { return m_handle; }

private:
    void* m_handle;
};

/// The console's network start and stop: counted, nothing else.
void hkConsoleNetInit();
void hkConsoleNetQuit();
int hkConsoleNetInitCount();
int hkConsoleNetQuitCount();

/// The timer stream the kit's monitors write into (one for the process).
class hkMonitorStream
{
public:
    static hkMonitorStream& getInstance();
    /// The stream's capacity in bytes.
    void resize(int numBytes) { m_capacity = numBytes > 0 ? numBytes : 0; }
    void reset() { ++m_resets; }
    int getCapacity() const { return m_capacity; }
    int getResetCount() const { return m_resets; }

private:
    int m_capacity = 0;
    int m_resets = 0;
};
