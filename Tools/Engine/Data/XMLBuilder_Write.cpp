/*
 * Serialises a tag tree into a big-endian binary document: header, string heap, binary value heap,
 * attribute records, tag records and, when some tags stream their values, a trailing section for
 * those. One pass flattens the tree into global lists whose positions become the indices stored in
 * the records. Later passes walk the lists in the same order, so offsets worked out before writing
 * match the bytes that follow. The header goes out raw; the rest of the main document may pass
 * through a compressed stream placed on top of a wrapper that remembers failures. The streaming
 * header is written twice, which is why the destination must be able to seek.
 */
#include "Platform/Console/Types.h"
#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

namespace
{
/// Forwards to the destination and remembers whether any write failed, including the ones the
/// compressed stream makes while it finishes its block (which it does not report).
class TrackingOutputStream : public ISeekableOutputStream
{
public:
    // Borrows the destination, which must outlive the wrapper and is never deleted by it.
    explicit TrackingOutputStream(ISeekableOutputStream* pDestination) : m_pDestination(pDestination), m_Failed(false)
    {
    }

    // Does nothing, so a Close that reaches the wrapper leaves the caller's stream open for the
    // streaming section and for whatever the caller appends.
    void Close() override {}
    int Write(const void* pBuffer, int numBytes) override
    {
        int result = m_pDestination->Write(pBuffer, numBytes);
        // The flag is sticky: no method clears it, so one check after many writes covers them all.
        if (!result)
            m_Failed = true;
        return result;
    }
    int GetLastNumBytesWritten() override { return m_pDestination->GetLastNumBytesWritten(); }
    int Seek(SeekOrigin origin, int numBytes) override
    {
        int result = m_pDestination->Seek(origin, numBytes);
        if (!result)
            m_Failed = true;
        return result;
    }
    unsigned int Tell() override { return m_pDestination->Tell(); }
    // Has to be asked after the compressed stream is closed, because the block finished there can
    // fail when all earlier writes reported success.
    bool Failed() const { return m_Failed; }

private:
    ISeekableOutputStream* m_pDestination;
    bool m_Failed;
};

// Layout of one tag, parallel to pGlobalTagList: entry i describes tag record i.
struct TagWriteStruct
{
    // Also set for a childless tag, where it may equal the number of tags; the reader accepts that
    // because the child count is 0.
    int m_ChildStartIndex;
    int m_AttribStartIndex;
    // Has two meanings: a byte offset into the binary value heap for an ordinary tag, or the
    // position among the streaming values for a streaming one.
    int m_BinaryValueIndex;
};

// Parallel to pGlobalAttribList; the index is a byte offset into the binary value heap.
struct AttribWriteStruct
{
    int m_BinaryValueIndex;
};

/// Host-order elements to the file's big-endian order; binary bytes are kept as they are.
void ElementsToBig(int valueType, const void* pIn, unsigned char* pOut, int bytes)
{
    const unsigned char* pSrc = static_cast<const unsigned char*>(pIn);
    if (valueType == XMLVal_BINARY)
    {
        std::memcpy(pOut, pSrc, static_cast<size_t>(bytes));
        return;
    }
    // A double is converted as one 8-byte word. Two separate 4-byte conversions would leave its
    // halves exchanged on a little-endian host.
    if (valueType == XMLVal_DOUBLE)
    {
        for (int i = 0; i < bytes; i += 8)
        {
            // Copying through a local puts no alignment demand on the source pointer.
            uint64_t v;
            std::memcpy(&v, pSrc + i, 8);
            Endian::WriteBigU64(pOut + i, v);
        }
        return;
    }
    // Every other type is treated as 4-byte words, so the byte count must be a multiple of 4: with
    // 6 bytes the second round would touch two bytes past the end.
    for (int i = 0; i < bytes; i += 4)
    {
        uint32_t v;
        std::memcpy(&v, pSrc + i, 4);
        Endian::WriteBigU32(pOut + i, v);
    }
}

/// Heap bytes of a value; vector2 asserts and takes none.
int ValueBytes(int valueType, int count)
{
    // The heap-writing loops skip strings, so the offsets built from this result hold only while a
    // string value contributes 0 bytes here.
    if (valueType == XMLVal_VECTOR2)
    {
        VQASSERT(false, "vector2 not supported");
        return 0;
    }
    return count * BXMLElementSize(valueType);
}

/// Writes one value in file order through a bounded scratch buffer. 1 when written.
int WriteValue(IOutputStream* pStream, int valueType, const void* pValue, int bytes)
{
    // The size is a multiple of 8, so no chunk border splits an element. A value of 10000 bytes
    // goes out as 4096, 4096 and 1808.
    unsigned char scratch[4096];
    const unsigned char* pSrc = static_cast<const unsigned char*>(pValue);
    for (int done = 0; done < bytes;)
    {
        int chunk = bytes - done < static_cast<int>(sizeof(scratch)) ? bytes - done : static_cast<int>(sizeof(scratch));
        ElementsToBig(valueType, pSrc + done, scratch, chunk);
        // Chunks written before the failing one stay in the stream; nothing is rolled back.
        if (!pStream->Write(scratch, chunk))
            return 0;
        done += chunk;
    }
    return 1;
}
} // namespace

