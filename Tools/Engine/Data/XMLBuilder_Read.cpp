/*
 * Gives read access to the tree that XMLBuilder holds: moving between tags, searching children and
 * attributes by name, and fetching values as text, raw bytes or typed arrays. Tags are passed as
 * untyped pointers and attributes as integer handles, with null and 0 for not found. Searches live
 * in two fixed pools of slots; a successful open takes a slot, the next and previous calls move
 * its index, and the slot is lost to others until it is closed. Child lookups also move the shared
 * m_pCurrentTag, while attribute lookups leave it alone. The typed getters go through
 * ReadTagValues or ReadAttribValues, which check type and count and then pick a CopyValues
 * overload.
 */
#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>
#include <type_traits>

namespace
{
// Marks the ids of attribute searches, so slot 2 is handed out as 0x80000002. As an int that is
// negative, so the child search calls refuse it.
const unsigned int kAttribSearchBit = 0x80000000u;

// An empty pWanted matches every name, even a missing one; otherwise the match is exact and
// case-sensitive. pWanted itself must not be null.
bool NameMatches(const char* pName, const char* pWanted)
{
    return pWanted[0] == 0 || (pName && std::strcmp(pName, pWanted) == 0);
}

// Size in bytes of a stored value. Strings include their terminator, so "abc" gives 4, and a
// missing string gives 0. For the other types count is in elements.
int ValueSize(int valueType, int count, const char* pString)
{
    if (valueType == XMLVal_STRING)
        return pString ? static_cast<int>(std::strlen(pString)) + 1 : 0;
    if (valueType == XMLVal_VECTOR2)
    {
        VQASSERT(false, "vector2 not supported");
        return 0;
    }
    return count * BXMLElementSize(valueType);
}

// One overload per output type, so the typed reads share one body. Values are kept in host order:
// the plain elements are stored exactly as the output type lays them out.
template <typename T> void CopyValues(int, const void* pStored, T* pValues, int count)
{
    // Used for int, unsigned int, float, double and Quaternion outputs. The types below have
    // overloads of their own, which the compiler prefers over this template, because their stored
    // layout differs from the output type.
    static_assert(std::is_trivially_copyable<T>::value, "copied bytewise");
    std::memcpy(pValues, pStored, static_cast<size_t>(count) * sizeof(T));
}

// Element i starts at float i * 4 for XMLVal_VECTOR and at i * 3 otherwise. Tag values loaded from
// BXML arrive here as three floats, since BuildTag packs them, while loaded attributes can still
// have four.
void CopyValues(int storedType, const void* pValue, Vector* pValues, int count)
{
    const float* pStored = static_cast<const float*>(pValue);
    for (int i = 0; i < count; ++i)
    {
        if (storedType == XMLVal_VECTOR)
            pValues[i].Set(pStored[i * 4], pStored[i * 4 + 1], pStored[i * 4 + 2], pStored[i * 4 + 3]);
        else
        {
            // Three stored floats: the output's fourth float is left as it was.
            pValues[i].SetX(pStored[i * 3]);
            pValues[i].SetY(pStored[i * 3 + 1]);
            pValues[i].SetZ(pStored[i * 3 + 2]);
        }
    }
}

void CopyValues(int storedType, const void* pValue, Vector3c* pValues, int count)
{
    const float* pStored = static_cast<const float*>(pValue);
    // The stride skips the fourth stored float, which has no place in the output.
    int stride = storedType == XMLVal_VECTOR ? 4 : 3;
    for (int i = 0; i < count; ++i)
    {
        pValues[i].x = pStored[i * stride];
        pValues[i].y = pStored[i * stride + 1];
        pValues[i].z = pStored[i * stride + 2];
    }
}

void CopyValues(int, const void* pValue, Matrix* pValues, int count)
{
    const float* pStored = static_cast<const float*>(pValue);
    for (int i = 0; i < count; ++i)
    {
        // A stored matrix takes 16 floats, four per row, and the fourth of each row is not passed
        // on. Row 2 of the second matrix starts at float 16 + 8 = 24.
        const float* pRows = pStored + i * 16;
        for (int row = 0; row < 4; ++row)
            pValues[i].SetRow(row, Vector(pRows[row * 4], pRows[row * 4 + 1], pRows[row * 4 + 2]));
    }
}
} // namespace

