#pragma once
#include "Tools/Engine/Data/ICompression.h"
#include "Tools/Engine/Data/Stream.h"

/// Writes one compressed block (a big-endian 32-bit byte count, then a zlib stream) at the
/// destination's position. The count is a placeholder (0xFFFFFFFF) until Close, or the destructor,
/// finishes the block and writes it back. Destination and compressor stay the caller's.
class CompressedOutputStream : public IOutputStream
{
public:
    CompressedOutputStream();
    ~CompressedOutputStream() override;
    CompressedOutputStream(const CompressedOutputStream&) = delete;
    CompressedOutputStream& operator=(const CompressedOutputStream&) = delete;

    /// 0 when the compressor is busy.
    int Open(ISeekableOutputStream* pOutputStream, ICompression* pCompression, ICompression::CompressionLevelID level,
             int bufferSize);

    void Close() override;
    /// Compressed bytes reach the destination in whole buffers until Close.
    int Write(const void* pBuffer, int numBytes) override;
    int GetLastNumBytesWritten() override { return m_LastNumBytesWritten; }

private:
    void Finish();
    void ResetOutputFragment();

    ISeekableOutputStream* m_pISeekableOutputStream;
    ICompression* m_pICompression;
    void* m_pBuffers;
    int m_NumBuffers;
    int m_BufferSize;
    int m_CurrentBuffer;
    unsigned int m_TopOfStreamOffset;
    int m_LastNumBytesWritten;
};
