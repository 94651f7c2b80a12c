/*
 * Builds and reads a network packet in one contiguous buffer: a header holding the total size, a
 * byte order word and a name, followed by the payload. A message either owns a growable buffer
 * that the Add methods append to in big-endian order, or wraps an incoming packet that it can only
 * read. The size in the header doubles as the append position, while a separate read position
 * moves through the payload, so values must be read in the order they were written. Failures don't
 * stop the caller: a failed append or a read past the end sets a flag, and short reads yield zeros
 * or empty strings.
 */
#include "Tools/Engine/ToolsLink/NetworkMessage.h"

#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

unsigned int NetworkMessage::Stream::GetPacketSize() const
{
    // The size is read as big-endian first, then swapped if the sender was little-endian: 64
    // arrives as 40 00 00 00, reads as 0x40000000 and swaps back to 64.
    const u32 size = Endian::ReadBigU32(m_pBytes);
    return IsLittleEndian() ? Endian::Swap32(size) : size;
}

bool NetworkMessage::Stream::IsLittleEndian() const
{
    // Testing for nonzero works before the byte order is known, since swapping never turns a
    // nonzero word into zero.
    return Endian::ReadBigU32(m_pBytes + 4) != 0;
}

void NetworkMessage::Stream::GetName(char* pName) const
{
    std::memcpy(pName, m_pBytes + 8, NameSize);
    // Terminates the name even if the sender filled the whole field; pName must have room for
    // NameSize bytes.
    pName[NameSize - 1] = 0;
}

NetworkMessage::NetworkMessage(unsigned int payloadCapacity)
    : m_pBuffer(nullptr), m_MaxSize(0), m_ReadPos(HeaderSize), m_SelfAllocated(TRUE), m_OwnsBuffer(true),
      m_ReadPastEnd(false), m_AddFailed(false)
{
    const unsigned long capacity = static_cast<unsigned long>(payloadCapacity) + HeaderSize;
    m_pBuffer = static_cast<u8*>(VQmalloc(capacity, __FILE__, __LINE__));
    m_MaxSize = static_cast<unsigned int>(capacity);
    if (!m_pBuffer)
    {
        // Every call needs a header: without the heap's buffer the message starts on its own.
        m_pBuffer = m_Fallback;
        // With room for the header only, the first Add that has data takes the growth path and
        // tries the heap again.
        m_MaxSize = HeaderSize;
        m_OwnsBuffer = false;
    }
    Clear();
}

// Wraps the packet without copying it, so the packet must outlive the message and be readable for
// the full size its header states. The const_cast is for the shared pointer member; Clear, SetName
// and Add leave a wrapped packet's bytes alone.
NetworkMessage::NetworkMessage(const void* pPacket)
    : m_pBuffer(static_cast<u8*>(const_cast<void*>(pPacket))), m_MaxSize(0), m_ReadPos(HeaderSize),
      m_SelfAllocated(FALSE), m_OwnsBuffer(false), m_ReadPastEnd(false), m_AddFailed(false)
{
    m_MaxSize = GetStream().GetPacketSize();
    GetStream().GetName(m_Name);
}

NetworkMessage::~NetworkMessage()
{
    if (m_OwnsBuffer)
        VQfree(m_pBuffer);
}

void NetworkMessage::Clear()
{
    m_ReadPos = HeaderSize;
    m_ReadPastEnd = false;
    std::memset(m_Name, 0, sizeof(m_Name));
    // A wrapped packet is only rewound and its cached name blanked; its header stays, so the
    // payload can be read again.
    if (!m_SelfAllocated)
        return;
    // Zeroing the header also clears the word at offset 4, which marks the packet as big-endian,
    // the order the Add methods write.
    std::memset(m_pBuffer, 0, HeaderSize);
    SetPacketSize(HeaderSize);
}

void NetworkMessage::SetName(const char* pName)
{
    String::Copy(m_Name, pName ? pName : "", NameSize);
    if (m_SelfAllocated)
        std::memcpy(m_pBuffer + 8, m_Name, NameSize);
}

