/*
 * Compresses data into a block whose length is known only at the end. Open starts the compressor's
 * task and reserves four bytes for the count; Write feeds input and passes on each output buffer
 * as it fills. Finish drains the compressor, writes the partial last buffer and goes back to fill
 * in the count, which is why the destination must be seekable. A non-null buffer marks a block in
 * progress.
 */
#include "Tools/Engine/Data/CompressedOutputStream.h"

#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMemory.h"

CompressedOutputStream::CompressedOutputStream()
    : m_pISeekableOutputStream(nullptr), m_pICompression(nullptr), m_pBuffers(nullptr), m_NumBuffers(0),
      m_BufferSize(0), m_CurrentBuffer(0), m_TopOfStreamOffset(0), m_LastNumBytesWritten(0)
{
}

CompressedOutputStream::~CompressedOutputStream()
{
    Finish();
}

int CompressedOutputStream::Open(ISeekableOutputStream* pOutputStream, ICompression* pCompression,
                                 ICompression::CompressionLevelID level, int bufferSize)
{
    if (!pOutputStream || !pCompression || bufferSize <= 0)
        return 0;
    m_pISeekableOutputStream = pOutputStream;
    m_pICompression = pCompression;
    if (!m_pICompression->StartCompressStream(level))
    {
        m_pISeekableOutputStream = nullptr;
        m_pICompression = nullptr;
        return 0;
    }
    m_pBuffers = VQmalloc(static_cast<unsigned long>(bufferSize), __FILE__, __LINE__);
    if (!m_pBuffers)
    {
        m_pICompression->EndCompressStream();
        m_pISeekableOutputStream = nullptr;
        m_pICompression = nullptr;
        return 0;
    }
    m_NumBuffers = 1;
    m_CurrentBuffer = 0;
    m_BufferSize = bufferSize;
    m_LastNumBytesWritten = 0;
    // This fragment stays set across Write calls, so output from several small writes gathers in
    // one buffer before it is passed on.
    m_pICompression->SetOutputFragmentBuffer(m_pBuffers, m_BufferSize);
    // Taken before the placeholder is written, so it is the position of the count itself, to which
    // Finish returns.
    m_TopOfStreamOffset = m_pISeekableOutputStream->Tell();
    unsigned char placeholder[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    m_pISeekableOutputStream->Write(placeholder, 4);
    return 1;
}

void CompressedOutputStream::ResetOutputFragment()
{
    m_pICompression->SetOutputFragmentBuffer(m_pBuffers, m_BufferSize);
}

int CompressedOutputStream::Write(const void* pBuffer, int numBytes)
{
    if (!m_pBuffers || numBytes <= 0 || !pBuffer)
    {
        m_LastNumBytesWritten = 0;
        return 0;
    }
    m_pICompression->SetInputFragmentBuffer(pBuffer, numBytes);
    while (m_pICompression->GetInputFragmentBytesLeft() > 0)
    {
        m_pICompression->ProcessFragments(nullptr, nullptr, nullptr, nullptr);
        // Only a full buffer is passed on, since the compressor accepts a new output fragment only
        // once the previous one is full.
        if (m_pICompression->GetOutputFragmentBytesLeft() == 0)
        {
            if (!m_pISeekableOutputStream->Write(m_pBuffers, m_BufferSize))
            {
                // Counts uncompressed input the compressor has taken, not bytes that reached the
                // destination.
                m_LastNumBytesWritten = numBytes - m_pICompression->GetInputFragmentBytesLeft();
                return 0;
            }
            ResetOutputFragment();
        }
    }
    m_LastNumBytesWritten = numBytes;
    return 1;
}

void CompressedOutputStream::Finish()
{
    if (!m_pBuffers)
        return;
    // The null fragment tells the compressor that no more input follows. It may still hold output,
    // so the loop runs until it reports the end of the stream.
    m_pICompression->SetInputFragmentBuffer(nullptr, 0);
    while (m_pICompression->ProcessFragments(nullptr, nullptr, nullptr, nullptr))
    {
        if (m_pICompression->GetOutputFragmentBytesLeft() == 0)
        {
            m_pISeekableOutputStream->Write(m_pBuffers, m_BufferSize);
            ResetOutputFragment();
        }
    }
    // Memory and bounded streams assert on an empty write, so a tail that ended exactly on a
    // buffer boundary writes nothing more.
    int tail = m_BufferSize - m_pICompression->GetOutputFragmentBytesLeft();
    if (tail > 0)
        m_pISeekableOutputStream->Write(m_pBuffers, tail);
    m_pICompression->EndCompressStream();
    VQfree(m_pBuffers);
    // Clearing the pointer makes a later call return at once, so Close followed by the destructor
    // finishes the block once.
    m_pBuffers = nullptr;

    unsigned int end = m_pISeekableOutputStream->Tell();
    if (m_pISeekableOutputStream->Seek(ISeekableOutputStream::SeekOrigin_Start, static_cast<int>(m_TopOfStreamOffset)))
    {
        unsigned char count[4];
        // The count leaves out its own four bytes: a block starting at 100 and ending at 350
        // stores 246.
        Endian::WriteBigU32(count, end - m_TopOfStreamOffset - 4);
        m_pISeekableOutputStream->Write(count, 4);
        // Returning to the end lets whatever is written next follow the block instead of
        // overwriting its data.
        m_pISeekableOutputStream->Seek(ISeekableOutputStream::SeekOrigin_Start, static_cast<int>(end));
    }
}

void CompressedOutputStream::Close()
{
    // Must run before the pointers are cleared, because it still uses both the destination and the
    // compressor.
    Finish();
    m_pISeekableOutputStream = nullptr;
    m_pICompression = nullptr;
    m_NumBuffers = 0;
    m_BufferSize = 0;
    m_CurrentBuffer = 0;
    m_TopOfStreamOffset = 0;
    m_LastNumBytesWritten = 0;
}