// Decides whether a typed read may go ahead. The stored type must be one of the two accepted ones,
// as values are not converted between number types. Asking for fewer elements than stored is fine:
// with 4 stored, 3 can be read and 5 cannot. A count of 0 passes.
bool XMLBuilder::CheckElementRead(int storedType, int storedCount, int count, int acceptedA, int acceptedB) const
{
    if (storedType != acceptedA && storedType != acceptedB)
        return false;
    return count >= 0 && storedCount >= count;
}

// Also makes the root the current tag, so a plain query changes state here.
void* XMLBuilder::GetRootTag()
{
    m_pCurrentTag = m_pRootTag;
    return m_pRootTag;
}

int XMLBuilder::GetChildNum(void* pTag)
{
    return pTag ? ToTag(pTag)->m_NumChildren : 0;
}

// Counts the direct children with a given name. A null name gives 0, but an empty one counts all
// children. The early return leaves the current tag as it was; only a real search clears it.
int XMLBuilder::GetChildNum(void* pTagHandle, const char* pName)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag || pTag->m_NumChildren == 0 || !pName)
        return 0;
    int count = 0;
    for (int i = 0; i < pTag->m_NumChildren; ++i)
    {
        if (NameMatches(pTag->m_pChildren[i]->m_pName, pName))
            ++count;
    }
    // As with the reader, the search leaves no current tag.
    m_pCurrentTag = nullptr;
    return count;
}

void* XMLBuilder::GetParentTag(void* pTag)
{
    return pTag ? ToTag(pTag)->m_pParent : nullptr;
}

// A null name takes the first child. An empty name is compared like any other here, so it finds
// only a child whose name is empty, unlike in the searches that use NameMatches. The current tag
// becomes the result, or null when nothing is found.
void* XMLBuilder::FindFirstChild(void* pTagHandle, const char* pName)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    XMLBuilderTag* pResult = nullptr;
    if (pTag)
    {
        for (int i = 0; i < pTag->m_NumChildren && !pResult; ++i)
        {
            XMLBuilderTag* pChild = pTag->m_pChildren[i];
            if (!pName || (pChild->m_pName && std::strcmp(pChild->m_pName, pName) == 0))
                pResult = pChild;
        }
    }
    m_pCurrentTag = pResult;
    return pResult;
}

// Starts a search and returns its first match. A null or empty name matches every child. When
// nothing matches, no slot is used and the id is -1, which CloseChildSearch ignores, so callers
// may close without checking.
void* XMLBuilder::OpenChildSearch(void* pTag, const char* pName, int* pSearchID)
{
    if (pSearchID)
        *pSearchID = -1;
    if (m_NumAvailableChildSearches == 0)
    {
        VQASSERT(false, "XMLBuilder::OpenChildSearch() - No more available child searches.");
        return nullptr;
    }
    // The free ids form a stack, and the top one is only looked at here. With ids 5 and 7 free,
    // slot 7 is tried, and it leaves the stack only once a first match is found, so a failed open
    // has nothing to put back.
    int id = m_AvailableChildSearches[m_NumAvailableChildSearches - 1];
    ToolChildSearch& search = m_ChildSearches[id];
    search.m_pParentTag = ToTag(pTag);
    // One before the first child, because GetNextChild steps forward before it looks.
    search.m_CurrentChildIndex = -1;
    String::Copy(search.m_SearchString, pName ? pName : "", sizeof(search.m_SearchString));
    void* pResult = search.m_pParentTag ? GetNextChild(id) : nullptr;
    if (!pResult)
    {
        // A null parent is the mark of a closed slot, so a failed open has to restore it.
        search.m_pParentTag = nullptr;
        m_pCurrentTag = nullptr;
        return nullptr;
    }
    --m_NumAvailableChildSearches;
    if (pSearchID)
        *pSearchID = id;
    m_pCurrentTag = ToTag(pResult);
    return pResult;
}

