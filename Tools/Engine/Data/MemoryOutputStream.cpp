/*
 * Writes into a fixed buffer that the caller supplies and keeps. Initialize() must come first;
 * Write() then copies at the current position and moves it on, Seek() moves it within the buffer,
 * and Close() or the destructor only drops the pointer. The buffer never grows, so a write that
 * does not fit is cut off at its end.
 */
#include "Tools/Engine/Data/MemoryOutputStream.h"

#include "Tools/Engine/Data/StreamSeek.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

MemoryOutputStream::MemoryOutputStream() : m_pData(nullptr), m_DataLen(0), m_CurrentPos(0), m_LastNumBytesWritten(0) {}

MemoryOutputStream::~MemoryOutputStream()
{
    Close();
}

void MemoryOutputStream::Initialize(char* pBuffer, int bufferLength)
{
    VQASSERT(!m_pData, "Already initialized, must close before calling Initialize() again.");
    VQASSERT(bufferLength > 0, "Cannot initialize to 0.");
    VQASSERT(pBuffer, "Invalid parameters.");
    if (bufferLength <= 0 || !pBuffer)
        return;
    m_pData = pBuffer;
    m_DataLen = bufferLength;
    m_CurrentPos = 0;
    m_LastNumBytesWritten = 0;
}

void MemoryOutputStream::Close()
{
    m_pData = nullptr;
    m_DataLen = 0;
    m_CurrentPos = 0;
    m_LastNumBytesWritten = 0;
}

int MemoryOutputStream::Write(const void* pBuffer, int numBytes)
{
    VQASSERT(numBytes > 0, "Write with negative byte number.");
    if (numBytes <= 0)
    {
        m_LastNumBytesWritten = 0;
        return 0;
    }
    // The room left limits the copy: with 10 bytes and the position at 8, writing 5 stores 2, sets
    // the count to 2 and returns 0.
    int count = m_DataLen - m_CurrentPos;
    if (numBytes < count)
        count = numBytes;
    if (count < 0)
        count = 0;
    if (count > 0)
        std::memcpy(m_pData + m_CurrentPos, pBuffer, static_cast<size_t>(count));
    m_LastNumBytesWritten = count;
    m_CurrentPos += count;
    VQASSERT(count == numBytes, "Write data was clipped by MemoryOutputStream.");
    return count == numBytes ? 1 : 0;
}

int MemoryOutputStream::Seek(SeekOrigin origin, int numBytes)
{
    long long target;
    // The end passed here is the end of the buffer, not of the bytes written so far, because no
    // separate written length is kept.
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
