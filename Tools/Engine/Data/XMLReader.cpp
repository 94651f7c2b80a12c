/*
 * Loads a big-endian binary document into pooled arrays of tags and attributes and answers string
 * lookups on it. LoadFromBXML drives the load in file order: header, string heap, binary value
 * heap, attribute records and tag records, followed by the parent links and the text-to-id table.
 * That order is needed because each stage checks its indices against what earlier stages have
 * read. Tags and attributes refer into the shared heaps instead of owning copies, so the document
 * lives and dies as a whole in Unload. A load step that fails ends in Refuse, which leaves the
 * reader empty.
 */
#include "Tools/Engine/Data/XMLReader.h"

#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

namespace
{
// With a count of 3 the indices 0 to 2 pass; with a count of 0 none does.
bool IsValidIndex(int index, int count)
{
    return index >= 0 && index < count;
}

// A block of `count` items from `first` lies inside a table of `size` items (an empty block
// anywhere does).
bool IsValidRange(int first, int count, int size)
{
    if (count == 0)
        return true;
    // The sum is taken in 64 bits so that a large first index cannot wrap around. In a table of 6,
    // two items from 4 pass and two items from 5 do not.
    return count > 0 && first >= 0 && static_cast<long long>(first) + count <= size;
}

// Tries the allocation and gives the block straight back. The answer holds for that moment only,
// as nothing stays reserved.
bool CanAllocate(unsigned long long bytes)
{
    void* pProbe = VQmalloc(static_cast<unsigned long>(bytes), __FILE__, __LINE__);
    VQfree(pProbe);
    return pProbe != nullptr;
}

// A short read counts as a failure, and a request for 0 bytes succeeds without touching the
// stream.
bool ReadExactly(IInputStream* pStream, void* pBuffer, int numBytes)
{
    if (numBytes == 0)
        return true;
    return pStream->Read(pBuffer, numBytes) == numBytes;
}
} // namespace

// Sets up the same empty state that Unload leaves, since both LoadFromBXML and the destructor
// begin by running Unload.
XMLReader::XMLReader()
    : m_NumStrings(0), m_pStringHeap(nullptr), m_pStringTable(nullptr), m_pStringToIDHashTable(nullptr),
      m_pBinaryValueHeap(nullptr), m_BinaryValueHeapSize(0), m_pStreamValueHeap(nullptr), m_StreamValueHeapSize(0),
      m_pRootTag(nullptr), m_pCurrentTag(nullptr), m_NumAvailableAttribSearches(MAX_ATTRIB_SEARCHES),
      m_NumAvailableChildSearches(MAX_CHILD_SEARCHES), m_pStream(nullptr), m_pTags(nullptr), m_pAttribs(nullptr),
      m_NumTags(0), m_NumAttribs(0),
      m_StringSize(0)
{
    for (int i = 0; i < MAX_ATTRIB_SEARCHES; ++i)
    {
        // The list of free search ids starts full: slot i holds id i, and the matching counter
        // starts at the maximum.
        m_AvailableAttribSearches[i] = i;
        m_AttribSearches[i].m_pParentTag = nullptr;
        m_AttribSearches[i].m_CurrentAttribIndex = -1;
        m_AttribSearches[i].m_SearchStringID = -1;
    }
    for (int i = 0; i < MAX_CHILD_SEARCHES; ++i)
    {
        m_AvailableChildSearches[i] = i;
        m_ChildSearches[i].m_pParentTag = nullptr;
        m_ChildSearches[i].m_CurrentChildIndex = -1;
        m_ChildSearches[i].m_pSearchString = nullptr;
    }
}

XMLReader::~XMLReader()
{
    Unload();
}

