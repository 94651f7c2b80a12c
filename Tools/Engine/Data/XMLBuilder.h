/*
 * Holds a document as a tree of tags that callers read, search, edit, load and save through the
 * IXMLBuilder interface. Callers see a tag as a void pointer and an attribute as an unsigned long;
 * small private casts turn these back into the records declared here, so a handle is good only
 * while its record stays where it is. A value is kept with a type code, and that code decides
 * which reads apply and who owns the memory behind it. Names and most string values are shared
 * through a counted string pool, so edits must keep the counts in step. Searches live in fixed
 * tables inside the object, so each one that is opened must be closed again.
 */
#pragma once
#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Data/CompressedInputStream.h"
#include "Tools/Engine/Data/CompressedOutputStream.h"
#include "Tools/Engine/Data/IXMLBuilder.h"
#include "Tools/Engine/Data/ZLibCompression.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"

/// An editable binary XML document: a tree of tags in memory, loaded from a stream of any version
/// from 1000 to 1004 or built from nothing, written back as version 1004. Names and string values
/// are pooled once each; the pool is exactly the string heap a write produces. Values are held in
/// host byte order and swapped to the file's big-endian order when written. One thread at a time;
/// memory comes from the heap current on the calling thread.
class XMLBuilder : public IXMLBuilder
{
public:
    enum
    {
        // Sizes both the slot table and the list of free slots, so the two cannot drift apart.
        MAX_CHILD_SEARCHES = 20,
        MAX_ATTRIB_SEARCHES = 20,
        // Size of a search's pattern buffer with its terminator, so at most 255 characters fit.
        MAX_NAME_LENGTH = 256,
        /// Deepest nesting a load accepts, so a crafted file cannot exhaust the stack.
        MAX_LOAD_DEPTH = 256,
    };

    // Packs the streaming flag and the level into 16 bits. For example 0xB000 streams at level 3:
    // bit 15 is set, and 0xB000 >> 12 is 11, which & 7 cuts to 3. Without that mask the streaming
    // bit would add 8 to the level.
    struct ToolTagInfo
    {
        unsigned short m_Bits; // bit 15 streaming, bits 12 to 14 the level, bits 0 to 11 carried as given
        bool IsStreaming() const { return (m_Bits & 0x8000) != 0; }
        int GetCompression() const { return (m_Bits >> 12) & 7; }
    };

    // One attribute, with m_ValueType saying which union member is meant. It has no pointer back
    // to its tag, which is why calls that need the tag take it as a separate argument.
    struct XMLBuilderAttrib
    {
        // Shared with every other user of the same text, so a rename must take another pooled
        // string and not write into this one.
        char* m_pName; // pooled
        union
        {
            char* m_pStringValue; // pooled
            void* m_pValue;       // owned block, host byte order
        };
        int m_ValueLen; // elements; bytes for binary
        short m_ValueType;
    };

    // One node of the tree. Read the union only after checking m_ValueType, and for strings
    // m_TagInfo too.
    struct XMLBuilderTag
    {
        char* m_pName; // pooled
        union
        {
            // The streaming bit decides who owns this text, so the bit and the pointer must change
            // together. If they disagree, a release would either free text the pool still shares
            // or leave the tag's own copy behind.
            char* m_pStringValue; // pooled, or the tag's own copy while streaming
            void* m_pValue;       // owned block, host byte order
        };
        short m_ValueType;
        ToolTagInfo m_TagInfo;
        int m_NumValueElements;
        XMLBuilderTag* m_pParent;
        // An array of pointers, so it can be regrown or reordered without moving the tags
        // themselves, and tag handles stay good.
        XMLBuilderTag** m_pChildren;
        int m_NumChildren;
        // The records sit directly in this array. An attribute handle is the address of one of
        // them, so moving the array or shifting its entries makes earlier handles stale.
        XMLBuilderAttrib* m_pAttribs;
        int m_NumAttribs;
    };

