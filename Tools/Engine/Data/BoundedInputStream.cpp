#include "Tools/Engine/Data/BoundedInputStream.h"

#include "Tools/Engine/Data/StreamSeek.h"
#include "Tools/Engine/Foundation/Assert.h"

// The position is never negative, so comparing it with the base's unsigned Tell is exact; the
// check keeps the written form of the invariant as its text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#define CheckBasePosition() VQASSERT(m_pInputStream->Tell() == m_CurrentPos, "%s", "")

BoundedInputStream::BoundedInputStream()
    : m_DataLen(0), m_DataOrigin(0), m_LastNumBytesRead(0), m_pInputStream(nullptr), m_CurrentPos(0)
{
}

BoundedInputStream::~BoundedInputStream()
{
    m_DataLen = 0;
    m_DataOrigin = 0;
    m_LastNumBytesRead = 0;
    m_pInputStream = nullptr;
    m_CurrentPos = 0;
}

void BoundedInputStream::Initialize(ISeekableInputStream* pInputStream, int dataOrigin, int dataLen)
{
    VQASSERT(pInputStream, "Received invalid ISeekableInputStream");
    VQASSERT(dataOrigin >= 0, "Cannot initialize to anything less than zero.");
    VQASSERT(dataLen != 0, "Cannot initialize to 0.");
    // A negative window cannot be read safely; such a stream stays empty.
    if (dataOrigin < 0)
        dataOrigin = 0;
    if (dataLen < 0)
        dataLen = 0;
    m_pInputStream = pInputStream;
    m_DataOrigin = dataOrigin;
    m_DataLen = dataLen;
    m_CurrentPos = dataOrigin;
    m_LastNumBytesRead = 0;
    if (m_pInputStream)
        m_pInputStream->Seek(SeekOrigin_Start, dataOrigin);
}

int BoundedInputStream::Read(void* pBuffer, int numBytes)
{
    if (!m_pInputStream)
        return 0;
    CheckBasePosition();
    int count = m_DataOrigin + m_DataLen - m_CurrentPos;
    if (numBytes < count)
        count = numBytes;
    if (count < 0)
        count = 0;
    if (count > 0)
        m_pInputStream->Read(pBuffer, count);
    m_LastNumBytesRead = count;
    m_CurrentPos += count;
    return count;
}

int BoundedInputStream::Skip(int numBytes)
{
    int left = m_DataOrigin + m_DataLen - m_CurrentPos;
    VQASSERT(numBytes <= left, "Indexing past the end of memory.");
    if (!m_pInputStream)
        return 0;
    CheckBasePosition();
    // Continued past the assert, the skip stops at the end of the window.
    if (numBytes > left)
        numBytes = left;
    if (numBytes < m_DataOrigin - m_CurrentPos)
        numBytes = m_DataOrigin - m_CurrentPos;
    m_CurrentPos += numBytes;
    m_pInputStream->Skip(numBytes);
    return 1;
}

int BoundedInputStream::Seek(SeekOrigin origin, int numBytes)
{
    if (!m_pInputStream)
        return 0;
    CheckBasePosition();
    long long end = static_cast<long long>(m_DataOrigin) + m_DataLen;
    long long target;
    if (!StreamSeekTarget(origin, m_DataOrigin, m_CurrentPos, end, numBytes, &target))
    {
        VQASSERT(false, "Unsupported SeekOrigin.");
        return 0;
    }
    bool inRange = target >= m_DataOrigin && target <= end;
    VQASSERT(inRange, "Seeking out of range.");
    // Continued past the assert, the position is clamped to the window and the seek reports that it
    // did not reach its target.
    if (target < m_DataOrigin)
        target = m_DataOrigin;
    if (target > end)
        target = end;
    m_CurrentPos = static_cast<int>(target);
    int result = m_pInputStream->Seek(SeekOrigin_Start, m_CurrentPos);
    return inRange ? result : 0;
}

#undef CheckBasePosition
#pragma GCC diagnostic pop
