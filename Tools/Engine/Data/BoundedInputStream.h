#pragma once
#include "Tools/Engine/Data/Stream.h"

/// A window (origin, length) over another seekable stream, which stays the caller's. The base
/// must not be moved by anything else while the window is in use.
class BoundedInputStream : public ISeekableInputStream
{
public:
    BoundedInputStream();
    ~BoundedInputStream() override;
    BoundedInputStream(const BoundedInputStream&) = delete;
    BoundedInputStream& operator=(const BoundedInputStream&) = delete;

    /// Positions the base stream at `dataOrigin`.
    void Initialize(ISeekableInputStream* pInputStream, int dataOrigin, int dataLen);

    /// Leaves the base stream open.
    void Close() override {}
    /// Returns the count clamped to the window, whatever the base delivered (the next operation's
    /// position check catches a short base read).
    int Read(void* pBuffer, int numBytes) override;
    int GetLastNumBytesRead() override { return m_LastNumBytesRead; }
    int Skip(int numBytes) override;
    int GetLength() override { return m_DataLen; }
    int Seek(SeekOrigin origin, int numBytes) override;
    /// Relative to the window's origin.
    unsigned int Tell() override { return static_cast<unsigned int>(m_CurrentPos - m_DataOrigin); }
    /// The position in the base stream (a package file offset, for a window over one).
    unsigned int TellAbsolute() const { return static_cast<unsigned int>(m_CurrentPos); }

private:
    int m_DataLen;
    int m_DataOrigin;
    int m_LastNumBytesRead;
    ISeekableInputStream* m_pInputStream;
    int m_CurrentPos;
};
