/*
 * Reads from one memory block, keeping a position that reading, skipping and seeking hold between
 * 0 and the block's length. The block is set by one of the two Initialize() calls, and
 * m_BufferPassedIn records whether it is borrowed or must be freed here. While Lock() is in force,
 * Initialize() and Close() leave the block in place, so Unlock() has to come before either of them
 * and before destruction.
 */
#include "Tools/Engine/Data/MemoryInputStream.h"

#include "Tools/Engine/Data/StreamSeek.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

MemoryInputStream::MemoryInputStream()
    : m_pData(nullptr), m_DataLen(0), m_CurrentPos(0), m_IsLocked(0), m_LastNumBytesRead(0), m_BufferPassedIn(1)
{
}

MemoryInputStream::~MemoryInputStream()
{
    VQASSERT(!m_IsLocked, "Data is locked.");
    // Called directly because Close() returns early while locked, which would leave an owned block
    // allocated.
    FreeOwnedBlock();
}

void MemoryInputStream::FreeOwnedBlock()
{
    // Only a block allocated by Initialize(int) is freed. Clearing the pointer and going back to
    // the borrowed state makes a second call free nothing.
    if (m_pData && !m_BufferPassedIn)
        VQfree(m_pData);
    m_pData = nullptr;
    m_DataLen = 0;
    m_CurrentPos = 0;
    m_BufferPassedIn = 1;
}

void MemoryInputStream::Initialize(int dataLen)
{
    VQASSERT(!m_IsLocked, "Data is locked.");
    VQASSERT(!m_pData, "Already initialized, must close before calling Initialize() again.");
    VQASSERT(dataLen > 0, "Cannot initialize to 0.");
    // A holder of the lock still points at the current block, so it cannot be replaced.
    if (m_IsLocked || dataLen <= 0)
        return;
    // Releases a block still held when execution goes on past the assert above.
    FreeOwnedBlock();
    m_pData = static_cast<char*>(VQmalloc(static_cast<unsigned long>(dataLen), __FILE__, __LINE__));
    m_DataLen = m_pData ? dataLen : 0;
    m_BufferPassedIn = 0;
    m_CurrentPos = 0;
    m_LastNumBytesRead = 0;
}

void MemoryInputStream::Initialize(char* pBuffer, int bufferLength)
{
    VQASSERT(!m_IsLocked, "Data is locked.");
    VQASSERT(!m_pData, "Already initialized, must close before calling Initialize() again.");
    VQASSERT(bufferLength > 0, "Cannot initialize to 0.");
    VQASSERT(pBuffer, "Invalid parameters.");
    if (m_IsLocked || bufferLength <= 0 || !pBuffer)
        return;
    FreeOwnedBlock();
    m_pData = pBuffer;
    m_DataLen = bufferLength;
    m_BufferPassedIn = 1;
    m_CurrentPos = 0;
    m_LastNumBytesRead = 0;
}

int MemoryInputStream::Lock(char** pData, int* pDataLen)
{
    VQASSERT(!m_IsLocked, "Data is already locked.");
    VQASSERT(pData && pDataLen, "Invalid parameters.");
    if (!pData || !pDataLen)
        return 0;
    *pData = m_pData;
    *pDataLen = m_DataLen;
    m_IsLocked = 1;
    return 1;
}

void MemoryInputStream::Unlock()
{
    VQASSERT(m_IsLocked, "Data is not locked.");
    m_IsLocked = 0;
}

void MemoryInputStream::Close()
{
    VQASSERT(!m_IsLocked, "Data is locked.");
    if (m_IsLocked)
        return;
    FreeOwnedBlock();
}

int MemoryInputStream::Read(void* pBuffer, int numBytes)
{
    VQASSERT(!m_IsLocked, "Data is locked.");
    VQASSERT(m_pData, "Not initialized.");
    int count = m_DataLen - m_CurrentPos;
    // Takes the smaller of what is left and what was asked: with 10 bytes and the position at 7, a
    // request for 5 copies 3. A negative request ends up as 0 below.
    if (numBytes < count)
        count = numBytes;
    if (count < 0 || !m_pData)
        count = 0;
    if (count > 0)
        std::memcpy(pBuffer, m_pData + m_CurrentPos, static_cast<size_t>(count));
    m_LastNumBytesRead = count;
    m_CurrentPos += count;
    return count;
}

int MemoryInputStream::Skip(int numBytes)
{
    VQASSERT(!m_IsLocked, "Data is locked.");
    VQASSERT(numBytes <= m_DataLen - m_CurrentPos, "Indexing past the end of memory.");
    // Continued past the assert, the position stops at the end of the block.
    long target = static_cast<long>(m_CurrentPos) + numBytes;
    m_CurrentPos = static_cast<int>(target < 0 ? 0 : (target > m_DataLen ? m_DataLen : target));
    // Returns 1 even when the position was stopped at either end, unlike Seek().
    return 1;
}

int MemoryInputStream::Seek(SeekOrigin origin, int numBytes)
{
    VQASSERT(!m_IsLocked, "Data is locked.");
    long long target;
    // A failure here means the origin was not recognised, and the position stays where it was.
    if (!StreamSeekTarget(origin, 0, m_CurrentPos, m_DataLen, numBytes, &target))
    {
        VQASSERT(false, "Unknown SeekOrigin.");
        return 0;
    }
    bool inRange = target >= 0 && target <= m_DataLen;
    VQASSERT(inRange, "Seeking out of range.");
    // Continued past the assert, the position is clamped to the block and the seek reports that it
    // did not reach its target.
    m_CurrentPos = static_cast<int>(target < 0 ? 0 : (target > m_DataLen ? m_DataLen : target));
    return inRange ? 1 : 0;
}