void XMLBuilder::CloseChildSearch(int searchID)
{
    if (searchID == -1)
        return;
    if (searchID < 0 || searchID >= MAX_CHILD_SEARCHES)
    {
        VQASSERT(false, "XMLBuilder::GetNextChild() - Invalid searchID.");
        return;
    }
    if (m_NumAvailableChildSearches == MAX_CHILD_SEARCHES)
    {
        VQASSERT(false, "XMLBuilder::GetNextChild() - All searches are already available.");
        return;
    }
    // Without this test a second close would push the same id twice, and two later searches would
    // share one slot.
    if (!m_ChildSearches[searchID].m_pParentTag)
    {
        VQASSERT(false, "XMLBuilder::GetNextChild() - Child search at index %i is already closed.", searchID);
        return;
    }
    m_ChildSearches[searchID].m_pParentTag = nullptr;
    m_AvailableChildSearches[m_NumAvailableChildSearches++] = searchID;
}

// Moves the search to its next match and makes that the current tag. A closed search gives null
// and clears the current tag; an invalid id returns before touching it.
void* XMLBuilder::GetNextChild(int searchID)
{
    if (searchID < 0 || searchID >= MAX_CHILD_SEARCHES)
    {
        VQASSERT(false, "XMLBuilder::GetNextChild() - Invalid searchID.");
        return nullptr;
    }
    ToolChildSearch& search = m_ChildSearches[searchID];
    XMLBuilderTag* pParent = search.m_pParentTag;
    XMLBuilderTag* pResult = nullptr;
    if (pParent)
    {
        int index = search.m_CurrentChildIndex < -1 ? -1 : search.m_CurrentChildIndex;
        for (++index; index < pParent->m_NumChildren; ++index)
        {
            if (NameMatches(pParent->m_pChildren[index]->m_pName, search.m_SearchString))
            {
                pResult = pParent->m_pChildren[index];
                break;
            }
        }
        // At the end the index rests one past the last child. Further calls keep returning null,
        // and GetPrevChild can walk back from there, starting with the last child.
        search.m_CurrentChildIndex = pResult ? index : pParent->m_NumChildren;
    }
    m_pCurrentTag = pResult;
    return pResult;
}

// The mirror of GetNextChild. After running off the front the index is -1, so a following
// GetNextChild starts at child 0 again.
void* XMLBuilder::GetPrevChild(int searchID)
{
    if (searchID < 0 || searchID >= MAX_CHILD_SEARCHES)
    {
        VQASSERT(false, "XMLBuilder::GetNextChild() - Invalid searchID.");
        return nullptr;
    }
    ToolChildSearch& search = m_ChildSearches[searchID];
    XMLBuilderTag* pParent = search.m_pParentTag;
    XMLBuilderTag* pResult = nullptr;
    if (pParent)
    {
        // Pulls the index back if the tag now has fewer children than before: at index 5 with 3
        // children left, the walk starts at child 2.
        int index =
            search.m_CurrentChildIndex > pParent->m_NumChildren ? pParent->m_NumChildren : search.m_CurrentChildIndex;
        for (--index; index >= 0; --index)
        {
            if (NameMatches(pParent->m_pChildren[index]->m_pName, search.m_SearchString))
            {
                pResult = pParent->m_pChildren[index];
                break;
            }
        }
        search.m_CurrentChildIndex = pResult ? index : -1;
    }
    m_pCurrentTag = pResult;
    return pResult;
}