// Works on a half-loaded reader and can run twice in a row, because each pointer is cleared once
// released. Pointers handed out earlier, such as those from GetString, are invalid afterwards.
void XMLReader::Unload()
{
    VQfree(m_pStringHeap);
    VQfree(m_pStringTable);
    VQfree(m_pBinaryValueHeap);
    VQfree(m_pStreamValueHeap);
    delete m_pStringToIDHashTable;
    m_pStringHeap = nullptr;
    m_pStringTable = nullptr;
    m_pBinaryValueHeap = nullptr;
    m_pStreamValueHeap = nullptr;
    // Not freed on their own: the items belong to the pools, which are emptied below.
    m_pTags = nullptr;
    m_pAttribs = nullptr;
    m_pStringToIDHashTable = nullptr;
    m_NumStrings = 0;
    m_StringSize = 0;
    m_BinaryValueHeapSize = 0;
    m_StreamValueHeapSize = 0;
    m_NumTags = 0;
    m_NumAttribs = 0;
    m_Pool_XMLTags.UnInit();
    m_Pool_XMLAttribs.UnInit();
    m_pRootTag = nullptr;
    m_pCurrentTag = nullptr;
    // A search left open keeps its id, but no longer points into the freed document: it finds
    // nothing from here on.
    for (ChildSearch& search : m_ChildSearches)
        search.m_pParentTag = nullptr;
    for (AttribSearch& search : m_AttribSearches)
        search.m_pParentTag = nullptr;
    // Only the reader's own file stream is closed here; a stream supplied by a caller stays open.
    if (m_pStream == &m_FileInput)
        m_FileInput.Close();
    m_pStream = nullptr;
}

// Common exit for a failed load; its 0 lets callers write "return Refuse()". It also runs when the
// compressed stream was never opened, so Close has to accept that state.
int XMLReader::Refuse()
{
    m_CompressedInputStream.Close();
    Unload();
    return 0;
}

// Returns 1 with the current tag at the root, or 0 with nothing loaded. The previous document is
// dropped before the new one is examined, so a failed load does not bring it back. The caller's
// stream is not closed.
int XMLReader::LoadFromBXML(IInputStream* pStream)
{
    Unload();

    Header header;
    if (!pStream)
    {
        VQASSERT(false, "Unexpected end of stream.");
        return Refuse();
    }
    if (!ReadHeader(pStream, &header))
        return Refuse();

    IInputStream* pBody = pStream;
    // ReadHeader has consumed the uncompressed part, so decompression starts exactly at the first
    // byte of the string heap.
    if (header.m_Flags & BXMLFLAG_COMPRESSED)
    {
        if (!m_CompressedInputStream.Open(pStream, &m_Compression, BXML_COMPRESSED_READ_BUFFER))
        {
            VQASSERT(false, "Unexpected end of stream.");
            return Refuse();
        }
        pBody = &m_CompressedInputStream;
    }

    if (!ReadStrings(pBody, header))
        return Refuse();
    // Without binary values the heap stays null and its size 0, and BinaryValue then accepts empty
    // values only.
    if (header.m_BinarySize > 0)
    {
        m_pBinaryValueHeap = BXMLReadHeap(pBody, header.m_BinarySize);
        VQASSERT(m_pBinaryValueHeap, "Unexpected end of stream.");
        if (!m_pBinaryValueHeap)
            return Refuse();
        // Set only once the heap has arrived, so BinaryValue never checks against bytes that were
        // not read.
        m_BinaryValueHeapSize = header.m_BinarySize;
    }
    bool linked = false;
    // The short-circuit order matters: ReadTags checks attribute ranges against the count that
    // ReadAttribs leaves, and LinkTags runs only when ReadTags could not settle the parents
    // itself.
    if (!ReadAttribs(pBody, header) || !ReadTags(pBody, header, &linked) || (!linked && !LinkTags()) ||
        !BuildStringTable())
        return Refuse();

    // Record 0 exists because the header check demands at least one tag.
    m_pRootTag = TagAt(0);
    m_pCurrentTag = m_pRootTag;
    m_CompressedInputStream.Close();
    m_pStream = nullptr;
    return 1;
}

