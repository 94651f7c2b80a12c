/*
 * Gives byte-exact reads over a disc drive that needs aligned addresses, sizes and offsets. Open
 * resolves the path and takes the file's size; Read clamps the request and either hands the
 * caller's buffer to WiiDVDReader or goes through ReadThroughBuffer, which reads whole blocks into
 * a bounce buffer and copies out the wanted bytes. The streams share one bounce buffer, guarded by
 * m_AlignedBufferLock and m_BufferInUse. Skip and Seek just move the position, which stays between
 * 0 and the file size.
 */
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"

#include <cstdint>
#include <cstring>

char* FileInputStream::m_pAlignedBuffer = nullptr;
Lock FileInputStream::m_AlignedBufferLock;
int FileInputStream::m_BufferInUse = 0;

namespace
{
const unsigned int kBlock = 32;

bool IsAligned32(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (kBlock - 1)) == 0;
}

// "Overflow" once the memory manager has made it, "Engine" during start-up.
const char* OverflowHeapName()
{
    Heap* pHeap = MemoryManager::Instance().GetOverflowHeap();
    return pHeap ? pHeap->GetName() : "Engine";
}

// A skip or seek past either end of the file stops at that end; neither reports it.
unsigned int ClampToFile(long long target, unsigned int fileSize)
{
    // With a file of 1000 bytes, a target of -5 gives 0 and 1200 gives 1000. The negative case
    // must go first, as the cast below would turn it into a huge offset.
    if (target < 0)
        return 0;
    return target > fileSize ? fileSize : static_cast<unsigned int>(target);
}
} // namespace

FileInputStream::FileInputStream()
    : m_DvdFileInfo(), m_AllowClose(0), m_LastNumBytesRead(0), m_CurrentFilePos(0), m_FileSize(0), m_EntryNumber(-1)
{
    m_DvdFileInfo.hostFd = -1;
    ScopeLock lock(m_AlignedBufferLock);
    // Tested under the lock, so two streams built at once on different threads do not both
    // allocate. If the allocation fails, the next stream built tries again.
    if (!m_pAlignedBuffer)
    {
        AllocationScope scope("Engine", "FileInputStream");
        m_pAlignedBuffer = static_cast<char*>(VQmalloc(ALIGNED_BUFFER_SIZE, __FILE__, __LINE__));
        if (m_pAlignedBuffer)
            std::memset(m_pAlignedBuffer, 0, ALIGNED_BUFFER_SIZE);
    }
}

FileInputStream::~FileInputStream()
{
    Close();
}

void FileInputStream::FixPath(char* pOutput, const char* pInput, int outputSize)
{
    if (!pOutput || outputSize <= 0)
        return;
    int i = 0;
    // Stops one short of outputSize to leave room for the terminator: "a\b" with a size of 3
    // becomes "a/". A null input gives an empty string.
    for (; pInput && pInput[i] && i < outputSize - 1; ++i)
        pOutput[i] = pInput[i] == '\\' ? '/' : pInput[i];
    pOutput[i] = 0;
}

int FileInputStream::Open(const char* path)
{
    // A stream can be opened again: the old file is closed first, and the zeroed size makes reads
    // return 0 if the new open fails.
    Close();
    m_CurrentFilePos = 0;
    m_FileSize = 0;
    m_LastNumBytesRead = 0;
    char fixed[PATH_SIZE];
    FixPath(fixed, path, PATH_SIZE);
    m_EntryNumber = DVDConvertPathToEntrynum(fixed);
    if (m_EntryNumber < 0)
        return 0;
    if (!DVDFastOpen(m_EntryNumber, &m_DvdFileInfo))
        return 0;
    m_AllowClose = 1;
    m_FileSize = m_DvdFileInfo.length;
    return 1;
}

void FileInputStream::Close()
{
    // The flag is set just after a successful open, so closing twice, or closing a stream that
    // never opened, does nothing.
    if (m_AllowClose)
    {
        DVDClose(&m_DvdFileInfo);
        m_AllowClose = 0;
    }
}

int FileInputStream::Read(void* pBuffer, int numBytes)
{
    // Cannot wrap below zero: Skip and Seek clamp the position to the size, and a read advances it
    // by no more than what is left.
    unsigned int left = m_FileSize - m_CurrentFilePos;
    unsigned int count = numBytes > 0 ? static_cast<unsigned int>(numBytes) : 0;
    if (count > left)
        count = left;
    if (count == 0 || !m_AllowClose || !pBuffer)
    {
        m_LastNumBytesRead = 0;
        return 0;
    }

    // The direct route needs all three conditions. 64 bytes at offset 4 into an aligned buffer
    // qualify; the last 100 bytes of a file do not, since 100 is no multiple of 32.
    if (IsAligned32(pBuffer) && count % kBlock == 0 && m_CurrentFilePos % 4 == 0)
    {
        int result = WiiDVDReader::Instance().Read(&m_DvdFileInfo, pBuffer, static_cast<int>(count),
                                                   static_cast<int>(m_CurrentFilePos));
        // A failed read (possible only with synchronous reads) leaves the position where it was
        // and reads no bytes: the disc library's negative code is no byte count.
        if (result < 0)
        {
            m_LastNumBytesRead = 0;
            return 0;
        }
        m_LastNumBytesRead = static_cast<unsigned int>(result);
        m_CurrentFilePos += count;
        return result;
    }
    return ReadThroughBuffer(static_cast<char*>(pBuffer), count);
}

