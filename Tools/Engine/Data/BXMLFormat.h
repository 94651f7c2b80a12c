#pragma once
// Constants and sizes of the binary XML format. All multi-byte fields are big-endian and may sit at
// any offset; they are read with the Endian helpers, never by casting file bytes.

class IInputStream;

enum
{
    BXML_FILEID = 0x4C4D5842,
    BXML_FIRSTSUPPORTEDVERSION = 1000,
    BXML_CURRENTVERSION = 1004,
    BXMLFLAG_COMPRESSED = 1,
    BXMLFLAG_STREAMING = 2,
    BXML_HEADER_SIZE = 32,
    BXML_TAG_RECORD_SIZE = 32,
    BXML_STREAMING_HEADER_SIZE = 20,
    /// Buffer of the compressed-body reader.
    BXML_COMPRESSED_READ_BUFFER = 0x8000,
};

enum XMLValueType
{
    XMLVal_NONE = 0,
    XMLVal_STRING = 1,
    XMLVal_BINARY = 2,
    XMLVal_INT = 3,
    XMLVal_UINT = 4,
    XMLVal_FLOAT = 5,
    XMLVal_DOUBLE = 6,
    XMLVal_VECTOR = 7,
    XMLVal_MATRIX44 = 8,
    XMLVal_VECTOR2 = 9,
    XMLVal_VECTOR3C = 10,
    XMLVal_BOOL = 11,
    XMLVal_QUATERNION = 12,
};

/// Tag information word: bit 15 streaming, bits 12 to 14 the streamed value's compression level.
enum
{
    BXML_TAGINFO_STREAMING = 0x8000,
    BXML_TAGINFO_COMPRESSION_MASK = 0x7000,
    BXML_TAGINFO_COMPRESSION_SHIFT = 12,
};

/// Bytes of one element of a value type; 0 for types without storage in the binary heap (none,
/// string, vector2 and unknown codes).
inline int BXMLElementSize(int valueType)
{
    switch (valueType)
    {
    case XMLVal_BINARY:
        return 1;
    case XMLVal_INT:
    case XMLVal_UINT:
    case XMLVal_FLOAT:
    case XMLVal_BOOL:
        return 4;
    case XMLVal_DOUBLE:
        return 8;
    case XMLVal_VECTOR:
    case XMLVal_QUATERNION:
        return 16;
    case XMLVal_MATRIX44:
        return 64;
    case XMLVal_VECTOR3C:
        return 12;
    default:
        return 0;
    }
}

/// Bytes of one attribute record of a version.
inline int BXMLAttribRecordSize(int version)
{
    return version >= 1004 ? 16 : (version >= 1002 ? 12 : 8);
}

/// Bytes left in the stream, or -1 when the stream cannot tell (a compressed body).
long long BXMLStreamRemaining(IInputStream* pStream);

/// Reads one of a document's heaps (`numBytes` as its header claims). A stream that tells what it
/// has left refuses a larger claim before anything is allocated and is read in one block; any
/// other is read in bounded chunks into a block that grows as the bytes arrive. Either way a
/// header that claims more than the stream holds costs no more memory than the stream has. Null
/// when the stream is short, `numBytes` is not positive or memory runs out; the caller frees the
/// block with VQfree.
char* BXMLReadHeap(IInputStream* pStream, int numBytes);