// On success the stream stands at the first byte of the body, behind any extension data. Fields
// are taken from fixed byte offsets, so host byte order and struct padding play no part.
bool XMLReader::ReadHeader(IInputStream* pStream, Header* pHeader)
{
    unsigned char bytes[BXML_HEADER_SIZE];
    if (!ReadExactly(pStream, bytes, BXML_HEADER_SIZE))
    {
        VQASSERT(false, "Unexpected end of stream.");
        return false;
    }
    if (Endian::ReadBigU32(bytes) != BXML_FILEID)
    {
        VQASSERT(false, "BXMLFileHeader is invalid.");
        return false;
    }
    pHeader->m_Version = Endian::ReadBigS16(bytes + 4);
    pHeader->m_Flags = Endian::ReadBigS16(bytes + 6);
    pHeader->m_NumStrings = Endian::ReadBigS32(bytes + 8);
    pHeader->m_StringSize = Endian::ReadBigS32(bytes + 12);
    pHeader->m_BinarySize = Endian::ReadBigS32(bytes + 16);
    pHeader->m_NumAttribs = Endian::ReadBigS32(bytes + 20);
    pHeader->m_NumTags = Endian::ReadBigS32(bytes + 24);
    if (pHeader->m_Version < BXML_FIRSTSUPPORTEDVERSION || pHeader->m_Version > BXML_CURRENTVERSION)
    {
        VQASSERT(false, "File version is %i unsupported.", pHeader->m_Version);
        return false;
    }
    if (pHeader->m_Flags & BXMLFLAG_STREAMING)
    {
        VQASSERT(false, "Streaming BXML format is unsupported - please rebuild as a non-streaming BXML file.");
        return false;
    }
    // Every document has a root with a name, and every string takes at least its terminator.
    bool countsValid = pHeader->m_NumStrings > 0 && pHeader->m_StringSize >= pHeader->m_NumStrings &&
                       pHeader->m_NumStrings <= 0x3FFFFFFF && pHeader->m_BinarySize >= 0 &&
                       pHeader->m_NumAttribs >= 0 && pHeader->m_NumTags > 0;
    VQASSERT(countsValid,
             "BXML header counts are invalid (strings %d in %d bytes, binary %d, attributes %d, tags %d): no valid "
             "document",
             pHeader->m_NumStrings, pHeader->m_StringSize, pHeader->m_BinarySize, pHeader->m_NumAttribs,
             pHeader->m_NumTags);
    if (!countsValid)
        return false;

    // Older versions have no extension count, so reading one would swallow the first 4 bytes of
    // the string heap.
    if (pHeader->m_Version >= 1003)
    {
        unsigned char count[4];
        if (!ReadExactly(pStream, count, 4))
        {
            VQASSERT(false, "Unexpected end of stream.");
            return false;
        }
        // One length follows however many extensions are counted, so a single skip passes them
        // all. With a count of 0 no length is present.
        if (Endian::ReadBigS32(count) > 0)
        {
            unsigned char length[4];
            if (!ReadExactly(pStream, length, 4))
            {
                VQASSERT(false, "Unexpected end of stream.");
                return false;
            }
            int skip = Endian::ReadBigS32(length);
            VQASSERT(skip >= 0, "BXML extension length %d is invalid: no valid document", skip);
            if (skip < 0)
                return false;
            if (skip > 0 && !pStream->Skip(skip))
            {
                VQASSERT(false, "Unexpected end of stream.");
                return false;
            }
        }
    }
    return true;
}

// Splits the heap in place: the table entries point into it and no text is copied. A heap of 5
// bytes holding "ab" and "c" gives entries at offsets 0 and 3.
bool XMLReader::ReadStrings(IInputStream* pStream, const Header& header)
{
    // The heap is read before anything is sized by the header's counts: the string count is at
    // most the heap's size, which the stream has then shown to be real.
    m_pStringHeap = BXMLReadHeap(pStream, header.m_StringSize);
    VQASSERT(m_pStringHeap, "Unexpected end of stream.");
    if (!m_pStringHeap)
        return false;
    m_StringSize = header.m_StringSize;
    m_pStringTable = static_cast<char**>(
        VQmalloc(static_cast<unsigned long>(header.m_NumStrings) * sizeof(char*), __FILE__, __LINE__));
    // The heap already read is not released here; Refuse does that through Unload.
    if (!m_pStringTable)
        return false;

    // Each string must start inside the heap and end with its terminator there.
    const char* pEnd = m_pStringHeap + header.m_StringSize;
    char* pCurrent = m_pStringHeap;
    for (int i = 0; i < header.m_NumStrings; ++i)
    {
        // After a terminator in the last byte pCurrent equals pEnd, so the comparison turns a
        // further expected string into a refusal instead of a search past the heap.
        const void* pZero = pCurrent < pEnd ? std::memchr(pCurrent, 0, static_cast<size_t>(pEnd - pCurrent)) : nullptr;
        if (!pZero)
        {
            VQASSERT(false, "BXML string heap holds fewer than %d strings: no valid document", header.m_NumStrings);
            return false;
        }
        m_pStringTable[i] = pCurrent;
        // Raised one entry at a time, so it never counts a table slot that has not been filled.
        m_NumStrings = i + 1;
        pCurrent = static_cast<char*>(const_cast<void*>(pZero)) + 1;
    }
    return true;
}

