#pragma once
#include "Tools/Engine/Data/Stream.h"

/// Collects writes in a caller's buffer (32-byte aligned, a multiple of 32 long, not owned) and
/// commits the whole buffer as one NAND file at Close: written under "/tmp", then moved into the
/// home directory, so a failure never touches the home directory's file.
class WiiNandOutputStream : public ISeekableOutputStream
{
public:
    WiiNandOutputStream(char* pBuffer, unsigned long bufferSize);
    /// Commits when still open.
    ~WiiNandOutputStream() override;

    /// Nothing touches NAND yet; 1 unless there is no buffer.
    int Open(const char* fileName);
    /// Commits the file. A stream one of whose writes failed commits nothing and keeps a failure
    /// code: only a buffer written whole reaches NAND.
    void Close() override;
    /// Closes without committing (the data was not written whole); the error code is set.
    void Discard();
    /// 1 when copied, 0 (writing nothing) when it would pass the buffer's end.
    int Write(const void* pBuffer, int numBytes) override;
    int GetLastNumBytesWritten() override { return static_cast<int>(m_LastNumBytesWritten); }
    /// Moves within the buffer (SeekOrigin_End counts from the buffer's end, like the memory
    /// streams); a target outside it leaves the position and returns 0.
    int Seek(SeekOrigin origin, int numBytes) override;
    unsigned int Tell() override { return static_cast<unsigned int>(m_BufferOffset); }
    /// 0 after a successful commit; the failing step's NAND result otherwise.
    long GetErrorCode() const { return m_ErrorCode; }
    /// True once a write was refused since Open.
    bool HasWriteFailed() const { return m_WriteFailed; }

private:
    void Commit();

    char* m_pBuffer;
    char m_FilePath[64];
    long m_LastNumBytesWritten;
    unsigned long m_BufferSize;
    unsigned long m_BufferOffset;
    long m_ErrorCode;
    bool m_Opened;
    bool m_WriteFailed;
};
