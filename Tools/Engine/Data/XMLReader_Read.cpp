/*
 * Answers questions about a loaded document: it finds child tags and attributes, by name or in
 * order, and converts their values to native types. The children of a tag sit side by side in one
 * array and its attributes in another, so a search is just an index within the parent's range.
 * Opening a search takes a slot from a stack of free ids, stepping moves its index, and closing
 * gives the slot back. Child lookups also move the shared current tag, which attribute lookups
 * leave alone. Typed reads check the stored type and count first, then convert through the
 * ReadValues overload for the output type.
 */
#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>

namespace
{
// Marks the ids of attribute searches, so slot 3 is handed out as 0x80000003. That is negative as
// an int, so the child search methods, which want 0 to 19, turn it down.
const int kAttribSearchBit = static_cast<int>(0x80000000u);

XMLReader::XMLTag* AsTag(void* pTag)
{
    return static_cast<XMLReader::XMLTag*>(pTag);
}

const unsigned char* Bytes(const void* p)
{
    return static_cast<const unsigned char*>(p);
}

// Values sit at any offset of the binary heap, big-endian. One overload per output type, so the typed
// reads share one body; only the vector reads need the stored type (three or four floats).
void ReadValues(const void* pValue, int, unsigned int* pOut, int count)
{
    for (int i = 0; i < count; ++i)
        pOut[i] = Endian::ReadBigU32(Bytes(pValue) + 4 * i);
}

// Also serves BOOL values, which come out as the stored 32-bit number and are not reduced to 0 or
// 1.
void ReadValues(const void* pValue, int, int* pOut, int count)
{
    for (int i = 0; i < count; ++i)
        pOut[i] = Endian::ReadBigS32(Bytes(pValue) + 4 * i);
}

void ReadValues(const void* pValue, int, float* pOut, int count)
{
    for (int i = 0; i < count; ++i)
        pOut[i] = Endian::ReadBigF32(Bytes(pValue) + 4 * i);
}

void ReadValues(const void* pValue, int, double* pOut, int count)
{
    for (int i = 0; i < count; ++i)
        pOut[i] = Endian::ReadBigF64(Bytes(pValue) + 8 * i);
}

// `index` counts floats, not bytes: index 5 reads the four bytes from offset 20.
float FloatAt(const void* pValue, int index)
{
    return Endian::ReadBigF32(Bytes(pValue) + 4 * index);
}

void ReadValues(const void* pValue, int storedType, Vector* pOut, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The stored type sets the spacing: element 1 starts at float 4 of a four-float value, but
        // at float 3 otherwise.
        if (storedType == XMLVal_VECTOR)
        {
            pOut[i].Set(FloatAt(pValue, 4 * i), FloatAt(pValue, 4 * i + 1), FloatAt(pValue, 4 * i + 2),
                        FloatAt(pValue, 4 * i + 3));
        }
        else
        {
            // A three-float element leaves the output's fourth component as it was.
            pOut[i].SetX(FloatAt(pValue, 3 * i));
            pOut[i].SetY(FloatAt(pValue, 3 * i + 1));
            pOut[i].SetZ(FloatAt(pValue, 3 * i + 2));
        }
    }
}

void ReadValues(const void* pValue, int storedType, Vector3c* pOut, int count)
{
    // Elements are stepped over at their stored width, so the fourth float of a four-float element
    // is passed by. Element 2 starts at float 8 with a stride of 4 and at float 6 with a stride of
    // 3.
    int stride = storedType == XMLVal_VECTOR ? 4 : 3;
    for (int i = 0; i < count; ++i)
    {
        pOut[i].x = FloatAt(pValue, stride * i);
        pOut[i].y = FloatAt(pValue, stride * i + 1);
        pOut[i].z = FloatAt(pValue, stride * i + 2);
    }
}

void ReadValues(const void* pValue, int, Quaternion* pOut, int count)
{
    for (int i = 0; i < count; ++i)
        pOut[i].Set(FloatAt(pValue, 4 * i), FloatAt(pValue, 4 * i + 1), FloatAt(pValue, 4 * i + 2),
                    FloatAt(pValue, 4 * i + 3));
}

