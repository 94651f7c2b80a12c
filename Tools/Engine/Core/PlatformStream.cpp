/*
 * Decodes typed values from a packed little-endian blob. The typed readers turn their count into a
 * byte total with Bytes, ask Take for that span and then build each number byte by byte, so
 * neither the blob's alignment nor the host's byte order matters. Take is the one place that moves
 * the cursor. Because a refusal sticks, a caller can issue a whole run of reads and check
 * HasFailed once at the end.
 */
#include "Tools/Engine/Core/PlatformStream.h"

#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>

namespace
{
u32 ReadLittleU32(const u8* p)
{
    // Each byte is widened before its shift, since a plain u8 promotes to signed int and a top
    // byte of 0x80 or more would overflow it. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

float ReadLittleF32(const u8* p)
{
    u32 bits = ReadLittleU32(p);
    float value;
    // Copying the bits avoids the undefined behaviour of reading an integer through a float
    // pointer: 0x3F800000 becomes 1.0f.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// n * size without wrapping; UINT32 max stands for "too large for any blob".
u32 Bytes(u32 count, u32 size)
{
    unsigned long long total = static_cast<unsigned long long>(count) * size;
    // A count of 0x10000000 with size 16 is 0x100000000, which would wrap to 0 in 32 bits; Take
    // would then approve an empty read while the caller's loop ran past the blob.
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(total);
}
} // namespace

PlatformStream::PlatformStream(const void* pData, u32 size)
    : m_pData(static_cast<const u8*>(pData)), m_Capacity(pData ? size : 0), m_CurrentPos(0), m_Failed(false)
{
    VQASSERT(size > 0, "The PlatformStream must have capacity > 0.");
}

const u8* PlatformStream::Take(u32 numBytes)
{
    // The position never exceeds the capacity, so the subtraction cannot underflow, whereas adding
    // numBytes to the position could wrap. With capacity 10 and position 8, a request for 4 fails
    // because only 2 remain, and the position stays at 8.
    if (m_Failed || numBytes > m_Capacity - m_CurrentPos)
    {
        m_Failed = true;
        return nullptr;
    }
    const u8* p = m_pData + m_CurrentPos;
    m_CurrentPos += numBytes;
    return p;
}

void PlatformStream::Get(void* pDestination, u32 numBytes)
{
    const u8* p = Take(numBytes);
    if (p && numBytes)
        std::memcpy(pDestination, p, numBytes);
}

void PlatformStream::Get(int* pValues, u32 count)
{
    const u8* p = Take(Bytes(count, 4));
    for (u32 i = 0; p && i < count; ++i)
        pValues[i] = static_cast<int>(ReadLittleU32(p + i * 4));
}

void PlatformStream::Get(unsigned int* pValues, u32 count)
{
    const u8* p = Take(Bytes(count, 4));
    for (u32 i = 0; p && i < count; ++i)
        pValues[i] = ReadLittleU32(p + i * 4);
}

void PlatformStream::Get(float* pValues, u32 count)
{
    const u8* p = Take(Bytes(count, 4));
    for (u32 i = 0; p && i < count; ++i)
        pValues[i] = ReadLittleF32(p + i * 4);
}

void PlatformStream::Get(Vector* pValues, u32 count)
{
    const u8* p = Take(Bytes(count, 16));
    for (u32 i = 0; p && i < count; ++i, p += 16)
        pValues[i] = Vector(ReadLittleF32(p), ReadLittleF32(p + 4), ReadLittleF32(p + 8), ReadLittleF32(p + 12));
}

void PlatformStream::Get(Matrix* pValues, u32 count)
{
    const u8* p = Take(Bytes(count, 64));
    for (u32 i = 0; p && i < count; ++i)
    {
        for (int row = 0; row < 4; ++row, p += 16)
            pValues[i].SetRow(row, Vector(ReadLittleF32(p), ReadLittleF32(p + 4), ReadLittleF32(p + 8)));
    }
}

void PlatformStream::Get(ResourceID* pValues, u32 count)
{
    const u8* p = Take(Bytes(count, ResourceID::GuidSize));
    for (u32 i = 0; p && i < count; ++i, p += ResourceID::GuidSize)
    {
        // The id's text is its only field; a blob without the terminator is cut at 36 characters.
        char text[ResourceID::GuidSize];
        std::memcpy(text, p, ResourceID::MaxLength);
        text[ResourceID::MaxLength] = 0;
        pValues[i] = ResourceID(text);
    }
}

int PlatformStream::StringLength() const
{
    if (m_Failed || m_CurrentPos >= m_Capacity)
        return -1;
    const void* pEnd = std::memchr(m_pData + m_CurrentPos, 0, m_Capacity - m_CurrentPos);
    return pEnd ? static_cast<int>(static_cast<const u8*>(pEnd) - (m_pData + m_CurrentPos)) : -1;
}

const char* PlatformStream::GetString()
{
    int length = StringLength();
    // A length of 3 takes 4 bytes, so the terminator is consumed too. For -1 the huge request goes
    // through Take so that its refusal marks the stream failed.
    const u8* p = length >= 0 ? Take(static_cast<u32>(length) + 1) : Take(0xFFFFFFFFu);
    return p ? reinterpret_cast<const char*>(p) : "";
}

void PlatformStream::GetString(char* pBuffer, u32 bufferSize)
{
    int length = StringLength();
    const u8* p = length >= 0 ? Take(static_cast<u32>(length) + 1) : Take(0xFFFFFFFFu);
    // The position has already moved by now, so a null or short buffer still leaves the next read
    // at the following field.
    if (p && pBuffer && bufferSize > 0)
        String::Copy(pBuffer, reinterpret_cast<const char*>(p), bufferSize);
}