// Turns a heap offset into a pointer. Null can mean an empty value as well as a bad one, so
// callers have to go by *pValid and not by the result.
void* XMLReader::BinaryValue(int valueType, int offset, int count, bool* pValid)
{
    // Multiplied in 64 bits, so a huge count from the file cannot wrap into a small size.
    long long bytes = static_cast<long long>(BXMLElementSize(valueType)) * count;
    char* pHeap = static_cast<char*>(m_pBinaryValueHeap);
    if (count < 0)
    {
        *pValid = false;
        return nullptr;
    }
    // Also reached with a count above 0 when the type's element size is 0.
    if (bytes == 0)
    {
        // Nothing is ever read through an empty value; an offset outside the heap just gives none.
        *pValid = true;
        return pHeap && offset >= 0 && offset <= m_BinaryValueHeapSize ? pHeap + offset : nullptr;
    }
    *pValid = offset >= 0 && offset + bytes <= m_BinaryValueHeapSize;
    return *pValid ? pHeap + offset : nullptr;
}

// Returns the first of count raw records and, through ppItems, the array they are to be decoded
// into. The records lie either in the tail of that array or in a separate block handed out through
// ppBuffer, which the caller frees even when the result is null.
template <typename T>
const unsigned char* XMLReader::ReadRecords(IInputStream* pStream, ContainerPool<T>& pool, int count, int recordSize,
                                            T** ppItems, char** ppBuffer)
{
    long long bytes = static_cast<long long>(count) * recordSize;
    long long remaining = BXMLStreamRemaining(pStream);
    const unsigned char* pRecords = nullptr;
    // A negative remainder means that the stream does not know its length.
    if (remaining < 0 || static_cast<unsigned long>(recordSize) > sizeof(T))
    {
        // The stream cannot tell what it holds: the records must arrive before the items are
        // sized by their count. (A record larger than its item could not be decoded in place.)
        *ppBuffer = bytes <= 0x7FFFFFFF ? BXMLReadHeap(pStream, static_cast<int>(bytes)) : nullptr;
        VQASSERT(*ppBuffer, "Unexpected end of stream.");
        if (!*ppBuffer)
            return nullptr;
        pRecords = reinterpret_cast<const unsigned char*>(*ppBuffer);
    }
    else if (bytes > remaining)
    {
        // Refused before the pool is sized, so a false count in the header cannot trigger a large
        // allocation.
        VQASSERT(false, "Unexpected end of stream.");
        return nullptr;
    }
    pool.Init(count, 0, 0x7FFFFFFF);
    // The items must be contiguous, because tags and attributes are addressed as array elements by
    // their index in the file.
    T* pItems = pool.AllocContiguous(count);
    if (!pItems)
        return nullptr;
    *ppItems = pItems;
    if (!pRecords)
    {
        // Record i lies at (item size - record size) * count + record size * i: decoded in order,
        // item i ends at or before record i + 1 begins, so each record is read before its bytes
        // are overwritten.
        unsigned char* pTail = reinterpret_cast<unsigned char*>(pItems) +
                               static_cast<unsigned long>(sizeof(T) - static_cast<unsigned long>(recordSize)) *
                                   static_cast<unsigned long>(count);
        // With 40-byte items, 32-byte records and a count of 3, the tail starts at 8 * 3 = 24 and
        // the records lie at 24, 56 and 88. Item 0 ends at 40, before record 1, and item 1 ends at
        // 80, before record 2.
        if (!ReadExactly(pStream, pTail, static_cast<int>(bytes)))
        {
            VQASSERT(false, "Unexpected end of stream.");
            return nullptr;
        }
        pRecords = pTail;
    }
    return pRecords;
}