void ReadValues(const void* pValue, int, Matrix* pOut, int count)
{
    for (int i = 0; i < count; ++i)
    {
        for (int row = 0; row < 4; ++row)
        {
            // An element takes 16 floats, four to a row, and only the first three of each row are
            // read. For element 1, row 2, the base is 16 + 8 = 24: floats 24 to 26 fill the row
            // and float 27 is skipped.
            int base = 16 * i + 4 * row;
            pOut[i].SetRow(row, Vector(FloatAt(pValue, base), FloatAt(pValue, base + 1), FloatAt(pValue, base + 2)));
        }
    }
}

// Turns an element count into bytes. Both callers deal with strings before they get here, because
// a string is measured from its text.
int ValueSize(int valueType, int count)
{
    if (valueType == XMLVal_VECTOR2)
    {
        VQASSERT(false, "vector2 not supported");
        return 0;
    }
    return BXMLElementSize(valueType) * count;
}
} // namespace

// Asking for the root also makes it the current tag, so this call changes what GetCurrentTag
// returns.
void* XMLReader::GetRootTag()
{
    m_pCurrentTag = m_pRootTag;
    return m_pRootTag;
}

int XMLReader::GetChildNum(void* pTag)
{
    return pTag ? AsTag(pTag)->m_NumChildren : 0;
}

// Counts by running a whole child search, so it needs a free search slot while it works; with none
// free it asserts and returns 0. The early return leaves the current tag alone, while a count that
// runs ends with it null.
int XMLReader::GetChildNum(void* pTag, const char* pName)
{
    if (!pTag || AsTag(pTag)->m_NumChildren == 0 || !pName)
        return 0;
    int searchID;
    int count = 0;
    for (void* pChild = OpenChildSearch(pTag, pName, &searchID); pChild; pChild = GetNextChild(searchID))
        ++count;
    // If the open failed, searchID is -1 and this call does nothing. Otherwise the loop has run
    // out of matches but still holds the slot, which must be given back.
    CloseChildSearch(searchID);
    m_pCurrentTag = nullptr;
    return count;
}

void* XMLReader::GetParentTag(void* pTag)
{
    return pTag ? AsTag(pTag)->m_pParentTag : nullptr;
}

// Finds a child without taking a search slot. A null name picks the first child, and the result,
// null included, becomes the current tag.
void* XMLReader::FindFirstChild(void* pTag, const char* pName)
{
    XMLTag* pResult = nullptr;
    XMLTag* pParent = AsTag(pTag);
    int stringID;
    if (pParent && pParent->m_NumChildren > 0)
    {
        if (!pName)
        {
            pResult = TagAt(pParent->m_FirstChildIndex);
        }
        else if (GetStringID(pName, &stringID))
        {
            // Names are compared by address, not by text. This works only while every tag's name
            // points at the table's own string, so a tag given a copy of its name would not be
            // found.
            char* pString = m_pStringTable[stringID];
            for (int i = 0; i < pParent->m_NumChildren && !pResult; ++i)
            {
                XMLTag* pChild = TagAt(pParent->m_FirstChildIndex + i);
                if (pChild->m_pNameString == pString)
                    pResult = pChild;
            }
        }
    }
    m_pCurrentTag = pResult;
    return pResult;
}