    XMLBuilder();
    ~XMLBuilder() override;
    // A member-by-member copy would leave two builders owning the same tags and value blocks,
    // hence no copying.
    XMLBuilder(const XMLBuilder&) = delete;
    XMLBuilder& operator=(const XMLBuilder&) = delete;

    /// Removes the tree; the string pool keeps its strings.
    void Unload();
    /// 1 when a document was loaded, 0 when the stream was short or the document damaged (a record
    /// pointing outside its tables, a child block not after its parent or claimed twice, nesting
    /// deeper than MAX_LOAD_DEPTH); the builder is then empty.
    int LoadFromBXML(IInputStream* pStream);
    /// Writes the tree as a version 1004 document, its body compressed unless the level is
    /// COMPLEVEL_NONE, and the streaming tail when a tag streams; the destination is left at the
    /// end of what was written. 1 when every write succeeded, 0 otherwise (no root, an element
    /// without a name, a compressed stream that could not be opened, or a failed write).
    int WriteBinaryXML(ISeekableOutputStream* pDestination, ICompression::CompressionLevelID level);

    /// Uses of a pooled text, 0 when it is not pooled.
    int GetStringRefCount(const char* pText) const;
    // Counts texts, not uses: a name shared by ten tags is one entry here and adds ten to its own
    // reference count.
    int GetNumStrings() const { return m_StringTable.GetSize(); }

    void* GetRootTag() override;
    void* GetCurrentTag() override { return m_pCurrentTag; }
    // The pointer is stored as given, so it must be a tag of this builder or null.
    void SetCurrentTag(void* pTag) override { m_pCurrentTag = static_cast<XMLBuilderTag*>(pTag); }
    int GetChildNum(void* pTag) override;
    int GetChildNum(void* pTag, const char* pName) override;
    void* GetParentTag(void* pTag) override;
    void* FindFirstChild(void* pTag, const char* pName) override;
    // The ID written to pSearchID names the slot that holds the search's position. Pass it to the
    // next and previous calls, and close it when done, because only MAX_CHILD_SEARCHES slots
    // exist.
    void* OpenChildSearch(void* pTag, const char* pName, int* pSearchID) override;
    void CloseChildSearch(int searchID) override;
    void* GetNextChild(int searchID) override;
    void* GetPrevChild(int searchID) override;

    // These tests match one exact type code: a tag stored as unsigned fails the int test. The
    // readers can be looser, since their check takes two accepted types.
    bool IsIntValueType(void* pTag) override { return TagType(pTag) == XMLVal_INT; }
    bool IsUnsignedIntValueType(void* pTag) override { return TagType(pTag) == XMLVal_UINT; }
    bool IsFloatValueType(void* pTag) override { return TagType(pTag) == XMLVal_FLOAT; }
    bool IsDoubleValueType(void* pTag) override { return TagType(pTag) == XMLVal_DOUBLE; }
    // No typed getter or setter declared here takes a two-component vector; such values go in
    // through SetTagValueRaw with their type code.
    bool IsVector2ValueType(void* pTag) override { return TagType(pTag) == XMLVal_VECTOR2; }
    bool IsVectorValueType(void* pTag) override { return TagType(pTag) == XMLVal_VECTOR; }
    bool IsVector3cValueType(void* pTag) override { return TagType(pTag) == XMLVal_VECTOR3C; }
    bool IsQuaternionValueType(void* pTag) override { return TagType(pTag) == XMLVal_QUATERNION; }
    bool IsMatrixValueType(void* pTag) override { return TagType(pTag) == XMLVal_MATRIX44; }
    bool IsBinaryValueType(void* pTag) override { return TagType(pTag) == XMLVal_BINARY; }
    bool IsStringValueType(void* pTag) override { return TagType(pTag) == XMLVal_STRING; }
    bool IsBOOLValueType(void* pTag) override { return TagType(pTag) == XMLVal_BOOL; }