void NetworkMessage::SetPacketSize(unsigned int size)
{
    Endian::WriteBigU32(m_pBuffer, size);
}

void NetworkMessage::Add(const void* pData, unsigned long size)
{
    VQASSERT(TRUE == m_SelfAllocated, "Cannot add to a message which was created with an incoming network stream");
    if (TRUE != m_SelfAllocated || size == 0)
        return;
    const unsigned long packetSize = GetPacketSize();
    const unsigned long needed = packetSize + size;
    // This limit keeps the doubling below within 32 bits: 0x7FFFFFFF * 2 is 0xFFFFFFFE.
    if (needed > 0x7FFFFFFFul)
    {
        m_AddFailed = true;
        return;
    }
    if (needed > m_MaxSize)
    {
        // Doubling spares a reallocation on each small append: needing 100 bytes reserves 200.
        const unsigned long capacity = needed * 2 > 0xFFFFFFFFul ? needed : needed * 2;
        u8* pGrown = m_OwnsBuffer ? static_cast<u8*>(VQrealloc(m_pBuffer, capacity, __FILE__, __LINE__))
                                  : static_cast<u8*>(VQmalloc(capacity, __FILE__, __LINE__));
        if (!pGrown)
        {
            m_AddFailed = true;
            return;
        }
        // The fallback buffer is part of the message and can't be reallocated, so its content is
        // copied to the new heap block by hand.
        if (!m_OwnsBuffer)
            std::memcpy(pGrown, m_pBuffer, packetSize);
        m_pBuffer = pGrown;
        m_OwnsBuffer = true;
        m_MaxSize = static_cast<unsigned int>(capacity);
    }
    std::memcpy(m_pBuffer + packetSize, pData, size);
    // The size moves only after the bytes are in place, and the next Add starts from it.
    SetPacketSize(static_cast<unsigned int>(needed));
}

void NetworkMessage::Add(int value)
{
    Add(static_cast<unsigned int>(value));
}

void NetworkMessage::Add(unsigned int value)
{
    u8 bytes[4];
    Endian::WriteBigU32(bytes, value);
    Add(bytes, 4);
}

void NetworkMessage::Add(float value)
{
    u32 bits;
    // Copies the bit pattern so that the float takes the integer path and its byte order: 1.0f
    // goes out as 3F 80 00 00.
    std::memcpy(&bits, &value, 4);
    Add(static_cast<unsigned int>(bits));
}

void NetworkMessage::Add(char value)
{
    Add(&value, 1);
}

void NetworkMessage::Add(const int* pValues, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        Add(pValues[i]);
}

void NetworkMessage::Add(const unsigned int* pValues, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        Add(pValues[i]);
}

void NetworkMessage::Add(const float* pValues, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        Add(pValues[i]);
}

void NetworkMessage::Add(const char* pValues, unsigned int count)
{
    Add(static_cast<const void*>(pValues), count);
}

void NetworkMessage::Add(const Matrix& value)
{
    // Only x, y and z of each row are sent, so a matrix takes 4 * 3 * 4 = 48 bytes.
    for (int row = 0; row < 4; ++row)
    {
        Vector v;
        value.GetRow(row, &v);
        Add(v.GetX());
        Add(v.GetY());
        Add(v.GetZ());
    }
}

void NetworkMessage::Add(const Matrix* pValues, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        Add(pValues[i]);
}

void NetworkMessage::AddString(const char* pText)
{
    if (!pText)
        pText = "";
    // The terminator is sent too, because GetString finds the end of the text by it. A null
    // pointer becomes a single zero byte.
    Add(static_cast<const void*>(pText), std::strlen(pText) + 1);
}

void NetworkMessage::AddResourceID(const ResourceID& id)
{
    // The field has a fixed width whatever the text's length, and zeroing it first keeps stray
    // stack bytes out of the packet.
    char text[ResourceIDSize] = {};
    String::Copy(text, id.ToString(), sizeof(text));
    Add(static_cast<const void*>(text), ResourceIDSize);
}