// Opens a search and returns its first match in one call. No free slot, a null tag, an unknown
// name and no matching child all end the same way: the id is -1, the current tag is null and no
// slot is used up.
void* XMLReader::OpenChildSearch(void* pTag, const char* pName, int* pSearchID)
{
    int unusedID;
    if (!pSearchID)
        pSearchID = &unusedID;
    VQASSERT(m_NumAvailableChildSearches > 0, "No more available child searches.");
    if (m_NumAvailableChildSearches <= 0)
    {
        *pSearchID = -1;
        m_pCurrentTag = nullptr;
        return nullptr;
    }
    // The top of the free stack is only looked at here, and the count drops once a match is found.
    // With 20 slots free the id comes from entry 19, and a failure leaves it there for the next
    // open.
    int id = m_AvailableChildSearches[m_NumAvailableChildSearches - 1];
    ChildSearch& search = m_ChildSearches[id];
    // One before the first child, so that the first step forward looks at child 0.
    search.m_CurrentChildIndex = -1;
    search.m_pParentTag = AsTag(pTag);
    search.m_pSearchString = nullptr;
    if (pName)
    {
        int stringID;
        if (!GetStringID(pName, &stringID))
        {
            search.m_pParentTag = nullptr;
            *pSearchID = -1;
            m_pCurrentTag = nullptr;
            return nullptr;
        }
        search.m_pSearchString = m_pStringTable[stringID];
    }
    // The slot is not taken yet, but GetNextChild asks only that its parent be set. A null parent
    // therefore gives null here and ends in the failure path below.
    void* pFound = GetNextChild(id);
    if (!pFound)
    {
        // The slot is still on the free stack, so its parent has to be null again. Left set, the
        // slot would pass for an open search and could be pushed onto the stack a second time.
        search.m_pParentTag = nullptr;
        *pSearchID = -1;
        m_pCurrentTag = nullptr;
        return nullptr;
    }
    --m_NumAvailableChildSearches;
    *pSearchID = id;
    return pFound;
}

// Accepts -1 silently, so a caller may close after a failed open without testing the id. Other bad
// ids assert and change nothing.
void XMLReader::CloseChildSearch(int searchID)
{
    if (searchID == -1)
        return;
    if (searchID < 0 || searchID >= MAX_CHILD_SEARCHES)
    {
        VQASSERT(false, "Invalid searchID.");
        return;
    }
    // With all 20 slots free, the push at the end would write past the array.
    if (m_NumAvailableChildSearches >= MAX_CHILD_SEARCHES)
    {
        VQASSERT(false, "All searches are already available.");
        return;
    }
    // Pushing a free slot again would put its id on the stack twice, and two later searches would
    // then share one index and one parent.
    if (!m_ChildSearches[searchID].m_pParentTag)
    {
        VQASSERT(false, "Child search at index %i is already closed.", searchID);
        return;
    }
    m_ChildSearches[searchID].m_pParentTag = nullptr;
    m_AvailableChildSearches[m_NumAvailableChildSearches++] = searchID;
}

// Steps the search forward and makes the result the current tag. A bad id or a closed search gives
// null and so clears the current tag as well.
void* XMLReader::GetNextChild(int searchID)
{
    XMLTag* pResult = nullptr;
    bool validID = searchID >= 0 && searchID < MAX_CHILD_SEARCHES;
    VQASSERT(validID, "Invalid searchID.");
    if (validID && m_ChildSearches[searchID].m_pParentTag)
    {
        ChildSearch& search = m_ChildSearches[searchID];
        XMLTag* pParent = search.m_pParentTag;
        int count = pParent->m_NumChildren;
        // From the last child the index moves to `count`, one past the end, so that GetPrevChild
        // can come back. With 3 children and no name, index 2 becomes 3 with a null result, and a
        // step back then returns child 2.
        if (search.m_CurrentChildIndex >= count - 1)
        {
            search.m_CurrentChildIndex = count;
        }
        else if (!search.m_pSearchString)
        {
            ++search.m_CurrentChildIndex;
            pResult = TagAt(pParent->m_FirstChildIndex + search.m_CurrentChildIndex);
        }
        else
        {
            int i = search.m_CurrentChildIndex + 1;
            for (; i < count; ++i)
            {
                XMLTag* pChild = TagAt(pParent->m_FirstChildIndex + i);
                if (pChild->m_pNameString == search.m_pSearchString)
                {
                    pResult = pChild;
                    break;
                }
            }
            // On a match this is the child's index. Without one the loop has left `i` at `count`,
            // the same position past the end as above.
            search.m_CurrentChildIndex = i;
        }
    }
    m_pCurrentTag = pResult;
    return pResult;
}

