#pragma once
#include "Tools/Engine/Data/Stream.h"

/// A window (origin, length) over another seekable output stream, which stays the caller's; it is
/// neither closed nor flushed here.
class BoundedOutputStream : public ISeekableOutputStream
{
public:
    BoundedOutputStream();
    ~BoundedOutputStream() override;
    BoundedOutputStream(const BoundedOutputStream&) = delete;
    BoundedOutputStream& operator=(const BoundedOutputStream&) = delete;

    /// Checks that the base can seek to the window's end, then positions it at `dataOrigin`.
    void Initialize(ISeekableOutputStream* pOutputStream, int dataOrigin, int dataLen);

    void Close() override;
    /// Writes what fits in the window; a clipped write asserts and returns 0.
    int Write(const void* pBuffer, int numBytes) override;
    int GetLastNumBytesWritten() override { return m_LastNumBytesWritten; }
    int Seek(SeekOrigin origin, int numBytes) override;
    /// Relative to the window's origin.
    unsigned int Tell() override { return static_cast<unsigned int>(m_CurrentPos - m_DataOrigin); }

private:
    ISeekableOutputStream* m_pBaseOutputStream;
    int m_DataOrigin;
    int m_DataLen;
    int m_CurrentPos;
    int m_IsLocked;
    int m_LastNumBytesWritten;
};
