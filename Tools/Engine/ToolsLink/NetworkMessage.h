#pragma once
// One tools-link packet: a 40-byte header (packet size, byte-order flag, a 32-byte name) followed by
// values in the order they were appended, without tags or padding. The game writes big-endian with
// flag 0; a received packet is read in the order its flag names.
#include "Platform/Console/Types.h"

class Matrix;
class ResourceID;
class Vector;

class NetworkMessage
{
public:
    enum
    {
        HeaderSize = 40,
        NameSize = 32,
        /// Bytes of a resource id on the wire: its 36 characters and a NUL.
        ResourceIDSize = 37,
    };

    /// A view of a packet's header, which is also the start of its `GetPacketSize()` bytes.
    class Stream
    {
    public:
        explicit Stream(const void* pBytes) : m_pBytes(static_cast<const u8*>(pBytes)) {}
        /// The size of the whole packet, header included, in the byte order of its flag.
        unsigned int GetPacketSize() const;
        /// True when the packet's values are little-endian (flag not 0).
        bool IsLittleEndian() const;
        /// The name field, copied with its NUL at index 31 at the latest.
        void GetName(char* pName) const;
        const u8* GetBytes() const { return m_pBytes; }

    private:
        const u8* m_pBytes;
    };

    /// Owns a buffer of `payloadCapacity` + 40 bytes from the calling thread's current heap.
    explicit NetworkMessage(unsigned int payloadCapacity);
    /// Wraps a received packet in place (no copy, not owned): valid until its queue is flushed.
    explicit NetworkMessage(const void* pPacket);
    ~NetworkMessage();
    NetworkMessage(const NetworkMessage&) = delete;
    NetworkMessage& operator=(const NetworkMessage&) = delete;

    /// Size 40, flag 0, empty name, read position 40; the capacity stays.
    void Clear();
    /// At most 31 characters are kept.
    void SetName(const char* pName);
    const char* GetName() const { return m_Name; }
    Stream GetStream() const { return Stream(m_pBuffer); }
    unsigned int GetPacketSize() const { return GetStream().GetPacketSize(); }
    unsigned int GetCapacity() const { return m_MaxSize; }

    /// Appends raw bytes; the buffer doubles past its capacity. A received packet asserts and is left
    /// unchanged; a growth the heap cannot give drops the value and marks the message (HasAddFailed).
    void Add(const void* pData, unsigned long size);
    void Add(int value);
    void Add(unsigned int value);
    void Add(float value);
    void Add(char value);
    void Add(const int* pValues, unsigned int count);
    void Add(const unsigned int* pValues, unsigned int count);
    void Add(const float* pValues, unsigned int count);
    void Add(const char* pValues, unsigned int count);
    /// 48 bytes: the rows right, up, look, translation as three floats each.
    void Add(const Matrix& value);
    void Add(const Matrix* pValues, unsigned int count);
    /// The characters and their NUL.
    void AddString(const char* pText);
    /// 37 bytes: the id's text field.
    void AddResourceID(const ResourceID& id);
    bool HasAddFailed() const { return m_AddFailed; }

    /// Reads never pass the packet's end: what lies beyond reads as zeros and marks the message.
    void Get(void* pData, unsigned long size);
    void Get(int* pValues, unsigned int count);
    void Get(unsigned int* pValues, unsigned int count);
    void Get(float* pValues, unsigned int count);
    void Get(char* pValues, unsigned int count);
    /// 37 bytes each; the text ends at its 36th character whatever the packet holds.
    void Get(ResourceID* pValues, unsigned int count);
    /// 16 bytes each: x, y, z, w.
    void Get(Vector* pValues, unsigned int count);
    /// 64 bytes each: four vectors, the rows right, up, look, translation (w ignored).
    void Get(Matrix* pValues, unsigned int count);
    /// The string at the read position, in place. A string whose NUL is not inside the packet gives
    /// "" and marks the message.
    const char* GetString();
    /// Copies at most `size` - 1 characters, always terminated; moves past the whole string.
    void GetString(char* pText, unsigned long size);

    /// Back to the first value (offset 40): every listener of a received packet reads from there.
    void Rewind() { m_ReadPos = HeaderSize; }
    unsigned int GetReadPos() const { return m_ReadPos; }
    /// True once a read wanted bytes past the packet's end.
    bool HasReadPastEnd() const { return m_ReadPastEnd; }

private:
    void SetPacketSize(unsigned int size);
    /// The packet's end for reading: its announced size, never past the buffer.
    unsigned int GetReadEnd() const;
    void GetWords(void* pValues, unsigned int count);

    u8* m_pBuffer;
    unsigned int m_MaxSize;
    unsigned int m_ReadPos;
    int m_SelfAllocated;
    /// False while a built message runs on m_Fallback (its heap gave no buffer) or wraps a packet.
    bool m_OwnsBuffer;
    bool m_ReadPastEnd;
    bool m_AddFailed;
    char m_Name[NameSize];
    u8 m_Fallback[HeaderSize];
};