void* XMLReader::GetPrevChild(int searchID)
{
    XMLTag* pResult = nullptr;
    bool validID = searchID >= 0 && searchID < MAX_CHILD_SEARCHES;
    VQASSERT(validID, "Invalid searchID.");
    if (validID && m_ChildSearches[searchID].m_pParentTag)
    {
        ChildSearch& search = m_ChildSearches[searchID];
        XMLTag* pParent = search.m_pParentTag;
        // Stepping back from the first child leaves the index at -1, where a new search starts, so
        // the next step forward looks at child 0 again.
        if (search.m_CurrentChildIndex <= 0)
        {
            search.m_CurrentChildIndex = -1;
        }
        else if (!search.m_pSearchString)
        {
            --search.m_CurrentChildIndex;
            pResult = TagAt(pParent->m_FirstChildIndex + search.m_CurrentChildIndex);
        }
        else
        {
            int i = search.m_CurrentChildIndex - 1;
            for (; i >= 0; --i)
            {
                XMLTag* pChild = TagAt(pParent->m_FirstChildIndex + i);
                if (pChild->m_pNameString == search.m_pSearchString)
                {
                    pResult = pChild;
                    break;
                }
            }
            // Without a match `i` has run down to -1, so the search again stands before the first
            // child.
            search.m_CurrentChildIndex = i;
        }
    }
    m_pCurrentTag = pResult;
    return pResult;
}

// The handle is the attribute's address as an integer, with 0 for none. No search slot is taken,
// and a null name picks the first attribute.
unsigned long XMLReader::FindFirstAttrib(void* pTag, const char* pName)
{
    XMLTag* pParent = AsTag(pTag);
    if (!pParent || pParent->m_NumAttribs == 0)
        return 0;
    if (!pName)
        return ToHandle(AttribAt(pParent->m_FirstAttribIndex));
    int stringID;
    if (!GetStringID(pName, &stringID))
        return 0;
    for (int i = 0; i < pParent->m_NumAttribs; ++i)
    {
        XMLAttrib* pAttrib = AttribAt(pParent->m_FirstAttribIndex + i);
        // Attributes keep the id of their name instead of a pointer, so ids are compared here
        // where child lookups compare addresses.
        if (pAttrib->m_NameStringID == stringID)
            return ToHandle(pAttrib);
    }
    return 0;
}

unsigned long XMLReader::OpenAttribSearch(void* pTag, const char* pName, int* pSearchID)
{
    int unusedID;
    if (!pSearchID)
        pSearchID = &unusedID;
    VQASSERT(m_NumAvailableAttribSearches > 0, "No more available attrib searches.");
    if (m_NumAvailableAttribSearches <= 0)
    {
        *pSearchID = -1;
        return 0;
    }
    int slot = m_AvailableAttribSearches[m_NumAvailableAttribSearches - 1];
    AttribSearch& search = m_AttribSearches[slot];
    search.m_CurrentAttribIndex = -1;
    search.m_pParentTag = AsTag(pTag);
    // -1 means any name, and it stays in place when the caller gives none.
    search.m_SearchStringID = -1;
    if (pName && !GetStringID(pName, &search.m_SearchStringID))
    {
        search.m_pParentTag = nullptr;
        search.m_SearchStringID = -1;
        *pSearchID = -1;
        return 0;
    }
    // GetNextAttrib takes the mark off the id again. As with child searches, the slot leaves the
    // free stack only if this first step finds something.
    unsigned long found = GetNextAttrib(slot | kAttribSearchBit);
    if (!found)
    {
        search.m_pParentTag = nullptr;
        *pSearchID = -1;
        return 0;
    }
    --m_NumAvailableAttribSearches;
    *pSearchID = slot | kAttribSearchBit;
    return found;
}

