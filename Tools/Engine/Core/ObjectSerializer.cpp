/*
 * Reads typed values out of a binary XML document by looking up objects under the reader's current
 * element. Load or SetXMLReader puts a root scope at the bottom of the stack; PushScope, PopScope
 * and the enumeration calls then keep the reader's current element in step with the top scope.
 * Reads of a single named value open an ObjectScope, which moves that element to the object found
 * and puts it back on exit, so composite reads such as ReadSpline nest by plain calls. The stack
 * and the reader's position are shared state, so scopes must close in reverse order of opening.
 */
#include "Tools/Engine/Core/ObjectSerializer.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/ObjectData.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Foundation/String.h"

#include <climits>
#include <cstring>

namespace
{
// ReadVector compares these by address, not by text, so its type names must come from these
// constants and not from fresh literals.
const char* const kVector3Type = "Microsoft.DirectX.Vector3";
const char* const kVector4Type = "Microsoft.DirectX.Vector4";
const char* const kVectorType = "Microsoft.DirectX.Vector";
} // namespace

ObjectSerializer::ObjectSerializer() : m_pInputStream(nullptr), m_pXmlReader(nullptr), m_SelfAllocated(false) {}

ObjectSerializer::~ObjectSerializer()
{
    VQASSERT(1 == m_ScopeStack.GetSize(), "ObjectSerializer closing but all scopes were not properly closed");
    if (m_SelfAllocated)
        delete m_pXmlReader;
    m_pXmlReader = nullptr;
    m_ScopeStack.UnInit();
}

// Old entries hold tags of the previous document, so they are dropped before Init. The caller must
// then add a bottom scope, which PopScope never removes.
void ObjectSerializer::ResetScopes(int capacity)
{
    m_ScopeStack.UnInit();
    m_ScopeStack.Init(capacity, -1, INT_MAX);
}

bool ObjectSerializer::Load(IInputStream* pStream)
{
    if (m_SelfAllocated)
        delete m_pXmlReader;
    m_pXmlReader = nullptr;
    // Set before the outcome is known: if loading fails the reader pointer is still null, and
    // deleting null does nothing.
    m_SelfAllocated = true;
    m_pInputStream = pStream;

    VQSetMemoryInfo(__FILE__, __LINE__);
    XMLReader* pReader = new XMLReader;
    // A null stream skips the load and ends like a refused one; only a return of exactly 1 counts
    // as loaded.
    if (pStream && pReader->LoadFromBXML(pStream) == 1)
    {
        SetXMLReader(pReader);
        return true;
    }
    delete pReader;
    // No document: one empty scope keeps the scopes balanced for the caller's pushes and pops.
    ResetScopes(1);
    m_ScopeStack.Add(Scope());
    return false;
}

void ObjectSerializer::Wrap(IInputStream* pStream)
{
    ResetScopes(1);
    m_ScopeStack.Add(Scope());
    m_pInputStream = pStream;
}

// Drops the scope that Wrap added and hands Load the stream stored there. Load sets up the stack
// again whether the document is accepted or refused.
bool ObjectSerializer::LoadBXML()
{
    m_ScopeStack.UnInit();
    return Load(m_pInputStream);
}

void ObjectSerializer::SetXMLReader(IXMLReader* pReader)
{
    // The stack is emptied and the reader stored before the push, because PushScope moves
    // whichever reader is stored. A null reader still gets a bottom scope, with a null tag.
    ResetScopes(8);
    m_pXmlReader = pReader;
    PushScope(Scope(pReader ? pReader->GetRootTag() : nullptr, false, -1));
}

void ObjectSerializer::PushScope(const Scope& scope)
{
    if (m_pXmlReader)
        m_pXmlReader->SetCurrentTag(scope.hTag);
    m_ScopeStack.Add(scope);
}

// The name is tried only when no object has the type. A scope is pushed even when both lookups
// fail, so each call pairs with exactly one PopScope.
void ObjectSerializer::PushScope(const char* pTypeOrName)
{
    void* hTag = GetObjectTag(nullptr, pTypeOrName, 0);
    if (!hTag)
        hTag = GetObjectTag(pTypeOrName, nullptr, 0);
    PushScope(Scope(hTag, false, -1));
}

void ObjectSerializer::PopScope()
{
    VQASSERT(m_ScopeStack.GetSize() > 1, "A current scope is not set");
    if (m_ScopeStack.GetSize() <= 1)
        return;
    // The new top is read after the removal: at depth 3, index 2 goes and the tag at index 1
    // becomes current. This returns to the stack's tag, not to an element that an ObjectScope had
    // selected.
    m_ScopeStack.RemoveSorted(m_ScopeStack.GetSize() - 1);
    if (m_pXmlReader)
        m_pXmlReader->SetCurrentTag(m_ScopeStack[m_ScopeStack.GetSize() - 1].hTag);
}