    int GetTagNameLength(void* pTag) override;
    bool GetTagName(void* pTag, char* pBuffer, int bufferSize) override;
    // A null tag reports type 0, so it counts as having no value only as long as XMLVal_NONE is 0.
    bool HasValue(void* pTag) override { return TagType(pTag) != XMLVal_NONE; }
    int GetTagValueSize(void* pTag) override;
    int GetTagValueStringLength(void* pTag) override;
    bool GetTagValue(void* pTag, const void** ppData, int* pNumBytes) override;
    // Here the last argument counts bytes, while the typed overloads count elements. The pointer
    // type picks the overload: an int buffer takes the element form, a char buffer the string
    // form, and a pointer type with no overload of its own lands here.
    bool GetTagValue(void* pTag, void* pBuffer, int numBytes) override;
    const char* GetTagValueString(void* pTag) override;
    bool GetTagValue(void* pTag, char* pBuffer, int bufferSize) override;
    // Has its own name because BOOL values travel as int, so an overload would have the same
    // signature as the int one.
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

    // The same names exist for tags and attributes, told apart only by argument type. A literal 0
    // fits void pointer and unsigned long equally well and does not compile, so pass a typed
    // variable.
    bool IsIntValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_INT; }
    bool IsUnsignedIntValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_UINT; }
    bool IsFloatValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_FLOAT; }
    bool IsDoubleValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_DOUBLE; }
    bool IsVector2ValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_VECTOR2; }
    // Gives the same answer as IsVector3cValueType, as both test for XMLVal_VECTOR3C.
    bool IsVector3ValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_VECTOR3C; }
    bool IsVector3cValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_VECTOR3C; }
    // The type tested here is the one that the tag side calls simply IsVectorValueType.
    bool IsVector4ValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_VECTOR; }
    bool IsQuaternionValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_QUATERNION; }
    bool IsMatrix44ValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_MATRIX44; }
    bool IsBinaryValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_BINARY; }
    bool IsStringValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_STRING; }
    bool IsBOOLValueType(unsigned long attrib) override { return AttribType(attrib) == XMLVal_BOOL; }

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

    // The second argument's type selects the operation: a tag handle is a source to copy, a text
    // is the name of a new tag.
    void* AddTag(void* pParentTag, void* pSourceTag) override;
    void* AddTag(void* pParentTag, const char* pName) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const char* pValue) override;
    // Takes raw bytes. Passing text with a length ends up here and not in the string overload:
    // "abc" with 3 stores a three-byte binary value.
    unsigned long AddAttrib(void* pTag, const char* pName, const void* pValue, int count) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const unsigned int* pValue, int count) override;
    unsigned long AddAttribBOOL(void* pTag, const char* pName, const int* pValue, int count) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const int* pValue, int count) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const float* pValue, int count) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const double* pValue, int count) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const Vector* pValue, int count) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const Vector3c* pValue, int count) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const Quaternion* pValue, int count) override;
    unsigned long AddAttrib(void* pTag, const char* pName, const Matrix* pValue, int count) override;
    bool RemoveTag(void* pTag) override;
    bool RemoveAttrib(void* pTag, unsigned long attrib) override;
    char* GetTagPath(void* pTag, char* pBuffer, int bufferSize) override;
    // The level has three bits in m_TagInfo, so only 0 to 7 can be kept. Switching streaming on or
    // off also changes who owns a string value, from the pool to the tag or back.
    bool EnableTagStreaming(void* pTag, ICompression::CompressionLevelID level) override;
    bool DisableTagStreaming(void* pTag) override;
    bool IsTagStreaming(void* pTag) override;
    ICompression::CompressionLevelID GetTagStreamingCompression(void* pTag) override;
    bool SetTagName(void* pTag, const char* pName) override;
    bool SetTagValue(void* pTag, const void* pValue, int count) override;
    bool SetTagValue(void* pTag, const char* pValue) override;
    bool SetTagValue(void* pTag, const unsigned int* pValue, int count) override;
    bool SetTagValueBOOL(void* pTag, const int* pValue, int count) override;
    bool SetTagValue(void* pTag, const int* pValue, int count) override;
    bool SetTagValue(void* pTag, const float* pValue, int count) override;
    bool SetTagValue(void* pTag, const double* pValue, int count) override;
    bool SetTagValue(void* pTag, const Vector* pValue, int count) override;
    bool SetTagValue(void* pTag, const Vector3c* pValue, int count) override;
    bool SetTagValue(void* pTag, const Quaternion* pValue, int count) override;
    bool SetTagValue(void* pTag, const Matrix* pValue, int count) override;
    char* GetAttribPath(void* pTag, unsigned long attrib, char* pBuffer, int bufferSize) override;
    bool SetAttribName(unsigned long attrib, const char* pName) override;
    bool SetAttribValue(unsigned long attrib, const char* pValue) override;
    bool SetAttribValue(unsigned long attrib, const void* pValue, int count) override;
    bool SetAttribValue(unsigned long attrib, const unsigned int* pValue, int count) override;
    bool SetAttribValueBOOL(unsigned long attrib, const int* pValue, int count) override;
    bool SetAttribValue(unsigned long attrib, const int* pValue, int count) override;
    bool SetAttribValue(unsigned long attrib, const float* pValue, int count) override;
    bool SetAttribValue(unsigned long attrib, const double* pValue, int count) override;
    bool SetAttribValue(unsigned long attrib, const Vector* pValue, int count) override;
    bool SetAttribValue(unsigned long attrib, const Vector3c* pValue, int count) override;
    bool SetAttribValue(unsigned long attrib, const Quaternion* pValue, int count) override;
    bool SetAttribValue(unsigned long attrib, const Matrix* pValue, int count) override;

    /// Stores `count` elements of `valueType` from host-order element bytes; the typed setters and
    /// the loader share it. Types without storage are refused.
    bool SetTagValueRaw(void* pTag, int valueType, const void* pElements, int count);
    // The type arrives as an int but is kept in a short, so a type code must fit in 16 bits.
    bool SetAttribValueRaw(unsigned long attrib, int valueType, const void* pElements, int count);