void XMLReader::CloseAttribSearch(int searchID)
{
    if (searchID == -1)
        return;
    // Dropping the top bit turns 0x80000003 back into slot 3. The result cannot be negative, so
    // only the upper bound needs a test.
    int slot = searchID & 0x7FFFFFFF;
    if (slot >= MAX_ATTRIB_SEARCHES)
    {
        VQASSERT(false, "Invalid searchID.");
        return;
    }
    if (m_NumAvailableAttribSearches >= MAX_ATTRIB_SEARCHES)
    {
        VQASSERT(false, "All searches are already available.");
        return;
    }
    if (!m_AttribSearches[slot].m_pParentTag)
    {
        VQASSERT(false, "Attrib search at index %i is already closed.", slot);
        return;
    }
    m_AttribSearches[slot].m_pParentTag = nullptr;
    m_AvailableAttribSearches[m_NumAvailableAttribSearches++] = slot;
}

unsigned long XMLReader::GetNextAttrib(int searchID)
{
    int slot = searchID == -1 ? -1 : (searchID & 0x7FFFFFFF);
    bool validID = slot >= 0 && slot < MAX_ATTRIB_SEARCHES;
    VQASSERT(validID, "Invalid searchID.");
    if (!validID || !m_AttribSearches[slot].m_pParentTag)
        return 0;
    AttribSearch& search = m_AttribSearches[slot];
    XMLTag* pParent = search.m_pParentTag;
    int count = pParent->m_NumAttribs;
    // Every way out without a match leaves the index at `count`, so GetPrevAttrib can walk back
    // from the end: with 2 attributes it looks at index 1 first.
    if (search.m_CurrentAttribIndex >= count - 1)
    {
        search.m_CurrentAttribIndex = count;
        return 0;
    }
    for (int i = search.m_CurrentAttribIndex + 1; i < count; ++i)
    {
        XMLAttrib* pAttrib = AttribAt(pParent->m_FirstAttribIndex + i);
        if (search.m_SearchStringID == -1 || pAttrib->m_NameStringID == search.m_SearchStringID)
        {
            search.m_CurrentAttribIndex = i;
            return ToHandle(pAttrib);
        }
    }
    search.m_CurrentAttribIndex = count;
    return 0;
}

unsigned long XMLReader::GetPrevAttrib(int searchID)
{
    int slot = searchID == -1 ? -1 : (searchID & 0x7FFFFFFF);
    bool validID = slot >= 0 && slot < MAX_ATTRIB_SEARCHES;
    VQASSERT(validID, "Invalid searchID.");
    if (!validID || !m_AttribSearches[slot].m_pParentTag)
        return 0;
    AttribSearch& search = m_AttribSearches[slot];
    XMLTag* pParent = search.m_pParentTag;
    // Here and after a scan without a match the index becomes -1, from where GetNextAttrib starts
    // over at attribute 0.
    if (search.m_CurrentAttribIndex <= 0)
    {
        search.m_CurrentAttribIndex = -1;
        return 0;
    }
    for (int i = search.m_CurrentAttribIndex - 1; i >= 0; --i)
    {
        XMLAttrib* pAttrib = AttribAt(pParent->m_FirstAttribIndex + i);
        if (search.m_SearchStringID == -1 || pAttrib->m_NameStringID == search.m_SearchStringID)
        {
            search.m_CurrentAttribIndex = i;
            return ToHandle(pAttrib);
        }
    }
    search.m_CurrentAttribIndex = -1;
    return 0;
}

int XMLReader::GetTagNameLength(void* pTag)
{
    return pTag ? static_cast<int>(std::strlen(AsTag(pTag)->m_pNameString)) : 0;
}

// A null tag gives an empty name and still returns true, whereas GetAttribName returns false for a
// null handle and leaves the buffer alone.
bool XMLReader::GetTagName(void* pTag, char* pBuffer, int bufferSize)
{
    if (pBuffer && bufferSize > 0)
        String::Copy(pBuffer, pTag ? AsTag(pTag)->m_pNameString : "", static_cast<unsigned long>(bufferSize));
    return true;
}