void* ObjectSerializer::GetObjectTag(const char* pName, const char* pType, int index)
{
    // Without a document (refused or only wrapped) there is nothing to find.
    if (!m_pXmlReader)
        return nullptr;
    return ObjectData::FindObject(m_pXmlReader, pName, pType, index);
}

const char* ObjectSerializer::GetObjectType()
{
    return m_pXmlReader ? ObjectData::GetObjectType(m_pXmlReader, m_pXmlReader->GetCurrentTag()) : nullptr;
}

int ObjectSerializer::GetNumChildren(const char* pName)
{
    void* hTag = GetObjectTag(pName, nullptr, 0);
    // A found tag implies a reader, since GetObjectTag returns null without one.
    return hTag ? m_pXmlReader->GetChildNum(hTag) : 0;
}

// Shared path of the plain typed reads; pValues must have room for count values. IsValid comes
// first because it is also false when there is no reader, and the && then keeps the null reader
// from being used.
template <class T> bool ObjectSerializer::ReadValue(const char* pName, const char* pType, T* pValues, int count)
{
    ObjectScope scope(this, pName, pType);
    return scope.IsValid() && m_pXmlReader->GetTagValue(scope.GetTag(), pValues, count);
}

bool ObjectSerializer::ReadInt(const char* pName, int* pValue)
{
    return ReadValue(pName, "System.Int32", pValue, 1);
}

bool ObjectSerializer::ReadUInt(const char* pName, unsigned int* pValue)
{
    return ReadValue(pName, "System.UInt32", pValue, 1);
}

bool ObjectSerializer::ReadFloat(const char* pName, float* pValue)
{
    return ReadValue(pName, "System.Single", pValue, 1);
}

bool ObjectSerializer::ReadBool(const char* pName, bool* pValue)
{
    ObjectScope scope(this, pName, "System.Boolean");
    // The value passes through an int, and pValue is written only after the read succeeds; any
    // nonzero number becomes true.
    int value = 0;
    if (!scope.IsValid() || !m_pXmlReader->GetTagValueBOOL(scope.GetTag(), &value, 1))
        return false;
    *pValue = value != 0;
    return true;
}

bool ObjectSerializer::ReadBool(bool* pValue)
{
    // A non-null type proves that a reader exists, so the calls after it need no test of their
    // own.
    const char* pType = GetObjectType();
    int value = 0;
    if (!pType || std::strcmp(pType, "System.Boolean") != 0 ||
        !m_pXmlReader->GetTagValueBOOL(m_pXmlReader->GetCurrentTag(), &value, 1))
        return false;
    *pValue = value != 0;
    return true;
}

bool ObjectSerializer::ReadString(const char* pName, char* pBuffer, int bufferSize)
{
    const char* pString = GetStringPointer(pName);
    if (!pString)
        return false;
    // With a null buffer or a size of zero nothing is copied, yet the call still returns true
    // because the string exists.
    if (pBuffer && bufferSize > 0)
        String::Copy(pBuffer, pString, static_cast<unsigned long>(bufferSize));
    return true;
}

bool ObjectSerializer::ReadMatrix(const char* pName, Matrix* pValue)
{
    return ReadValue(pName, "Microsoft.DirectX.Matrix", pValue, 1);
}

bool ObjectSerializer::ReadColor(const char* pName, Vector* pValue)
{
    ObjectScope scope(this, pName, "System.Drawing.Color");
    int argb = 0;
    if (!scope.IsValid() || !m_pXmlReader->GetTagValue(scope.GetTag(), &argb, 1))
        return false;
    // The word is read as a signed int and reinterpreted: -65536 becomes 0xFFFF0000, which is
    // opaque red, or (1, 0, 0, 1).
    pValue->FromARGB(static_cast<unsigned int>(argb));
    return true;
}

// Tries the three types in order and settles on the first object found; if that object's value
// cannot be read, the call fails without trying the rest.
bool ObjectSerializer::ReadVector(const char* pName, Vector* pValue)
{
    const char* const kTypes[] = {kVector3Type, kVector4Type, kVectorType};
    for (const char* pType : kTypes)
    {
        ObjectScope scope(this, pName, pType);
        if (!scope.IsValid())
            continue;
        // Working on a copy seeded from the caller's value means a failed read changes nothing and
        // a w the document does not store survives. Starting from (9, 9, 9, 5), a Vector4 holding
        // only 1, 2, 3 gives (1, 2, 3, 5), while a Vector3 gives (1, 2, 3, 0).
        Vector value = *pValue;
        // A three-float value writes x, y and z only.
        bool threeFloats = m_pXmlReader->IsVector3cValueType(scope.GetTag());
        if (!m_pXmlReader->GetTagValue(scope.GetTag(), &value, 1))
            return false;
        if (pType == kVector3Type || (pType == kVectorType && threeFloats))
            value.constant = 0.0f;
        *pValue = value;
        return true;
    }
    return false;
}

