#pragma once
// The reader of editor object data: a binary XML document of "_Object" elements, each named by
// its "name" attribute and typed by its editor type name in "type". Lookups are relative to the top
// of a stack of scopes; typed reads leave their output untouched when the object is absent or of
// another type, so callers set their defaults first. One thread at a time.
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class BoundingVolume;
class IInputStream;
class IXMLReader;
class Matrix;
class ResourceHandle;
class ResourceHandleList;
class Spline;
class Vector;
class Volume;

class ObjectSerializer
{
public:
    struct Scope
    {
        Scope() : hTag(nullptr), searchId(-1), isSearch(false) {}
        Scope(void* tag, bool search, int id) : hTag(tag), searchId(id), isSearch(search) {}

        void* hTag;
        /// The reader's child search while an enumeration runs over this scope's children, else -1.
        int searchId;
        bool isSearch;
    };

    ObjectSerializer();
    /// Asserts unless exactly the bottom scope remains.
    ~ObjectSerializer();
    ObjectSerializer(const ObjectSerializer&) = delete;
    ObjectSerializer& operator=(const ObjectSerializer&) = delete;

    /// Reads a whole document from the stream (not owned) into a reader of its own, made in the
    /// current heap. A refused document leaves the serializer without one: lookups find nothing.
    /// Returns whether the document loaded.
    bool Load(IInputStream* pStream);
    /// Keeps the stream for a consumer that reads it raw or calls LoadBXML; reads nothing.
    void Wrap(IInputStream* pStream);
    /// Loads the wrapped stream as a document.
    bool LoadBXML();
    /// Reads a document the caller owns and keeps; starts at its root.
    void SetXMLReader(IXMLReader* pReader);
    IXMLReader* GetXMLReader() const { return m_pXmlReader; }
    IInputStream* GetInputStream() const { return m_pInputStream; }

    void PushScope(const Scope& scope);
    /// Enters the first child object of that type, else the first of that name; a missing one is
    /// entered as an empty scope in which every lookup finds nothing.
    void PushScope(const char* pTypeOrName);
    void PopScope();

    void* GetObjectTag(const char* pName, const char* pType, int index);
    /// The "type" of the reader's current element, or null.
    const char* GetObjectType();
    int GetNumChildren(const char* pName);

    bool ReadInt(const char* pName, int* pValue);
    bool ReadUInt(const char* pName, unsigned int* pValue);
    bool ReadFloat(const char* pName, float* pValue);
    bool ReadBool(const char* pName, bool* pValue);
    /// The current element, when it is a "System.Boolean".
    bool ReadBool(bool* pValue);
    bool ReadString(const char* pName, char* pBuffer, int bufferSize);
    bool ReadMatrix(const char* pName, Matrix* pValue);
    /// An ARGB word as red, green, blue and alpha from 0 to 1.
    bool ReadColor(const char* pName, Vector* pValue);
    /// A "Vector3" object (tried first) gives w = 0, a "Vector4" keeps its w; a plain "Vector"
    /// object, which the registry's type test also accepts, keeps a stored w.
    bool ReadVector(const char* pName, Vector* pValue);
    bool ReadResourceID(const char* pName, ResourceID* pValue);
    /// The current element, when it is a "System.Guid".
    bool ReadResourceID(ResourceID* pValue);
    /// One reference for the caller in `*ppHandle`; an empty id stores null and returns false.
    bool ReadResourceHandle(const char* pName, ResourceHandle** ppHandle, bool unused);
    int ReadFloatArray(const char* pName, float* pValues, int count);
    int ReadIntArray(const char* pName, int* pValues, int count);
    int ReadVectorArray(const char* pName, Vector* pValues, int count);
    int GetNumVectors(const char* pName);
    /// The blob in place (valid while the document lives) and its size.
    bool GetBytes(const char* pName, const void** ppData, int* pSize);
    const char* GetStringPointer(const char* pName);
    const char* GetEnumPointer(const char* pName);

    bool IsBool(const char* pName);
    bool IsString(const char* pName);
    bool IsFloat(const char* pName);
    bool IsMatrix(const char* pName);
    /// Any of "Microsoft.DirectX.Vector", "...Vector3" and "...Vector4": those ReadVector reads.
    bool IsVector(const char* pName);
    bool IsInt(const char* pName);
    bool IsUInt(const char* pName);

    bool ReadVolume(const char* pName, Volume* pVolume);
    bool ReadBoundingVolume(const char* pName, BoundingVolume* pVolume);
    bool ReadSpline(const char* pName, Spline* pSpline);

    /// Every EnumChildren needs exactly one EnumEnd, also after an early break or with no children.
    /// Inside the loop the reader's current element is the enumerated child.
    int EnumChildren(const char* pName);
    bool EnumNext();
    void EnumEnd();

    bool ReadResourceHandleList(const char* pName, ResourceHandleList* pList);
    bool ReadResourceHandleArray(const char* pName, ResourceHandleList* pList);
    bool ReadResourceIDArray(const char* pName, ContainerList<ResourceID>* pList);

    int GetScopeDepth() const { return m_ScopeStack.GetSize(); }

private:
    void ResetScopes(int capacity);
    bool CheckEnumScope();
    template <class T> bool ReadValue(const char* pName, const char* pType, T* pValues, int count);

    ContainerList<Scope> m_ScopeStack;
    IInputStream* m_pInputStream;
    IXMLReader* m_pXmlReader;
    bool m_SelfAllocated;
};

/// Enters an object's block by its editor type (else by name) for its lifetime.
class SerializerScope
{
public:
    SerializerScope(const char* pTypeOrName, ObjectSerializer* pSerializer);
    ~SerializerScope();
    SerializerScope(const SerializerScope&) = delete;
    SerializerScope& operator=(const SerializerScope&) = delete;

private:
    ObjectSerializer* m_pSerializer;
};

/// Makes one object the reader's current element for its lifetime, outside the scope stack; the
/// element current before is restored at the end.
class ObjectScope
{
public:
    ObjectScope(ObjectSerializer* pSerializer, const char* pName, const char* pType);
    ~ObjectScope();
    ObjectScope(const ObjectScope&) = delete;
    ObjectScope& operator=(const ObjectScope&) = delete;

    bool IsValid() const { return m_ObjectTag != nullptr; }
    void* GetTag() const { return m_ObjectTag; }

private:
    IXMLReader* m_pIXMLReader;
    void* m_ParentTag;
    void* m_ObjectTag;
};