namespace
{
// Frees the bounded record buffer of ReadRecords on every way out.
struct RecordBuffer
{
    // Stays null when the records were read into the item array. Otherwise it must live until the
    // last record is decoded, since the record pointer leads into it.
    char* m_pBlock = nullptr;
    ~RecordBuffer() { VQfree(m_pBlock); }
};
} // namespace

// Each name and value is checked as it is decoded, and the first bad one refuses the document.
// Without attributes m_pAttribs stays null and the count 0.
bool XMLReader::ReadAttribs(IInputStream* pStream, const Header& header)
{
    if (header.m_NumAttribs == 0)
        return true;
    const int recordSize = BXMLAttribRecordSize(header.m_Version);
    RecordBuffer buffer;
    const unsigned char* pRecords =
        ReadRecords(pStream, m_Pool_XMLAttribs, header.m_NumAttribs, recordSize, &m_pAttribs, &buffer.m_pBlock);
    if (!pRecords)
        return false;
    // Three layouts exist. Below 1002 a record has only a name and a string value; 1002 and 1003
    // add a 16-bit length at 8 and the type at 10; from 1004 the length has 32 bits and the type
    // moves to 12.
    const bool isOld = header.m_Version < 1002;
    const bool isWide = header.m_Version >= 1004;
    for (int i = 0; i < header.m_NumAttribs; ++i)
    {
        // The whole record is read before its item is written: the two may share bytes.
        const unsigned char* pRecord = pRecords + static_cast<long long>(i) * recordSize;
        int nameIndex = Endian::ReadBigS32(pRecord);
        int valueIndex = Endian::ReadBigS32(pRecord + 4);
        int valueLen = 0;
        int valueType = XMLVal_STRING;
        if (!isOld)
        {
            valueLen = isWide ? Endian::ReadBigS32(pRecord + 8) : Endian::ReadBigU16(pRecord + 8);
            valueType = Endian::ReadBigS16(pRecord + (isWide ? 12 : 10));
        }
        XMLAttrib* pAttrib = m_pAttribs + i;
        // ReadTags uses this count as the limit for attribute ranges.
        m_NumAttribs = i + 1;
        pAttrib->m_NameStringID = nameIndex;
        pAttrib->m_ValueLen = valueLen;
        pAttrib->m_ValueType = static_cast<short>(valueType);
        bool valid = IsValidIndex(nameIndex, m_NumStrings);
        if (pAttrib->m_ValueType == XMLVal_STRING)
        {
            // An attribute keeps the id of its text, whereas a tag keeps the pointer.
            pAttrib->m_ValueStringID = valueIndex;
            valid = valid && IsValidIndex(valueIndex, m_NumStrings);
        }
        else if (pAttrib->m_ValueType == XMLVal_NONE)
        {
            pAttrib->m_pValue = nullptr;
            // The length in the file is ignored for a value of this type, so callers see 0.
            pAttrib->m_ValueLen = 0;
        }
        else
        {
            // Needs no initial value, as BinaryValue sets it on each of its paths.
            bool inHeap;
            pAttrib->m_pValue = BinaryValue(pAttrib->m_ValueType, valueIndex, valueLen, &inHeap);
            valid = valid && inHeap;
        }
        VQASSERT(valid, "BXML attribute %d refers outside the document: no valid document", i);
        if (!valid)
            return false;
    }
    return true;
}