bool ObjectSerializer::ReadResourceID(const char* pName, ResourceID* pValue)
{
    // Declared outside the block because the text is used after the ObjectScope has put the reader
    // back; it must therefore belong to the document, not to the scope.
    const char* pString = nullptr;
    {
        ObjectScope scope(this, pName, "System.Guid");
        if (!scope.IsValid())
            return false;
        pString = m_pXmlReader->GetTagValueString(scope.GetTag());
    }
    if (!pString)
        return false;
    *pValue = pString;
    return true;
}

bool ObjectSerializer::ReadResourceID(ResourceID* pValue)
{
    const char* pType = GetObjectType();
    if (!pType || std::strcmp(pType, "System.Guid") != 0)
        return false;
    const char* pString = m_pXmlReader->GetTagValueString(m_pXmlReader->GetCurrentTag());
    if (!pString)
        return false;
    *pValue = pString;
    return true;
}

// The failures differ: a missing object leaves `*ppHandle` as it was, while an object with null or
// empty text sets it to null.
bool ObjectSerializer::ReadResourceHandle(const char* pName, ResourceHandle** ppHandle, bool)
{
    const char* pString = nullptr;
    {
        ObjectScope scope(this, pName, "QN.Utility.Util.IntermediateAsset");
        if (!scope.IsValid())
            return false;
        pString = m_pXmlReader->GetTagValueString(scope.GetTag());
    }
    if (!pString || !pString[0])
    {
        *ppHandle = nullptr;
        return false;
    }
    *ppHandle = ResourceSystem::Instance()->GetHandle(ResourceID(pString));
    return *ppHandle != nullptr;
}

// All or nothing: the result is the requested count or 0, not the number of values stored. Asking
// for 4 returns 4 or 0.
int ObjectSerializer::ReadFloatArray(const char* pName, float* pValues, int count)
{
    return ReadValue(pName, "System.Single[]", pValues, count) ? count : 0;
}

int ObjectSerializer::ReadIntArray(const char* pName, int* pValues, int count)
{
    return ReadValue(pName, "System.Int32[]", pValues, count) ? count : 0;
}

int ObjectSerializer::ReadVectorArray(const char* pName, Vector* pValues, int count)
{
    return ReadValue(pName, "Microsoft.DirectX.Vector3[]", pValues, count) ? count : 0;
}

int ObjectSerializer::GetNumVectors(const char* pName)
{
    ObjectScope scope(this, pName, "Microsoft.DirectX.Vector3[]");
    if (!scope.IsValid())
        return 0;
    int size = m_pXmlReader->GetTagValueSize(scope.GetTag());
    // Three floats take 12 bytes and four take 16, so 48 bytes are 4 vectors in the first layout
    // and 3 in the second.
    return size / (m_pXmlReader->IsVector3cValueType(scope.GetTag()) ? 12 : 16);
}

bool ObjectSerializer::GetBytes(const char* pName, const void** ppData, int* pSize)
{
    *ppData = nullptr;
    *pSize = 0;
    // The outputs are already null and 0 here, unlike in the value reads, which leave theirs
    // alone. They are cleared again on failure in case the reader wrote one of them.
    ObjectScope scope(this, pName, "System.Byte[]");
    if (!scope.IsValid() || !m_pXmlReader->GetTagValue(scope.GetTag(), ppData, pSize))
    {
        *ppData = nullptr;
        *pSize = 0;
        return false;
    }
    return true;
}

const char* ObjectSerializer::GetStringPointer(const char* pName)
{
    ObjectScope scope(this, pName, "System.String");
    return scope.IsValid() ? m_pXmlReader->GetTagValueString(scope.GetTag()) : nullptr;
}

// An enum object keeps its text in a child element called "Value", so the search goes one level
// below the object; null if either is missing.
const char* ObjectSerializer::GetEnumPointer(const char* pName)
{
    ObjectScope scope(this, pName, "System.Enum");
    if (!scope.IsValid())
        return nullptr;
    void* hValue = m_pXmlReader->FindFirstChild(scope.GetTag(), "Value");
    return hValue ? m_pXmlReader->GetTagValueString(hValue) : nullptr;
}

