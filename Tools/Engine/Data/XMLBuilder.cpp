/*
 * Builds and edits a tree of tags in memory, each with a name, one typed value and an array of
 * attributes. The typed setters and adders end in SetTagValueRaw, SetAttribValueRaw or
 * AddAttribRaw, which own the size checks and the allocation. Names and text are shared through a
 * reference-counted string table, except that a streaming tag's text is a private copy; other
 * values live in VQrealloc blocks, so the value type and the streaming flag together decide how a
 * value is freed. RemoveTag unlinks a subtree before DeleteTree frees it, and removals also
 * restart or close the searches that pointed there. GetTagPath and GetAttribPath turn a position
 * in the tree into readable text.
 */
#include "Tools/Engine/Data/XMLBuilder.h"

#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <climits>
#include <cstring>

namespace
{
// Room for a non-negative index in a path: exact for 0, one character more than needed otherwise.
// 0 gives 1, 7 gives 2 and 42 gives 3.
int CountIntChars(int k)
{
    if (k == 0)
        return 1;
    int digits = 0;
    for (int v = k; v > 0; v /= 10)
        ++digits;
    return digits + 1;
}

// Tells the types kept as arrays of fixed-size elements from the rest; the raw setters refuse the
// rest.
bool HasStorage(int valueType)
{
    return BXMLElementSize(valueType) > 0;
}
} // namespace

XMLBuilder::XMLBuilder()
    : m_NumAvailableAttribSearches(MAX_ATTRIB_SEARCHES), m_NumAvailableChildSearches(MAX_CHILD_SEARCHES),
      m_pRootTag(nullptr), m_pCurrentTag(nullptr)
{
    m_StringTable.Init(1024, -1, 1.0f);
    for (int i = 0; i < MAX_CHILD_SEARCHES; ++i)
    {
        // The list of free slots is a stack whose height is m_NumAvailableChildSearches, and it
        // starts full. A null parent marks a closed search, and index -1 stands before the first
        // child.
        m_AvailableChildSearches[i] = i;
        m_ChildSearches[i].m_pParentTag = nullptr;
        m_ChildSearches[i].m_CurrentChildIndex = -1;
        m_ChildSearches[i].m_SearchString[0] = 0;
    }
    for (int i = 0; i < MAX_ATTRIB_SEARCHES; ++i)
    {
        m_AvailableAttribSearches[i] = i;
        m_AttribSearches[i].m_pParentTag = nullptr;
        m_AttribSearches[i].m_CurrentAttribIndex = -1;
        m_AttribSearches[i].m_SearchString[0] = 0;
    }
}

XMLBuilder::~XMLBuilder()
{
    // DeleteTree leaves pooled strings alone, so the loop below must free them whatever their
    // counts.
    if (m_pRootTag)
        DeleteTree(m_pRootTag);
    m_pRootTag = nullptr;
    m_pCurrentTag = nullptr;
    const char* pKey = nullptr;
    m_StringTable.EnumReset();
    // The keys are the heap copies made by AddStringRef. They are freed first and the table is
    // cleared afterwards, with no lookup in between.
    while (m_StringTable.EnumNext(&pKey, nullptr))
        delete[] pKey;
    m_StringTable.Clear();
}

void XMLBuilder::Unload()
{
    // Unlike the destructor this keeps the string table, so the builder can take a new root and
    // reuse the pooled text.
    if (m_pRootTag)
        RemoveTag(m_pRootTag);
    m_pRootTag = nullptr;
    m_pCurrentTag = nullptr;
}

char* XMLBuilder::CopyString(const char* pText)
{
    size_t length = std::strlen(pText);
    VQSetMemoryInfo(__FILE__, __LINE__);
    // Comes from new[], so it must go back through delete[] and never through VQfree.
    char* pCopy = new char[length + 1];
    std::memcpy(pCopy, pText, length + 1);
    return pCopy;
}

char* XMLBuilder::AddStringRef(const char* pText)
{
    // Equal text yields the same pointer, which lets CountSameNamedBefore and GetAttribPath
    // compare names by address. Adding "Item" twice leaves one copy with a count of 2.
    const char** ppKey = nullptr;
    int* pCount = nullptr;
    if (m_StringTable.GetAsPointer(pText, &ppKey, &pCount))
    {
        ++*pCount;
        return const_cast<char*>(*ppKey);
    }
    // The table must not keep the caller's pointer, so the copy serves both as its key and as the
    // returned string.
    char* pCopy = CopyString(pText);
    m_StringTable.Add(pCopy, 1);
    return pCopy;
}

