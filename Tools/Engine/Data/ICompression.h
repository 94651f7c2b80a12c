#pragma once

/// One-shot and streamed compression. In the streamed mode the caller feeds input fragments and
/// drains output fragments between a Start*Stream and its End*Stream; one task at a time.
class ICompression
{
public:
    enum CompressionLevelID
    {
        COMPLEVEL_NONE = 0,
        COMPLEVEL_FASTEST = 1,
        COMPLEVEL_FAST = 2,
        COMPLEVEL_NORMAL = 3,
        COMPLEVEL_MAX = 4,
    };

    virtual ~ICompression() {}
    /// Compresses into at most `uncompressedSize` bytes; returns the compressed size, 0 when the
    /// stream could not be finished in that room.
    virtual int Compress(const void* pUncompressed, int uncompressedSize, void* pCompressed,
                         CompressionLevelID level) = 0;
    /// Returns the bytes produced.
    virtual int Decompress(void* pUncompressed, int uncompressedCapacity, const void* pCompressed,
                           int compressedSize) = 0;
    /// 1 started, 0 refused (a task is in progress).
    virtual int StartDecompressStream() = 0;
    /// Total bytes produced, 0 when no decompression was in progress.
    virtual int EndDecompressStream() = 0;
    virtual int StartCompressStream(CompressionLevelID level) = 0;
    virtual int EndCompressStream() = 0;
    /// Only once the previous output fragment is full.
    virtual void SetOutputFragmentBuffer(void* pBuffer, int size) = 0;
    virtual int GetOutputFragmentBytesLeft() = 0;
    /// Only once the previous input fragment is consumed. During a compression a null buffer ends
    /// the input.
    virtual void SetInputFragmentBuffer(const void* pBuffer, int size) = 0;
    virtual int GetInputFragmentBytesLeft() = 0;
    /// Runs the task over the current fragments. Returns 1 while the stream goes on, 0 when it
    /// has ended or failed. Each out-pointer may be null.
    virtual int ProcessFragments(int* pOutputWritten, int* pInputRead, int* pTotalOutput, int* pTotalInput) = 0;
};
