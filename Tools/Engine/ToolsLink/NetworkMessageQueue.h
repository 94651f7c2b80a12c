#pragma once
// A growable byte queue of whole and partial packets between the socket and the packets. No lock of
// its own: the link serialises every use.
#include "Tools/Engine/ToolsLink/NetworkMessage.h"

class Socket;

class NetworkMessageQueue
{
public:
    enum
    {
        InitialSize = 0x100000,
    };

    /// Moves bytes between the queue and somewhere else: returns how many it moved (0: none now).
    typedef unsigned int (*ByteMover)(void* pContext, void* pBytes, unsigned int size);

    NetworkMessageQueue();
    ~NetworkMessageQueue();
    NetworkMessageQueue(const NetworkMessageQueue&) = delete;
    NetworkMessageQueue& operator=(const NetworkMessageQueue&) = delete;

    /// A 1 MiB buffer from the heap "Debug"; false (and no buffer) when the heap cannot give it.
    bool Initialize();
    void Uninitialize();
    /// Drops everything held, a partial packet too, and the error; the buffer stays.
    void Reset();

    /// Bounds: a packet announcing less than 40 bytes or more than `maxPacketSize` is a protocol
    /// error, and Add refuses a packet that would make the queue hold more than `maxHeldBytes`.
    void SetBounds(unsigned int maxPacketSize, unsigned int maxHeldBytes);

    /// Appends the packet's bytes, growing the buffer to the exact size needed. False (nothing
    /// added) when the packet would pass the held-bytes bound or the heap cannot give the growth.
    bool Add(const NetworkMessage::Stream& packet);
    /// Sends what is held once; what the socket took leaves the front.
    void Write(Socket* pSocket);
    void Write(ByteMover pSend, void* pContext);
    /// Receives once into the free space; the first packet may grow the buffer to its size once.
    void Read(Socket* pSocket);
    void Read(ByteMover pReceive, void* pContext);

    void EnumReset() { m_pCurrentEnum = nullptr; }
    /// The next complete packet, or null.
    const u8* EnumNext();
    /// Drops the complete packets at the front; a partial one moves to the start. No cursor after.
    void Flush();

    /// Set by a packet size out of bounds or a growth the heap could not give; cleared by Reset.
    bool HasError() const { return m_Error != Error_None; }
    /// Why the queue stopped: "bad packet size" or "out of memory".
    const char* GetErrorText() const;
    unsigned int GetSize() const { return m_CurrentSize; }
    unsigned int GetCapacity() const { return m_MaxSize; }
    const u8* GetBytes() const { return m_pBuffer; }

private:
    enum Error
    {
        Error_None,
        Error_BadPacketSize,
        Error_OutOfMemory,
    };

    unsigned int GetQueueSizeRemaining(const u8* pPacket) const;
    const u8* GetNextStream(const u8* pPacket) const;
    /// Null when the candidate is incomplete or out of bounds (the latter sets the error).
    const u8* GetNextCompleteStream(const u8* pPacket);
    bool IsSizeInBounds(unsigned int size) const
    {
        return size >= NetworkMessage::HeaderSize && size <= m_MaxPacketSize;
    }
    bool Grow(unsigned int capacity);
    /// Checks the first packet's size and grows the buffer to it. False on an error.
    bool FitFirstPacket();

    unsigned int m_CurrentSize;
    unsigned int m_MaxSize;
    u8* m_pBuffer;
    const u8* m_pCurrentEnum;
    unsigned int m_MaxPacketSize;
    unsigned int m_MaxHeldBytes;
    Error m_Error;
};