// Returns 1 on success and 0 on failure; a failure after the header has gone out leaves a partial
// document in the destination. The level covers the main document only, as each streaming value
// gets its own from GetTagStreamingCompression.
int XMLBuilder::WriteBinaryXML(ISeekableOutputStream* pDestinationStream, ICompression::CompressionLevelID level)
{
    if (!m_pRootTag || !pDestinationStream)
    {
        // Only a missing root asserts; a null destination with a root present just returns 0.
        VQASSERT(m_pRootTag != nullptr, "XMLBuilder::WriteBinaryXML() - There is no root tag.");
        return 0;
    }

    // String index of a text: its position in the pool's enumeration, which is also the order
    // the string heap is written in. One lookup table instead of an enumeration per record.
    int numStrings = m_StringTable.GetSize();
    int stringSize = 0;
    // Two slots per string plus one, so 100 strings ask for 201 and an empty pool still asks for
    // 1.
    ContainerHashTable<const char*, int, StandardHash<const char*>> indices(numStrings * 2 + 1, 0, 1.0f);
    {
        const char* pKey = nullptr;
        int index = 0;
        // The pool is enumerated here and again when the heap is written. It must not change in
        // between, or the indices would name other strings.
        m_StringTable.EnumReset();
        while (m_StringTable.EnumNext(&pKey, nullptr))
        {
            indices.Add(pKey, index++);
            // The terminator counts as part of the string: "ab" and "xyz" together take 3 + 4 = 7
            // bytes.
            stringSize += static_cast<int>(std::strlen(pKey)) + 1;
        }
    }
    // Null text gives -1, which the reader refuses as a name or as a string value.
    auto stringIndex = [&indices](const char* pText) -> int
    {
        int index = -1;
        if (pText)
            indices.Get(pText, &index);
        return index;
    };

    int numTags = 0;
    int numAttribs = 0;
    {
        // Totals without recursion: a deep tree must not exhaust the stack. A tree deeper than
        // the load accepts is refused, so that every document written can be read back.
        XMLBuilderTag* pTag = m_pRootTag;
        // Two stacks kept in step: the top of one is the depth of the tag on top of the other, so
        // they are pushed and popped together.
        ContainerList<XMLBuilderTag*> pending(64, -1, 0x7FFFFFFF);
        ContainerList<int> depths(64, -1, 0x7FFFFFFF);
        pending.Add(pTag);
        depths.Add(0);
        while (pending.GetSize() > 0)
        {
            pTag = pending[pending.GetSize() - 1];
            int depth = depths[depths.GetSize() - 1];
            pending.Remove(pending.GetSize() - 1);
            depths.Remove(depths.GetSize() - 1);
            // The root has depth 0, so a tag at exactly MAX_LOAD_DEPTH still passes. Returning
            // here needs no cleanup, since the lists are allocated further down.
            if (depth > MAX_LOAD_DEPTH)
            {
                VQASSERT(false, "XMLBuilder::WriteBinaryXML() - Tags nest deeper than %d levels.", MAX_LOAD_DEPTH);
                return 0;
            }
            ++numTags;
            numAttribs += pTag->m_NumAttribs;
            for (int i = 0; i < pTag->m_NumChildren; ++i)
            {
                pending.Add(pTag->m_pChildren[i]);
                depths.Add(depth + 1);
            }
        }
    }

    // The root has been counted, so numTags is at least 1 here.
    XMLBuilderTag** pGlobalTagList = static_cast<XMLBuilderTag**>(
        VQmalloc(static_cast<unsigned long>(numTags) * sizeof(XMLBuilderTag*), __FILE__, __LINE__));
    TagWriteStruct* pTagWrite = static_cast<TagWriteStruct*>(
        VQmalloc(static_cast<unsigned long>(numTags) * sizeof(TagWriteStruct), __FILE__, __LINE__));
    // One slot is requested even without attributes, so a null result can only mean that the
    // allocation failed.
    XMLBuilderAttrib** pGlobalAttribList = static_cast<XMLBuilderAttrib**>(VQmalloc(
        static_cast<unsigned long>(numAttribs > 0 ? numAttribs : 1) * sizeof(XMLBuilderAttrib*), __FILE__, __LINE__));
    AttribWriteStruct* pAttribWrite = static_cast<AttribWriteStruct*>(VQmalloc(
        static_cast<unsigned long>(numAttribs > 0 ? numAttribs : 1) * sizeof(AttribWriteStruct), __FILE__, __LINE__));
    // The lists are raw pointers without an owner, so each return from here on has to run this
    // first.
    auto freeLists = [&]()
    {
        VQfree(pGlobalTagList);
        VQfree(pTagWrite);
        VQfree(pGlobalAttribList);
        VQfree(pAttribWrite);
    };
    if (!pGlobalTagList || !pTagWrite || !pGlobalAttribList || !pAttribWrite)
    {
        freeLists();
        return 0;
    }

    // Layout: a tag takes the current counts, appends its attributes and its children as one block,
    // then its children are visited in order, depth first. An explicit stack keeps a deep tree
    // off the call stack.
    {
        // Starts at 1 because the root takes slot 0. For a root with children A and B, where A has
        // a child C, the slots are root 0, A 1, B 2, C 3. The child blocks then start at 1 for the
        // root, 3 for A, and 4 for C and B, which have none.
        int tagCount = 1;
        int attribCount = 0;
        pGlobalTagList[0] = m_pRootTag;
        // Holds record numbers rather than tag pointers, since a number leads both to the tag and
        // to its entry in pTagWrite.
        ContainerList<int> pending(64, -1, 0x7FFFFFFF);
        pending.Add(0);
        while (pending.GetSize() > 0)
        {
            int record = pending[pending.GetSize() - 1];
            pending.Remove(pending.GetSize() - 1);
            XMLBuilderTag* pTag = pGlobalTagList[record];
            pTagWrite[record].m_ChildStartIndex = tagCount;
            pTagWrite[record].m_AttribStartIndex = attribCount;
            // The list points into the tag's own attribute array, so the tree must stay unchanged
            // until the last record is written.
            for (int i = 0; i < pTag->m_NumAttribs; ++i)
                pGlobalAttribList[attribCount++] = &pTag->m_pAttribs[i];
            for (int i = 0; i < pTag->m_NumChildren; ++i)
                pGlobalTagList[tagCount + i] = pTag->m_pChildren[i];
            int first = tagCount;
            tagCount += pTag->m_NumChildren;
            // Pushed last child first, so the first child is visited next.
            for (int i = pTag->m_NumChildren - 1; i >= 0; --i)
                pending.Add(first + i);
        }
    }

    // The names are checked for the whole document before the first byte goes out, so a nameless
    // tag or attribute leaves the destination untouched.
    for (int i = 0; i < numTags; ++i)
    {
        bool named = pGlobalTagList[i]->m_pName != nullptr;
        for (int a = 0; named && a < pGlobalTagList[i]->m_NumAttribs; ++a)
            named = pGlobalTagList[i]->m_pAttribs[a].m_pName != nullptr;
        if (!named)
        {
            VQASSERT(false, "XMLBuilder::WriteBinaryXML() - A tag or attribute has no name.");
            freeLists();
            return 0;
        }
    }

    // Offsets are handed out to attributes first and then to tags, the order in which the value
    // loops below write them. Three 4-byte elements at offset 0 put the next value at 12.
    int binarySize = 0;
    for (int i = 0; i < numAttribs; ++i)
    {
        pAttribWrite[i].m_BinaryValueIndex = binarySize;
        binarySize += ValueBytes(pGlobalAttribList[i]->m_ValueType, pGlobalAttribList[i]->m_ValueLen);
    }
    int numStreamValues = 0;
    for (int i = 0; i < numTags; ++i)
    {
        if (pGlobalTagList[i]->m_TagInfo.IsStreaming())
        {
            // A streaming value takes no room in the binary heap, so the tag gets a running
            // number, which later selects its entry in the offset table.
            pTagWrite[i].m_BinaryValueIndex = numStreamValues++;
            continue;
        }
        pTagWrite[i].m_BinaryValueIndex = binarySize;
        binarySize += ValueBytes(pGlobalTagList[i]->m_ValueType, pGlobalTagList[i]->m_NumValueElements);
    }

    int flags = level != ICompression::COMPLEVEL_NONE ? BXMLFLAG_COMPRESSED : 0;
    if (numStreamValues > 0)
        flags |= BXMLFLAG_STREAMING;

    TrackingOutputStream destination(pDestinationStream);
    // The extra 4 bytes hold the extension count, which the reader fetches separately after the
    // fixed header. All of it stays uncompressed because the flags in it tell the reader whether
    // to decompress the rest.
    unsigned char header[BXML_HEADER_SIZE + 4];
    Endian::WriteBigU32(header, BXML_FILEID);
    Endian::WriteBigS16(header + 4, BXML_CURRENTVERSION);
    Endian::WriteBigS16(header + 6, static_cast<int16_t>(flags));
    Endian::WriteBigS32(header + 8, numStrings);
    Endian::WriteBigS32(header + 12, stringSize);
    Endian::WriteBigS32(header + 16, binarySize);
    Endian::WriteBigS32(header + 20, numAttribs);
    Endian::WriteBigS32(header + 24, numTags);
    Endian::WriteBigS32(header + 28, 0); // m_EndOfFileOffset: reserved, no reader reads it
    Endian::WriteBigS32(header + 32, 0); // no extensions
    bool ok = destination.Write(header, sizeof(header)) != 0;

    IOutputStream* pBody = &destination;
    if (ok && level != ICompression::COMPLEVEL_NONE)
    {
        // Opened on the wrapper and not on pDestinationStream, so that writes made while the
        // stream closes are noticed too.
        if (!m_CompressedOutputStream.Open(&destination, &m_Compression, level, 0x40000))
        {
            freeLists();
            return 0;
        }
        pBody = &m_CompressedOutputStream;
    }

    if (ok)
    {
        const char* pKey = nullptr;
        m_StringTable.EnumReset();
        // The terminators are written as well; the reader finds the string borders by them alone.
        while (ok && m_StringTable.EnumNext(&pKey, nullptr))
            ok = pBody->Write(pKey, static_cast<int>(std::strlen(pKey)) + 1) != 0;
    }
    for (int i = 0; ok && i < numAttribs; ++i)
    {
        XMLBuilderAttrib* pAttrib = pGlobalAttribList[i];
        // These types were given no room in the heap, so writing anything for them would shift
        // every later value away from its offset.
        if (pAttrib->m_ValueType == XMLVal_STRING || pAttrib->m_ValueType == XMLVal_VECTOR2)
            continue;
        // Must give the same size as ValueBytes did when the offsets were assigned.
        int bytes = pAttrib->m_ValueLen * BXMLElementSize(pAttrib->m_ValueType);
        int ret = bytes > 0 ? WriteValue(pBody, pAttrib->m_ValueType, pAttrib->m_pValue, bytes) : TRUE;
        VQASSERT(pGlobalAttribList[i]->m_ValueLen == 0 || ret != FALSE, "Failed to write binary data to file.");
        ok = ret != FALSE;
    }
    for (int i = 0; ok && i < numTags; ++i)
    {
        XMLBuilderTag* pTag = pGlobalTagList[i];
        if (pTag->m_TagInfo.IsStreaming() || pTag->m_ValueType == XMLVal_STRING || pTag->m_ValueType == XMLVal_VECTOR2)
            continue;
        int bytes = pTag->m_NumValueElements * BXMLElementSize(pTag->m_ValueType);
        int ret = bytes > 0 ? WriteValue(pBody, pTag->m_ValueType, pTag->m_pValue, bytes) : TRUE;
        VQASSERT(pGlobalTagList[i]->m_NumValueElements == 0 || ret != FALSE, "Failed to write binary data to file.");
        ok = ret != FALSE;
    }
    for (int i = 0; ok && i < numAttribs; ++i)
    {
        XMLBuilderAttrib* pAttrib = pGlobalAttribList[i];
        // Name index at 0, value index at 4, length at 8, type at 12 and two zero bytes at 14.
        // ReadAttribs decodes this layout for versions from 1004 on.
        unsigned char record[16];
        int valueIndex = -1;
        int valueLen = 0;
        if (pAttrib->m_ValueType == XMLVal_STRING)
            valueIndex = stringIndex(pAttrib->m_pStringValue);
        else if (pAttrib->m_ValueType != XMLVal_NONE)
        {
            // An empty value still gets an offset, possibly equal to the heap size, which the
            // reader accepts for a length of 0.
            valueIndex = pAttribWrite[i].m_BinaryValueIndex;
            valueLen = pAttrib->m_ValueLen;
        }
        Endian::WriteBigS32(record, stringIndex(pAttrib->m_pName));
        Endian::WriteBigS32(record + 4, valueIndex);
        Endian::WriteBigS32(record + 8, valueLen);
        Endian::WriteBigS16(record + 12, pAttrib->m_ValueType);
        Endian::WriteBigU16(record + 14, 0);
        ok = pBody->Write(record, sizeof(record)) != 0;
    }
    for (int i = 0; ok && i < numTags; ++i)
    {
        XMLBuilderTag* pTag = pGlobalTagList[i];
        // The field offsets must agree with those in ReadTags.
        unsigned char record[BXML_TAG_RECORD_SIZE];
        int valueIndex = -1;
        int valueLen = 0;
        if (pTag->m_ValueType == XMLVal_STRING)
        {
            if (pTag->m_TagInfo.IsStreaming())
            {
                valueIndex = pTagWrite[i].m_BinaryValueIndex;
                // A streamed string is found by its number and its length including the
                // terminator, not through the string heap. Its text must not be null, because
                // strlen reads it.
                valueLen = static_cast<int>(std::strlen(pTag->m_pStringValue)) + 1;
            }
            else
                valueIndex = stringIndex(pTag->m_pStringValue);
        }
        else if (pTag->m_ValueType != XMLVal_NONE)
        {
            valueIndex = pTagWrite[i].m_BinaryValueIndex;
            valueLen = pTag->m_NumValueElements;
        }
        Endian::WriteBigS32(record, stringIndex(pTag->m_pName));
        Endian::WriteBigS32(record + 4, valueIndex);
        Endian::WriteBigS32(record + 8, valueLen);
        Endian::WriteBigS16(record + 12, pTag->m_ValueType);
        Endian::WriteBigU16(record + 14, pTag->m_TagInfo.m_Bits);
        Endian::WriteBigS32(record + 16, pTagWrite[i].m_ChildStartIndex);
        Endian::WriteBigS32(record + 20, pTag->m_NumChildren);
        Endian::WriteBigS32(record + 24, pTagWrite[i].m_AttribStartIndex);
        Endian::WriteBigS32(record + 28, pTag->m_NumAttribs);
        ok = pBody->Write(record, sizeof(record)) != 0;
    }
    // Closing writes the last block, so it has to come before the failure check and before Tell
    // gives the start of the streaming section. It also runs when a write has failed, because the
    // member stream must not stay attached to the local wrapper.
    if (pBody == &m_CompressedOutputStream)
        m_CompressedOutputStream.Close();
    ok = ok && !destination.Failed();

    if (ok && numStreamValues > 0)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        int* pOffsets = new int[numStreamValues];
        unsigned char streamingHeader[BXML_STREAMING_HEADER_SIZE];
        // Header and table start as zeros, so the first pass writes defined placeholder bytes.
        std::memset(streamingHeader, 0, sizeof(streamingHeader));
        std::memset(pOffsets, 0, sizeof(int) * static_cast<size_t>(numStreamValues));
        int uncompressedSize = 0;
        unsigned int headerPosition = destination.Tell();
        // Captures by reference, so the second call picks up the final offsets and sizes. Both
        // calls write the same number of bytes, the header plus 4 per value, and so the second one
        // ends exactly where the values begin.
        auto writeHeaderAndTable = [&]() -> bool
        {
            Endian::WriteBigS32(streamingHeader + 8, numStreamValues);
            Endian::WriteBigS32(streamingHeader + 16, uncompressedSize);
            if (!destination.Write(streamingHeader, sizeof(streamingHeader)))
                return false;
            for (int k = 0; k < numStreamValues; ++k)
            {
                unsigned char word[4];
                Endian::WriteBigS32(word, pOffsets[k]);
                if (!destination.Write(word, 4))
                    return false;
            }
            return true;
        };
        ok = writeHeaderAndTable();
        unsigned int valuesPosition = destination.Tell();
        int k = 0;
        for (int i = 0; ok && i < numTags; ++i)
        {
            XMLBuilderTag* pTag = pGlobalTagList[i];
            if (!pTag->m_TagInfo.IsStreaming())
                continue;
            // Tags are visited in the order that numbered the streaming values, so entry k belongs
            // to the tag whose record holds k. If the first value took 100 bytes in the
            // destination, the second offset is 100, counted after compression.
            pOffsets[k++] = static_cast<int>(destination.Tell() - valuesPosition);
            ICompression::CompressionLevelID tagLevel = GetTagStreamingCompression(pTag);
            IOutputStream* pValueStream = &destination;
            if (tagLevel != ICompression::COMPLEVEL_NONE)
            {
                if (!m_CompressedOutputStream.Open(&destination, &m_Compression, tagLevel, 0x40000))
                {
                    ok = false;
                    // Leaves the loop instead of returning, so that pOffsets and the lists are
                    // still freed below.
                    break;
                }
                pValueStream = &m_CompressedOutputStream;
            }
            int ret = TRUE;
            if (pTag->m_ValueType == XMLVal_STRING)
            {
                int bytes = static_cast<int>(std::strlen(pTag->m_pStringValue)) + 1;
                ret = pValueStream->Write(pTag->m_pStringValue, bytes);
                VQASSERT(pGlobalTagList[i]->m_pStringValue == NULL || ret != FALSE,
                         "Failed to write binary data to file.");
                // Adds the raw size even when the value is compressed; the stored size goes into
                // the header separately.
                uncompressedSize += bytes;
            }
            else
            {
                int bytes = ValueBytes(pTag->m_ValueType, pTag->m_NumValueElements);
                if (bytes > 0)
                    ret = WriteValue(pValueStream, pTag->m_ValueType, pTag->m_pValue, bytes);
                VQASSERT(pGlobalTagList[i]->m_NumValueElements == 0 || ret != FALSE,
                         "Failed to write binary data to file.");
                uncompressedSize += bytes;
            }
            // The value must be flushed before the next Tell, or the next offset would be too
            // small.
            if (pValueStream == &m_CompressedOutputStream)
                m_CompressedOutputStream.Close();
            ok = ret != FALSE && !destination.Failed();
        }
        if (ok)
        {
            unsigned int endPosition = destination.Tell();
            // Bytes the values occupy as stored: 240 if they run from position 500 to 740. The
            // first pass left this field at 0.
            Endian::WriteBigS32(streamingHeader + 12, static_cast<int>(endPosition - valuesPosition));
            // The table is complete only now; the destination goes back to the end of the
            // document afterwards, so a caller can append behind it.
            ok = destination.Seek(ISeekableOutputStream::SeekOrigin_Start, static_cast<int>(headerPosition)) &&
                 writeHeaderAndTable() &&
                 destination.Seek(ISeekableOutputStream::SeekOrigin_Start, static_cast<int>(endPosition));
        }
        delete[] pOffsets;
    }

    freeLists();
    return ok && !destination.Failed() ? 1 : 0;
}
