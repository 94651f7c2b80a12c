/*
 * Turns a BXML stream into XMLBuilder's tree of tags and attributes. LoadFromBXML reads a
 * big-endian header, then the string heap, the binary heap, the attribute records and the tag
 * records in exactly that order, from the source itself or through the compressed stream. The
 * records are decoded into a LoadState, and only when they are all in memory does BuildTag walk
 * them recursively from record 0. Indices and ranges taken from the records are checked just
 * before they are used, and a failed build empties the tree again.
 */
#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <climits>
#include <cstring>

namespace
{
// Records as read, in host order.
struct LoadedAttrib
{
    int m_NameIndex;
    // The meaning depends on m_ValueType: an index into the string table for XMLVal_STRING,
    // otherwise a byte offset into the binary heap.
    int m_ValueIndex;
    // Counted in elements, not bytes; BXMLElementSize gives the factor. Strings do not use it, as
    // they end at their 0 byte.
    int m_ValueLen;
    int m_ValueType;
};

struct LoadedTag
{
    int m_NameIndex;
    int m_ValueIndex;
    int m_ValueLen;
    int m_ValueType;
    unsigned short m_TagInfo;
    // Children are a run of consecutive tag records, and attributes a run in the attribute table.
    // With m_FirstChild 7 and m_NumChildren 3 the children are records 7, 8 and 9.
    int m_FirstChild;
    int m_NumChildren;
    int m_FirstAttrib;
    int m_NumAttribs;
};

// 65536 bytes: the largest single read, and the first block size, when the stream cannot tell its
// length.
const int kReadChunk = 0x10000;
} // namespace

// Returns the number of unread bytes, or -1 when it is unknown. 0 is a real answer, a stream at
// its end, so callers have to test for >= 0.
long long BXMLStreamRemaining(IInputStream* pStream)
{
    // Every stream but the compressed one is seekable, and there position and length tell what
    // is left; a position past the length tells nothing.
    ISeekableInputStream* pSeekable = dynamic_cast<ISeekableInputStream*>(pStream);
    if (!pSeekable)
        return -1;
    long long length = pSeekable->GetLength();
    long long position = pSeekable->Tell();
    return position <= length ? length - position : -1;
}

// Reads exactly numBytes into a new block that the caller frees with VQfree. A short read fails as
// a whole. Null also comes back for a size of 0 or less, so callers that allow empty heaps test
// the size before they call.
char* BXMLReadHeap(IInputStream* pStream, int numBytes)
{
    if (numBytes <= 0)
        return nullptr;
    long long remaining = BXMLStreamRemaining(pStream);
    if (remaining >= 0)
    {
        // The claim is checked against the stream first: one block and one read.
        if (numBytes > remaining)
            return nullptr;
        char* pBlock = static_cast<char*>(VQmalloc(static_cast<unsigned long>(numBytes), __FILE__, __LINE__));
        if (pBlock && pStream->Read(pBlock, numBytes) != numBytes)
        {
            VQfree(pBlock);
            return nullptr;
        }
        return pBlock;
    }
    // Otherwise the block grows as the bytes arrive, doubling, so it never holds more than twice
    // what the stream has delivered (and at least one chunk).
    char* pBlock = nullptr;
    int capacity = 0;
    int done = 0;
    while (done < numBytes)
    {
        if (done == capacity)
        {
            // Computed in 64 bits because doubling a large int capacity would overflow. For 200000
            // bytes the capacity goes 65536, 131072, 200000: the last step would be 262144 and is
            // cut to the size asked for.
            long long grown = capacity < kReadChunk ? kReadChunk : 2LL * capacity;
            capacity = grown < numBytes ? static_cast<int>(grown) : numBytes;
            char* pGrown =
                static_cast<char*>(VQrealloc(pBlock, static_cast<unsigned long>(capacity), __FILE__, __LINE__));
            if (!pGrown)
            {
                // pBlock still names the old block here, because the result of the realloc went
                // into a separate pointer.
                VQfree(pBlock);
                return nullptr;
            }
            pBlock = pGrown;
        }
        int chunk = capacity - done < kReadChunk ? capacity - done : kReadChunk;
        if (pStream->Read(pBlock + done, chunk) != chunk)
        {
            VQfree(pBlock);
            return nullptr;
        }
        done += chunk;
    }
    return pBlock;
}

