/*
 * Adapts an engine input stream to the kit's reader interface by forwarding reads and skips, and
 * answers as an empty stream when it was given none.
 */
#include "Tools/Engine/Physics/HavokInputStream.h"

#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"

HavokInputStream::~HavokInputStream() = default;

hkBool HavokInputStream::isOk() const
{
    return m_pIInputStream != nullptr;
}

int HavokInputStream::read(void* pBuffer, int numBytes)
{
    return m_pIInputStream ? m_pIInputStream->Read(pBuffer, numBytes) : 0;
}

int HavokInputStream::skip(int numBytes)
{
    // The engine's Skip gives only success or failure here, so a skip that fails partway still
    // counts as 0 bytes.
    return m_pIInputStream && m_pIInputStream->Skip(numBytes) ? numBytes : 0;
}

hkBool HavokInputStream::markSupported() const
{
    return false;
}

hkResult HavokInputStream::setMark(int)
{
    return HK_FAILURE;
}

hkResult HavokInputStream::rewindToMark()
{
    return HK_FAILURE;
}

int HavokInputStream::readChar()
{
    // Preset: a read that delivers nothing leaves 0xFF, which reads back as -1.
    signed char c = -1;
    read(&c, 1);
    return c;
}

int HavokInputStream::tell()
{
    VQASSERT(false, "tell not supported on HavokInputStream");
    return -1;
}