// A string's size counts its terminator, so "abc" gives 4. For other types m_ValueSize is a number
// of elements and is multiplied by the size of one.
int XMLReader::GetTagValueSize(void* pTag)
{
    XMLTag* pT = AsTag(pTag);
    if (!pT)
        return 0;
    if (pT->m_ValueType == XMLVal_STRING)
        return pT->m_pValueString ? static_cast<int>(std::strlen(pT->m_pValueString)) + 1 : 0;
    return ValueSize(pT->m_ValueType, pT->m_ValueSize);
}

int XMLReader::GetTagValueStringLength(void* pTag)
{
    XMLTag* pT = AsTag(pTag);
    bool isString = pT && pT->m_ValueType == XMLVal_STRING && pT->m_pValueString;
    VQASSERT(isString, "Value type is not string.");
    return isString ? static_cast<int>(std::strlen(pT->m_pValueString)) : 0;
}

// Hands out the stored address, not a copy, so the caller does not own the bytes. Either output
// may be null when it is not wanted.
bool XMLReader::GetTagValue(void* pTag, const void** ppData, int* pNumBytes)
{
    XMLTag* pT = AsTag(pTag);
    bool isBinary = pT && pT->m_ValueType == XMLVal_BINARY;
    VQASSERT(isBinary, "Value type is not binary.");
    if (!isBinary)
        return false;
    // For a streamed value the tag's union holds an offset, so there is no address to give. The
    // outputs are cleared here, while a type mismatch above leaves them as they were.
    if (pT->m_TagInfo.IsStreaming())
    {
        VQASSERT(false, "Unable to access bytes to streamed data without performing a copy.");
        if (ppData)
            *ppData = nullptr;
        if (pNumBytes)
            *pNumBytes = 0;
        return false;
    }
    if (ppData)
        *ppData = pT->m_pValue;
    if (pNumBytes)
        *pNumBytes = pT->m_ValueSize;
    return true;
}

bool XMLReader::GetTagValue(void* pTag, void* pBuffer, int numBytes)
{
    XMLTag* pT = AsTag(pTag);
    bool isBinary = pT && pT->m_ValueType == XMLVal_BINARY;
    VQASSERT(isBinary, "Value type is not binary.");
    if (!isBinary)
        return false;
    if (pT->m_TagInfo.IsStreaming())
    {
        VQASSERT(false, "Streaming tag value requested when there's no stream to use.");
        return false;
    }
    // Copies the smaller of the two sizes: with 10 bytes stored and room for 4, it copies 4 and
    // still returns true.
    int count = pT->m_ValueSize < numBytes ? pT->m_ValueSize : numBytes;
    // A negative `numBytes` makes `count` negative, and this test keeps it from becoming a huge
    // size_t.
    if (count > 0 && pBuffer && pT->m_pValue)
        std::memcpy(pBuffer, pT->m_pValue, static_cast<size_t>(count));
    return true;
}

// A tag of another type gives null without an assert, unlike GetTagValueStringLength and the
// copying overload.
const char* XMLReader::GetTagValueString(void* pTag)
{
    XMLTag* pT = AsTag(pTag);
    if (!pT)
        return nullptr;
    if (pT->m_TagInfo.IsStreaming())
    {
        VQASSERT(false, "This function cannot be used on streaming values.");
        return nullptr;
    }
    return pT->m_ValueType == XMLVal_STRING ? pT->m_pValueString : nullptr;
}

bool XMLReader::GetTagValue(void* pTag, char* pBuffer, int bufferSize)
{
    XMLTag* pT = AsTag(pTag);
    bool isString = pT && pT->m_ValueType == XMLVal_STRING && pT->m_pValueString;
    VQASSERT(isString, "Value type is not string.");
    if (!isString)
        return false;
    if (pT->m_TagInfo.IsStreaming())
    {
        VQASSERT(false, "Streaming tag value requested when there's no stream to use.");
        return false;
    }
    if (pBuffer && bufferSize > 0)
        String::Copy(pBuffer, pT->m_pValueString, static_cast<unsigned long>(bufferSize));
    return true;
}