unsigned int NetworkMessage::GetReadEnd() const
{
    const unsigned int size = GetPacketSize();
    // Reading stops at the smaller of the stated size and the buffer's capacity.
    return size < m_MaxSize ? size : m_MaxSize;
}

void NetworkMessage::Get(void* pData, unsigned long size)
{
    const unsigned int end = GetReadEnd();
    const unsigned long available = m_ReadPos < end ? end - m_ReadPos : 0;
    const unsigned long copied = size < available ? size : available;
    if (copied)
        std::memcpy(pData, m_pBuffer + m_ReadPos, copied);
    if (copied < size)
    {
        // With 3 bytes left, a 4-byte read copies 3, zeroes the last and sets the flag, so the
        // caller never sees uninitialised data.
        std::memset(static_cast<u8*>(pData) + copied, 0, size - copied);
        m_ReadPastEnd = true;
    }
    m_ReadPos += static_cast<unsigned int>(copied);
}

void NetworkMessage::GetWords(void* pValues, unsigned int count)
{
    u8* pBytes = static_cast<u8*>(pValues);
    const bool little = GetStream().IsLittleEndian();
    for (unsigned int i = 0; i < count; ++i)
    {
        u8 word[4];
        Get(word, 4);
        const u32 big = Endian::ReadBigU32(word);
        const u32 value = little ? Endian::Swap32(big) : big;
        // Copying bytes lets one routine fill int, unsigned and float arrays without aliasing
        // trouble.
        std::memcpy(pBytes + 4 * i, &value, 4);
    }
}

void NetworkMessage::Get(int* pValues, unsigned int count)
{
    GetWords(pValues, count);
}

void NetworkMessage::Get(unsigned int* pValues, unsigned int count)
{
    GetWords(pValues, count);
}

void NetworkMessage::Get(float* pValues, unsigned int count)
{
    GetWords(pValues, count);
}

void NetworkMessage::Get(char* pValues, unsigned int count)
{
    Get(static_cast<void*>(pValues), count);
}

void NetworkMessage::Get(ResourceID* pValues, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
    {
        char text[ResourceIDSize];
        Get(static_cast<void*>(text), ResourceIDSize);
        // The sender's text may fill the field without a terminator, so one is forced before the
        // ID is built.
        text[ResourceIDSize - 1] = 0;
        pValues[i] = ResourceID(text);
    }
}

void NetworkMessage::Get(Vector* pValues, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
    {
        float xyzw[4];
        Get(xyzw, 4);
        pValues[i].Set(xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
    }
}

void NetworkMessage::Get(Matrix* pValues, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        for (int row = 0; row < 4; ++row)
        {
            Vector v;
            Get(&v, 1);
            pValues[i].SetRow(row, v);
        }
}

// Returns a pointer into the message's own buffer, not a copy, so it must not be used after the
// buffer is reallocated or freed. The flag tells a missing string from one that was sent empty.
const char* NetworkMessage::GetString()
{
    const unsigned int end = GetReadEnd();
    if (m_ReadPos >= end)
    {
        m_ReadPastEnd = true;
        return "";
    }
    const char* pText = reinterpret_cast<const char*>(m_pBuffer + m_ReadPos);
    const void* pNul = std::memchr(pText, 0, end - m_ReadPos);
    if (!pNul)
    {
        // A string the packet does not terminate is not a string: skip it whole.
        m_ReadPastEnd = true;
        m_ReadPos = end;
        return "";
    }
    m_ReadPos += static_cast<unsigned int>(static_cast<const char*>(pNul) - pText) + 1;
    return pText;
}

void NetworkMessage::GetString(char* pText, unsigned long size)
{
    // The string is consumed even when pText is null or size is zero, which lets a caller skip it.
    const char* pRead = GetString();
    if (pText && size)
        String::Copy(pText, pRead, size);
}