void XMLBuilder::RemoveStringRef(const char* pText)
{
    int* pCount = nullptr;
    if (!m_StringTable.GetAsPointer(pText, &pCount))
    {
        VQASSERT(false, "\"%s\" does not exist in the string table.", pText);
        return;
    }
    if (--*pCount > 0)
        return;
    // pText may be the pooled string itself, so the key is taken out of the table first and its
    // memory freed last.
    const char* pKey = nullptr;
    m_StringTable.Remove(pText, &pKey);
    delete[] pKey;
}

int XMLBuilder::GetStringRefCount(const char* pText) const
{
    // The count can be higher than the number of living users, because tags freed by DeleteTree
    // keep their references.
    int count = 0;
    return m_StringTable.Get(pText, &count) ? count : 0;
}

void XMLBuilder::ReleaseTagValue(XMLBuilderTag* pTag)
{
    if (pTag->m_ValueType == XMLVal_STRING)
    {
        if (pTag->m_pStringValue)
        {
            // This test is right only while the flag matches the text's owner, so
            // EnableTagStreaming and DisableTagStreaming convert the string whenever they change
            // the flag.
            if (pTag->m_TagInfo.IsStreaming())
                delete[] pTag->m_pStringValue;
            else
                RemoveStringRef(pTag->m_pStringValue);
        }
    }
    else if (pTag->m_pValue)
        VQfree(pTag->m_pValue);
    // The emptied state matters to callers: SetTagValueRaw passes m_pValue straight to VQrealloc,
    // which must not see a freed block.
    pTag->m_pValue = nullptr;
    pTag->m_ValueType = XMLVal_NONE;
    pTag->m_NumValueElements = 0;
}

void XMLBuilder::ReleaseAttribValue(XMLBuilderAttrib* pAttrib)
{
    if (pAttrib->m_ValueType == XMLVal_STRING)
    {
        // Attributes have no streaming flag, so their text is always pooled.
        if (pAttrib->m_pStringValue)
            RemoveStringRef(pAttrib->m_pStringValue);
    }
    else if (pAttrib->m_pValue)
        VQfree(pAttrib->m_pValue);
    pAttrib->m_pValue = nullptr;
    pAttrib->m_ValueType = XMLVal_NONE;
    pAttrib->m_ValueLen = 0;
}

// Frees a tag after all its descendants. It does not touch the parent's child array or m_pRootTag,
// so the caller must unlink the tag first; RemoveTag does.
void XMLBuilder::DeleteTree(XMLBuilderTag* pTag)
{
    for (int i = 0; i < pTag->m_NumChildren; ++i)
        DeleteTree(pTag->m_pChildren[i]);
    VQfree(pTag->m_pChildren);
    // Pooled strings stay in the pool (a later write still carries them); only owned blocks go.
    if (pTag->m_ValueType == XMLVal_STRING)
    {
        if (pTag->m_TagInfo.IsStreaming())
            delete[] pTag->m_pStringValue;
    }
    else
        VQfree(pTag->m_pValue);
    for (int i = 0; i < pTag->m_NumAttribs; ++i)
    {
        if (pTag->m_pAttribs[i].m_ValueType != XMLVal_STRING)
            VQfree(pTag->m_pAttribs[i].m_pValue);
    }
    VQfree(pTag->m_pAttribs);
    // Searches and the cursor must not keep pointing into freed tags: a search over a removed tag
    // is closed, a removed current tag becomes null.
    for (int i = 0; i < MAX_CHILD_SEARCHES; ++i)
    {
        if (m_ChildSearches[i].m_pParentTag == pTag)
        {
            // Clearing the parent along with returning the slot keeps the slot from being pushed
            // onto the free stack twice.
            m_ChildSearches[i].m_pParentTag = nullptr;
            m_AvailableChildSearches[m_NumAvailableChildSearches++] = i;
        }
    }
    for (int i = 0; i < MAX_ATTRIB_SEARCHES; ++i)
    {
        if (m_AttribSearches[i].m_pParentTag == pTag)
        {
            m_AttribSearches[i].m_pParentTag = nullptr;
            m_AvailableAttribSearches[m_NumAvailableAttribSearches++] = i;
        }
    }
    if (m_pCurrentTag == pTag)
        m_pCurrentTag = nullptr;
    delete pTag;
}

