#pragma once
#include "Tools/Engine/Data/CompressedInputStream.h"
#include "Tools/Engine/Data/IXMLReader.h"
#include "Tools/Engine/Data/ZLibCompression.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerPool.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

/// A binary XML document loaded whole from a stream, then read only. Loading checks every index,
/// range and offset of the document first: a damaged document is refused and leaves the reader
/// empty. One thread at a time.
class XMLReader : public IXMLReader
{
public:
    enum
    {
        MAX_CHILD_SEARCHES = 20,
        MAX_ATTRIB_SEARCHES = 20,
    };

    struct TagInfo
    {
        unsigned short m_Bits; // carried as read; bits 0 to 11 unused
        bool IsStreaming() const { return (m_Bits & 0x8000) != 0; }
        int GetCompression() const { return (m_Bits >> 12) & 7; }
    };

    struct XMLTag
    {
        char* m_pNameString;
        short m_ValueType;
        TagInfo m_TagInfo;
        union
        {
            char* m_pValueString;
            int m_StreamValueOffset;
            void* m_pValue;
        };
        int m_ValueSize;
        XMLTag* m_pParentTag;
        int m_NumChildren;
        int m_FirstChildIndex;
        int m_NumAttribs;
        int m_FirstAttribIndex;
    };

    struct XMLAttrib
    {
        int m_NameStringID;
        union
        {
            int m_ValueStringID;
            void* m_pValue;
        };
        int m_ValueLen;
        short m_ValueType;
    };

    XMLReader();
    ~XMLReader() override;
    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    /// Loads a document of versions 1000 to 1004, plain or with a compressed body. Returns 1 when
    /// loaded, 0 when refused (short, damaged, streaming or of an unknown version), after an assert
    /// naming the fault; a refused document leaves the reader empty (null root).
    int LoadFromBXML(IInputStream* pStream);
    /// Open searches are not closed: their ids stay taken.
    void Unload();

    char* GetString(int stringID);
    int GetString(int stringID, char* pBuffer, int bufferSize);
    bool GetStringID(const char* pText, int* pStringID);

    void* GetRootTag() override;
    void* GetCurrentTag() override { return m_pCurrentTag; }
    void SetCurrentTag(void* pTag) override { m_pCurrentTag = static_cast<XMLTag*>(pTag); }
    int GetChildNum(void* pTag) override;
    int GetChildNum(void* pTag, const char* pName) override;
    void* GetParentTag(void* pTag) override;
    void* FindFirstChild(void* pTag, const char* pName) override;
    void* OpenChildSearch(void* pTag, const char* pName, int* pSearchID) override;
    void CloseChildSearch(int searchID) override;
    void* GetNextChild(int searchID) override;
    void* GetPrevChild(int searchID) override;

    bool IsIntValueType(void* pTag) override { return TagType(pTag) == 3; }
    bool IsUnsignedIntValueType(void* pTag) override { return TagType(pTag) == 4; }
    bool IsFloatValueType(void* pTag) override { return TagType(pTag) == 5; }
    bool IsDoubleValueType(void* pTag) override { return TagType(pTag) == 6; }
    bool IsVector2ValueType(void* pTag) override { return TagType(pTag) == 9; }
    bool IsVectorValueType(void* pTag) override { return TagType(pTag) == 7; }
    bool IsVector3cValueType(void* pTag) override { return TagType(pTag) == 10; }
    bool IsQuaternionValueType(void* pTag) override { return TagType(pTag) == 12; }
    bool IsMatrixValueType(void* pTag) override { return TagType(pTag) == 8; }
    bool IsBinaryValueType(void* pTag) override { return TagType(pTag) == 2; }
    bool IsStringValueType(void* pTag) override { return TagType(pTag) == 1; }
    bool IsBOOLValueType(void* pTag) override { return TagType(pTag) == 11; }

