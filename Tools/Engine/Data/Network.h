#pragma once

class Socket;

/// Starts the console's socket library with its memory on the heap "Debug".
class Network
{
public:
    static Network& Instance();

    /// Makes the counters "Network\MallocCount" and "Network\FreeCount" (reset every frame) and
    /// starts the library; on failure logs the code and stays uninitialised.
    void Init();
    void Uninit();
    bool IsInitialized() const { return m_Initialized != 0; }

    /// One step of an asynchronous connect to `address` (dotted IPv4) and `port`: State_Unbound
    /// connects (State_Bound, State_Binding or State_StreamLost); State_Binding probes the
    /// connection and becomes State_Bound once it is established; other states are left alone.
    void BindSocket(const char* address, unsigned short port, Socket* pSocket);

private:
    Network() : m_Initialized(0) {}

    int m_Initialized;
};
