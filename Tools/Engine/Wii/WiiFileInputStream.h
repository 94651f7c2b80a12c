#pragma once
#include "Platform/Console/DVD.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Lock.h"

/// A seekable stream over one disc file. Reads the disc library can take as they are go straight
/// into the caller's buffer; the rest pass through a shared bounce buffer.
class FileInputStream : public ISeekableInputStream
{
public:
    enum
    {
        PATH_SIZE = 260,
        ALIGNED_BUFFER_SIZE = 524288,
        OVERFLOW_BUFFER_SIZE = 0x8000,
    };

    /// The first stream constructed allocates the shared bounce buffer in the heap "Engine".
    FileInputStream();
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    /// 1 opened, 0 when the file does not exist (no assert). Paths may use backslashes.
    int Open(const char* path);
    /// Copies at most `outputSize` - 1 characters with backslashes turned into slashes, terminated.
    static void FixPath(char* pOutput, const char* pInput, int outputSize);

    void Close() override;
    /// The count is clamped to the bytes left in the file; returns the bytes delivered.
    int Read(void* pBuffer, int numBytes) override;
    int GetLastNumBytesRead() override { return static_cast<int>(m_LastNumBytesRead); }
    /// Stops at the end of the file; always 1.
    int Skip(int numBytes) override;
    int GetLength() override { return static_cast<int>(m_FileSize); }
    /// Clamps the target to the file; `SeekOrigin_End` counts a positive `numBytes` back from the
    /// end.
    int Seek(SeekOrigin origin, int numBytes) override;
    unsigned int Tell() override { return m_CurrentFilePos; }

    /// The per-frame disc check (main thread).
    static void HandleErrors();
    static void ForceThreadedErrorDisplay(bool force);

private:
    int ReadThroughBuffer(char* pBuffer, unsigned int numBytes);

    DVDFileInfo m_DvdFileInfo;
    int m_AllowClose;
    unsigned int m_LastNumBytesRead;
    unsigned int m_CurrentFilePos;
    unsigned int m_FileSize;
    int m_EntryNumber;

    static char* m_pAlignedBuffer;
    static Lock m_AlignedBufferLock;
    static int m_BufferInUse;
};
