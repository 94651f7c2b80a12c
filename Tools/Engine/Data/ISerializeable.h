#pragma once
#include "Tools/Engine/Data/Stream.h"

/// A save object: owns a fixed buffer (32-byte aligned, a multiple of 32 bytes long) and writes
/// itself into, and reads itself from, a stream over that buffer.
class ISerializeable
{
public:
    ISerializeable() : m_pBuffer(nullptr), m_BufferSize(0) {}
    virtual ~ISerializeable() {}
    /// Non-zero when the whole object was written.
    virtual int SaveData(ISeekableOutputStream* pStream) = 0;
    /// Non-zero when the object was read; the load's result.
    virtual int LoadData(ISeekableInputStream* pStream) = 0;
    virtual char* GetBuffer() { return m_pBuffer; }
    virtual unsigned int GetBufferSize() { return m_BufferSize; }

protected:
    char* m_pBuffer;
    unsigned int m_BufferSize;
};