void* XMLBuilder::AddTag(void* pParentTag, const char* pName)
{
    XMLBuilderTag* pParent = ToTag(pParentTag);
    // A null parent asks for the root, and a tree has only one.
    if (!pParent && m_pRootTag)
        return nullptr;
    if (pParent)
    {
        // The array grows before the tag exists, so running out of memory here leaves the parent's
        // count and children as they were.
        void* pGrown = VQrealloc(pParent->m_pChildren,
                                 static_cast<unsigned long>(pParent->m_NumChildren + 1) * sizeof(XMLBuilderTag*),
                                 __FILE__, __LINE__);
        if (!pGrown)
            return nullptr;
        pParent->m_pChildren = static_cast<XMLBuilderTag**>(pGrown);
    }
    VQSetMemoryInfo(__FILE__, __LINE__);
    XMLBuilderTag* pTag = new XMLBuilderTag();
    pTag->m_pParent = pParent;
    if (pParent)
        pParent->m_pChildren[pParent->m_NumChildren++] = pTag;
    else
        m_pRootTag = pTag;
    // The result is not checked: a null name or one that is too long leaves the tag in the tree
    // without a name.
    SetTagName(pTag, pName);
    // The newest tag becomes the current one, also while a subtree is being copied.
    m_pCurrentTag = pTag;
    return pTag;
}

bool XMLBuilder::CopyTag(XMLBuilderTag* pParent, XMLBuilderTag* pSource, XMLBuilderTag** ppResult)
{
    *ppResult = nullptr;
    // Counts first: copying into the source's own tag must not copy the copy.
    int numChildren = pSource->m_NumChildren;
    int numAttribs = pSource->m_NumAttribs;
    XMLBuilderTag* pTag = static_cast<XMLBuilderTag*>(AddTag(pParent, pSource->m_pName ? pSource->m_pName : ""));
    // Also reached when a null parent is given while a root exists.
    if (!pTag)
        return false;
    switch (pSource->m_ValueType)
    {
    case XMLVal_NONE:
        break;
    case XMLVal_STRING:
        SetTagValue(pTag, pSource->m_pStringValue);
        break;
    case XMLVal_VECTOR:
    {
        // The tag setter with Vector keeps x, y and z only.
        const float* pFloats = static_cast<const float*>(pSource->m_pValue);
        // Null elements only size the block. The loop then packs four floats into three: element 1
        // is read from floats 4 to 6 and written to floats 3 to 5.
        if (SetTagValueRaw(pTag, XMLVal_VECTOR3C, nullptr, pSource->m_NumValueElements))
        {
            float* pOut = static_cast<float*>(pTag->m_pValue);
            for (int i = 0; i < pSource->m_NumValueElements; ++i)
                std::memcpy(pOut + i * 3, pFloats + i * 4, 12);
        }
        break;
    }
    case XMLVal_VECTOR2:
        VQASSERT(false, "vector2 not supported");
        break;
    default:
        if (HasStorage(pSource->m_ValueType))
            SetTagValueRaw(pTag, pSource->m_ValueType, pSource->m_pValue, pSource->m_NumValueElements);
        break;
    }
    for (int i = 0; i < numAttribs; ++i)
    {
        XMLBuilderAttrib& source = pSource->m_pAttribs[i];
        // Text and blocks are reached through different members, so the type picks the pointer.
        const void* pElements =
            source.m_ValueType == XMLVal_STRING ? static_cast<const void*>(source.m_pStringValue) : source.m_pValue;
        // The "" stands in for a missing value only to satisfy the assert in AddAttribRaw; the
        // elements stay null, so nothing is stored for it.
        AddAttribRaw(pTag, source.m_pName ? source.m_pName : "", pElements ? pElements : "", source.m_ValueType,
                     pElements, source.m_ValueLen);
    }
    for (int i = 0; i < numChildren; ++i)
    {
        XMLBuilderTag* pChild = nullptr;
        if (!CopyTag(pTag, pSource->m_pChildren[i], &pChild))
        {
            // Takes the whole partial copy out again, including the children already finished, so
            // a failure leaves no half-copied subtree behind.
            RemoveTag(pTag);
            return false;
        }
    }
    *ppResult = pTag;
    return true;
}

void* XMLBuilder::AddTag(void* pParentTag, void* pSourceTag)
{
    XMLBuilderTag* pSource = ToTag(pSourceTag);
    VQASSERT(pSource != nullptr, "XMLBuilder::AddTag() - No source tag.");
    if (!pSource)
        return nullptr;
    // A copy under the source itself (or under one of its descendants) would copy itself forever.
    for (XMLBuilderTag* pUp = ToTag(pParentTag); pUp; pUp = pUp->m_pParent)
    {
        if (pUp == pSource)
        {
            VQASSERT(false, "XMLBuilder::AddTag() - A tag cannot be copied into its own subtree.");
            return nullptr;
        }
    }
    // Stays null when the copy fails, so the return value also tells success.
    XMLBuilderTag* pResult = nullptr;
    CopyTag(ToTag(pParentTag), pSource, &pResult);
    return pResult;
}