    int GetTagNameLength(void* pTag) override;
    bool GetTagName(void* pTag, char* pBuffer, int bufferSize) override;
    bool HasValue(void* pTag) override { return TagType(pTag) != 0; }
    int GetTagValueSize(void* pTag) override;
    int GetTagValueStringLength(void* pTag) override;
    bool GetTagValue(void* pTag, const void** ppData, int* pNumBytes) override;
    bool GetTagValue(void* pTag, void* pBuffer, int numBytes) override;
    const char* GetTagValueString(void* pTag) override;
    bool GetTagValue(void* pTag, char* pBuffer, int bufferSize) override;
    bool GetTagValueBOOL(void* pTag, int* pValues, int count) override;
    bool GetTagValue(void* pTag, unsigned int* pValues, int count) override;
    bool GetTagValue(void* pTag, int* pValues, int count) override;
    bool GetTagValue(void* pTag, float* pValues, int count) override;
    bool GetTagValue(void* pTag, double* pValues, int count) override;
    bool GetTagValue(void* pTag, Vector* pValues, int count) override;
    bool GetTagValue(void* pTag, Vector3c* pValues, int count) override;
    bool GetTagValue(void* pTag, Quaternion* pValues, int count) override;
    bool GetTagValue(void* pTag, Matrix* pValues, int count) override;

    unsigned long FindFirstAttrib(void* pTag, const char* pName) override;
    unsigned long OpenAttribSearch(void* pTag, const char* pName, int* pSearchID) override;
    void CloseAttribSearch(int searchID) override;
    unsigned long GetNextAttrib(int searchID) override;
    unsigned long GetPrevAttrib(int searchID) override;

    bool IsIntValueType(unsigned long attrib) override { return AttribType(attrib) == 3; }
    bool IsUnsignedIntValueType(unsigned long attrib) override { return AttribType(attrib) == 4; }
    bool IsFloatValueType(unsigned long attrib) override { return AttribType(attrib) == 5; }
    bool IsDoubleValueType(unsigned long attrib) override { return AttribType(attrib) == 6; }
    bool IsVector2ValueType(unsigned long attrib) override { return AttribType(attrib) == 9; }
    bool IsVector3ValueType(unsigned long attrib) override { return AttribType(attrib) == 10; }
    bool IsVector3cValueType(unsigned long attrib) override { return AttribType(attrib) == 10; }
    bool IsVector4ValueType(unsigned long attrib) override { return AttribType(attrib) == 7; }
    bool IsQuaternionValueType(unsigned long attrib) override { return AttribType(attrib) == 12; }
    bool IsMatrix44ValueType(unsigned long attrib) override { return AttribType(attrib) == 8; }
    bool IsBinaryValueType(unsigned long attrib) override { return AttribType(attrib) == 2; }
    bool IsStringValueType(unsigned long attrib) override { return AttribType(attrib) == 1; }
    bool IsBOOLValueType(unsigned long attrib) override { return AttribType(attrib) == 11; }

    int GetAttribNameLength(unsigned long attrib) override;
    bool GetAttribName(unsigned long attrib, char* pBuffer, int bufferSize) override;
    int GetAttribValueSize(unsigned long attrib) override;
    int GetAttribValueStringLength(unsigned long attrib) override;
    const char* GetAttribValueString(unsigned long attrib) override;
    bool GetAttribValue(unsigned long attrib, char* pBuffer, int bufferSize) override;
    bool GetAttribValue(unsigned long attrib, unsigned int* pValues, int count) override;
    bool GetAttribValue(unsigned long attrib, int* pValues, int count) override;
    bool GetAttribValueBOOL(unsigned long attrib, int* pValues, int count) override;
    bool GetAttribValue(unsigned long attrib, float* pValues, int count) override;
    bool GetAttribValue(unsigned long attrib, double* pValues, int count) override;
    bool GetAttribValue(unsigned long attrib, Vector* pValues, int count) override;
    bool GetAttribValue(unsigned long attrib, Vector3c* pValues, int count) override;
    bool GetAttribValue(unsigned long attrib, Quaternion* pValues, int count) override;
    bool GetAttribValue(unsigned long attrib, Matrix* pValues, int count) override;

private:
    struct ChildSearch
    {
        XMLTag* m_pParentTag; // null while the slot is free
        int m_CurrentChildIndex;
        char* m_pSearchString;
    };

    struct AttribSearch
    {
        XMLTag* m_pParentTag;
        int m_CurrentAttribIndex;
        int m_SearchStringID;
    };

