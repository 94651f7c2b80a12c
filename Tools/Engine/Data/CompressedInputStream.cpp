/*
 * Decompresses a length-prefixed block on demand, straight into the caller's memory. Open starts
 * the compressor's task, reads the count and loads the first input fragment; Read then runs the
 * compressor and calls Refill whenever that fragment is used up. The compressor keeps its state
 * between calls, so one task spans all reads until Close or the destructor ends it. A non-null
 * buffer is what marks the stream as open.
 */
#include "Tools/Engine/Data/CompressedInputStream.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMemory.h"

CompressedInputStream::CompressedInputStream()
    : m_pIInputStream(nullptr), m_pICompression(nullptr), m_pBuffers(nullptr), m_NumBuffers(0), m_BufferSize(0),
      m_CurrentBuffer(0), m_EndOfStreamHit(0), m_CompressedStreamLen(0), m_CompressedReadSoFar(0),
      m_LastNumBytesRead(0), m_Finished(0)
{
}

CompressedInputStream::~CompressedInputStream()
{
    Release();
}

void CompressedInputStream::Release()
{
    // The buffer pointer guards the whole cleanup, so the destructor running after Close does not
    // end the task a second time.
    if (m_pBuffers)
    {
        if (m_pICompression)
            m_pICompression->EndDecompressStream();
        VQfree(m_pBuffers);
        m_pBuffers = nullptr;
    }
}

int CompressedInputStream::Open(IInputStream* pInputStream, ICompression* pCompression, int bufferSize)
{
    if (!pInputStream || !pCompression || bufferSize <= 0)
        return 0;
    m_pIInputStream = pInputStream;
    m_pICompression = pCompression;
    if (!m_pICompression->StartDecompressStream())
    {
        m_pIInputStream = nullptr;
        m_pICompression = nullptr;
        return 0;
    }
    m_pBuffers = VQmalloc(static_cast<unsigned long>(bufferSize), __FILE__, __LINE__);
    unsigned char count[4];
    int got = m_pBuffers ? m_pIInputStream->Read(count, 4) : 0;
    int length = got == 4 ? Endian::ReadBigS32(count) : 0;
    if (got == 4)
        VQASSERT(length > 0, "Compressed streams of unknown size are not supported.");
    // A block without a usable count is refused: the task ends and the buffer goes, so the
    // compressor can be used again.
    if (got != 4 || length <= 0)
    {
        Release();
        m_pIInputStream = nullptr;
        m_pICompression = nullptr;
        return 0;
    }
    m_NumBuffers = 1;
    m_CurrentBuffer = 0;
    m_BufferSize = bufferSize;
    m_CompressedStreamLen = length;
    m_CompressedReadSoFar = 0;
    m_EndOfStreamHit = 0;
    m_Finished = 0;
    // The first fragment is loaded here because Read runs the compressor before it looks at
    // whether input is needed.
    Refill();
    return 1;
}

void CompressedInputStream::Refill()
{
    // Requests are capped by what is left of the block, so bytes after it stay unread in the
    // source. A 2500-byte block with a 1024-byte buffer is fetched as 1024, 1024 and 452, and the
    // third fetch sets the end flag.
    int want = m_CompressedStreamLen - m_CompressedReadSoFar;
    if (want > m_BufferSize)
        want = m_BufferSize;
    int got = want > 0 ? m_pIInputStream->Read(m_pBuffers, want) : 0;
    if (got < 0)
        got = 0;
    if (got > want)
        got = want;
    m_CompressedReadSoFar += got;
    // A short read from the source also counts as the end, so Read does not ask for more.
    if (got < want || m_CompressedReadSoFar >= m_CompressedStreamLen)
        m_EndOfStreamHit = 1;
    m_pICompression->SetInputFragmentBuffer(m_pBuffers, got);
}

void CompressedInputStream::Close()
{
    Release();
    m_pIInputStream = nullptr;
    m_pICompression = nullptr;
    m_NumBuffers = 0;
    m_BufferSize = 0;
    m_CurrentBuffer = 0;
    m_EndOfStreamHit = 0;
    m_CompressedStreamLen = 0;
    m_CompressedReadSoFar = 0;
    m_Finished = 0;
}

int CompressedInputStream::Read(void* pBuffer, int numBytes)
{
    // Once the zlib stream has ended (or failed) nothing more comes; the compressor is not asked
    // again, since its last output fragment may still have room.
    if (!m_pBuffers || m_Finished || numBytes <= 0 || !pBuffer)
    {
        m_LastNumBytesRead = 0;
        return 0;
    }
    m_pICompression->SetOutputFragmentBuffer(pBuffer, numBytes);
    while (m_pICompression->GetOutputFragmentBytesLeft() > 0)
    {
        if (!m_pICompression->ProcessFragments(nullptr, nullptr, nullptr, nullptr))
        {
            m_EndOfStreamHit = 1;
            VQASSERT(m_pICompression->GetInputFragmentBytesLeft() == 0,
                     "More compressed data was read than was processed in decompression.");
            // The stream may end in the same step that fills the request, which still counts as
            // success. If 100 bytes were asked for and only 60 came, the result is 0 and the last
            // count is 60.
            int produced = numBytes - m_pICompression->GetOutputFragmentBytesLeft();
            m_LastNumBytesRead = produced;
            m_Finished = 1;
            return produced == numBytes ? numBytes : 0;
        }
        // Refill overwrites the same buffer the compressor reads from, so it must wait until every
        // input byte has been consumed.
        if (m_pICompression->GetInputFragmentBytesLeft() == 0 && !m_EndOfStreamHit)
            Refill();
    }
    m_LastNumBytesRead = numBytes;
    return numBytes;
}

int CompressedInputStream::Skip(int numBytes)
{
    // Skipped data still has to be decompressed, so it goes through Read into a scratch buffer,
    // 2500 bytes as 1024, 1024 and 452. Those reads change the last count, which is put back at
    // the end so that it still describes the caller's own last Read.
    int saved = m_LastNumBytesRead;
    char scratch[1024];
    int result = 1;
    while (numBytes > 0)
    {
        int chunk = numBytes < static_cast<int>(sizeof(scratch)) ? numBytes : static_cast<int>(sizeof(scratch));
        if (Read(scratch, chunk) != chunk)
        {
            result = 0;
            break;
        }
        numBytes -= chunk;
    }
    m_LastNumBytesRead = saved;
    return result;
}