namespace
{
/// Big-endian elements to host order; binary bytes are kept as they are.
void ElementsToHost(int valueType, const unsigned char* pIn, void* pOut, int count)
{
    // The product fits an int because BuildTag passes each value through LoadState::Binary first,
    // which bounds the byte count by the heap size.
    int bytes = count * BXMLElementSize(valueType);
    if (bytes <= 0)
        return; // an empty value: there may be no buffer to copy into
    if (valueType == XMLVal_BINARY)
    {
        std::memcpy(pOut, pIn, static_cast<size_t>(bytes));
        return;
    }
    unsigned char* pDst = static_cast<unsigned char*>(pOut);
    if (valueType == XMLVal_DOUBLE)
    {
        for (int i = 0; i < bytes; i += 8)
        {
            uint64_t v = Endian::ReadBigU64(pIn + i);
            // Copied through memcpy since neither buffer has to be aligned for the element type.
            std::memcpy(pDst + i, &v, 8);
        }
        return;
    }
    // The remaining types are swapped as 32-bit words, so vectors and matrices need no case of
    // their own: two elements of 16 bytes are simply eight words. The bytes 00 00 00 2A become 42.
    for (int i = 0; i < bytes; i += 4)
    {
        uint32_t v = Endian::ReadBigU32(pIn + i);
        std::memcpy(pDst + i, &v, 4);
    }
}
} // namespace

// Everything decoded from the stream, shared by all levels of the BuildTag recursion. LoadFromBXML
// owns the blocks and frees them after the build. The counts stay 0 until their table is complete,
// so lookups into a table that was not read fail.
struct XMLBuilder::LoadState
{
    char** m_ppStrings;
    int m_NumStrings;
    unsigned char* m_pBinary;
    int m_BinarySize;
    LoadedAttrib* m_pAttribs;
    int m_NumAttribs;
    LoadedTag* m_pTags;
    int m_NumTags;
    unsigned char* m_pClaimed; // one byte per tag record: already placed in the tree
    void* m_pScratch;          // host-order copy of one value
    int m_ScratchSize;

    const char* String(int index) const { return index >= 0 && index < m_NumStrings ? m_ppStrings[index] : nullptr; }

    /// The value's bytes in the binary heap, or null when they do not lie wholly inside it.
    const unsigned char* Binary(int valueType, int offset, int count) const
    {
        // 64-bit arithmetic keeps a huge count or offset from wrapping round to a small number
        // that would pass. With offset 8, count 3 and an element size of 8, the heap must hold at
        // least 32 bytes.
        long long bytes = static_cast<long long>(count) * BXMLElementSize(valueType);
        if (offset < 0 || count < 0 || static_cast<long long>(offset) + bytes > m_BinarySize)
            return nullptr;
        // An empty value may come without any heap. It still gets a non-null pointer, because
        // callers take null to mean out of range.
        return m_pBinary ? m_pBinary + offset : reinterpret_cast<const unsigned char*>("");
    }

    // One growing buffer serves all values, so a result is valid only until the next call. For 0
    // bytes before the first growth it returns null without having failed, which is why callers
    // also look at the value length.
    void* Scratch(int bytes)
    {
        if (bytes <= m_ScratchSize)
            return m_pScratch;
        void* pGrown = VQrealloc(m_pScratch, static_cast<unsigned long>(bytes), __FILE__, __LINE__);
        if (!pGrown)
            return nullptr;
        m_pScratch = pGrown;
        m_ScratchSize = bytes;
        return m_pScratch;
    }
};

