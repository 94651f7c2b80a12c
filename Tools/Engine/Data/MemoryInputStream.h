#pragma once
#include "Tools/Engine/Data/Stream.h"

/// A readable stream over a memory block, either borrowed from the caller or allocated (and
/// freed) by the stream itself.
class MemoryInputStream : public ISeekableInputStream
{
public:
    MemoryInputStream();
    ~MemoryInputStream() override;
    MemoryInputStream(const MemoryInputStream&) = delete;
    MemoryInputStream& operator=(const MemoryInputStream&) = delete;

    /// Allocates an owned block of `dataLen` bytes in the calling thread's current heap; fill it
    /// through Lock.
    void Initialize(int dataLen);
    /// Reads from the caller's block, which must outlive the stream and is never freed here.
    void Initialize(char* pBuffer, int bufferLength);

    /// Direct access to the whole block; every other operation asserts until Unlock.
    int Lock(char** pData, int* pDataLen);
    void Unlock();

    void Close() override;
    /// Copies what is left, up to `numBytes`; 0 at the end.
    int Read(void* pBuffer, int numBytes) override;
    int GetLastNumBytesRead() override { return m_LastNumBytesRead; }
    int Skip(int numBytes) override;
    int GetLength() override { return m_DataLen; }
    int Seek(SeekOrigin origin, int numBytes) override;
    unsigned int Tell() override { return static_cast<unsigned int>(m_CurrentPos); }

private:
    void FreeOwnedBlock();

    char* m_pData;
    int m_DataLen;
    int m_CurrentPos;
    int m_IsLocked;
    int m_LastNumBytesRead;
    int m_BufferPassedIn;
};
