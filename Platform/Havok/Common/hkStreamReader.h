#pragma once
// Byte-stream readers for the kit's loaders.
#include "Platform/Havok/Common/hkReferencedObject.h"

class hkStreamReader : public hkReferencedObject
{
public:
    enum SeekWhence
    {
        STREAM_SET = 0,
        STREAM_CUR = 1,
        STREAM_END = 2
    };

    /// False once the stream has failed or is exhausted.
    virtual hkBool isOk() const = 0;
    /// Returns the number of bytes read (0 at the end or on failure).
    virtual int read(void* buffer, int numBytes) = 0;
    /// Returns the number of bytes skipped. The default reads and drops them.
    virtual int skip(int numBytes);
    virtual hkBool markSupported() const { return false; }
    /// Marks the position; a later `rewindToMark` returns to it while at most `markLimit` bytes
    /// have been read since.
    virtual hkResult setMark(int markLimit) { return HK_FAILURE; }
    virtual hkResult rewindToMark() { return HK_FAILURE; }
    virtual hkBool seekTellSupported() const { return false; }
    virtual hkResult seek(int offset, SeekWhence whence) { return HK_FAILURE; }
    virtual int tell() const { return -1; }
};

/// Buffers another reader (holding a reference to it) and gives marks within the buffer. It only
/// ever calls `isOk`, `read` and `skip` on the reader beneath, so any engine stream can be wrapped.
class hkBufferedStreamReader : public hkStreamReader
{
public:
    explicit hkBufferedStreamReader(hkStreamReader* reader, int bufferSize = 4096);
    ~hkBufferedStreamReader() override;

    hkBool isOk() const override;
    int read(void* buffer, int numBytes) override;
    int skip(int numBytes) override;
    /// Copies up to `numBytes` ahead without consuming them (at most the buffer size).
    int peek(void* buffer, int numBytes);
    hkBool markSupported() const override { return true; }
    /// Fails when `markLimit` exceeds the buffer size.
    hkResult setMark(int markLimit) override;
    /// Fails without a mark or once more than the mark limit was read since it.
    hkResult rewindToMark() override;

private:
    // Moves unread (and marked) bytes to the front and reads until `wanted` bytes are buffered
    // ahead or the reader is done.
    void fill(int wanted);

    hkStreamReader* m_reader;
    char* m_buffer;
    int m_capacity;
    int m_begin = 0; // first byte kept (the mark when set)
    int m_pos = 0;   // next byte to hand out
    int m_end = 0;   // one past the last buffered byte
    int m_markLimit = -1;
    bool m_readerDone = false;
};
