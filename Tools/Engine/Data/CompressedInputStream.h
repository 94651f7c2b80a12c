#pragma once
#include "Tools/Engine/Data/ICompression.h"
#include "Tools/Engine/Data/Stream.h"

/// Reads one compressed block (a big-endian 32-bit byte count, then a zlib stream) from a source
/// stream, never reading past the block. Source and compressor stay the caller's.
class CompressedInputStream : public IInputStream
{
public:
    CompressedInputStream();
    ~CompressedInputStream() override;
    CompressedInputStream(const CompressedInputStream&) = delete;
    CompressedInputStream& operator=(const CompressedInputStream&) = delete;

    /// Reads the count and the first `bufferSize` bytes of the block. 0 when the compressor is busy
    /// or the block is refused (no count, or a count that is not positive).
    int Open(IInputStream* pInputStream, ICompression* pCompression, int bufferSize);
    bool IsOpen() const { return m_pBuffers != nullptr; }

    void Close() override;
    /// Returns `numBytes` or 0; after a short read GetLastNumBytesRead gives what was delivered.
    int Read(void* pBuffer, int numBytes) override;
    int GetLastNumBytesRead() override { return m_LastNumBytesRead; }
    int Skip(int numBytes) override;
    /// The uncompressed length is not known: the buffer size given to Open.
    int GetLength() override { return m_BufferSize; }

private:
    void Release();
    void Refill();

    IInputStream* m_pIInputStream;
    ICompression* m_pICompression;
    void* m_pBuffers;
    int m_NumBuffers;
    int m_BufferSize;
    int m_CurrentBuffer;
    int m_EndOfStreamHit;
    int m_CompressedStreamLen;
    int m_CompressedReadSoFar;
    int m_LastNumBytesRead;
    int m_Finished; // the zlib stream ended or failed
};