private:
    // State of one open child search. The pattern is held in the slot itself, so the caller's
    // string need not outlive the call that opened it.
    struct ToolChildSearch
    {
        XMLBuilderTag* m_pParentTag; // null while the slot is free
        int m_CurrentChildIndex;
        char m_SearchString[MAX_NAME_LENGTH];
    };

    struct ToolAttribSearch
    {
        // The tag whose own attributes are being searched, despite the name.
        XMLBuilderTag* m_pParentTag;
        int m_CurrentAttribIndex;
        char m_SearchString[MAX_NAME_LENGTH];
    };

    // Declaring it is enough here, because BuildTag takes it only by reference; loading details
    // stay out of the class's interface.
    struct LoadState;

    // Accepts null and answers 0, which lets the inline type tests above run on a failed lookup's
    // result.
    static int TagType(void* pTag) { return pTag ? static_cast<XMLBuilderTag*>(pTag)->m_ValueType : 0; }
    static int AttribType(unsigned long attrib)
    {
        return attrib ? reinterpret_cast<XMLBuilderAttrib*>(attrib)->m_ValueType : 0;
    }
    static XMLBuilderTag* ToTag(void* pTag) { return static_cast<XMLBuilderTag*>(pTag); }
    static XMLBuilderAttrib* ToAttrib(unsigned long attrib) { return reinterpret_cast<XMLBuilderAttrib*>(attrib); }
    // The handle is the address itself, so unsigned long must be at least as wide as a pointer.
    // Null becomes 0, the value AttribType treats as no attribute.
    static unsigned long ToHandle(XMLBuilderAttrib* pAttrib) { return reinterpret_cast<unsigned long>(pAttrib); }

    // Pairs with RemoveStringRef, one removal for each reference taken. When replacing a name or
    // value, take the new reference before dropping the old: the new text may be the very string
    // being released, and if its last use goes first it may be gone before it is read.
    char* AddStringRef(const char* pText);
    void RemoveStringRef(const char* pText);
    // Static, so it cannot touch the pool or its counts; it suits text held outside them, such as
    // a streaming tag's value.
    static char* CopyString(const char* pText);

    void DeleteTree(XMLBuilderTag* pTag);
    // Must tell apart three kinds of storage: pooled text gives back a reference, while a
    // streaming tag's text and a non-string block belong to the tag. It therefore has to run
    // before the type or the streaming bit is overwritten.
    void ReleaseTagValue(XMLBuilderTag* pTag);
    // Simpler than for tags, since attributes do not stream: a string is always pooled and other
    // values are owned blocks.
    void ReleaseAttribValue(XMLBuilderAttrib* pAttrib);
    unsigned long AddAttribRaw(void* pTag, const char* pName, const void* pValue, int valueType, const void* pElements,
                               int count);
    bool CopyTag(XMLBuilderTag* pParent, XMLBuilderTag* pSource, XMLBuilderTag** ppResult);
    // Fills a tag that already exists from one record of the loaded tables. The load recurses, and
    // depth is what gets held against MAX_LOAD_DEPTH; a false result makes the whole load fail and
    // leaves the builder empty.
    bool BuildTag(LoadState& state, int record, XMLBuilderTag* pTag, int depth);
    // Compares what is stored with what the caller asked for. A reader that accepts a single type
    // can pass it twice. As elements are copied into the caller's type, both accepted types need
    // the same element size.
    bool CheckElementRead(int storedType, int storedCount, int count, int acceptedA, int acceptedB) const;
    // Check the stored value, then copy `count` elements into `pValues`.
    template <typename T> bool ReadTagValues(void* pTagHandle, T* pValues, int count, int acceptedA, int acceptedB);
    template <typename T>
    bool ReadAttribValues(unsigned long attrib, T* pValues, int count, int acceptedA, int acceptedB);
    int CountSameNamedBefore(XMLBuilderTag* pTag) const;
    // Searches remember an index, not a child or attribute, so editing the list changes what the
    // index means: once child 1 is removed, index 3 names the former child 4. The flag chooses
    // between child searches and attribute searches on this tag.
    void RestartSearchesOn(XMLBuilderTag* pParent, bool childSearches);

    // Maps each pooled text to its number of uses.
    ContainerHashTable<const char*, int, StandardHash<const char*>> m_StringTable;
    // IDs of the free slots, of which the first m_NumAvailableAttribSearches count. Free and open
    // slots add up to MAX_ATTRIB_SEARCHES, so three open searches leave 17.
    int m_AvailableAttribSearches[MAX_ATTRIB_SEARCHES];
    ToolAttribSearch m_AttribSearches[MAX_ATTRIB_SEARCHES];
    int m_NumAvailableAttribSearches;
    int m_AvailableChildSearches[MAX_CHILD_SEARCHES];
    // The pattern buffers of both search tables alone take 2 * 20 * 256 = 10,240 bytes in every
    // builder, so think twice before putting one on a small stack.
    ToolChildSearch m_ChildSearches[MAX_CHILD_SEARCHES];
    int m_NumAvailableChildSearches;
    XMLBuilderTag* m_pRootTag;
    // Does not own the tag. Whatever deletes that tag or one of its ancestors must also move or
    // clear this pointer.
    XMLBuilderTag* m_pCurrentTag;
    // Declared before the two streams, so it is constructed before them and destroyed after them.
    // Keep this order, so that a stream set up with it cannot outlive it.
    ZLibCompression m_Compression;
    CompressedOutputStream m_CompressedOutputStream;
    CompressedInputStream m_CompressedInputStream;
};