bool XMLBuilder::RemoveTag(void* pTagHandle)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag)
        return false;
    XMLBuilderTag* pParent = pTag->m_pParent;
    if (pParent)
    {
        int index = 0;
        while (index < pParent->m_NumChildren && pParent->m_pChildren[index] != pTag)
            ++index;
        if (index == pParent->m_NumChildren)
            return false;
        // Shifts the later children down to keep their order, which decides the indices in tag
        // paths.
        for (int i = index + 1; i < pParent->m_NumChildren; ++i)
            pParent->m_pChildren[i - 1] = pParent->m_pChildren[i];
        --pParent->m_NumChildren;
        // The shift has changed the indices, so a search continuing from its old one could skip a
        // child.
        RestartSearchesOn(pParent, true);
    }
    else
    {
        // A tag without a parent that is not this builder's root belongs to another tree and is
        // refused.
        if (pTag != m_pRootTag)
            return false;
        m_pRootTag = nullptr;
        m_pCurrentTag = nullptr;
    }
    DeleteTree(pTag);
    return true;
}

// Puts the open searches over this tag back before the first entry. They stay open and keep their
// search string.
void XMLBuilder::RestartSearchesOn(XMLBuilderTag* pParent, bool childSearches)
{
    if (childSearches)
    {
        for (int i = 0; i < MAX_CHILD_SEARCHES; ++i)
        {
            if (m_ChildSearches[i].m_pParentTag == pParent)
                m_ChildSearches[i].m_CurrentChildIndex = -1;
        }
        return;
    }
    for (int i = 0; i < MAX_ATTRIB_SEARCHES; ++i)
    {
        if (m_AttribSearches[i].m_pParentTag == pParent)
            m_AttribSearches[i].m_CurrentAttribIndex = -1;
    }
}

bool XMLBuilder::RemoveAttrib(void* pTagHandle, unsigned long attrib)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pTag || !pAttrib)
        return false;
    int index = 0;
    // Proves that the handle belongs to this tag before anything is changed.
    while (index < pTag->m_NumAttribs && &pTag->m_pAttribs[index] != pAttrib)
        ++index;
    if (index == pTag->m_NumAttribs)
        return false;
    // The name stays pooled, as for removed tags; only the value is released.
    XMLBuilderAttrib removed = pTag->m_pAttribs[index];
    // The last attribute fills the gap, so order is not kept: removing B from A, B, C, D leaves A,
    // D, C. A handle to D taken earlier no longer refers to it. The copy above still holds the
    // removed value for release.
    pTag->m_pAttribs[index] = pTag->m_pAttribs[pTag->m_NumAttribs - 1];
    --pTag->m_NumAttribs;
    ReleaseAttribValue(&removed);
    RestartSearchesOn(pTag, false);
    return true;
}

bool XMLBuilder::SetTagName(void* pTagHandle, const char* pName)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    // The limit includes the terminator, so the longest accepted name has MAX_NAME_LENGTH - 1
    // characters.
    if (!pTag || !pName || std::strlen(pName) >= MAX_NAME_LENGTH)
        return false;
    // The new reference is taken before the old one is dropped. Setting the same name again moves
    // the count from 1 to 2 and back to 1; in the other order the string would be freed while
    // pName may still point to it.
    char* pPooled = AddStringRef(pName);
    if (pTag->m_pName)
        RemoveStringRef(pTag->m_pName);
    pTag->m_pName = pPooled;
    return true;
}

bool XMLBuilder::SetAttribName(unsigned long attrib, const char* pName)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pAttrib || !pName || std::strlen(pName) >= MAX_NAME_LENGTH)
        return false;
    // Add before remove, for the same reason as in SetTagName.
    char* pPooled = AddStringRef(pName);
    if (pAttrib->m_pName)
        RemoveStringRef(pAttrib->m_pName);
    pAttrib->m_pName = pPooled;
    return true;
}

// Stores `count` elements of a fixed-size type, reusing the old block when the old value was not
// text. Null elements leave the new block for the caller to fill. Elements must not point into the
// tag's own block, because the reallocation may move it.
bool XMLBuilder::SetTagValueRaw(void* pTagHandle, int valueType, const void* pElements, int count)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag || !HasStorage(valueType))
        return false;
    if (count < 0)
        count = 0;
    // Multiplied in 64 bits so that a large count cannot wrap to a small size: 40,000,000 matrices
    // of 64 bytes need 2,560,000,000 bytes, which is above INT_MAX and refused.
    long long bytes = static_cast<long long>(count) * BXMLElementSize(valueType);
    if (bytes > INT_MAX)
    {
        VQASSERT(false, "XMLBuilder::SetTagValue() - Out of memory.");
        return false;
    }
    // Text comes from the pool or from new[], so it must be released here and not handed to
    // VQrealloc.
    if (pTag->m_ValueType == XMLVal_STRING)
        ReleaseTagValue(pTag);
    void* pBlock = VQrealloc(pTag->m_pValue, static_cast<unsigned long>(bytes), __FILE__, __LINE__);
    // A null block is a failure only when bytes were asked for. After a real failure the old
    // block, type and count still stand, unless the old value was text, which is already gone.
    if (!pBlock && bytes != 0)
    {
        VQASSERT(false, "XMLBuilder::SetTagValue() - Out of memory.");
        return false;
    }
    pTag->m_pValue = pBlock;
    pTag->m_ValueType = static_cast<short>(valueType);
    pTag->m_NumValueElements = count;
    if (pElements && bytes)
        std::memcpy(pBlock, pElements, static_cast<size_t>(bytes));
    return true;
}