// Decodes and checks the tags and, where the layout allows, sets their parents in the same pass.
// If *pLinked comes back false, LinkTags has to finish the job; when the function itself returns
// false, *pLinked is not written.
bool XMLReader::ReadTags(IInputStream* pStream, const Header& header, bool* pLinked)
{
    RecordBuffer buffer;
    const unsigned char* pRecords = ReadRecords(pStream, m_Pool_XMLTags, header.m_NumTags, BXML_TAG_RECORD_SIZE,
                                                &m_pTags, &buffer.m_pBlock);
    if (!pRecords)
        return false;
    // While every parent comes before its children and the child blocks follow one another in
    // record order, no tag can have two parents and each tag's parent is the owner of the pending
    // block holding it, known as the tag is read; any other layout is linked afterwards.
    struct PendingChildren
    {
        // The block covers records from m_First up to but not including m_End.
        int m_First;
        int m_End;
        XMLTag* m_pParent;
    };
    // Owns the array so that each return from the function frees it.
    struct PendingList
    {
        PendingChildren* m_pItems = nullptr;
        ~PendingList() { VQfree(m_pItems); }
    } pending;
    // A reference to the owner's pointer, so a block moved by VQrealloc is still the one that gets
    // freed.
    PendingChildren*& pPending = pending.m_pItems;
    int numPending = 0;
    int pendingCapacity = 0;
    int firstPending = 0;
    // Record 0 is the root and cannot be a child, so the first child block may start at 1 at the
    // earliest.
    int nextChild = 1;
    bool linked = true;
    for (int index = 0; index < header.m_NumTags; ++index)
    {
        // The whole record is read before its item is written: the two may share bytes.
        const unsigned char* pRecord = pRecords + static_cast<long long>(index) * BXML_TAG_RECORD_SIZE;
        int nameIndex = Endian::ReadBigS32(pRecord);
        int valueIndex = Endian::ReadBigS32(pRecord + 4);
        int valueSize = Endian::ReadBigS32(pRecord + 8);
        short valueType = Endian::ReadBigS16(pRecord + 12);
        unsigned short tagInfo = Endian::ReadBigU16(pRecord + 14);
        int firstChild = Endian::ReadBigS32(pRecord + 16);
        int numChildren = Endian::ReadBigS32(pRecord + 20);
        int firstAttrib = Endian::ReadBigS32(pRecord + 24);
        int numAttribs = Endian::ReadBigS32(pRecord + 28);
        XMLTag* pTag = m_pTags + index;
        m_NumTags = index + 1;
        pTag->m_ValueSize = valueSize;
        pTag->m_ValueType = valueType;
        pTag->m_TagInfo.m_Bits = tagInfo;
        pTag->m_FirstChildIndex = firstChild;
        pTag->m_NumChildren = numChildren;
        pTag->m_FirstAttribIndex = firstAttrib;
        pTag->m_NumAttribs = numAttribs;
        pTag->m_pParentTag = nullptr;
        // Checked per tag as well as in the header flags, because the value index of a streaming
        // tag is not a heap offset.
        if (pTag->m_TagInfo.IsStreaming())
        {
            VQASSERT(false, "Streaming BXML format is unsupported - please rebuild as a non-streaming BXML file.");
            return false;
        }
        bool valid = IsValidIndex(nameIndex, m_NumStrings);
        pTag->m_pNameString = valid ? m_pStringTable[nameIndex] : nullptr;
        if (valueType == XMLVal_STRING)
        {
            valid = valid && IsValidIndex(valueIndex, m_NumStrings);
            pTag->m_pValueString = valid ? m_pStringTable[valueIndex] : nullptr;
        }
        else if (valueType == XMLVal_NONE)
        {
            pTag->m_pValue = nullptr;
        }
        else
        {
            bool inHeap;
            pTag->m_pValue = BinaryValue(valueType, valueIndex, valueSize, &inHeap);
            valid = valid && inHeap;
        }
        valid = valid && IsValidRange(firstChild, numChildren, header.m_NumTags) &&
                IsValidRange(firstAttrib, numAttribs, m_NumAttribs);
        VQASSERT(valid, "BXML tag %d refers outside the document: no valid document", index);
        if (!valid)
            return false;
        // Once the order is broken the remaining tags are still decoded and checked; only the
        // linking is left to LinkTags.
        if (!linked)
            continue;
        if (numChildren > 0)
        {
            // Depth-first files can end up here. Let the root have children 1 and 2, tag 1 child
            // 3, tag 3 child 4 and tag 2 child 5. After tag 2, nextChild is 6, and tag 3 then
            // names block 4.
            if (firstChild <= index || firstChild < nextChild)
            {
                linked = false;
                continue;
            }
            if (numPending == pendingCapacity)
            {
                int grown = pendingCapacity ? pendingCapacity * 2 : 256;
                void* pGrown = VQrealloc(pPending, static_cast<unsigned long>(grown) * sizeof(PendingChildren),
                                         __FILE__, __LINE__);
                if (!pGrown)
                {
                    // Running out of memory here does not refuse the document: the old array is
                    // still owned, and LinkTags needs no extra memory.
                    linked = false;
                    continue;
                }
                pPending = static_cast<PendingChildren*>(pGrown);
                pendingCapacity = grown;
            }
            nextChild = firstChild + numChildren;
            pPending[numPending++] = {firstChild, nextChild, pTag};
        }
        // The blocks are sorted and do not overlap, so the front only moves forward and the whole
        // search stays linear. With blocks 1 to 3 and 3 to 4, both ends exclusive, index 3 drops
        // the first block and matches the second.
        while (firstPending < numPending && pPending[firstPending].m_End <= index)
            ++firstPending;
        // A tag outside every block keeps a null parent, as the root does.
        if (firstPending < numPending && pPending[firstPending].m_First <= index)
            pTag->m_pParentTag = pPending[firstPending].m_pParent;
    }
    *pLinked = linked;
    return true;
}

