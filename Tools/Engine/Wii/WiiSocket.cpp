/*
 * Wraps one non-blocking TCP socket. Read and Write return at once with the number of bytes moved,
 * where 0 can simply mean "not now". Read also keeps m_LastReadResult and m_State current, and
 * Network::BindSocket relies on both to follow a connect.
 */
#include "Platform/Console/SO.h"
#include "Tools/Engine/Data/Socket.h"
#include "Tools/Engine/Foundation/Status.h"

void Socket::Initialize()
{
    m_Socket = SOSocket(SO_PF_INET, SO_SOCK_STREAM, 0);
    // Without this flag a connect, receive or send could stall the calling thread.
    SOFcntl(m_Socket, SO_F_SETFL, SO_O_NONBLOCK);
    m_State = State_Unbound;
    m_LastReadResult = 0;
}

void Socket::Uninitialize()
{
    // A negative handle has nothing to close, so a repeated call only sets the two fields again.
    if (m_Socket >= 0)
    {
        SOShutdown(m_Socket, SO_SHUT_RDWR);
        // What is left to read goes, but only so much: a peer that keeps sending cannot hold the
        // shutdown.
        char discard[1024];
        unsigned int got = 0;
        unsigned int drained = 0;
        // Read gives 0 for no data, a closed peer or an error, and each of these ends the loop.
        // The limit is tested after a chunk is added, so the total can pass kMaxDrainBytes by up
        // to 1023 bytes.
        do
        {
            Read(discard, sizeof(discard), &got);
            drained += got;
        } while (got > 0 && drained < kMaxDrainBytes);
        SOClose(m_Socket);
    }
    m_Socket = -1;
    m_State = State_Invalid;
}

void Socket::Read(void* pBuffer, unsigned int size, unsigned int* pRead)
{
    int result = SORecv(m_Socket, pBuffer, static_cast<int>(size), 0);
    m_LastReadResult = result;
    if (result < 0)
    {
        *pRead = 0;
        if (result == SO_EWOULDBLOCK || result == SO_EINPROGRESS)
            return;
        if (result == SO_ECONNRESET || result == SO_ENOTCONN)
            m_State = State_StreamLost;
        else
            StatusPrintf(SU_Engine, SI_Warning, "recv reported unhandled error: %d\n", result);
        return;
    }
    *pRead = static_cast<unsigned int>(result);
    // A zero-byte probe never reports a closed peer, so 0 here is one.
    if (result == 0 && size > 0)
        m_State = State_StreamLost;
}

void Socket::Write(const void* pBuffer, unsigned int size, unsigned int* pWritten)
{
    int result = SOSend(m_Socket, pBuffer, static_cast<int>(size), 0);
    if (result < 0)
    {
        *pWritten = 0;
        // A failed send does not change m_State; a lost connection shows up there through Read.
        if (result != SO_EWOULDBLOCK)
            StatusPrintf(SU_Engine, SI_Warning, "send reported error: %d\n", result);
        return;
    }
    *pWritten = static_cast<unsigned int>(result);
}