// Fills pTag from one record: first the value, then the attributes, then the children by
// recursion. The caller has already created and named pTag. On false the tree is left half built,
// and LoadFromBXML clears it with Unload.
bool XMLBuilder::BuildTag(LoadState& state, int record, XMLBuilderTag* pTag, int depth)
{
    const LoadedTag& rec = state.m_pTags[record];
    // The root is depth 0, so a tag at depth MAX_LOAD_DEPTH still loads and the next level fails.
    // The limit bounds the stack used by the recursion.
    if (depth > MAX_LOAD_DEPTH)
    {
        VQASSERT(false, "XMLBuilder::LoadFromBXML() - Tags nest deeper than %d levels.", MAX_LOAD_DEPTH);
        return false;
    }
    if (rec.m_TagInfo & BXML_TAGINFO_STREAMING)
        VQASSERT(false, "Streaming BXML format is unsupported - please rebuild as a non-streaming BXML file.");
    else if (rec.m_ValueType == XMLVal_STRING)
    {
        const char* pValue = state.String(rec.m_ValueIndex);
        if (!pValue)
        {
            VQASSERT(false, "XMLBuilder::LoadFromBXML() - Tag %d has a string index out of range.", record);
            return false;
        }
        SetTagValue(pTag, pValue);
    }
    else if (rec.m_ValueType == XMLVal_VECTOR2)
        VQASSERT(false, "vector2 not supported");
    else if (BXMLElementSize(rec.m_ValueType) > 0)
    {
        const unsigned char* pIn = state.Binary(rec.m_ValueType, rec.m_ValueIndex, rec.m_ValueLen);
        if (!pIn)
        {
            VQASSERT(false, "XMLBuilder::LoadFromBXML() - Tag %d has a value outside the binary heap.", record);
            return false;
        }
        void* pHost = state.Scratch(rec.m_ValueLen * BXMLElementSize(rec.m_ValueType));
        if (!pHost && rec.m_ValueLen > 0)
            return false;
        ElementsToHost(rec.m_ValueType, pIn, pHost, rec.m_ValueLen);
        if (rec.m_ValueType == XMLVal_VECTOR)
        {
            // A four-float tag value becomes three floats, as the Vector setter stores it.
            float* pFloats = static_cast<float*>(pHost);
            // Packs in place, front to back: floats 0 1 2 3 4 5 6 7 become 0 1 2 4 5 6. Going
            // upward matters, as each write ends before the next unread element starts, and
            // memmove is needed because source and target overlap from the second element on.
            for (int i = 0; i < rec.m_ValueLen; ++i)
                std::memmove(pFloats + i * 3, pFloats + i * 4, 12);
            SetTagValueRaw(pTag, XMLVal_VECTOR3C, pHost, rec.m_ValueLen);
        }
        else
            SetTagValueRaw(pTag, rec.m_ValueType, pHost, rec.m_ValueLen);
    }
    // Assigned after the value setters, so the bits from the record replace whatever those left in
    // the tag.
    pTag->m_TagInfo.m_Bits = rec.m_TagInfo;

    // The sum is taken in 64 bits so that it cannot wrap. With 4 records in the table, first 3 and
    // count 2 is refused, as it would reach record 4.
    if (rec.m_NumAttribs < 0 || rec.m_FirstAttrib < 0 ||
        (rec.m_NumAttribs > 0 &&
         static_cast<long long>(rec.m_FirstAttrib) + rec.m_NumAttribs > static_cast<long long>(state.m_NumAttribs)))
    {
        VQASSERT(false, "XMLBuilder::LoadFromBXML() - Tag %d has attributes outside the attribute table.", record);
        return false;
    }
    for (int i = 0; i < rec.m_NumAttribs; ++i)
    {
        const LoadedAttrib& attrib = state.m_pAttribs[rec.m_FirstAttrib + i];
        const char* pName = state.String(attrib.m_NameIndex);
        if (!pName)
        {
            VQASSERT(false, "XMLBuilder::LoadFromBXML() - An attribute name index is out of range.");
            return false;
        }
        if (attrib.m_ValueType == XMLVal_STRING)
        {
            const char* pValue = state.String(attrib.m_ValueIndex);
            if (!pValue)
            {
                VQASSERT(false, "XMLBuilder::LoadFromBXML() - An attribute string index is out of range.");
                return false;
            }
            AddAttrib(pTag, pName, pValue);
        }
        else if (BXMLElementSize(attrib.m_ValueType) > 0)
        {
            const unsigned char* pIn = state.Binary(attrib.m_ValueType, attrib.m_ValueIndex, attrib.m_ValueLen);
            if (!pIn)
            {
                VQASSERT(false, "XMLBuilder::LoadFromBXML() - An attribute value lies outside the binary heap.");
                return false;
            }
            void* pHost = state.Scratch(attrib.m_ValueLen * BXMLElementSize(attrib.m_ValueType));
            if (!pHost && attrib.m_ValueLen > 0)
                return false;
            ElementsToHost(attrib.m_ValueType, pIn, pHost, attrib.m_ValueLen);
            // The scratch pointer is null only for an empty value, and then an empty string stands
            // in for the first data argument. Unlike tag values, XMLVal_VECTOR attributes are
            // passed on with all four floats.
            AddAttribRaw(pTag, pName, pHost ? pHost : "", attrib.m_ValueType, pHost, attrib.m_ValueLen);
        }
        // Attributes without a value, vector2 ones and unknown codes are not added.
    }

    if (rec.m_NumChildren < 0)
        return false;
    if (rec.m_NumChildren == 0)
        return true;
    // Children lie after their parent (as the writer lays them out) and belong to one parent only,
    // so no crafted range can lead back into an ancestor or build a record twice.
    if (rec.m_FirstChild <= record ||
        static_cast<long long>(rec.m_FirstChild) + rec.m_NumChildren > static_cast<long long>(state.m_NumTags))
    {
        VQASSERT(false, "XMLBuilder::LoadFromBXML() - Tag %d has children outside the records after it.", record);
        return false;
    }
    for (int i = 0; i < rec.m_NumChildren; ++i)
    {
        int child = rec.m_FirstChild + i;
        const char* pName = state.String(state.m_pTags[child].m_NameIndex);
        if (state.m_pClaimed[child] || !pName)
        {
            VQASSERT(false, "XMLBuilder::LoadFromBXML() - Tag record %d is claimed twice or unnamed.", child);
            return false;
        }
        // Marked before the recursion, so the record already counts as taken while its own
        // descendants are built.
        state.m_pClaimed[child] = 1;
        XMLBuilderTag* pChild = static_cast<XMLBuilderTag*>(AddTag(pTag, pName));
        if (!pChild || !BuildTag(state, child, pChild, depth + 1))
            return false;
    }
    return true;
}