int FileInputStream::ReadThroughBuffer(char* pBuffer, unsigned int numBytes)
{
    // Recursive: a nested read on the same thread finds the shared buffer taken and uses its own.
    ScopeLock lock(m_AlignedBufferLock);
    char* pBounce = nullptr;
    unsigned int bufferSize = 0;
    bool ownsTemp = false;
    // The temporary buffer also serves when the shared one could not be allocated.
    if (m_pAlignedBuffer && !m_BufferInUse)
    {
        m_BufferInUse = 1;
        pBounce = m_pAlignedBuffer;
        bufferSize = ALIGNED_BUFFER_SIZE;
    }
    else
    {
        AllocationScope scope(OverflowHeapName(), "FileInputStream");
        pBounce = static_cast<char*>(VQmalloc(OVERFLOW_BUFFER_SIZE, __FILE__, __LINE__));
        bufferSize = OVERFLOW_BUFFER_SIZE;
        ownsTemp = true;
    }
    m_LastNumBytesRead = 0;
    // Only the temporary allocation can give null here, so m_BufferInUse has not been set and
    // needs no clearing.
    if (!pBounce)
        return 0;

    WiiDVDReader& reader = WiiDVDReader::Instance();
    unsigned int left = numBytes;
    bool failed = false;

    // Head: the block holding an offset the drive cannot start at.
    if (m_CurrentFilePos % 4 != 0)
    {
        // For 100 bytes at position 70 the block starts at 64 and inBlock is 6, so 26 bytes are
        // copied. The position is then 96, a multiple of 32, and 74 bytes are left for the steps
        // below.
        unsigned int blockStart = m_CurrentFilePos & ~(kBlock - 1);
        unsigned int inBlock = m_CurrentFilePos - blockStart;
        unsigned int n = kBlock - inBlock;
        if (n > left)
            n = left;
        if (reader.Read(&m_DvdFileInfo, pBounce, kBlock, static_cast<int>(blockStart)) < 0)
            failed = true;
        else
        {
            std::memcpy(pBuffer, pBounce + inBlock, n);
            pBuffer += n;
            left -= n;
            m_CurrentFilePos += n;
            m_LastNumBytesRead += n;
        }
    }
    // Body: whole buffers.
    while (!failed && left >= bufferSize)
    {
        if (reader.Read(&m_DvdFileInfo, pBounce, static_cast<int>(bufferSize), static_cast<int>(m_CurrentFilePos)) < 0)
        {
            failed = true;
            break;
        }
        std::memcpy(pBuffer, pBounce, bufferSize);
        pBuffer += bufferSize;
        left -= bufferSize;
        m_CurrentFilePos += bufferSize;
        m_LastNumBytesRead += bufferSize;
    }
    // Tail: rounded up to a whole block; the drive may read past the file's end within it.
    if (!failed && left > 0)
    {
        // 74 bytes left are read as 96, but just 74 are copied and counted, so the caller's buffer
        // is not overrun.
        unsigned int rounded = (left + kBlock - 1) & ~(kBlock - 1);
        if (reader.Read(&m_DvdFileInfo, pBounce, static_cast<int>(rounded), static_cast<int>(m_CurrentFilePos)) >= 0)
        {
            std::memcpy(pBuffer, pBounce, left);
            m_CurrentFilePos += left;
            m_LastNumBytesRead += left;
        }
    }

    // Reached after a failed read too: the buffer is given back, and the bytes copied before the
    // failure are still reported.
    if (ownsTemp)
        VQfree(pBounce);
    else
        m_BufferInUse = 0;
    return static_cast<int>(m_LastNumBytesRead);
}

int FileInputStream::Skip(int numBytes)
{
    // Widened before adding, so that position 10 and a skip of -20 give -10, which clamps to 0,
    // instead of wrapping to a large unsigned value.
    long long target = static_cast<long long>(m_CurrentFilePos) + numBytes;
    m_CurrentFilePos = ClampToFile(target, m_FileSize);
    return 1;
}

int FileInputStream::Seek(SeekOrigin origin, int numBytes)
{
    long long target;
    switch (origin)
    {
    case SeekOrigin_Start:
        target = numBytes;
        break;
    case SeekOrigin_Current:
        target = static_cast<long long>(m_CurrentFilePos) + numBytes;
        break;
    case SeekOrigin_End:
        // In a file of 1000 bytes, 100 leads to position 900; a negative count points past the end
        // and is clamped to 1000.
        target = static_cast<long long>(m_FileSize) - numBytes;
        break;
    default:
        VQASSERT(false, "Seek: Undefnined seek origin");
        return 0;
    }
    m_CurrentFilePos = ClampToFile(target, m_FileSize);
    return 1;
}

void FileInputStream::HandleErrors()
{
    WiiDVDReader::Instance().HandleErrors();
}

void FileInputStream::ForceThreadedErrorDisplay(bool force)
{
    WiiDVDReader::Instance().ForceThreadedErrorDisplay(force);
}
