#pragma once
// The cursor over a packed little-endian blob of editor object data ("System.Byte[]", such as every
// resource's "ResourceData"). The blob is not owned: it lives in the object document's binary data.
#include "Platform/Console/Types.h"

class Vector;
class Matrix;
class ResourceID;

/// Every read is bounds-checked: one that would pass the blob's end reads nothing, leaves its
/// destination as the caller set it and marks the stream failed; later reads then do nothing either,
/// so a short or damaged blob leaves the caller's defaults in place.
class PlatformStream
{
public:
    /// Asserts when `size` is 0; a null blob is treated as empty.
    PlatformStream(const void* pData, u32 size);
    ~PlatformStream() {}
    PlatformStream(const PlatformStream&) = delete;
    PlatformStream& operator=(const PlatformStream&) = delete;

    /// Raw bytes, unconverted.
    void Get(void* pDestination, u32 numBytes);
    void Get(int* pValues, u32 count);
    void Get(unsigned int* pValues, u32 count);
    void Get(float* pValues, u32 count);
    void Get(Vector* pValues, u32 count);
    /// Four vectors per matrix, set as rows 0 to 3; each vector's fourth float is dropped.
    void Get(Matrix* pValues, u32 count);
    /// 37 bytes per id, copied as they are and terminated within the id.
    void Get(ResourceID* pValues, u32 count);
    /// The zero-terminated text in place, moving past its terminator; "" (and failed) when no
    /// terminator lies before the blob's end.
    const char* GetString();
    /// The next string cut to the buffer (always terminated); the position moves past the whole
    /// string. On failure the buffer is left as it was.
    void GetString(char* pBuffer, u32 bufferSize);

    u32 GetPosition() const { return m_CurrentPos; }
    u32 GetCapacity() const { return m_Capacity; }
    /// True once a read was refused.
    bool HasFailed() const { return m_Failed; }
    /// Marks the stream failed, for a reader that found the data invalid: later reads do nothing.
    void Fail() { m_Failed = true; }

private:
    /// The bytes at the read position when `numBytes` more fit, advancing past them; else null.
    const u8* Take(u32 numBytes);
    /// The length of the string at the read position, or -1 when it has no terminator in the blob.
    int StringLength() const;

    const u8* m_pData;
    u32 m_Capacity;
    u32 m_CurrentPos;
    bool m_Failed;
};