// Like the other type tests, this only looks up a tag and does not move the reader, so there is no
// scope to close.
bool ObjectSerializer::IsBool(const char* pName)
{
    return GetObjectTag(pName, "System.Boolean", 0) != nullptr;
}

bool ObjectSerializer::IsString(const char* pName)
{
    return GetObjectTag(pName, "System.String", 0) != nullptr;
}

bool ObjectSerializer::IsFloat(const char* pName)
{
    return GetObjectTag(pName, "System.Single", 0) != nullptr;
}

bool ObjectSerializer::IsMatrix(const char* pName)
{
    return GetObjectTag(pName, "Microsoft.DirectX.Matrix", 0) != nullptr;
}

bool ObjectSerializer::IsVector(const char* pName)
{
    return GetObjectTag(pName, kVectorType, 0) || GetObjectTag(pName, kVector3Type, 0) ||
           GetObjectTag(pName, kVector4Type, 0);
}

bool ObjectSerializer::IsInt(const char* pName)
{
    return GetObjectTag(pName, "System.Int32", 0) != nullptr;
}

bool ObjectSerializer::IsUInt(const char* pName)
{
    return GetObjectTag(pName, "System.UInt32", 0) != nullptr;
}

bool ObjectSerializer::ReadVolume(const char* pName, Volume* pVolume)
{
    ObjectScope scope(this, pName, "QN.Data.Common.Volume");
    if (!scope.IsValid())
        return false;
    pVolume->SetShape(ShapeTypeFromString(GetEnumPointer("Shape")));
    // Starts at zero, so missing dimensions reset the volume's to zero instead of keeping the
    // earlier ones.
    Vector dimensions(0.0f, 0.0f, 0.0f, 0.0f);
    ReadVector("Dimensions", &dimensions);
    pVolume->SetDimensions(dimensions);
    return true;
}

// True means only that the object was found. The results of both inner reads are ignored, so a
// missing "Volume" or "Center" leaves that part of the output as it was.
bool ObjectSerializer::ReadBoundingVolume(const char* pName, BoundingVolume* pVolume)
{
    ObjectScope scope(this, pName, "QN.Data.Common.BoundingVolume");
    if (!scope.IsValid())
        return false;
    ReadVolume("Volume", pVolume);
    ReadVector("Center", &pVolume->m_Center);
    return true;
}

bool ObjectSerializer::ReadSpline(const char* pName, Spline* pSpline)
{
    ObjectScope scope(this, pName, "QN.Data.Common.Spline");
    if (!scope.IsValid())
        return false;
    int size = GetNumVectors("Vertices");
    VQASSERT(size > 1, "ObjectSerializer::ReadSpline() - Trying to read in a spline with less than 2 vertices.");
    // A spline needs two vertices to have a segment; a shorter one is left as it was.
    if (size <= 1)
        return true;
    pSpline->Initialize(size);
    Vector* pVertices = pSpline->GetWritableVertexData();
    // Zeroed first so that whatever the array read does not fill is 0.
    for (int i = 0; i < pSpline->GetVertexDataSize(); ++i)
        pVertices[i] = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    ReadVectorArray("Vertices", pVertices, pSpline->GetVertexDataSize());
    // Needs the vertices in place, since the distances follow from them.
    pSpline->CalculateDistances();
    BoundingVolume volume;
    ReadBoundingVolume("BoundingVolume", &volume);
    pSpline->SetBoundingVolume(volume);
    return true;
}

int ObjectSerializer::EnumChildren(const char* pName)
{
    void* hTag = GetObjectTag(pName, nullptr, 0);
    // The id -1 marks a search not yet opened; EnumNext opens it on its first call. The scope is
    // pushed for a missing object too, so EnumEnd has one to pop.
    PushScope(Scope(hTag, true, -1));
    return hTag ? m_pXmlReader->GetChildNum(hTag) : 0;
}

// Catches an unbalanced loop body: if a plain scope pushed inside the loop is still open, the top
// is not a search scope, and EnumNext and EnumEnd both refuse to go on.
bool ObjectSerializer::CheckEnumScope()
{
    VQASSERT(m_ScopeStack.GetSize() > 1, "A current scope is not set");
    if (m_ScopeStack.GetSize() <= 1)
        return false;
    const Scope* pScope = &m_ScopeStack[m_ScopeStack.GetSize() - 1];
    VQASSERT(pScope->isSearch, "A current scope enum is not set");
    return pScope->isSearch;
}

