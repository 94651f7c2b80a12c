#include "Tools/Engine/Data/BoundedInputStream.h"

#include "Tools/Engine/Foundation/Assert.h"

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
    VQASSERT(m_pInputStream->Tell() == static_cast<unsigned int>(m_CurrentPos), "%s", "");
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
    VQASSERT(m_pInputStream->Tell() == static_cast<unsigned int>(m_CurrentPos), "%s", "");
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
    VQASSERT(m_pInputStream->Tell() == static_cast<unsigned int>(m_CurrentPos), "%s", "");
    long target;
    switch (origin)
    {
    case SeekOrigin_Start:
        target = static_cast<long>(m_DataOrigin) + numBytes;
        break;
    case SeekOrigin_Current:
        target = static_cast<long>(m_CurrentPos) + numBytes;
        break;
    case SeekOrigin_End:
        target = static_cast<long>(m_DataOrigin) + m_DataLen + numBytes;
        break;
    default:
        VQASSERT(false, "Unsupported SeekOrigin.");
        return 0;
    }
    long end = static_cast<long>(m_DataOrigin) + m_DataLen;
    VQASSERT(target >= m_DataOrigin && target <= end, "Seeking out of range.");
    // Continued past the assert, the position is clamped to the window.
    if (target < m_DataOrigin)
        target = m_DataOrigin;
    if (target > end)
        target = end;
    m_CurrentPos = static_cast<int>(target);
    return m_pInputStream->Seek(SeekOrigin_Start, m_CurrentPos);
}