// Reading fewer elements than are stored is allowed: with 4 stored, asking for 3 passes and asking
// for 5 asserts. Callers that accept a single type pass it twice.
bool XMLReader::CheckRead(int storedType, int storedCount, int count, int acceptedA, int acceptedB)
{
    if (storedType != acceptedA && storedType != acceptedB)
    {
        VQASSERT(false, "Type mismatch.");
        return false;
    }
    if (storedCount < count)
    {
        VQASSERT(false, "Not enough elements.");
        return false;
    }
    // A negative count is refused here without an assert. Zero passes, and the read then writes
    // nothing.
    return count >= 0;
}

bool XMLReader::CheckTagRead(XMLTag* pT, int count, int acceptedA, int acceptedB)
{
    // This has to come before the value is touched, because the conversion would follow a streamed
    // value's offset as if it were a pointer.
    if (pT->m_TagInfo.IsStreaming())
    {
        VQASSERT(false, "Streaming tag value requested when there's no stream to use.");
        return false;
    }
    return CheckRead(pT->m_ValueType, pT->m_ValueSize, count, acceptedA, acceptedB);
}

// The tag is tested first because CheckTagRead reads through it; a null tag or output returns
// false without an assert. T picks the ReadValues overload, and since BOOL and INT share one, only
// the accepted type tells them apart.
template <typename T> bool XMLReader::ReadTagValues(void* pTag, T* pValues, int count, int acceptedA, int acceptedB)
{
    XMLTag* pT = AsTag(pTag);
    if (!pT || !pValues || !CheckTagRead(pT, count, acceptedA, acceptedB))
        return false;
    ReadValues(pT->m_pValue, pT->m_ValueType, pValues, count);
    return true;
}

bool XMLReader::GetTagValueBOOL(void* pTag, int* pValues, int count)
{
    return ReadTagValues(pTag, pValues, count, XMLVal_BOOL, XMLVal_BOOL);
}

bool XMLReader::GetTagValue(void* pTag, unsigned int* pValues, int count)
{
    return ReadTagValues(pTag, pValues, count, XMLVal_UINT, XMLVal_UINT);
}

bool XMLReader::GetTagValue(void* pTag, int* pValues, int count)
{
    return ReadTagValues(pTag, pValues, count, XMLVal_INT, XMLVal_INT);
}

bool XMLReader::GetTagValue(void* pTag, float* pValues, int count)
{
    return ReadTagValues(pTag, pValues, count, XMLVal_FLOAT, XMLVal_FLOAT);
}

bool XMLReader::GetTagValue(void* pTag, double* pValues, int count)
{
    return ReadTagValues(pTag, pValues, count, XMLVal_DOUBLE, XMLVal_DOUBLE);
}

bool XMLReader::GetTagValue(void* pTag, Vector* pValues, int count)
{
    // Three-float values are accepted too. ReadValues gets the stored type and takes three or four
    // floats per element accordingly.
    return ReadTagValues(pTag, pValues, count, XMLVal_VECTOR, XMLVal_VECTOR3C);
}

bool XMLReader::GetTagValue(void* pTag, Vector3c* pValues, int count)
{
    return ReadTagValues(pTag, pValues, count, XMLVal_VECTOR3C, XMLVal_VECTOR3C);
}

bool XMLReader::GetTagValue(void* pTag, Quaternion* pValues, int count)
{
    return ReadTagValues(pTag, pValues, count, XMLVal_QUATERNION, XMLVal_QUATERNION);
}

bool XMLReader::GetTagValue(void* pTag, Matrix* pValues, int count)
{
    return ReadTagValues(pTag, pValues, count, XMLVal_MATRIX44, XMLVal_MATRIX44);
}

int XMLReader::GetAttribNameLength(unsigned long attrib)
{
    XMLAttrib* pA = ToAttrib(attrib);
    return pA ? static_cast<int>(std::strlen(m_pStringTable[pA->m_NameStringID])) : 0;
}

bool XMLReader::GetAttribName(unsigned long attrib, char* pBuffer, int bufferSize)
{
    XMLAttrib* pA = ToAttrib(attrib);
    if (!pA)
        return false;
    return GetString(pA->m_NameStringID, pBuffer, bufferSize) != 0;
}

