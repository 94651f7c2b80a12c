#pragma once
#include "Tools/Engine/Data/Stream.h"

/// Reads one whole NAND file of the home directory into a caller's buffer at Open, then serves
/// reads from memory. The buffer (32-byte aligned, a multiple of 32 long) is not owned.
class WiiNandInputStream : public ISeekableInputStream
{
public:
    WiiNandInputStream(char* pBuffer, unsigned long bufferSize);

    /// 1 when the file was read (or `fileName` is null: the buffer is used as it is), 0 on a NAND
    /// failure (see GetErrorCode) or a file longer than the buffer.
    int Open(const char* fileName);
    void Close() override {}
    /// 0 without reading when the request would pass the buffer's end.
    int Read(void* pBuffer, int numBytes) override;
    int GetLastNumBytesRead() override { return static_cast<int>(m_LastNumBytesRead); }
    int Skip(int numBytes) override;
    int GetLength() override { return static_cast<int>(m_BufferSize); }
    /// Moves within the buffer (SeekOrigin_End counts from the buffer's end, like the memory
    /// streams); a target outside it leaves the position and returns 0.
    int Seek(SeekOrigin origin, int numBytes) override;
    unsigned int Tell() override { return static_cast<unsigned int>(m_BufferOffset); }
    long GetErrorCode() const { return m_ErrorCode; }

private:
    bool IsInBounds(int numBytes);

    char* m_pBuffer;
    char m_FilePath[64];
    long m_LastNumBytesRead;
    unsigned long m_BufferSize;
    unsigned long m_BufferOffset;
    long m_ErrorCode;
};