// Sets the parents for any order of records. It relies on ReadTags having range-checked each child
// block, so TagAt gets valid indices only.
bool XMLReader::LinkTags()
{
    // ReadTags may have set some parents before it gave up; left in place, they would look like
    // second claims below.
    for (int i = 0; i < m_NumTags; ++i)
        TagAt(i)->m_pParentTag = nullptr;
    // Every tag but the root has exactly one parent, so the tree reachable from the root has no
    // cycles and every tag in it is reached once.
    for (int i = 0; i < m_NumTags; ++i)
    {
        XMLTag* pTag = TagAt(i);
        for (int c = 0; c < pTag->m_NumChildren; ++c)
        {
            int childIndex = pTag->m_FirstChildIndex + c;
            XMLTag* pChild = TagAt(childIndex);
            // A non-null parent doubles as the mark of a claimed tag, so if tags 1 and 2 both list
            // tag 3, the second claim is refused. The root needs its own test because its parent
            // stays null.
            if (childIndex == 0 || pChild->m_pParentTag)
            {
                VQASSERT(false, "BXML tag %d has more than one parent: no valid document", childIndex);
                return false;
            }
            pChild->m_pParentTag = pTag;
        }
    }
    return true;
}

bool XMLReader::BuildStringTable()
{
    int capacity = 2 * m_NumStrings;
    typedef ContainerHashTable<const char*, int, StandardHash<const char*>> StringTable;
    // A document of many tiny strings can ask for more table than memory holds; it is refused
    // rather than failing inside the table.
    if (!CanAllocate(static_cast<unsigned long long>(capacity) * (sizeof(void*) + sizeof(StringTable::Node))))
    {
        VQASSERT(false, "BXML document of %d strings does not fit in memory: no valid document", m_NumStrings);
        return false;
    }
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pStringToIDHashTable = new StringTable(capacity, 0, 1.0f);
    m_pStringToIDHashTable->ReserveNodes(m_NumStrings);
    for (int i = 0; i < m_NumStrings; ++i)
        m_pStringToIDHashTable->Add(m_pStringTable[i], i);
    return true;
}

// The result points into the document's string heap and is valid until Unload. In an empty reader
// the string count is 0, so every id is refused.
char* XMLReader::GetString(int stringID)
{
    bool valid = IsValidIndex(stringID, m_NumStrings);
    VQASSERT(valid, "invalid stringID");
    return valid ? m_pStringTable[stringID] : nullptr;
}

// Copies the text, so the result outlives the document. It returns 1 on each path and so does not
// tell whether the id was valid; an invalid id yields an empty string.
int XMLReader::GetString(int stringID, char* pBuffer, int bufferSize)
{
    bool valid = IsValidIndex(stringID, m_NumStrings);
    VQASSERT(valid, "invalid stringID");
    if (!pBuffer || bufferSize <= 0)
        return 1;
    String::Format(pBuffer, static_cast<unsigned long>(bufferSize), "%s", valid ? m_pStringTable[stringID] : "");
    // Guarantees a terminator when the text is cut: a buffer of 4 holds at most "abc" of "abcdef".
    pBuffer[bufferSize - 1] = 0;
    return 1;
}

// Finds the id of a text, and gives false for null text or when no document is loaded. pStringID
// may be null to test for presence only, and it is left untouched when the text is not found.
bool XMLReader::GetStringID(const char* pText, int* pStringID)
{
    if (!pText || !m_pStringToIDHashTable)
        return false;
    int id;
    if (!m_pStringToIDHashTable->Get(pText, &id))
        return false;
    if (pStringID)
        *pStringID = id;
    return true;
}
