#pragma once
// The engine's four stream interfaces. Readers and writers of data take these, never a concrete
// stream. A stream has no lock: one thread uses it at a time.

class IInputStream
{
public:
    virtual ~IInputStream() {}
    virtual void Close() = 0;
    /// Returns the bytes delivered; what a short count means is up to each stream.
    virtual int Read(void* pBuffer, int numBytes) = 0;
    virtual int GetLastNumBytesRead() = 0;
    /// 1 on success, 0 on failure.
    virtual int Skip(int numBytes) = 0;
    virtual int GetLength() = 0;
};

class ISeekableInputStream : public IInputStream
{
public:
    enum SeekOrigin
    {
        SeekOrigin_Start = 0,
        SeekOrigin_Current = 1,
        SeekOrigin_End = 2,
    };

    /// 1 on success, 0 on failure.
    virtual int Seek(SeekOrigin origin, int numBytes) = 0;
    /// Position from the start of the stream.
    virtual unsigned int Tell() = 0;
};

class IOutputStream
{
public:
    virtual ~IOutputStream() {}
    virtual void Close() = 0;
    /// 1 when every byte was written, 0 otherwise.
    virtual int Write(const void* pBuffer, int numBytes) = 0;
    virtual int GetLastNumBytesWritten() = 0;
};

class ISeekableOutputStream : public IOutputStream
{
public:
    enum SeekOrigin
    {
        SeekOrigin_Start = 0,
        SeekOrigin_Current = 1,
        SeekOrigin_End = 2,
    };

    /// 1 on success, 0 on failure.
    virtual int Seek(SeekOrigin origin, int numBytes) = 0;
    /// Position from the start of the stream.
    virtual unsigned int Tell() = 0;
};
