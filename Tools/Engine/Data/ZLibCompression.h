#pragma once
#include "Tools/Engine/Data/ICompression.h"

#include <zlib.h>

/// zlib behind ICompression. Its state lives in the engine's heaps ("Overflow", or "Engine" before
/// the memory manager has made the overflow heap), whichever thread compresses.
class ZLibCompression : public ICompression
{
public:
    enum State
    {
        None = 0,
        StreamCompress = 1,
        StreamDecompress = 2,
    };

    ZLibCompression();
    ~ZLibCompression() override;
    ZLibCompression(const ZLibCompression&) = delete;
    ZLibCompression& operator=(const ZLibCompression&) = delete;

    /// The zlib level of a level id; unknown ids give 0 (stored).
    static int GetZLibLevel(CompressionLevelID level);

    int Compress(const void* pUncompressed, int uncompressedSize, void* pCompressed, CompressionLevelID level) override;
    int Decompress(void* pUncompressed, int uncompressedCapacity, const void* pCompressed, int compressedSize) override;
    int StartDecompressStream() override;
    int EndDecompressStream() override;
    int StartCompressStream(CompressionLevelID level) override;
    int EndCompressStream() override;
    void SetOutputFragmentBuffer(void* pBuffer, int size) override;
    int GetOutputFragmentBytesLeft() override { return static_cast<int>(ZStream.avail_out); }
    void SetInputFragmentBuffer(const void* pBuffer, int size) override;
    int GetInputFragmentBytesLeft() override { return static_cast<int>(ZStream.avail_in); }
    int ProcessFragments(int* pOutputWritten, int* pInputRead, int* pTotalOutput, int* pTotalInput) override;

private:
    void ResetStream();

    State CurrentState;
    z_stream ZStream;
    int InputStreamEnded;
};