// Returns a handle made from the attribute's place in the tag's array, or 0 when there is none. A
// null name takes the first attribute, while an empty one matches only an empty name.
unsigned long XMLBuilder::FindFirstAttrib(void* pTagHandle, const char* pName)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag)
        return 0;
    for (int i = 0; i < pTag->m_NumAttribs; ++i)
    {
        XMLBuilderAttrib& attrib = pTag->m_pAttribs[i];
        if (!pName || (attrib.m_pName && std::strcmp(attrib.m_pName, pName) == 0))
            return ToHandle(&attrib);
    }
    return 0;
}

// Works like OpenChildSearch on the attribute pool: the slot is taken only after a first match,
// and a failed open reports -1.
unsigned long XMLBuilder::OpenAttribSearch(void* pTag, const char* pName, int* pSearchID)
{
    if (pSearchID)
        *pSearchID = -1;
    if (m_NumAvailableAttribSearches == 0)
    {
        VQASSERT(false, "XMLBuilder::OpenAttribSearch() - No more available attrib searches.");
        return 0;
    }
    int slot = m_AvailableAttribSearches[m_NumAvailableAttribSearches - 1];
    ToolAttribSearch& search = m_AttribSearches[slot];
    search.m_pParentTag = ToTag(pTag);
    search.m_CurrentAttribIndex = -1;
    String::Copy(search.m_SearchString, pName ? pName : "", sizeof(search.m_SearchString));
    // The marked id is what the caller receives; the stack and m_AttribSearches work with the bare
    // slot number.
    int id = static_cast<int>(static_cast<unsigned int>(slot) | kAttribSearchBit);
    unsigned long result = search.m_pParentTag ? GetNextAttrib(id) : 0;
    if (!result)
    {
        search.m_pParentTag = nullptr;
        return 0;
    }
    --m_NumAvailableAttribSearches;
    if (pSearchID)
        *pSearchID = id;
    return result;
}

// Has to test for -1 before the mark is removed, since afterwards -1 would look like a very large
// slot number and raise the assert.
void XMLBuilder::CloseAttribSearch(int searchID)
{
    if (searchID == -1)
        return;
    int slot = static_cast<int>(static_cast<unsigned int>(searchID) & ~kAttribSearchBit);
    if (slot < 0 || slot >= MAX_ATTRIB_SEARCHES)
    {
        VQASSERT(false, "XMLBuilder::GetNextAttrib() - Invalid searchID.");
        return;
    }
    if (m_NumAvailableAttribSearches == MAX_ATTRIB_SEARCHES)
    {
        VQASSERT(false, "XMLBuilder::GetNextAttrib() - All searches are already available.");
        return;
    }
    if (!m_AttribSearches[slot].m_pParentTag)
    {
        VQASSERT(false, "XMLBuilder::GetNextAttrib() - Attrib search at index %i is already closed.", slot);
        return;
    }
    m_AttribSearches[slot].m_pParentTag = nullptr;
    // Puts the bare slot back on top of the stack, so the slot closed last is the first to be used
    // again.
    m_AvailableAttribSearches[m_NumAvailableAttribSearches++] = slot;
}

// Steps forward to the next matching attribute, or returns 0. A closed search also returns 0,
// without an assert.
unsigned long XMLBuilder::GetNextAttrib(int searchID)
{
    int slot = static_cast<int>(static_cast<unsigned int>(searchID) & ~kAttribSearchBit);
    if (slot < 0 || slot >= MAX_ATTRIB_SEARCHES)
    {
        VQASSERT(false, "XMLBuilder::GetNextAttrib() - Invalid searchID.");
        return 0;
    }
    ToolAttribSearch& search = m_AttribSearches[slot];
    XMLBuilderTag* pTag = search.m_pParentTag;
    if (!pTag)
        return 0;
    int index = search.m_CurrentAttribIndex < -1 ? -1 : search.m_CurrentAttribIndex;
    for (++index; index < pTag->m_NumAttribs; ++index)
    {
        if (NameMatches(pTag->m_pAttribs[index].m_pName, search.m_SearchString))
        {
            search.m_CurrentAttribIndex = index;
            return ToHandle(&pTag->m_pAttribs[index]);
        }
    }
    // Rests one past the last attribute, so GetPrevAttrib can turn round and begin with the last
    // one.
    search.m_CurrentAttribIndex = pTag->m_NumAttribs;
    return 0;
}