// The first call pushes a child scope above the one from EnumChildren, and later calls replace it.
// From depth 1, EnumChildren makes 2, the first EnumNext 3, further ones stay at 3, and EnumEnd
// returns to 1.
bool ObjectSerializer::EnumNext()
{
    if (!CheckEnumScope())
        return false;
    // A copy, because PopScope below removes the entry while its search id is still needed.
    Scope top = m_ScopeStack[m_ScopeStack.GetSize() - 1];
    void* hChild = nullptr;
    int searchId = -1;
    if (top.searchId == -1)
    {
        if (top.hTag && m_pXmlReader)
            hChild = m_pXmlReader->OpenChildSearch(top.hTag, "_Object", &searchId);
    }
    else
    {
        PopScope();
        searchId = top.searchId;
        hChild = m_pXmlReader->GetNextChild(searchId);
    }
    // Pushed even when the children have run out: the scope with the null tag carries the search
    // id to EnumEnd, which closes the search with it.
    if (searchId != -1)
        PushScope(Scope(hChild, true, searchId));
    return hChild != nullptr;
}

void ObjectSerializer::EnumEnd()
{
    if (!CheckEnumScope())
        return;
    // Refers into the stack, so the id must be used before the first PopScope. Two scopes are
    // popped if a search was opened, one if not.
    const Scope& top = m_ScopeStack[m_ScopeStack.GetSize() - 1];
    if (top.searchId != -1)
    {
        if (m_pXmlReader)
            m_pXmlReader->CloseChildSearch(top.searchId);
        PopScope();
    }
    PopScope();
}

bool ObjectSerializer::ReadResourceHandleList(const char* pName, ResourceHandleList* pList)
{
    // Makes the table current, so that "Values" is looked up inside it.
    ObjectScope table(this, pName, "QN.Utility.Util.ObjectTable");
    int numChildren = EnumChildren("Values");
    while (EnumNext())
    {
        const char* pString = m_pXmlReader->GetTagValueString(m_pXmlReader->GetCurrentTag());
        char buffer[ResourceID::GuidSize];
        String::Copy(buffer, pString ? pString : "", sizeof(buffer));
        // Braces are needed: with parentheses this line would declare a function named handle.
        ResourceHandleScope handle{ResourceID(buffer)};
        pList->Add(handle.GetHandle());
    }
    EnumEnd();
    // Tells whether the container reported children, not how many handles were added.
    return numChildren != 0;
}

bool ObjectSerializer::ReadResourceHandleArray(const char* pName, ResourceHandleList* pList)
{
    int numChildren = EnumChildren(pName);
    while (EnumNext())
    {
        const char* pString = m_pXmlReader->GetTagValueString(m_pXmlReader->GetCurrentTag());
        ResourceID id;
        // A child without text is still added, under an empty id, so the list gets one Add for
        // each child visited.
        id = pString ? pString : "";
        ResourceHandleScope handle(id);
        pList->Add(handle.GetHandle());
    }
    EnumEnd();
    return numChildren != 0;
}

bool ObjectSerializer::ReadResourceIDArray(const char* pName, ContainerList<ResourceID>* pList)
{
    int numChildren = EnumChildren(pName);
    while (EnumNext())
    {
        const char* pString = m_pXmlReader->GetTagValueString(m_pXmlReader->GetCurrentTag());
        ResourceID id;
        id = pString ? pString : "";
        pList->Add(id);
    }
    EnumEnd();
    return numChildren != 0;
}

// The serializer must outlive this object, and scopes pushed during its life must be popped before
// it ends, or the destructor pops the wrong one.
SerializerScope::SerializerScope(const char* pTypeOrName, ObjectSerializer* pSerializer) : m_pSerializer(pSerializer)
{
    m_pSerializer->PushScope(pTypeOrName);
}

SerializerScope::~SerializerScope()
{
    m_pSerializer->PopScope();
}

// When the object is missing the parent stays current, so lookups made inside would search the
// parent; check IsValid first. The reader is remembered here and must not be replaced during the
// scope's life.
ObjectScope::ObjectScope(ObjectSerializer* pSerializer, const char* pName, const char* pType)
    : m_pIXMLReader(pSerializer->GetXMLReader()), m_ParentTag(nullptr), m_ObjectTag(nullptr)
{
    if (!m_pIXMLReader)
        return;
    m_ParentTag = m_pIXMLReader->GetCurrentTag();
    m_ObjectTag = pSerializer->GetObjectTag(pName, pType, 0);
    if (m_ObjectTag)
        m_pIXMLReader->SetCurrentTag(m_ObjectTag);
}

ObjectScope::~ObjectScope()
{
    if (m_pIXMLReader)
        m_pIXMLReader->SetCurrentTag(m_ParentTag);
}
