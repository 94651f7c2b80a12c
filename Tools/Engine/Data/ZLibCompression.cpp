/*
 * Packs and unpacks zlib data, either in one call on whole buffers or in fragments through a
 * stream kept in the object. The one-call pair works on a local z_stream and leaves the object's
 * state alone, so it can run while a streamed task is open. A streamed task goes from a start
 * call, through rounds of setting fragments and calling ProcessFragments, to the matching end
 * call. CurrentState records which kind is open, and one object holds one task at a time. Hooks on
 * both kinds of stream send zlib's memory requests to the engine allocator.
 */
#include "Tools/Engine/Data/ZLibCompression.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

namespace
{
Heap* ZLibHeap()
{
    // Looked up again for each allocation instead of being cached, because the overflow heap may
    // appear after the first stream was made.
    MemoryManager& manager = MemoryManager::Instance();
    Heap* pHeap = manager.GetOverflowHeap();
    return pHeap ? pHeap : manager.GetHeap("Engine");
}

voidpf ZLibAlloc(voidpf, uInt items, uInt size)
{
    Heap* pHeap = ZLibHeap();
    AllocationScope scope(pHeap ? pHeap->GetName() : "Engine", "ZLib");
    return VQmalloc(static_cast<unsigned long>(items) * size, __FILE__, __LINE__);
}

void ZLibFree(voidpf, voidpf pMemory)
{
    VQfree(pMemory);
}

void InstallHooks(z_stream* pStream)
{
    // zlib reads these fields during deflateInit and inflateInit and falls back to its own
    // allocator when zalloc is null. They must therefore be set after the struct is zeroed and
    // before the init call.
    pStream->zalloc = ZLibAlloc;
    pStream->zfree = ZLibFree;
    pStream->opaque = Z_NULL;
}
} // namespace

ZLibCompression::ZLibCompression() : CurrentState(None), InputStreamEnded(0)
{
    ResetStream();
}

ZLibCompression::~ZLibCompression()
{
    // A stream left open still owns zlib's internal state, and the two kinds need different end
    // calls. In state None there is nothing to free.
    if (CurrentState == StreamCompress)
        deflateEnd(&ZStream);
    else if (CurrentState == StreamDecompress)
        inflateEnd(&ZStream);
}

void ZLibCompression::ResetStream()
{
    std::memset(&ZStream, 0, sizeof(ZStream));
    InstallHooks(&ZStream);
}

int ZLibCompression::GetZLibLevel(CompressionLevelID level)
{
    switch (level)
    {
    case COMPLEVEL_FASTEST:
        return 1;
    case COMPLEVEL_FAST:
        return 3;
    case COMPLEVEL_NORMAL:
        return 6;
    case COMPLEVEL_MAX:
        return 9;
    default:
        return 0;
    }
}

// The output buffer must have room for uncompressedSize bytes, since that is the limit given to
// zlib. Data that does not shrink enough gives 0: a single input byte already needs a 2-byte
// header and a 4-byte checksum, so it cannot fit in one byte.
int ZLibCompression::Compress(const void* pUncompressed, int uncompressedSize, void* pCompressed,
                              CompressionLevelID level)
{
    if (uncompressedSize < 0 || !pUncompressed || !pCompressed)
        return 0;
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    InstallHooks(&stream);
    if (deflateInit(&stream, GetZLibLevel(level)) != Z_OK)
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(pUncompressed));
    stream.avail_in = static_cast<uInt>(uncompressedSize);
    stream.next_out = static_cast<Bytef*>(pCompressed);
    stream.avail_out = static_cast<uInt>(uncompressedSize);
    int result = deflate(&stream, Z_FINISH);
    int produced = static_cast<int>(stream.total_out);
    deflateEnd(&stream);
    // Output that did not fit leaves a truncated stream, which must not pass for a result.
    return result == Z_STREAM_END ? produced : 0;
}

int ZLibCompression::Decompress(void* pUncompressed, int uncompressedCapacity, const void* pCompressed,
                                int compressedSize)
{
    if (uncompressedCapacity < 0 || compressedSize < 0 || !pUncompressed || !pCompressed)
        return 0;
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    InstallHooks(&stream);
    if (inflateInit(&stream) != Z_OK)
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(pCompressed));
    stream.avail_in = static_cast<uInt>(compressedSize);
    stream.next_out = static_cast<Bytef*>(pUncompressed);
    stream.avail_out = static_cast<uInt>(uncompressedCapacity);
    // Z_FINISH fits here because the whole input and all the output space are supplied at once, so
    // no second call follows.
    inflate(&stream, Z_FINISH);
    int produced = static_cast<int>(stream.total_out);
    inflateEnd(&stream);
    return produced;
}

int ZLibCompression::StartDecompressStream()
{
    VQASSERT(CurrentState == None, "%s task already in progress on this object.",
             CurrentState == StreamCompress ? "Compression" : "Decompression");
    if (CurrentState != None)
        return 0;
    // This clears the fragment pointers too, so input and output fragments have to be set after
    // the start call, not before it.
    ResetStream();
    if (inflateInit(&ZStream) != Z_OK)
        return 0;
    CurrentState = StreamDecompress;
    return 1;
}