unsigned long XMLBuilder::GetPrevAttrib(int searchID)
{
    int slot = static_cast<int>(static_cast<unsigned int>(searchID) & ~kAttribSearchBit);
    if (slot < 0 || slot >= MAX_ATTRIB_SEARCHES)
    {
        VQASSERT(false, "XMLBuilder::GetNextAttrib() - Invalid searchID.");
        return 0;
    }
    ToolAttribSearch& search = m_AttribSearches[slot];
    XMLBuilderTag* pTag = search.m_pParentTag;
    if (!pTag)
        return 0;
    // The same pull-back as in GetPrevChild, for a tag that has fewer attributes than when the
    // search last moved.
    int index = search.m_CurrentAttribIndex > pTag->m_NumAttribs ? pTag->m_NumAttribs : search.m_CurrentAttribIndex;
    for (--index; index >= 0; --index)
    {
        if (NameMatches(pTag->m_pAttribs[index].m_pName, search.m_SearchString))
        {
            search.m_CurrentAttribIndex = index;
            return ToHandle(&pTag->m_pAttribs[index]);
        }
    }
    search.m_CurrentAttribIndex = -1;
    return 0;
}

// Leaves out the terminator, so a buffer for GetTagName needs one byte more. A missing name counts
// as length 0.
int XMLBuilder::GetTagNameLength(void* pTag)
{
    return pTag && ToTag(pTag)->m_pName ? static_cast<int>(std::strlen(ToTag(pTag)->m_pName)) : 0;
}

// An unnamed tag succeeds with an empty string; false means a null tag or an unusable buffer.
bool XMLBuilder::GetTagName(void* pTag, char* pBuffer, int bufferSize)
{
    if (!pTag || !pBuffer || bufferSize <= 0)
        return false;
    const char* pName = ToTag(pTag)->m_pName;
    String::Copy(pBuffer, pName ? pName : "", static_cast<unsigned long>(bufferSize));
    // Closes the buffer whatever the copy did, so the text ends inside it even when the name is
    // longer.
    pBuffer[bufferSize - 1] = 0;
    return true;
}

// Bytes needed for the value in its stored type. For a string this is one more than
// GetTagValueStringLength, which leaves out the terminator.
int XMLBuilder::GetTagValueSize(void* pTagHandle)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    return pTag ? ValueSize(pTag->m_ValueType, pTag->m_NumValueElements, pTag->m_pStringValue) : 0;
}

int XMLBuilder::GetTagValueStringLength(void* pTagHandle)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag || pTag->m_ValueType != XMLVal_STRING)
    {
        VQASSERT(false, "Value is not a string.");
        return 0;
    }
    return static_cast<int>(std::strlen(pTag->m_pStringValue));
}

// Gives access to the stored bytes without a copy, so the pointer belongs to the tag and is good
// only as long as the tag keeps this value. Either output may be null if the caller does not want
// it.
bool XMLBuilder::GetTagValue(void* pTagHandle, const void** ppData, int* pNumBytes)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag || pTag->m_ValueType != XMLVal_BINARY)
        return false;
    if (ppData)
        *ppData = pTag->m_pValue;
    // An element of a binary value is one byte, so the element count is the size.
    if (pNumBytes)
        *pNumBytes = pTag->m_NumValueElements;
    return true;
}