// The attribute counterpart of SetTagValueRaw, with the same rules for count, size and null
// elements.
bool XMLBuilder::SetAttribValueRaw(unsigned long attrib, int valueType, const void* pElements, int count)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pAttrib || !HasStorage(valueType))
        return false;
    if (count < 0)
        count = 0;
    long long bytes = static_cast<long long>(count) * BXMLElementSize(valueType);
    if (bytes > INT_MAX)
    {
        VQASSERT(false, "XMLBuilder::SetAttribValue() - Out of memory.");
        return false;
    }
    // Pooled text must not reach VQrealloc.
    if (pAttrib->m_ValueType == XMLVal_STRING)
        ReleaseAttribValue(pAttrib);
    void* pBlock = VQrealloc(pAttrib->m_pValue, static_cast<unsigned long>(bytes), __FILE__, __LINE__);
    if (!pBlock && bytes != 0)
    {
        VQASSERT(false, "XMLBuilder::SetAttribValue() - Out of memory.");
        return false;
    }
    pAttrib->m_pValue = pBlock;
    pAttrib->m_ValueType = static_cast<short>(valueType);
    pAttrib->m_ValueLen = count;
    if (pElements && bytes)
        std::memcpy(pBlock, pElements, static_cast<size_t>(bytes));
    return true;
}

namespace
{
// Matrix elements as stored: rows right, up, look, translation, fourth column 0, 0, 0, 1.
void MatrixToElement(const Matrix& matrix, float* pOut)
{
    for (int row = 0; row < 4; ++row)
    {
        Vector v;
        matrix.GetRow(row, &v);
        pOut[row * 4 + 0] = v.GetX();
        pOut[row * 4 + 1] = v.GetY();
        pOut[row * 4 + 2] = v.GetZ();
        pOut[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
    }
}
} // namespace

bool XMLBuilder::SetTagValue(void* pTag, const void* pValue, int count)
{
    return SetTagValueRaw(pTag, XMLVal_BINARY, pValue, count);
}

bool XMLBuilder::SetTagValue(void* pTagHandle, const char* pValue)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag || !pValue)
        return false;
    // Made before the old value is released, so pValue may be the tag's own current text. The
    // streaming flag decides here who owns the string, and ReleaseTagValue relies on the same
    // flag.
    char* pNew = pTag->m_TagInfo.IsStreaming() ? CopyString(pValue) : AddStringRef(pValue);
    ReleaseTagValue(pTag);
    pTag->m_pStringValue = pNew;
    pTag->m_ValueType = XMLVal_STRING;
    // Text has no element count; its length comes from the terminator.
    pTag->m_NumValueElements = 0;
    return true;
}

bool XMLBuilder::SetTagValue(void* pTag, const unsigned int* pValue, int count)
{
    return SetTagValueRaw(pTag, XMLVal_UINT, pValue, count);
}

// Has its own name because the overload taking const int* already stores XMLVal_INT.
bool XMLBuilder::SetTagValueBOOL(void* pTag, const int* pValue, int count)
{
    return SetTagValueRaw(pTag, XMLVal_BOOL, pValue, count);
}

bool XMLBuilder::SetTagValue(void* pTag, const int* pValue, int count)
{
    return SetTagValueRaw(pTag, XMLVal_INT, pValue, count);
}

bool XMLBuilder::SetTagValue(void* pTag, const float* pValue, int count)
{
    return SetTagValueRaw(pTag, XMLVal_FLOAT, pValue, count);
}

bool XMLBuilder::SetTagValue(void* pTag, const double* pValue, int count)
{
    return SetTagValueRaw(pTag, XMLVal_DOUBLE, pValue, count);
}

bool XMLBuilder::SetTagValue(void* pTag, const Vector* pValue, int count)
{
    // Sizes the block only: a Vector is read through its getters and W is dropped, so the source
    // cannot be copied as raw bytes.
    if (!SetTagValueRaw(pTag, XMLVal_VECTOR3C, nullptr, count))
        return false;
    float* pOut = static_cast<float*>(ToTag(pTag)->m_pValue);
    for (int i = 0; i < count && pValue; ++i)
    {
        pOut[i * 3 + 0] = pValue[i].GetX();
        pOut[i * 3 + 1] = pValue[i].GetY();
        pOut[i * 3 + 2] = pValue[i].GetZ();
    }
    return true;
}