int ZLibCompression::StartCompressStream(CompressionLevelID level)
{
    VQASSERT(CurrentState == None, "%s task already in progress on this object.",
             CurrentState == StreamCompress ? "Compression" : "Decompression");
    if (CurrentState != None)
        return 0;
    ResetStream();
    if (deflateInit(&ZStream, GetZLibLevel(level)) != Z_OK)
        return 0;
    // Set after a successful init, so that a failed start leaves the state at None and the
    // destructor does not end a stream that was never opened.
    CurrentState = StreamCompress;
    InputStreamEnded = 0;
    return 1;
}

int ZLibCompression::EndDecompressStream()
{
    VQASSERT(CurrentState == StreamDecompress, "No decompression in progress.");
    if (CurrentState != StreamDecompress)
        return 0;
    // The total has to be taken before ResetStream zeroes the struct.
    int total = static_cast<int>(ZStream.total_out);
    inflateEnd(&ZStream);
    ResetStream();
    CurrentState = None;
    InputStreamEnded = 0;
    return total;
}

int ZLibCompression::EndCompressStream()
{
    VQASSERT(CurrentState == StreamCompress, "No compression in progress.");
    if (CurrentState != StreamCompress)
        return 0;
    int total = static_cast<int>(ZStream.total_out);
    // deflateEnd throws away output still pending inside zlib. To get a complete stream, end the
    // input with a null fragment and call ProcessFragments until it returns 0 before coming here.
    deflateEnd(&ZStream);
    ResetStream();
    CurrentState = None;
    InputStreamEnded = 0;
    return total;
}

void ZLibCompression::SetOutputFragmentBuffer(void* pBuffer, int size)
{
    VQASSERT(pBuffer, "Invalid parameter.");
    VQASSERT(ZStream.avail_out == 0, "The currently set output fragment is not empty");
    if (!pBuffer || size < 0)
        size = 0;
    ZStream.next_out = static_cast<Bytef*>(pBuffer);
    ZStream.avail_out = static_cast<uInt>(size);
}

void ZLibCompression::SetInputFragmentBuffer(const void* pBuffer, int size)
{
    VQASSERT(ZStream.avail_in == 0, "The currently set input fragment is not empty");
    if (CurrentState == StreamCompress)
    {
        VQASSERT(!InputStreamEnded, "Input stream was ended, no more input data allowed.\r\n This may be caused by "
                                    "accidentally calling this function previously with lpFragmentBuffer == NULL.");
        // While compressing, a null buffer is the end-of-input signal: later ProcessFragments
        // calls pass Z_FINISH, which makes zlib flush and write the trailer.
        if (!pBuffer)
        {
            InputStreamEnded = 1;
            ZStream.next_in = Z_NULL;
            ZStream.avail_in = 0;
            return;
        }
    }
    else
    {
        VQASSERT(pBuffer, "Invalid parameter.");
    }
    if (!pBuffer || size < 0)
        size = 0;
    ZStream.next_in = static_cast<Bytef*>(const_cast<void*>(pBuffer));
    ZStream.avail_in = static_cast<uInt>(size);
}

// Returns 1 while the stream can go on, and 0 at its end, on an error or with no task open. zlib
// reports an error code when it can make no progress, so supply input or output space between
// calls.
int ZLibCompression::ProcessFragments(int* pOutputWritten, int* pInputRead, int* pTotalOutput, int* pTotalInput)
{
    VQASSERT(CurrentState != None, "ProcessFragments() called outside of Start*Stream() and End*Stream().");
    uInt outBefore = ZStream.avail_out;
    uInt inBefore = ZStream.avail_in;
    int result = 0;
    if (CurrentState == StreamDecompress)
    {
        int code = inflate(&ZStream, Z_NO_FLUSH);
        if (code == Z_OK)
            result = 1;
        else if (code != Z_STREAM_END)
            VQASSERT(false, "ZLib inflate() returned the following error: %i", code);
    }
    else if (CurrentState == StreamCompress)
    {
        int code = deflate(&ZStream, InputStreamEnded ? Z_FINISH : Z_NO_FLUSH);
        if (code == Z_OK)
            result = 1;
        else if (code != Z_STREAM_END)
            VQASSERT(false, "ZLib deflate() returned the following error: %i", code);
    }
    // The counts for this call come from how far the remaining space shrank: 4096 bytes free
    // before and 1000 after means 3096 written.
    if (pOutputWritten)
        *pOutputWritten = static_cast<int>(outBefore - ZStream.avail_out);
    if (pInputRead)
        *pInputRead = static_cast<int>(inBefore - ZStream.avail_in);
    if (pTotalOutput)
        *pTotalOutput = static_cast<int>(ZStream.total_out);
    if (pTotalInput)
        *pTotalInput = static_cast<int>(ZStream.total_in);
    return result;
}
