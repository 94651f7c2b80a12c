/*
 * Keeps a byte stream in one contiguous block and cuts it back into packets by the size that each
 * header announces. For sending, Add appends whole packets and Write offers the block to a byte
 * mover, keeping what was not taken. For receiving, Read appends what arrives, EnumNext walks the
 * complete packets, and Flush then drops them and keeps a partial tail for the next Read. Packet
 * pointers lead into the block, so they must not be used after a growth, a Write or a Flush. Once
 * an error is set, Read does nothing until Reset.
 */
#include "Tools/Engine/ToolsLink/NetworkMessageQueue.h"

#include "Tools/Engine/Data/Socket.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

namespace
{
// The count starts at 0, so a socket call that reports no bytes reads as "none now" to the queue.
unsigned int SocketReceive(void* pContext, void* pBytes, unsigned int size)
{
    unsigned int got = 0;
    static_cast<Socket*>(pContext)->Read(pBytes, size, &got);
    return got;
}

unsigned int SocketSend(void* pContext, void* pBytes, unsigned int size)
{
    unsigned int sent = 0;
    static_cast<Socket*>(pContext)->Write(pBytes, size, &sent);
    return sent;
}
} // namespace

NetworkMessageQueue::NetworkMessageQueue()
    : m_CurrentSize(0), m_MaxSize(0), m_pBuffer(nullptr), m_pCurrentEnum(nullptr), m_MaxPacketSize(0xFFFFFFFFu),
      m_MaxHeldBytes(0xFFFFFFFFu), m_Error(Error_None)
{
}

NetworkMessageQueue::~NetworkMessageQueue()
{
    Uninitialize();
}

bool NetworkMessageQueue::Initialize()
{
    // Frees the buffer of an earlier Initialize, which would otherwise leak.
    Uninitialize();
    AllocationScope scope("Debug", "NetworkMessageQueue");
    m_pBuffer = static_cast<u8*>(VQmalloc(InitialSize, __FILE__, __LINE__));
    m_MaxSize = m_pBuffer ? InitialSize : 0;
    Reset();
    return m_pBuffer != nullptr;
}

void NetworkMessageQueue::Uninitialize()
{
    VQfree(m_pBuffer);
    m_pBuffer = nullptr;
    m_MaxSize = 0;
    Reset();
}

void NetworkMessageQueue::Reset()
{
    // The bytes themselves stay in the buffer; a size of 0 is enough to make them unreachable.
    m_CurrentSize = 0;
    m_pCurrentEnum = nullptr;
    m_Error = Error_None;
}

void NetworkMessageQueue::SetBounds(unsigned int maxPacketSize, unsigned int maxHeldBytes)
{
    m_MaxPacketSize = maxPacketSize;
    m_MaxHeldBytes = maxHeldBytes;
}

const char* NetworkMessageQueue::GetErrorText() const
{
    switch (m_Error)
    {
    case Error_BadPacketSize:
        return "bad packet size";
    case Error_OutOfMemory:
        return "out of memory";
    default:
        return "";
    }
}

bool NetworkMessageQueue::Grow(unsigned int capacity)
{
    // A size the peer announced must not reach the overflow heaps and their out-of-memory stop: a
    // growth the heap "Debug" cannot give fails here and the caller closes the connection.
    Heap* pDebug = MemoryManager::Instance().GetHeap("Debug");
    // Compares the whole new capacity, not just the increase. Passing this test does not promise
    // one block of that size, so the result of the realloc is still checked.
    if (pDebug && capacity > pDebug->GetSizeFree())
        return false;
    AllocationScope scope("Debug", "NetworkMessageQueue");
    u8* pGrown = static_cast<u8*>(VQrealloc(m_pBuffer, capacity, __FILE__, __LINE__));
    if (!pGrown)
        return false;
    // The cursor points into the old buffer.
    if (m_pCurrentEnum)
        m_pCurrentEnum = pGrown + (m_pCurrentEnum - m_pBuffer);
    // Replaced only now, because the cursor's offset above is measured from the old buffer.
    m_pBuffer = pGrown;
    m_MaxSize = capacity;
    return true;
}

bool NetworkMessageQueue::Add(const NetworkMessage::Stream& packet)
{
    const unsigned int size = packet.GetPacketSize();
    if (size < NetworkMessage::HeaderSize || !m_pBuffer)
        return false;
    // A total equal to the bound is still accepted: with 100 bytes held and a bound of 160, a
    // packet of 60 fits and one of 61 is refused.
    const unsigned long needed = static_cast<unsigned long>(m_CurrentSize) + size;
    if (needed > m_MaxHeldBytes || needed > 0xFFFFFFFFul)
        return false;
    if (needed > m_MaxSize && !Grow(static_cast<unsigned int>(needed)))
        return false;
    // The packet must not lie in this queue's own buffer: the growth above may have moved it.
    std::memcpy(m_pBuffer + m_CurrentSize, packet.GetBytes(), size);
    m_CurrentSize = static_cast<unsigned int>(needed);
    return true;
}

void NetworkMessageQueue::Write(Socket* pSocket)
{
    Write(&SocketSend, pSocket);
}

