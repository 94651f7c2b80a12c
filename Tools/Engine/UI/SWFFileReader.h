#pragma once
// The kit file the file opener hands out: the kit's file interface over an engine seekable stream
// (a movie asset's window into its package, or a disc file for video). Allocated from kit memory.
#include "Platform/Scaleform/GFxLoader.h"

class ISeekableInputStream;

class SWFFileReader : public GFile
{
public:
    enum
    {
        /// Characters of the path kept; longer paths are cut.
        MaxPathLength = 36,
    };

    /// `ownsStream`: Close closes and deletes the stream. The path starts empty.
    SWFFileReader(ISeekableInputStream* pStream, bool ownsStream);
    ~SWFFileReader() override;

    const char* GetFilePath() override { return m_Path; }
    bool IsValid() override { return m_pIInputStream != nullptr; }
    bool IsWritable() override { return false; }
    SInt Tell() override;
    SInt64 LTell() override { return Tell(); }
    SInt GetLength() override;
    SInt64 LGetLength() override { return GetLength(); }
    SInt GetErrorCode() override { return 0; }
    SInt Write(const UByte*, SInt) override { return 0; }
    SInt Read(UByte* pBuffer, SInt count) override;
    /// The count asked for, or -1 when the stream's skip failed.
    SInt SkipBytes(SInt count) override;
    /// The stream's whole length, as the console's reader answers.
    SInt BytesAvailable() override { return GetLength(); }
    bool Flush() override { return false; }
    /// Origins 0, 1 and 2 (start, current, end); the new position, or -1 when the seek failed or
    /// the origin is another (asserted, nothing moved).
    SInt Seek(SInt offset, SInt origin = Seek_Set) override;
    SInt64 LSeek(SInt64 offset, SInt origin = Seek_Set) override;
    bool ChangeSize(SInt) override { return true; }
    SInt CopyFromStream(GFile*, SInt) override { return 0; }
    bool Close() override;
    /// Keeps at most MaxPathLength characters.
    void SetFilePath(const char* pPath);

private:
    char m_Path[MaxPathLength + 1];
    ISeekableInputStream* m_pIInputStream;
    bool m_CleanupStream;
};
