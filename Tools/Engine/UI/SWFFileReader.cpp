/*
 * Lets the UI kit read an engine stream through its own file interface, passing the calls straight
 * on. With no stream, as after Close, position and length read as 0, while reads, skips and seeks
 * return -1.
 */
#include "Tools/Engine/UI/SWFFileReader.h"

#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

SWFFileReader::SWFFileReader(ISeekableInputStream* pStream, bool ownsStream)
    : m_pIInputStream(pStream), m_CleanupStream(ownsStream)
{
    m_Path[0] = '\0';
}

SWFFileReader::~SWFFileReader()
{
    Close();
}

SInt SWFFileReader::Tell()
{
    return m_pIInputStream ? static_cast<SInt>(m_pIInputStream->Tell()) : 0;
}

SInt SWFFileReader::GetLength()
{
    return m_pIInputStream ? m_pIInputStream->GetLength() : 0;
}

SInt SWFFileReader::Read(UByte* pBuffer, SInt count)
{
    if (!m_pIInputStream)
        return -1;
    return m_pIInputStream->Read(pBuffer, count);
}

SInt SWFFileReader::SkipBytes(SInt count)
{
    if (!m_pIInputStream || !m_pIInputStream->Skip(count))
        return -1;
    return count;
}

SInt SWFFileReader::Seek(SInt offset, SInt origin)
{
    ISeekableInputStream::SeekOrigin seekOrigin;
    switch (origin)
    {
    case Seek_Set:
        seekOrigin = ISeekableInputStream::SeekOrigin_Start;
        break;
    case Seek_Cur:
        seekOrigin = ISeekableInputStream::SeekOrigin_Current;
        break;
    case Seek_End:
        seekOrigin = ISeekableInputStream::SeekOrigin_End;
        break;
    default:
        VQASSERT(false, "SWFFileReader::Seek - Unknown Seek Origin.");
        return -1;
    }
    if (!m_pIInputStream || !m_pIInputStream->Seek(seekOrigin, offset))
        return -1;
    return static_cast<SInt>(m_pIInputStream->Tell());
}

SInt64 SWFFileReader::LSeek(SInt64 offset, SInt origin)
{
    return Seek(static_cast<SInt>(offset), origin);
}

bool SWFFileReader::Close()
{
    // A borrowed stream is merely forgotten, so its owner can go on using it. The pointer is
    // cleared either way, which makes the destructor's Close harmless after an explicit one.
    if (m_pIInputStream && m_CleanupStream)
    {
        m_pIInputStream->Close();
        delete m_pIInputStream;
    }
    m_pIInputStream = nullptr;
    return true;
}

void SWFFileReader::SetFilePath(const char* pPath)
{
    std::strncpy(m_Path, pPath ? pPath : "", MaxPathLength);
    // strncpy writes no terminator when the path has 36 characters or more; the array's 37th
    // element is kept for it.
    m_Path[MaxPathLength] = '\0';
}