bool XMLBuilder::SetTagValue(void* pTag, const Vector3c* pValue, int count)
{
    return SetTagValueRaw(pTag, XMLVal_VECTOR3C, pValue, count);
}

bool XMLBuilder::SetTagValue(void* pTag, const Quaternion* pValue, int count)
{
    return SetTagValueRaw(pTag, XMLVal_QUATERNION, pValue, count);
}

bool XMLBuilder::SetTagValue(void* pTag, const Matrix* pValue, int count)
{
    if (!SetTagValueRaw(pTag, XMLVal_MATRIX44, nullptr, count))
        return false;
    float* pOut = static_cast<float*>(ToTag(pTag)->m_pValue);
    // Each matrix takes 16 floats, so the one at index 2 starts at float 32.
    for (int i = 0; i < count && pValue; ++i)
        MatrixToElement(pValue[i], pOut + i * 16);
    return true;
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const char* pValue)
{
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pAttrib || !pValue)
        return false;
    // Taken before the release, so an attribute can be given its own current text.
    char* pNew = AddStringRef(pValue);
    ReleaseAttribValue(pAttrib);
    pAttrib->m_pStringValue = pNew;
    pAttrib->m_ValueType = XMLVal_STRING;
    pAttrib->m_ValueLen = 0;
    return true;
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const void* pValue, int count)
{
    return SetAttribValueRaw(attrib, XMLVal_BINARY, pValue, count);
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const unsigned int* pValue, int count)
{
    return SetAttribValueRaw(attrib, XMLVal_UINT, pValue, count);
}

bool XMLBuilder::SetAttribValueBOOL(unsigned long attrib, const int* pValue, int count)
{
    return SetAttribValueRaw(attrib, XMLVal_BOOL, pValue, count);
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const int* pValue, int count)
{
    return SetAttribValueRaw(attrib, XMLVal_INT, pValue, count);
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const float* pValue, int count)
{
    return SetAttribValueRaw(attrib, XMLVal_FLOAT, pValue, count);
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const double* pValue, int count)
{
    return SetAttribValueRaw(attrib, XMLVal_DOUBLE, pValue, count);
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const Vector* pValue, int count)
{
    // Unlike the tag setter this keeps W, with four floats for each element: the one at index 1
    // fills floats 4 to 7.
    if (!SetAttribValueRaw(attrib, XMLVal_VECTOR, nullptr, count))
        return false;
    float* pOut = static_cast<float*>(ToAttrib(attrib)->m_pValue);
    for (int i = 0; i < count && pValue; ++i)
    {
        pOut[i * 4 + 0] = pValue[i].GetX();
        pOut[i * 4 + 1] = pValue[i].GetY();
        pOut[i * 4 + 2] = pValue[i].GetZ();
        pOut[i * 4 + 3] = pValue[i].GetW();
    }
    return true;
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const Vector3c* pValue, int count)
{
    return SetAttribValueRaw(attrib, XMLVal_VECTOR3C, pValue, count);
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const Quaternion* pValue, int count)
{
    return SetAttribValueRaw(attrib, XMLVal_QUATERNION, pValue, count);
}

bool XMLBuilder::SetAttribValue(unsigned long attrib, const Matrix* pValue, int count)
{
    if (!SetAttribValueRaw(attrib, XMLVal_MATRIX44, nullptr, count))
        return false;
    float* pOut = static_cast<float*>(ToAttrib(attrib)->m_pValue);
    for (int i = 0; i < count && pValue; ++i)
        MatrixToElement(pValue[i], pOut + i * 16);
    return true;
}

