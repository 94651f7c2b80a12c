/*
 * Puts a buffer in front of another stream reader, so that bytes can be peeked at or reread after
 * a mark. Unread bytes lie between m_pos and m_end, and marked ones start at m_begin; a negative
 * m_markLimit means there is no mark. When read or peek runs short, fill moves the kept bytes to
 * the front and tops up from the source. Once the source fails or runs dry, m_readerDone stops
 * further requests to it.
 */
#include "Platform/Havok/Common/hkStreamReader.h"

#include <cstring>

int hkStreamReader::skip(int numBytes)
{
    char scratch[256];
    int skipped = 0;
    while (skipped < numBytes)
    {
        // Reads and discards in pieces: 600 bytes go as 256, 256 and 88. A short result means that
        // the source ended early.
        int chunk = numBytes - skipped < static_cast<int>(sizeof(scratch)) ? numBytes - skipped
                                                                             : static_cast<int>(sizeof(scratch));
        int n = read(scratch, chunk);
        if (n <= 0)
            break;
        skipped += n;
    }
    return skipped;
}

hkBufferedStreamReader::hkBufferedStreamReader(hkStreamReader* reader, int bufferSize)
    : m_reader(reader), m_capacity(bufferSize > 16 ? bufferSize : 16)
{
    if (m_reader)
        m_reader->addReference();
    m_buffer = static_cast<char*>(hkMemAlloc(m_capacity, HK_MEMORY_CLASS_STREAM));
}

hkBufferedStreamReader::~hkBufferedStreamReader()
{
    hkMemFree(m_buffer, m_capacity, HK_MEMORY_CLASS_STREAM);
    if (m_reader)
        m_reader->removeReference();
}

hkBool hkBufferedStreamReader::isOk() const
{
    // Buffered bytes count as good even after the source has ended.
    return m_pos < m_end || (m_reader && !m_readerDone && m_reader->isOk());
}

void hkBufferedStreamReader::fill(int wanted)
{
    if (m_pos + wanted <= m_end || m_readerDone || !m_reader)
        return;
    // A full buffer of marked bytes means the next byte passes any valid limit: drop the mark.
    if (m_markLimit >= 0 && m_begin == 0 && m_end == m_capacity && m_pos == m_end)
        m_markLimit = -1;
    // Keep the marked bytes (or nothing) before the read position.
    int keepFrom = m_markLimit >= 0 ? m_begin : m_pos;
    if (keepFrom > 0)
    {
        // Regions may overlap, hence memmove. With keepFrom 10, m_pos 10 and m_end 30, the 20
        // unread bytes move to the front and the positions become 0 and 20.
        std::memmove(m_buffer, m_buffer + keepFrom, static_cast<std::size_t>(m_end - keepFrom));
        m_pos -= keepFrom;
        m_end -= keepFrom;
        m_begin -= keepFrom;
    }
    while (m_end - m_pos < wanted && m_end < m_capacity)
    {
        if (!m_reader->isOk())
        {
            m_readerDone = true;
            break;
        }
        // Asks for all the free room, not just what is wanted, to save calls to the source.
        int n = m_reader->read(m_buffer + m_end, m_capacity - m_end);
        if (n <= 0)
        {
            m_readerDone = true;
            break;
        }
        m_end += n;
    }
}

int hkBufferedStreamReader::read(void* buffer, int numBytes)
{
    char* out = static_cast<char*>(buffer);
    int done = 0;
    while (done < numBytes)
    {
        if (m_pos == m_end)
        {
            // Large reads without a mark bypass the buffer.
            if (m_markLimit < 0 && numBytes - done >= m_capacity && m_reader && !m_readerDone)
            {
                // The buffer is used up here; resetting it keeps the positions valid while bytes
                // go straight to the caller.
                m_pos = m_end = m_begin = 0;
                while (done < numBytes)
                {
                    int n = m_reader->isOk() ? m_reader->read(out + done, numBytes - done) : 0;
                    if (n <= 0)
                    {
                        m_readerDone = true;
                        break;
                    }
                    done += n;
                }
                break;
            }
            fill(1);
            if (m_pos == m_end)
                break;
        }
        int n = m_end - m_pos < numBytes - done ? m_end - m_pos : numBytes - done;
        std::memcpy(out + done, m_buffer + m_pos, static_cast<std::size_t>(n));
        m_pos += n;
        done += n;
        // Reading exactly the limit keeps the mark: with a limit of 16, the 16th byte is fine and
        // the 17th drops it.
        if (m_markLimit >= 0 && m_pos - m_begin > m_markLimit)
            m_markLimit = -1; // read past the limit: the mark is gone
    }
    return done;
}

int hkBufferedStreamReader::skip(int numBytes)
{
    int buffered = m_end - m_pos;
    // The base version goes through read, which keeps marked bytes buffered and enforces the
    // limit. Otherwise the buffer is dropped and the source skips the rest: with 20 bytes
    // buffered, skip(100) asks it for 80.
    if (m_markLimit >= 0 || numBytes <= buffered)
        return hkStreamReader::skip(numBytes);
    m_pos = m_end;
    int skipped = buffered;
    if (m_reader && !m_readerDone && m_reader->isOk())
    {
        int n = m_reader->skip(numBytes - skipped);
        if (n > 0)
            skipped += n;
        if (skipped < numBytes)
            m_readerDone = true;
    }
    return skipped;
}

int hkBufferedStreamReader::peek(void* buffer, int numBytes)
{
    if (numBytes > m_capacity)
        numBytes = m_capacity;
    // Peeking must keep the bytes before a mark, so only the free room after them can be filled.
    fill(numBytes);
    // Can be short before the stream ends: with a capacity of 64, a mark at 0 and m_pos at 60, at
    // most 4 bytes can be seen.
    int n = m_end - m_pos < numBytes ? m_end - m_pos : numBytes;
    std::memcpy(buffer, m_buffer + m_pos, static_cast<std::size_t>(n));
    return n;
}

hkResult hkBufferedStreamReader::setMark(int markLimit)
{
    if (markLimit < 0 || markLimit > m_capacity)
        return HK_FAILURE;
    // Moving the unread bytes to the front gives the mark the whole buffer, so any limit up to the
    // capacity can be held.
    if (m_pos > 0)
    {
        std::memmove(m_buffer, m_buffer + m_pos, static_cast<std::size_t>(m_end - m_pos));
        m_end -= m_pos;
        m_pos = 0;
    }
    m_begin = 0;
    m_markLimit = markLimit;
    return HK_SUCCESS;
}

hkResult hkBufferedStreamReader::rewindToMark()
{
    if (m_markLimit < 0)
        return HK_FAILURE;
    // The mark stays set, so the same bytes can be rewound to again.
    m_pos = m_begin;
    return HK_SUCCESS;
}