// Returns 1 on success and 0 on failure. The old tree is dropped first, so it is gone even when
// pSource is null or the load fails. A stream with no tag records is a success that leaves the
// tree empty.
int XMLBuilder::LoadFromBXML(IInputStream* pSource)
{
    Unload();
    if (!pSource)
        return 0;

    unsigned char header[BXML_HEADER_SIZE];
    if (pSource->Read(header, BXML_HEADER_SIZE) != BXML_HEADER_SIZE)
    {
        VQASSERT(false, "Unexpected end of stream.");
        return 0;
    }
    VQASSERT(Endian::ReadBigU32(header) == BXML_FILEID, "BXMLFileHeader is invalid.");
    int version = Endian::ReadBigS16(header + 4);
    VQASSERT(version >= BXML_FIRSTSUPPORTEDVERSION && version <= BXML_CURRENTVERSION, "File version is %i unsupported.",
             version);
    int flags = Endian::ReadBigS16(header + 6);
    int numStrings = Endian::ReadBigS32(header + 8);
    int stringSize = Endian::ReadBigS32(header + 12);
    int binarySize = Endian::ReadBigS32(header + 16);
    int numAttribs = Endian::ReadBigS32(header + 20);
    int numTags = Endian::ReadBigS32(header + 24);
    // The upper limits keep the later products of count and record size within an int; 16 is the
    // largest attribute record decoded below. The heap sizes need no limit here because
    // BXMLReadHeap checks them against the stream.
    if (numStrings < 0 || stringSize < 0 || binarySize < 0 || numAttribs < 0 || numTags < 0 ||
        numAttribs > INT_MAX / 16 || numTags > INT_MAX / BXML_TAG_RECORD_SIZE)
    {
        VQASSERT(false, "XMLBuilder::LoadFromBXML() - The header's counts are invalid.");
        return 0;
    }

    if (version >= 1003)
    {
        // From version 1003 on, a word follows the header. When it is positive, a length and that
        // many bytes come next and are skipped. This is read from pSource directly, so it has to
        // happen before the compressed stream takes over.
        unsigned char word[4];
        if (pSource->Read(word, 4) != 4)
            return 0;
        if (Endian::ReadBigS32(word) > 0)
        {
            if (pSource->Read(word, 4) != 4)
                return 0;
            int length = Endian::ReadBigS32(word);
            if (length < 0 || (length > 0 && !pSource->Skip(length)))
                return 0;
        }
    }

    IInputStream* pStream = pSource;
    if (flags & BXMLFLAG_COMPRESSED)
    {
        // The last plain return. From here on failures only clear ok, so that the stream is closed
        // and the blocks are freed at the end.
        if (!m_CompressedInputStream.Open(pSource, &m_Compression, BXML_COMPRESSED_READ_BUFFER))
            return 0;
        pStream = &m_CompressedInputStream;
    }

    LoadState state;
    // The frees at the end run on every pointer, filled or not, so all of them have to start as
    // null.
    std::memset(&state, 0, sizeof(state));
    char* pStringHeap = nullptr;
    unsigned char* pRecords = nullptr;
    bool ok = true;

    if (stringSize != 0)
    {
        pStringHeap = BXMLReadHeap(pStream, stringSize);
        // Every string takes at least its terminator, so the count can be checked before the table
        // is allocated for it.
        if (pStringHeap && numStrings <= stringSize)
            state.m_ppStrings = static_cast<char**>(VQmalloc(
                static_cast<unsigned long>(numStrings > 0 ? numStrings : 1) * sizeof(char*), __FILE__, __LINE__));
        ok = pStringHeap && state.m_ppStrings;
        // Split at the 0 bytes; the scan never leaves the heap, and a heap with too few strings
        // fails the load.
        int found = 0;
        // The bytes a b 0 0 c 0 with a count of 3 give strings at 0, 3 and 4, the middle one
        // empty. Bytes left over after the last counted string are ignored.
        for (int pos = 0; ok && found < numStrings && pos < stringSize; ++found)
        {
            state.m_ppStrings[found] = pStringHeap + pos;
            while (pos < stringSize && pStringHeap[pos] != 0)
                ++pos;
            // Leaves before ++found, so a last string without its 0 byte is not counted and the
            // load fails below.
            if (pos == stringSize)
                break;
            ++pos;
        }
        if (ok && found < numStrings)
        {
            VQASSERT(false, "XMLBuilder::LoadFromBXML() - The string heap holds fewer strings than its count.");
            ok = false;
        }
        state.m_NumStrings = ok ? numStrings : 0;
    }
    if (ok && binarySize != 0)
    {
        state.m_pBinary = reinterpret_cast<unsigned char*>(BXMLReadHeap(pStream, binarySize));
        state.m_BinarySize = binarySize;
        ok = state.m_pBinary != nullptr;
    }
    if (ok && numAttribs != 0)
    {
        // The version decides the record layout: 16 bytes hold a 32-bit length, 12 bytes a 16-bit
        // one, and any other size has just the two indices and is taken as a string.
        int recordSize = BXMLAttribRecordSize(version);
        pRecords = reinterpret_cast<unsigned char*>(BXMLReadHeap(pStream, numAttribs * recordSize));
        state.m_pAttribs = static_cast<LoadedAttrib*>(
            VQmalloc(static_cast<unsigned long>(numAttribs) * sizeof(LoadedAttrib), __FILE__, __LINE__));
        ok = pRecords && state.m_pAttribs;
        for (int i = 0; ok && i < numAttribs; ++i)
        {
            const unsigned char* p = pRecords + i * recordSize;
            LoadedAttrib& attrib = state.m_pAttribs[i];
            attrib.m_NameIndex = Endian::ReadBigS32(p);
            attrib.m_ValueIndex = Endian::ReadBigS32(p + 4);
            if (recordSize == 16)
            {
                attrib.m_ValueLen = Endian::ReadBigS32(p + 8);
                attrib.m_ValueType = Endian::ReadBigS16(p + 12);
            }
            else if (recordSize == 12)
            {
                attrib.m_ValueLen = Endian::ReadBigU16(p + 8);
                attrib.m_ValueType = Endian::ReadBigS16(p + 10);
            }
            else
            {
                attrib.m_ValueLen = 0;
                attrib.m_ValueType = XMLVal_STRING;
            }
        }
        // Set only after all records are decoded. The raw block is dropped at once, and pRecords
        // is used again for the tags.
        state.m_NumAttribs = ok ? numAttribs : 0;
        VQfree(pRecords);
        pRecords = nullptr;
    }
    if (ok && numTags != 0)
    {
        pRecords = reinterpret_cast<unsigned char*>(BXMLReadHeap(pStream, numTags * BXML_TAG_RECORD_SIZE));
        state.m_pTags = static_cast<LoadedTag*>(
            VQmalloc(static_cast<unsigned long>(numTags) * sizeof(LoadedTag), __FILE__, __LINE__));
        state.m_pClaimed =
            static_cast<unsigned char*>(VQmalloc(static_cast<unsigned long>(numTags), __FILE__, __LINE__));
        ok = pRecords && state.m_pTags && state.m_pClaimed;
        for (int i = 0; ok && i < numTags; ++i)
        {
            const unsigned char* p = pRecords + i * BXML_TAG_RECORD_SIZE;
            LoadedTag& tag = state.m_pTags[i];
            tag.m_NameIndex = Endian::ReadBigS32(p);
            tag.m_ValueIndex = Endian::ReadBigS32(p + 4);
            tag.m_ValueLen = Endian::ReadBigS32(p + 8);
            tag.m_ValueType = Endian::ReadBigS16(p + 12);
            tag.m_TagInfo = Endian::ReadBigU16(p + 14);
            tag.m_FirstChild = Endian::ReadBigS32(p + 16);
            tag.m_NumChildren = Endian::ReadBigS32(p + 20);
            tag.m_FirstAttrib = Endian::ReadBigS32(p + 24);
            tag.m_NumAttribs = Endian::ReadBigS32(p + 28);
            state.m_pClaimed[i] = 0;
        }
        state.m_NumTags = ok ? numTags : 0;
        VQfree(pRecords);
        pRecords = nullptr;
    }
    // All stream data is in memory by now. Every failure after Open passes through here, so the
    // stream is closed on each path.
    if (pStream == &m_CompressedInputStream)
        m_CompressedInputStream.Close();
    if (!ok)
        VQASSERT(false, "Unexpected end of stream.");

    if (ok && (flags & BXMLFLAG_STREAMING))
        VQASSERT(false, "Streaming BXML format is unsupported - please rebuild as a non-streaming BXML file.");

    if (ok && numTags != 0)
    {
        const char* pRootName = state.String(state.m_pTags[0].m_NameIndex);
        if (!pRootName)
        {
            VQASSERT(false, "XMLBuilder::LoadFromBXML() - The root's name index is out of range.");
            ok = false;
        }
        else
        {
            // Record 0 is the root, the one tag added without a parent. Claiming it keeps it from
            // being placed again as a child.
            state.m_pClaimed[0] = 1;
            XMLBuilderTag* pRoot = static_cast<XMLBuilderTag*>(AddTag(nullptr, pRootName));
            ok = pRoot && BuildTag(state, 0, pRoot, 0);
            if (!ok)
                Unload();
        }
    }
    // Reading starts at the root again, whichever tag the build touched last.
    m_pCurrentTag = m_pRootTag;

    // The strings and values handed to the setters lie in these blocks, so the finished tree must
    // not point into them.
    VQfree(pStringHeap);
    VQfree(state.m_ppStrings);
    VQfree(state.m_pBinary);
    VQfree(state.m_pAttribs);
    VQfree(state.m_pTags);
    VQfree(state.m_pClaimed);
    VQfree(state.m_pScratch);
    return ok ? 1 : 0;
}
