#pragma once

/// A non-blocking TCP client socket with a small connection state machine. No lock: the tools link
/// serialises every use of its socket.
class Socket
{
public:
    enum State
    {
        State_Invalid = 0,
        State_Unbound = 1,
        State_Binding = 2,
        State_Bound = 3,
        State_StreamLost = 4,
    };

    /// Uninitialize reads and drops at most this many bytes still on their way.
    static const unsigned int kMaxDrainBytes = 64 * 1024;

    Socket() : m_Socket(-1), m_State(State_Invalid), m_LastReadResult(0) {}

    /// Creates a non-blocking TCP socket; the state becomes State_Unbound.
    void Initialize();
    /// Shuts the socket down, drains what is left to read (at most kMaxDrainBytes), closes it;
    /// State_Invalid.
    void Uninitialize();
    /// One non-blocking receive. `*pRead` is 0 when nothing came; a reset, a connection that is not
    /// connected, or a peer that closed makes the state State_StreamLost.
    void Read(void* pBuffer, unsigned int size, unsigned int* pRead);
    /// One send; `*pWritten` may be less than `size` (the caller sends the rest later), 0 on failure.
    void Write(const void* pBuffer, unsigned int size, unsigned int* pWritten);
    State GetState() const { return m_State; }

private:
    friend class Network;

    int m_Socket;
    State m_State;
    /// The library's result of the last Read (negative code or bytes), for the connect probe.
    int m_LastReadResult;
};