// Copies the whole value or nothing, unlike the typed reads, which can return just the first
// elements. A 10-byte value fails with numBytes 8; with 16 it fills 10 bytes and leaves the other
// 6 untouched.
bool XMLBuilder::GetTagValue(void* pTagHandle, void* pBuffer, int numBytes)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag || pTag->m_ValueType != XMLVal_BINARY || numBytes < pTag->m_NumValueElements)
        return false;
    if (pTag->m_NumValueElements > 0)
        std::memcpy(pBuffer, pTag->m_pValue, static_cast<size_t>(pTag->m_NumValueElements));
    return true;
}

// Returns the tag's own string, not a copy. Other value types quietly give null here, while
// GetAttribValueString asserts for them.
const char* XMLBuilder::GetTagValueString(void* pTagHandle)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    return pTag && pTag->m_ValueType == XMLVal_STRING ? pTag->m_pStringValue : nullptr;
}

bool XMLBuilder::GetTagValue(void* pTagHandle, char* pBuffer, int bufferSize)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pBuffer || bufferSize <= 0)
        return false;
    if (!pTag || pTag->m_ValueType != XMLVal_STRING)
    {
        // A caller that ignores the result still finds a valid empty string.
        pBuffer[0] = 0;
        return false;
    }
    String::Copy(pBuffer, pTag->m_pStringValue, static_cast<unsigned long>(bufferSize));
    return true;
}

template <typename T>
bool XMLBuilder::ReadTagValues(void* pTagHandle, T* pValues, int count, int acceptedA, int acceptedB)
{
    // Shared body of the typed tag getters. T selects the CopyValues overload, and the accepted
    // types say which stored values that overload can read; getters with a single type pass it
    // twice. On failure the output is not touched.
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag || !pValues ||
        !CheckElementRead(pTag->m_ValueType, pTag->m_NumValueElements, count, acceptedA, acceptedB))
        return false;
    CopyValues(pTag->m_ValueType, pTag->m_pValue, pValues, count);
    return true;
}

// Has its own name because BOOL values are also read as int, and the int overload of GetTagValue
// accepts only XMLVal_INT.
bool XMLBuilder::GetTagValueBOOL(void* pTagHandle, int* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_BOOL, XMLVal_BOOL);
}

bool XMLBuilder::GetTagValue(void* pTagHandle, unsigned int* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_UINT, XMLVal_UINT);
}

bool XMLBuilder::GetTagValue(void* pTagHandle, int* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_INT, XMLVal_INT);
}

bool XMLBuilder::GetTagValue(void* pTagHandle, float* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_FLOAT, XMLVal_FLOAT);
}

bool XMLBuilder::GetTagValue(void* pTagHandle, double* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_DOUBLE, XMLVal_DOUBLE);
}

// Takes both vector types. From a three-float value the fourth float of each output keeps what the
// caller had in it.
bool XMLBuilder::GetTagValue(void* pTagHandle, Vector* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_VECTOR, XMLVal_VECTOR3C);
}

// Takes both vector types too, and drops the fourth float of XMLVal_VECTOR.
bool XMLBuilder::GetTagValue(void* pTagHandle, Vector3c* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_VECTOR, XMLVal_VECTOR3C);
}

bool XMLBuilder::GetTagValue(void* pTagHandle, Quaternion* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_QUATERNION, XMLVal_QUATERNION);
}

bool XMLBuilder::GetTagValue(void* pTagHandle, Matrix* pValues, int count)
{
    return ReadTagValues(pTagHandle, pValues, count, XMLVal_MATRIX44, XMLVal_MATRIX44);
}

// A bad handle and a missing name both give 0, so the result alone does not tell them apart.
int XMLBuilder::GetAttribNameLength(unsigned long attrib)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    return pAttrib && pAttrib->m_pName ? static_cast<int>(std::strlen(pAttrib->m_pName)) : 0;
}

bool XMLBuilder::GetAttribName(unsigned long attrib, char* pBuffer, int bufferSize)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pAttrib || !pBuffer || bufferSize <= 0)
        return false;
    String::Copy(pBuffer, pAttrib->m_pName ? pAttrib->m_pName : "", static_cast<unsigned long>(bufferSize));
    pBuffer[bufferSize - 1] = 0;
    return true;
}

