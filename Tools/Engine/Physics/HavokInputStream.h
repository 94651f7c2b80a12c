#pragma once
// The kit's packfile readers read engine streams through this adapter. It neither closes nor frees
// the stream, offers no marks, and cannot tell its position.
#include "Platform/Havok/Common/hkStreamReader.h"

class IInputStream;

class HavokInputStream : public hkStreamReader
{
public:
    explicit HavokInputStream(IInputStream* pInputStream) : m_pIInputStream(pInputStream) {}
    ~HavokInputStream() override;

    /// True while it has a stream.
    hkBool isOk() const override;
    /// The bytes the engine stream delivered.
    int read(void* pBuffer, int numBytes) override;
    /// The count when the engine stream skipped, else 0.
    int skip(int numBytes) override;
    hkBool markSupported() const override;
    hkResult setMark(int markLimit) override;
    hkResult rewindToMark() override;
    /// One byte, or -1 when none could be read.
    virtual int readChar();
    /// Asserts: the position is not known. Returns -1.
    virtual int tell();

private:
    IInputStream* m_pIInputStream;
};