// Appends one attribute and returns its handle, or 0 without a tag or memory. pValue serves only
// the assert; what is stored comes from pElements. XMLVal_NONE makes a named attribute without a
// value, which the Vector and Matrix overloads fill afterwards.
unsigned long XMLBuilder::AddAttribRaw(void* pTagHandle, const char* pName, const void* pValue, int valueType,
                                       const void* pElements, int count)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    VQASSERT(pValue != nullptr, "Attribs must have a value.");
    if (!pTag)
        return 0;
    // Growing may move the whole array, so handles to this tag's earlier attributes must not be
    // used after an add.
    void* pGrown =
        VQrealloc(pTag->m_pAttribs, static_cast<unsigned long>(pTag->m_NumAttribs + 1) * sizeof(XMLBuilderAttrib),
                  __FILE__, __LINE__);
    if (!pGrown)
        return 0;
    pTag->m_pAttribs = static_cast<XMLBuilderAttrib*>(pGrown);
    XMLBuilderAttrib* pAttrib = &pTag->m_pAttribs[pTag->m_NumAttribs++];
    // The new slot holds leftover memory. Without clearing it, the setters below would take stray
    // pointers for an old name or value and release them.
    std::memset(pAttrib, 0, sizeof(*pAttrib));
    unsigned long handle = ToHandle(pAttrib);
    SetAttribName(handle, pName);
    if (valueType == XMLVal_STRING)
    {
        if (pElements)
            SetAttribValue(handle, static_cast<const char*>(pElements));
    }
    else if (HasStorage(valueType))
        SetAttribValueRaw(handle, valueType, pElements, pElements ? count : 0);
    return handle;
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const char* pValue)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_STRING, pValue, 0);
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const void* pValue, int count)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_BINARY, pValue, count);
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const unsigned int* pValue, int count)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_UINT, pValue, count);
}

unsigned long XMLBuilder::AddAttribBOOL(void* pTag, const char* pName, const int* pValue, int count)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_BOOL, pValue, count);
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const int* pValue, int count)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_INT, pValue, count);
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const float* pValue, int count)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_FLOAT, pValue, count);
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const double* pValue, int count)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_DOUBLE, pValue, count);
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const Vector* pValue, int count)
{
    // Created empty because the components must be converted one by one, which SetAttribValue
    // does.
    unsigned long handle = AddAttribRaw(pTag, pName, pValue, XMLVal_NONE, nullptr, 0);
    if (handle)
        SetAttribValue(handle, pValue, pValue ? count : 0);
    return handle;
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const Vector3c* pValue, int count)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_VECTOR3C, pValue, count);
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const Quaternion* pValue, int count)
{
    return AddAttribRaw(pTag, pName, pValue, XMLVal_QUATERNION, pValue, count);
}

unsigned long XMLBuilder::AddAttrib(void* pTag, const char* pName, const Matrix* pValue, int count)
{
    // As for Vector, the value is added in a second step because matrices are converted row by
    // row.
    unsigned long handle = AddAttribRaw(pTag, pName, pValue, XMLVal_NONE, nullptr, 0);
    if (handle)
        SetAttribValue(handle, pValue, pValue ? count : 0);
    return handle;
}

bool XMLBuilder::EnableTagStreaming(void* pTagHandle, ICompression::CompressionLevelID level)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag)
        return false;
    // A level outside the range from FASTEST to MAX is stored as 0, which
    // GetTagStreamingCompression reports as COMPLEVEL_NONE.
    int compression = (level >= ICompression::COMPLEVEL_FASTEST && level <= ICompression::COMPLEVEL_MAX) ? level : 0;
    // The old level is cleared before the new one is merged in; otherwise an old 6 and a new 1
    // would combine to 7.
    unsigned short bits = static_cast<unsigned short>(pTag->m_TagInfo.m_Bits & ~BXML_TAGINFO_COMPRESSION_MASK);
    bits = static_cast<unsigned short>(bits | (compression << BXML_TAGINFO_COMPRESSION_SHIFT));
    // A tag that already streams only changes its level, since its text is private already.
    if (!(bits & BXML_TAGINFO_STREAMING))
    {
        bits = static_cast<unsigned short>(bits | BXML_TAGINFO_STREAMING);
        if (pTag->m_ValueType == XMLVal_STRING && pTag->m_pStringValue)
        {
            // Copied before the reference is dropped, because dropping the last one frees the
            // pooled text.
            char* pCopy = CopyString(pTag->m_pStringValue);
            RemoveStringRef(pTag->m_pStringValue);
            pTag->m_pStringValue = pCopy;
        }
    }
    pTag->m_TagInfo.m_Bits = bits;
    return true;
}

bool XMLBuilder::DisableTagStreaming(void* pTagHandle)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag)
        return false;
    // The level is cleared even when the tag was not streaming.
    unsigned short bits = static_cast<unsigned short>(pTag->m_TagInfo.m_Bits & ~BXML_TAGINFO_COMPRESSION_MASK);
    if (bits & BXML_TAGINFO_STREAMING)
    {
        bits = static_cast<unsigned short>(bits & ~BXML_TAGINFO_STREAMING);
        if (pTag->m_ValueType == XMLVal_STRING && pTag->m_pStringValue)
        {
            // The reverse of EnableTagStreaming: the text is pooled while the private copy still
            // exists, and only then is that copy deleted.
            char* pPooled = AddStringRef(pTag->m_pStringValue);
            delete[] pTag->m_pStringValue;
            pTag->m_pStringValue = pPooled;
        }
    }
    pTag->m_TagInfo.m_Bits = bits;
    return true;
}