int XMLReader::GetAttribValueSize(unsigned long attrib)
{
    XMLAttrib* pA = ToAttrib(attrib);
    if (!pA)
        return 0;
    // A string's size leaves out the terminator here: "abc" gives 3, where GetTagValueSize gives
    // 4.
    if (pA->m_ValueType == XMLVal_STRING)
        return static_cast<int>(std::strlen(m_pStringTable[pA->m_ValueStringID]));
    return ValueSize(pA->m_ValueType, pA->m_ValueLen);
}

int XMLReader::GetAttribValueStringLength(unsigned long attrib)
{
    XMLAttrib* pA = ToAttrib(attrib);
    bool isString = pA && pA->m_ValueType == XMLVal_STRING;
    VQASSERT(isString, "Value is not a string");
    return isString ? static_cast<int>(std::strlen(m_pStringTable[pA->m_ValueStringID])) : 0;
}

const char* XMLReader::GetAttribValueString(unsigned long attrib)
{
    XMLAttrib* pA = ToAttrib(attrib);
    bool isString = pA && pA->m_ValueType == XMLVal_STRING;
    VQASSERT(isString, "Value is not a string");
    return isString ? GetString(pA->m_ValueStringID) : nullptr;
}

bool XMLReader::GetAttribValue(unsigned long attrib, char* pBuffer, int bufferSize)
{
    XMLAttrib* pA = ToAttrib(attrib);
    bool isString = pA && pA->m_ValueType == XMLVal_STRING;
    VQASSERT(isString, "Value is not a string.");
    if (!isString)
        return false;
    // The result of GetString is not passed on, so true means only that the attribute holds a
    // string.
    GetString(pA->m_ValueStringID, pBuffer, bufferSize);
    return true;
}

// Follows the steps of ReadTagValues but has no streaming test, as attributes carry no streaming
// mark.
template <typename T>
bool XMLReader::ReadAttribValues(unsigned long attrib, T* pValues, int count, int acceptedA, int acceptedB)
{
    XMLAttrib* pA = ToAttrib(attrib);
    if (!pA || !pValues)
        return false;
    if (!CheckRead(pA->m_ValueType, pA->m_ValueLen, count, acceptedA, acceptedB))
        return false;
    // Relies on the type check above: for a string attribute the same union holds a string id, not
    // an address.
    ReadValues(pA->m_pValue, pA->m_ValueType, pValues, count);
    return true;
}

bool XMLReader::GetAttribValue(unsigned long attrib, unsigned int* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_UINT, XMLVal_UINT);
}

bool XMLReader::GetAttribValue(unsigned long attrib, int* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_INT, XMLVal_INT);
}

bool XMLReader::GetAttribValueBOOL(unsigned long attrib, int* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_BOOL, XMLVal_BOOL);
}

bool XMLReader::GetAttribValue(unsigned long attrib, float* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_FLOAT, XMLVal_FLOAT);
}

bool XMLReader::GetAttribValue(unsigned long attrib, double* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_DOUBLE, XMLVal_DOUBLE);
}

bool XMLReader::GetAttribValue(unsigned long attrib, Vector* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_VECTOR, XMLVal_VECTOR3C);
}

bool XMLReader::GetAttribValue(unsigned long attrib, Vector3c* pValues, int count)
{
    // Accepts four-float values as well and drops their fourth component, while the tag overload
    // takes three-float values only.
    return ReadAttribValues(attrib, pValues, count, XMLVal_VECTOR3C, XMLVal_VECTOR);
}

bool XMLReader::GetAttribValue(unsigned long attrib, Quaternion* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_QUATERNION, XMLVal_QUATERNION);
}

bool XMLReader::GetAttribValue(unsigned long attrib, Matrix* pValues, int count)
{
    // `count` is in whole matrices, not floats: 2 spans 32 stored floats, of which 24 reach the
    // output.
    return ReadAttribValues(attrib, pValues, count, XMLVal_MATRIX44, XMLVal_MATRIX44);
}
