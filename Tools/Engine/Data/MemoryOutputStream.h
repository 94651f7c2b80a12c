#pragma once
#include "Tools/Engine/Data/Stream.h"

/// A writable stream into a caller's block; the block is never owned.
class MemoryOutputStream : public ISeekableOutputStream
{
public:
    MemoryOutputStream();
    ~MemoryOutputStream() override;
    MemoryOutputStream(const MemoryOutputStream&) = delete;
    MemoryOutputStream& operator=(const MemoryOutputStream&) = delete;

    void Initialize(char* pBuffer, int bufferLength);

    /// Forgets the block; the caller still owns it.
    void Close() override;
    /// Writes what fits; a clipped write asserts and returns 0 with the bytes that fitted counted.
    int Write(const void* pBuffer, int numBytes) override;
    int GetLastNumBytesWritten() override { return m_LastNumBytesWritten; }
    int Seek(SeekOrigin origin, int numBytes) override;
    unsigned int Tell() override { return static_cast<unsigned int>(m_CurrentPos); }

private:
    char* m_pData;
    int m_DataLen;
    int m_CurrentPos;
    int m_LastNumBytesWritten;
};