bool XMLBuilder::IsTagStreaming(void* pTag)
{
    return pTag && ToTag(pTag)->m_TagInfo.IsStreaming();
}

ICompression::CompressionLevelID XMLBuilder::GetTagStreamingCompression(void* pTag)
{
    if (!IsTagStreaming(pTag))
        return ICompression::COMPLEVEL_NONE;
    int level = ToTag(pTag)->m_TagInfo.GetCompression();
    if (level >= ICompression::COMPLEVEL_FASTEST && level <= ICompression::COMPLEVEL_MAX)
        return static_cast<ICompression::CompressionLevelID>(level);
    return ICompression::COMPLEVEL_NONE;
}

// Gives the index shown in a tag path. Among the children Item, Group, Item the last one gets 1; a
// root gets 0.
int XMLBuilder::CountSameNamedBefore(XMLBuilderTag* pTag) const
{
    XMLBuilderTag* pParent = pTag->m_pParent;
    if (!pParent)
        return 0;
    int k = 0;
    for (int i = 0; i < pParent->m_NumChildren && pParent->m_pChildren[i] != pTag; ++i)
    {
        // Comparing addresses is enough because names come from the string table.
        if (pParent->m_pChildren[i]->m_pName == pTag->m_pName)
            ++k;
    }
    return k;
}

// Writes a path such as <a>[0]\<b>[0], calling itself for the parent first. When the ancestors do
// not fit they are replaced by "...\", so the tag's own segment is never cut. Returns null when
// even that does not fit.
char* XMLBuilder::GetTagPath(void* pTagHandle, char* pBuffer, int bufferSize)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    if (!pTag || !pBuffer || bufferSize <= 0)
        return nullptr;
    const char* pName = pTag->m_pName ? pTag->m_pName : "";
    int nameLength = static_cast<int>(std::strlen(pName));
    int k = CountSameNamedBefore(pTag);
    int ownChars = CountIntChars(k);
    if (pTag->m_pParent)
    {
        // Holds back room for this tag's segment and the separator, and the parent gets what is
        // left. For a first child named b this is 1 + 1 + 6 = 8: a buffer of 15 leaves 7, just
        // enough for <a>[0] and its terminator, while one of 12 leaves 4 and gives ...\<b>[0].
        int reserve = nameLength + ownChars + 6;
        if (bufferSize < reserve)
            return nullptr;
        int parentSize = bufferSize - reserve;
        if (parentSize > 0 && GetTagPath(pTag->m_pParent, pBuffer, parentSize))
            std::strcat(pBuffer, "\\");
        else if (parentSize < 4)
        {
            pBuffer[0] = 0;
            return nullptr;
        }
        else
            std::strcpy(pBuffer, "...\\");
    }
    else
        pBuffer[0] = 0;
    int used = static_cast<int>(std::strlen(pBuffer));
    // The 5 covers the two angle brackets, the two square brackets and the terminator.
    int segmentSize = nameLength + ownChars + 5;
    if (bufferSize - used < segmentSize)
        return nullptr;
    String::Format(pBuffer + used, static_cast<unsigned long>(segmentSize), "<%s>[%i]", pName, k);
    return pBuffer;
}

// Appends .name[k] to the tag's path, where k counts the earlier attributes with the same name.
// RemoveAttrib can reorder attributes, so k may change after a removal.
char* XMLBuilder::GetAttribPath(void* pTagHandle, unsigned long attrib, char* pBuffer, int bufferSize)
{
    XMLBuilderTag* pTag = ToTag(pTagHandle);
    XMLBuilderAttrib* pAttrib = ToAttrib(attrib);
    if (!pTag || !pAttrib || !pBuffer)
        return nullptr;
    int k = 0;
    for (int i = 0; i < pTag->m_NumAttribs && &pTag->m_pAttribs[i] != pAttrib; ++i)
    {
        if (pTag->m_pAttribs[i].m_pName == pAttrib->m_pName)
            ++k;
    }
    const char* pName = pAttrib->m_pName ? pAttrib->m_pName : "";
    // The 4 covers the dot, the two brackets and the terminator.
    int reserve = static_cast<int>(std::strlen(pName)) + CountIntChars(k) + 4;
    // Only the tag part can be shortened to "...\"; the attribute's own part is written whole or
    // the call returns null.
    if (bufferSize < reserve || !GetTagPath(pTag, pBuffer, bufferSize - reserve))
        return nullptr;
    int used = static_cast<int>(std::strlen(pBuffer));
    String::Format(pBuffer + used, static_cast<unsigned long>(bufferSize - used), ".%s[%i]", pName, k);
    return pBuffer;
}