// Follows the same rule as GetTagValueSize: strings count their terminator, other types multiply
// elements by element size.
int XMLBuilder::GetAttribValueSize(unsigned long attrib)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    return pAttrib ? ValueSize(pAttrib->m_ValueType, pAttrib->m_ValueLen, pAttrib->m_pStringValue) : 0;
}

int XMLBuilder::GetAttribValueStringLength(unsigned long attrib)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pAttrib || pAttrib->m_ValueType != XMLVal_STRING)
    {
        VQASSERT(false, "Value is not a string.");
        return 0;
    }
    return static_cast<int>(std::strlen(pAttrib->m_pStringValue));
}

// The string stays with the attribute and must not be freed by the caller.
const char* XMLBuilder::GetAttribValueString(unsigned long attrib)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pAttrib || pAttrib->m_ValueType != XMLVal_STRING)
    {
        VQASSERT(false, "Value is not a string.");
        return nullptr;
    }
    return pAttrib->m_pStringValue;
}

// As with the tag version, a wrong type or null attribute empties the buffer and returns false,
// without an assert.
bool XMLBuilder::GetAttribValue(unsigned long attrib, char* pBuffer, int bufferSize)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pBuffer || bufferSize <= 0)
        return false;
    if (!pAttrib || pAttrib->m_ValueType != XMLVal_STRING)
    {
        pBuffer[0] = 0;
        return false;
    }
    String::Copy(pBuffer, pAttrib->m_pStringValue, static_cast<unsigned long>(bufferSize));
    return true;
}

template <typename T>
bool XMLBuilder::ReadAttribValues(unsigned long attrib, T* pValues, int count, int acceptedA, int acceptedB)
{
    // The attribute twin of ReadTagValues, with the same checks in the same order; only the names
    // of the count field and the handle conversion differ.
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pAttrib || !pValues ||
        !CheckElementRead(pAttrib->m_ValueType, pAttrib->m_ValueLen, count, acceptedA, acceptedB))
        return false;
    CopyValues(pAttrib->m_ValueType, pAttrib->m_pValue, pValues, count);
    return true;
}

bool XMLBuilder::GetAttribValue(unsigned long attrib, unsigned int* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_UINT, XMLVal_UINT);
}

bool XMLBuilder::GetAttribValue(unsigned long attrib, int* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_INT, XMLVal_INT);
}

// BOOL and INT are kept apart although both fill ints: each getter refuses the other's stored
// type.
bool XMLBuilder::GetAttribValueBOOL(unsigned long attrib, int* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_BOOL, XMLVal_BOOL);
}

bool XMLBuilder::GetAttribValue(unsigned long attrib, float* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_FLOAT, XMLVal_FLOAT);
}

bool XMLBuilder::GetAttribValue(unsigned long attrib, double* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_DOUBLE, XMLVal_DOUBLE);
}

bool XMLBuilder::GetAttribValue(unsigned long attrib, Vector* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_VECTOR, XMLVal_VECTOR3C);
}

// Stricter than the tag version: only XMLVal_VECTOR3C is accepted. A four-float attribute has to
// be read through the Vector overload above.
bool XMLBuilder::GetAttribValue(unsigned long attrib, Vector3c* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_VECTOR3C, XMLVal_VECTOR3C);
}

bool XMLBuilder::GetAttribValue(unsigned long attrib, Quaternion* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_QUATERNION, XMLVal_QUATERNION);
}

// Needs 16 stored floats per matrix, of which the Matrix overload of CopyValues uses the first
// three in each row.
bool XMLBuilder::GetAttribValue(unsigned long attrib, Matrix* pValues, int count)
{
    return ReadAttribValues(attrib, pValues, count, XMLVal_MATRIX44, XMLVal_MATRIX44);
}
