/*
 * Limits writes to a window of another seekable stream and keeps its own copy of the position.
 * That position counts from the start of the base, not of the window; only Tell subtracts the
 * origin. Initialize must come first, since Write and Seek return 0 without a base. Both compare
 * the kept position with the base's before moving, so nothing else may move the base in between.
 */
#include "Tools/Engine/Data/BoundedOutputStream.h"

#include "Tools/Engine/Data/StreamSeek.h"
#include "Tools/Engine/Foundation/Assert.h"

// The position is never negative, so comparing it with the base's unsigned Tell is exact; the
// check keeps the written form of the invariant as its text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#define CheckBasePosition() VQASSERT(m_pBaseOutputStream->Tell() == m_CurrentPos, "%s", "")

BoundedOutputStream::BoundedOutputStream()
    : m_pBaseOutputStream(nullptr), m_DataOrigin(0), m_DataLen(0), m_CurrentPos(0), m_IsLocked(0),
      m_LastNumBytesWritten(0)
{
}

BoundedOutputStream::~BoundedOutputStream()
{
    Close();
}

void BoundedOutputStream::Close()
{
    // Only the pointer is dropped, and the base is not told. With it null, Initialize can run
    // again without tripping its first assert.
    m_pBaseOutputStream = nullptr;
    m_DataOrigin = 0;
    m_DataLen = 0;
    m_CurrentPos = 0;
    m_IsLocked = 0;
    m_LastNumBytesWritten = 0;
}

void BoundedOutputStream::Initialize(ISeekableOutputStream* pOutputStream, int dataOrigin, int dataLen)
{
    VQASSERT(!m_pBaseOutputStream, "Base Output Stream already defined");
    VQASSERT(pOutputStream, "Received invalid ISeekableInputStream");
    VQASSERT(dataOrigin >= 0, "Cannot initialize to anything less than zero.");
    VQASSERT(dataLen != 0, "Cannot initialize to 0.");
    if (!pOutputStream)
        return;
    if (dataOrigin < 0)
        dataOrigin = 0;
    if (dataLen < 0)
        dataLen = 0;
    // Seeking to the end probes whether the base reaches that far: origin 100 and length 50 try
    // position 150. The last Seek below then brings the base back to the origin, where the kept
    // position starts.
    int seekOk = pOutputStream->Seek(SeekOrigin_Start, dataOrigin + dataLen);
    VQASSERT(seekOk, "Cannot initialize with dataLen that exceeds size of base stream.");
    m_pBaseOutputStream = pOutputStream;
    m_DataOrigin = dataOrigin;
    m_DataLen = dataLen;
    m_CurrentPos = dataOrigin;
    m_LastNumBytesWritten = 0;
    m_pBaseOutputStream->Seek(SeekOrigin_Start, dataOrigin);
}

int BoundedOutputStream::Write(const void* pBuffer, int numBytes)
{
    VQASSERT(numBytes > 0, "Write with negative byte number.");
    if (numBytes <= 0 || !m_pBaseOutputStream)
    {
        m_LastNumBytesWritten = 0;
        return 0;
    }
    CheckBasePosition();
    // Room left in the window. With origin 100, length 50 and position 140, a 16-byte request is
    // cut to 10; those 10 are written, but the call returns 0.
    int count = m_DataOrigin + m_DataLen - m_CurrentPos;
    if (numBytes < count)
        count = numBytes;
    if (count < 0)
        count = 0;
    // When the base write fails, its own count of written bytes is used, so the kept position
    // follows what the base reports rather than what was asked for.
    if (count > 0 && !m_pBaseOutputStream->Write(pBuffer, count))
        count = m_pBaseOutputStream->GetLastNumBytesWritten();
    m_CurrentPos += count;
    m_LastNumBytesWritten = count;
    VQASSERT(count == numBytes, "Write data was clipped by BoundingOutputStream.");
    return count == numBytes ? 1 : 0;
}

int BoundedOutputStream::Seek(SeekOrigin origin, int numBytes)
{
    if (!m_pBaseOutputStream)
        return 0;
    CheckBasePosition();
    // The sum is widened before adding, so a large origin and length cannot overflow int, and the
    // target can be compared with both ends before it is narrowed.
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
    int result = m_pBaseOutputStream->Seek(SeekOrigin_Start, m_CurrentPos);
    return inRange ? result : 0;
}

#undef CheckBasePosition
#pragma GCC diagnostic pop