    struct Header
    {
        int m_Version;
        int m_Flags;
        int m_NumStrings;
        int m_StringSize;
        int m_BinarySize;
        int m_NumAttribs;
        int m_NumTags;
    };

    static int TagType(void* pTag) { return pTag ? static_cast<XMLTag*>(pTag)->m_ValueType : 0; }
    static int AttribType(unsigned long attrib)
    {
        return attrib ? reinterpret_cast<XMLAttrib*>(attrib)->m_ValueType : 0;
    }
    static XMLAttrib* ToAttrib(unsigned long attrib) { return reinterpret_cast<XMLAttrib*>(attrib); }
    static unsigned long ToHandle(XMLAttrib* pAttrib) { return reinterpret_cast<unsigned long>(pAttrib); }

    int Refuse();
    bool ReadHeader(IInputStream* pStream, Header* pHeader);
    bool ReadStrings(IInputStream* pStream, const Header& header);
    bool ReadAttribs(IInputStream* pStream, const Header& header);
    /// `*pLinked` tells whether the parents were set while reading; otherwise LinkTags sets them.
    bool ReadTags(IInputStream* pStream, const Header& header, bool* pLinked);
    bool LinkTags();
    bool BuildStringTable();
    /// The binary-heap address of a value, or null when it does not lie wholly inside the heap.
    void* BinaryValue(int valueType, int offset, int count, bool* pValid);
    /// Reads `count` records of `recordSize` bytes for the items of `pool`, which is sized once for
    /// them. When the stream tells what it has left, the claim is checked against it first and the
    /// records are read straight into the tail of the items' storage, to be decoded in place;
    /// otherwise they arrive in a bounded buffer first (`*ppBuffer`, which the caller frees).
    /// Returns where the records lie, or null after an assert.
    template <typename T>
    const unsigned char* ReadRecords(IInputStream* pStream, ContainerPool<T>& pool, int count, int recordSize,
                                     T** ppItems, char** ppBuffer);
    XMLTag* TagAt(int index) { return m_pTags + index; }
    XMLAttrib* AttribAt(int index) { return m_pAttribs + index; }

    // The element reads shared by tags and attributes: the stored type must be one of `accepted`.
    bool CheckRead(int storedType, int storedCount, int count, int acceptedA, int acceptedB);
    // A tag read's checks, kept out of the templates below so that each stays one assert site.
    bool CheckTagRead(XMLTag* pT, int count, int acceptedA, int acceptedB);
    // Check the stored value, then convert `count` elements into `pValues`.
    template <typename T> bool ReadTagValues(void* pTag, T* pValues, int count, int acceptedA, int acceptedB);
    template <typename T>
    bool ReadAttribValues(unsigned long attrib, T* pValues, int count, int acceptedA, int acceptedB);

    int m_NumStrings;
    char* m_pStringHeap;
    char** m_pStringTable;
    ContainerHashTable<const char*, int, StandardHash<const char*>>* m_pStringToIDHashTable;
    void* m_pBinaryValueHeap;
    int m_BinaryValueHeapSize;
    void* m_pStreamValueHeap;
    int m_StreamValueHeapSize;
    ContainerPool<XMLTag> m_Pool_XMLTags;
    ContainerPool<XMLAttrib> m_Pool_XMLAttribs;
    XMLTag* m_pRootTag;
    XMLTag* m_pCurrentTag;
    int m_AvailableAttribSearches[MAX_ATTRIB_SEARCHES];
    AttribSearch m_AttribSearches[MAX_ATTRIB_SEARCHES];
    int m_NumAvailableAttribSearches;
    int m_AvailableChildSearches[MAX_CHILD_SEARCHES];
    ChildSearch m_ChildSearches[MAX_CHILD_SEARCHES];
    int m_NumAvailableChildSearches;
    ISeekableInputStream* m_pStream;
    FileInputStream m_FileInput;
    CompressedInputStream m_CompressedInputStream;
    ZLibCompression m_Compression;

    // The pools' items, one block each in record order, so a record's item is found from its index.
    XMLTag* m_pTags;
    XMLAttrib* m_pAttribs;
    int m_NumTags;
    int m_NumAttribs;
    int m_StringSize;
};