void NetworkMessageQueue::Write(ByteMover pSend, void* pContext)
{
    if (!m_CurrentSize)
        return;
    // Packet borders play no part here, so a short send can leave the front of the buffer in the
    // middle of a packet.
    unsigned int sent = pSend(pContext, m_pBuffer, m_CurrentSize);
    if (sent > m_CurrentSize)
        sent = m_CurrentSize;
    // The ranges may overlap, hence memmove: with 100 held and 30 sent, the 70 bytes from offset
    // 30 move to 0.
    std::memmove(m_pBuffer, m_pBuffer + sent, m_CurrentSize - sent);
    m_CurrentSize -= sent;
}

void NetworkMessageQueue::Read(Socket* pSocket)
{
    Read(&SocketReceive, pSocket);
}

bool NetworkMessageQueue::FitFirstPacket()
{
    // The size field counts only once a whole header is there; until then there is nothing to
    // check.
    if (m_CurrentSize < NetworkMessage::HeaderSize)
        return true;
    const unsigned int size = NetworkMessage::Stream(m_pBuffer).GetPacketSize();
    if (!IsSizeInBounds(size))
    {
        m_Error = Error_BadPacketSize;
        return false;
    }
    // Without this a packet larger than the buffer could never become complete, and a full buffer
    // would stop reading for good.
    if (size > m_MaxSize && !Grow(size))
    {
        m_Error = Error_OutOfMemory;
        return false;
    }
    return true;
}

void NetworkMessageQueue::Read(ByteMover pReceive, void* pContext)
{
    if (!m_pBuffer || HasError())
        return;
    // A second read only when the first packet grew the buffer, so one call reads at most twice.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (m_CurrentSize == m_MaxSize)
            return;
        unsigned int got = pReceive(pContext, m_pBuffer + m_CurrentSize, m_MaxSize - m_CurrentSize);
        if (got > m_MaxSize - m_CurrentSize)
            got = m_MaxSize - m_CurrentSize;
        m_CurrentSize += got;
        // Remembered to detect a growth. If a full 0x100000 buffer starts with a packet of
        // 0x180000 bytes, it grows to that size and the second pass can take the missing 0x80000.
        const unsigned int capacity = m_MaxSize;
        if (!FitFirstPacket() || m_MaxSize == capacity)
            return;
    }
}

unsigned int NetworkMessageQueue::GetQueueSizeRemaining(const u8* pPacket) const
{
    return m_CurrentSize - static_cast<unsigned int>(pPacket - m_pBuffer);
}

// Expects a complete packet. Null means that it ends exactly at the held bytes' end: with 160
// held, a packet of 60 at offset 100 gives null, while one of 60 at offset 40 gives offset 100.
const u8* NetworkMessageQueue::GetNextStream(const u8* pPacket) const
{
    const unsigned int remaining = GetQueueSizeRemaining(pPacket);
    const unsigned int size = NetworkMessage::Stream(pPacket).GetPacketSize();
    if (remaining >= NetworkMessage::HeaderSize && remaining == size)
        return nullptr;
    return pPacket + size;
}

const u8* NetworkMessageQueue::GetNextCompleteStream(const u8* pPacket)
{
    const u8* pCandidate = pPacket ? GetNextStream(pPacket) : m_pBuffer;
    if (!pCandidate || !m_pBuffer)
        return nullptr;
    const unsigned int remaining = GetQueueSizeRemaining(pCandidate);
    if (remaining < NetworkMessage::HeaderSize)
        return nullptr;
    const unsigned int size = NetworkMessage::Stream(pCandidate).GetPacketSize();
    if (!IsSizeInBounds(size))
    {
        // Such a packet never ends; nothing after it can be found.
        m_Error = Error_BadPacketSize;
        return nullptr;
    }
    // An incomplete packet is no error; a later Read may bring the rest.
    return size <= remaining ? pCandidate : nullptr;
}

const u8* NetworkMessageQueue::EnumNext()
{
    // The cursor stays on the last packet when none follows, so enumeration can go on from there
    // after another Read.
    const u8* pNext = GetNextCompleteStream(m_pCurrentEnum);
    if (pNext)
        m_pCurrentEnum = pNext;
    return pNext;
}

void NetworkMessageQueue::Flush()
{
    m_pCurrentEnum = nullptr;
    if (m_CurrentSize < NetworkMessage::HeaderSize)
        return;
    const u8* pPacket = nullptr;
    const u8* pLastComplete = nullptr;
    // Walks from the front, not from the cursor, so complete packets that were never enumerated
    // are dropped too.
    while ((pPacket = GetNextCompleteStream(pLastComplete)) != nullptr)
        pLastComplete = pPacket;
    if (!pLastComplete)
        return;
    const u8* pRest = GetNextStream(pLastComplete);
    if (!pRest)
    {
        m_CurrentSize = 0;
        return;
    }
    const unsigned int restSize = GetQueueSizeRemaining(pRest);
    // For packets of 100 and 60 bytes followed by 25 bytes of a third, the rest starts at offset
    // 160 and its 25 bytes move to 0.
    std::memmove(m_pBuffer, pRest, restSize);
    m_CurrentSize = restSize;
    m_pCurrentEnum = nullptr;
}
