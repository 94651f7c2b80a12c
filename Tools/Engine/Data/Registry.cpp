/*
 * Keeps one process-wide table of typed handles and fills it from binary XML documents. A load by
 * name checks and builds the path, opens the file and passes the stream on; the stream load parses
 * the document, then walks its keys recursively and puts each value read into a handle, found or
 * newly made. Handles and their texts come from pools. Table, pools and enumeration cursor share
 * one lock, which the same thread takes again in nested calls, so it has to be re-entrant.
 */
#include "Tools/Engine/Data/Registry.h"

#include "Tools/Engine/Data/ObjectData.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <new>

namespace
{
const char* SkipBackslashes(const char* pText)
{
    while (pText && *pText == '\\')
        ++pText;
    return pText;
}

/// Registry names come from data and from the tools link: a name stays under the disc root.
bool IsConfinedName(const char* pName)
{
    if (!pName || !pName[0] || pName[0] == '/' || pName[0] == '\\' || std::strchr(pName, ':'))
        return false;
    const char* pPart = pName;
    // Checks one path part per pass, with either slash as the divider. "a/../b" gives "a" with
    // length 1, then ".." with length 2, and is refused; "..." has length 3 and passes.
    while (true)
    {
        size_t length = std::strcspn(pPart, "/\\");
        if (length == 2 && pPart[0] == '.' && pPart[1] == '.')
            return false;
        if (!pPart[length])
            return true;
        pPart += length + 1;
    }
}

/// Pushes the document heap "Overflow" when the memory manager has made it (after its Init).
class DocumentHeapScope
{
public:
    DocumentHeapScope() : m_Pushed(false)
    {
        Heap* pHeap = MemoryManager::Instance().GetHeap("Overflow");
        // The lookup gives null when there is no such heap; m_Pushed then keeps the destructor
        // from popping a heap that this scope did not push.
        if (pHeap)
        {
            MemoryManager::Instance().PushHeap(pHeap);
            m_Pushed = true;
        }
    }
    ~DocumentHeapScope()
    {
        if (m_Pushed)
            MemoryManager::Instance().PopHeap();
    }

private:
    bool m_Pushed;
};

// Holds one value between the reader and its handle. Only the member that goes with m_Type has
// meaning; a boolean travels in m_Int, because the reader writes it through an int pointer.
struct LoadedValue
{
    RegistryHandle::DataType m_Type = RegistryHandle::DataType_Invalid;
    int m_Int = 0;
    unsigned int m_UInt = 0;
    float m_Float = 0.0f;
    Matrix m_Matrix = Matrix();
    Vector m_Vector = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const char* m_pString = nullptr;
};

// The type tests in file-format order. The vector test accepts the three names the vector read
// understands, so a value that passes the test is also read.
const struct
{
    const char* m_pTypeName;
    RegistryHandle::DataType m_Type;
} kDataTypes[] = {
    {"System.Boolean", RegistryHandle::DataType_Bool},
    {"System.Int32", RegistryHandle::DataType_Int},
    {"System.Single", RegistryHandle::DataType_Float},
    {"System.UInt32", RegistryHandle::DataType_UInt},
    {"Microsoft.DirectX.Matrix", RegistryHandle::DataType_Matrix},
    {"System.String", RegistryHandle::DataType_String},
    {"Microsoft.DirectX.Vector", RegistryHandle::DataType_Vector},
    {"Microsoft.DirectX.Vector3", RegistryHandle::DataType_Vector},
    {"Microsoft.DirectX.Vector4", RegistryHandle::DataType_Vector},
};

/// Finds "Data" under the reader's current element and reads it; false when no type matched or
/// the read failed (then nothing is stored).
bool ReadData(IXMLReader* pReader, LoadedValue* pValue, bool* pTypeFound)
{
    void* hData = nullptr;
    const char* pTypeName = nullptr;
    *pTypeFound = false;
    for (const auto& entry : kDataTypes)
    {
        hData = ObjectData::FindObject(pReader, "Data", entry.m_pTypeName, 0);
        if (hData)
        {
            pValue->m_Type = entry.m_Type;
            // Three table rows share DataType_Vector, so the enum alone cannot tell a Vector3
            // later; the name is kept for that test.
            pTypeName = entry.m_pTypeName;
            break;
        }
    }
    if (!hData)
        return false;
    *pTypeFound = true;
    switch (pValue->m_Type)
    {
    case RegistryHandle::DataType_Bool:
        return pReader->GetTagValueBOOL(hData, &pValue->m_Int, 1);
    case RegistryHandle::DataType_Int:
        return pReader->GetTagValue(hData, &pValue->m_Int, 1);
    case RegistryHandle::DataType_Float:
        return pReader->GetTagValue(hData, &pValue->m_Float, 1);
    case RegistryHandle::DataType_UInt:
        return pReader->GetTagValue(hData, &pValue->m_UInt, 1);
    case RegistryHandle::DataType_Matrix:
        return pReader->GetTagValue(hData, &pValue->m_Matrix, 1);
    case RegistryHandle::DataType_String:
        pValue->m_pString = pReader->GetTagValueString(hData);
        return pValue->m_pString != nullptr;
    case RegistryHandle::DataType_Vector:
    {
        // A three-float value writes x, y and z only; a "Vector3" never keeps a fourth component.
        bool threeFloats = pReader->IsVector3cValueType(hData);
        if (!pReader->GetTagValue(hData, &pValue->m_Vector, 1))
            return false;
        if (threeFloats || std::strcmp(pTypeName, "Microsoft.DirectX.Vector3") == 0)
            pValue->m_Vector.constant = 0.0f;
        return true;
    }
    default:
        return false;
    }
}
} // namespace

Registry* Registry::Instance()
{
    // Raw storage with placement new registers no destructor. Accessors with static lifetime free
    // their handles at exit and need the registry to be there still.
    alignas(Registry) static unsigned char s_Storage[sizeof(Registry)];
    static Registry* s_pInstance = new (s_Storage) Registry;
    return s_pInstance;
}

Registry::Registry()
{
    AllocationScope scope("Engine", "Registry");
    m_RegistryHandles.Init(1024, 0, 1.0f);
    m_ModifiedHandle.Init(32, -1);
    m_Pool_Strings.Init(2048, 256);
    // The default RegistryHandle constructor makes no call to Instance. That matters, since this
    // code runs while s_pInstance is still being initialised, and a nested call would re-enter
    // that initialisation.
    m_Pool_RegistryHandle.Init(1024, 64);
}

bool Registry::Load(const char* pName)
{
    bool confined = IsConfinedName(pName);
    VQASSERT(confined, "Registry name '%s' leaves the disc root", pName ? pName : "(null)");
    if (!confined)
        return false;

    char name[FILE_NAME_SIZE];
    String::Copy(name, pName, sizeof(name));
    char* pDot = std::strrchr(name, '.');
    if (pDot)
        *pDot = 0;
    char path[FILE_NAME_SIZE];
    int length = String::Format(path, sizeof(path), "%s.registry", name);
    // The extension adds 9 characters and the terminator needs one, so a base name of 250
    // characters gives 259 and fits, while 251 does not.
    bool fits = length > 0 && length < FILE_NAME_SIZE;
    VQASSERT(fits, "Registry name '%s' is too long", pName);
    if (!fits)
        return false;

    AllocationScope scope("Engine", "Registry");
    FileInputStream stream;
    if (!stream.Open(path))
    {
        VQASSERT(FALSE, "unable to open file '%s'", path);
        return false;
    }
    bool loaded = Load(&stream);
    stream.Close();
    return loaded;
}

bool Registry::Load(IInputStream* pStream)
{
    XMLReader reader;
    {
        // Covers the parse alone: the heap is popped before the registry allocates handles and
        // strings, and also on the early return. The reader stays outside the block because its
        // document is still read afterwards.
        DocumentHeapScope documentHeap;
        if (!pStream || reader.LoadFromBXML(pStream) != 1)
            return false;
    }

    // Taken after the parse, so other threads do not wait for it, and kept for the whole walk, so
    // lookups wait until everything is stored.
    ScopeLock lock(m_Lock);
    AllocationScope scope("Engine", "Registry");
    reader.GetRootTag();
    void* hRootKey = ObjectData::FindObject(&reader, nullptr, "RootKey", 0);
    if (!hRootKey)
        hRootKey = ObjectData::FindObject(&reader, "RootKey", nullptr, 0);
    VQASSERT(hRootKey != NULL, "Registry document has no RootKey");
    if (hRootKey)
    {
        reader.SetCurrentTag(hRootKey);
        LoadKeys(&reader, nullptr);
    }
    // True means that a root key was found; single keys or values may still have been skipped.
    return hRootKey != nullptr;
}

// Walks the key tree depth first: for each child key it joins the path, loads the values, then
// calls itself for the child's own keys. Each level has its own search id and path buffer. A null
// parent path marks the top level, so the root key's name is in no path.
void Registry::LoadKeys(IXMLReader* pReader, const char* pParentPath)
{
    void* hParent = pReader->GetCurrentTag();
    void* hKeys = ObjectData::FindObject(pReader, "Keys", nullptr, 0);
    if (!hKeys)
        return;
    int searchId = -1;
    for (void* hKey = pReader->OpenChildSearch(hKeys, "_Object", &searchId); hKey;
         hKey = pReader->GetNextChild(searchId))
    {
        pReader->SetCurrentTag(hKey);
        void* hName = ObjectData::FindObject(pReader, "Name", "System.String", 0);
        const char* pName = hName ? pReader->GetTagValueString(hName) : nullptr;
        VQASSERT(pName != NULL, "Registry key without a name under '%s'", pParentPath ? pParentPath : "");
        if (!pName)
            continue;
        // A path that would not fit is skipped rather than cut, so values never land in another key.
        size_t length = pParentPath ? std::strlen(pParentPath) + 1 + std::strlen(pName) : std::strlen(pName);
        // Example: a parent of 200 characters, the separator and a name of 54 make 255, which fits
        // with its terminator; a name of 55 makes 256, and the key is skipped with its whole
        // subtree.
        VQASSERT(length < PATH_SIZE, "Registry key path too long under '%s'", pParentPath ? pParentPath : "");
        if (length >= PATH_SIZE)
            continue;
        char path[PATH_SIZE];
        if (pParentPath)
            String::Format(path, sizeof(path), "%s\\%s", pParentPath, pName);
        else
            String::Copy(path, pName, sizeof(path));

        pReader->SetCurrentTag(hKey);
        LoadValues(pReader, path);
        // LoadValues moves the current element to the values it visits and does not put it back,
        // so the key is set again before the descent.
        pReader->SetCurrentTag(hKey);
        LoadKeys(pReader, path);
    }
    pReader->CloseChildSearch(searchId);
    pReader->SetCurrentTag(hParent);
}

// Stores each entry of the key's "Values" list in a handle; an entry that fails a check is skipped
// and the rest go on. A key without the list returns at once.
void Registry::LoadValues(IXMLReader* pReader, const char* pKeyPath)
{
    void* hValues = ObjectData::FindObject(pReader, "Values", nullptr, 0);
    if (!hValues)
        return;
    int searchId = -1;
    for (void* hValue = pReader->OpenChildSearch(hValues, "_Object", &searchId); hValue;
         hValue = pReader->GetNextChild(searchId))
    {
        pReader->SetCurrentTag(hValue);
        void* hName = ObjectData::FindObject(pReader, "Name", "System.String", 0);
        const char* pName = hName ? pReader->GetTagValueString(hName) : nullptr;
        VQASSERT(pName != NULL, "Registry value without a name in '%s'", pKeyPath);
        if (!pName)
            continue;

        LoadedValue value;
        bool typeFound = false;
        bool read = ReadData(pReader, &value, &typeFound);
        VQASSERT(typeFound, "Attempting to load unsuppored RegistryHandle data type");
        VQASSERT(!typeFound || read, "Unable to read registry value '%s\\%s'", pKeyPath, pName);
        if (!read)
            continue;

        // An existing handle gets no new reference, so loading the same document again leaves its
        // count alone. A handle made here keeps the reference from AllocHandle, which holds it in
        // the table even when no accessor uses it.
        RegistryHandle* pRegistryHandle = GetHandle(pKeyPath, pName, false);
        if (!pRegistryHandle)
            pRegistryHandle = AllocHandle(pKeyPath, pName);
        if (!pRegistryHandle)
            continue;
        // A conflicting file value is refused: the declared accessor keeps its type and value.
        bool typeMatches = pRegistryHandle->GetDataType() == RegistryHandle::DataType_Invalid ||
                           pRegistryHandle->GetDataType() == value.m_Type;
        VQASSERT(typeMatches, "Loaded registry data does not match existing RegistryHandle type (%s)",
                 pRegistryHandle->GetDataTypeName());
        // Example: an accessor declared as int 5 takes an int 7 from the file, but with a float
        // there it stays 5.
        if (!typeMatches)
            continue;
        switch (value.m_Type)
        {
        case RegistryHandle::DataType_Bool:
            // The comparison selects the bool overload; passing m_Int itself would make the handle
            // DataType_Int.
            pRegistryHandle->SetValue(value.m_Int != 0);
            break;
        case RegistryHandle::DataType_Int:
            pRegistryHandle->SetValue(value.m_Int);
            break;
        case RegistryHandle::DataType_Float:
            pRegistryHandle->SetValue(value.m_Float);
            break;
        case RegistryHandle::DataType_UInt:
            pRegistryHandle->SetValue(value.m_UInt);
            break;
        case RegistryHandle::DataType_Matrix:
            pRegistryHandle->SetValue(value.m_Matrix);
            break;
        case RegistryHandle::DataType_String:
            pRegistryHandle->SetValue(value.m_pString);
            break;
        case RegistryHandle::DataType_Vector:
            pRegistryHandle->SetValue(value.m_Vector);
            break;
        default:
            break;
        }
    }
    pReader->CloseChildSearch(searchId);
}

RegistryHandle* Registry::AllocHandle(const char* pKeyName, const char* pValueName)
{
    ScopeLock lock(m_Lock);
    // Null names become "" here and in the handle's constructor alike, because GetHandle answers
    // null names with null and would miss an existing handle.
    RegistryHandle* pHandle = GetHandle(pKeyName ? pKeyName : "", pValueName ? pValueName : "", false);
    if (!pHandle)
    {
        AllocationScope scope("Engine", "Registry");
        pHandle = m_Pool_RegistryHandle.Alloc();
        if (!pHandle)
            return nullptr;
        // Pool items are built once; a handle is constructed in place in its item.
        pHandle->~RegistryHandle();
        new (pHandle) RegistryHandle(pKeyName, pValueName);
        // The table keeps bare pointers, so the path is built from the handle's own pooled texts
        // and not from the caller's, which may be a local buffer as in LoadKeys.
        m_RegistryHandles.Add(RegistryPath(pHandle->GetKeyName(), pHandle->GetValueName()), pHandle);
    }
    pHandle->AddRef();
    return pHandle;
}

void Registry::ReferenceHandle(RegistryHandle* pHandle)
{
    ScopeLock lock(m_Lock);
    if (pHandle)
        pHandle->AddRef();
}

void Registry::FreeHandle(RegistryHandle* pHandle)
{
    if (!pHandle)
        return;
    ScopeLock lock(m_Lock);
    pHandle->RemoveRef();
    if (pHandle->GetRefCount() != 0)
        return;
    // The table's path points at the handle's texts, so the entry has to go before the destructor
    // gives those texts back.
    m_RegistryHandles.Remove(RegistryPath(pHandle->GetKeyName(), pHandle->GetValueName()));
    m_ModifiedHandle.RemoveItem(pHandle);
    pHandle->~RegistryHandle();
    // The pool item must hold a live object again, because the next AllocHandle starts by
    // destroying it.
    new (pHandle) RegistryHandle();
    m_Pool_RegistryHandle.Free(pHandle);
}

RegistryHandle* Registry::GetHandle(const char* pKeyName, const char* pValueName, bool assertOnFailure)
{
    if (!pKeyName || !pValueName)
        return nullptr;
    pKeyName = SkipBackslashes(pKeyName);
    RegistryHandle* pHandle = nullptr;
    {
        // The lock taken here ends before the assert, whose window can itself look values up.
        ScopeLock lock(m_Lock);
        m_RegistryHandles.Get(RegistryPath(pKeyName, pValueName), &pHandle);
    }
    VQASSERT(pHandle || !assertOnFailure, "RegistryHandle does not exist '%s\\%s'", pKeyName, pValueName);
    return pHandle;
}

RegistryHandle* Registry::GetHandle(const char* pFullPath, bool assertOnFailure)
{
    char path[PATH_SIZE];
    String::Copy(path, pFullPath ? pFullPath : "", sizeof(path));
    char* pSeparator = std::strrchr(path, '\\');
    if (!pSeparator)
    {
        VQASSERT(!assertOnFailure, "RegistryHandle does not exist '%s'", path);
        return nullptr;
    }
    *pSeparator = 0;
    // Example: "Debug\Console\Font" gives the key "Debug\Console" and the value "Font".
    return GetHandle(path, pSeparator + 1, assertOnFailure);
}

void Registry::GetHandles(ContainerList<RegistryHandle*>* pList, const char* pPrefix)
{
    pPrefix = SkipBackslashes(pPrefix ? pPrefix : "");
    size_t length = std::strlen(pPrefix);
    ScopeLock lock(m_Lock);
    RegistryHandle* pHandle = nullptr;
    // Uses the table's own cursor, so an EnumNext walk that is under way loses its place.
    m_RegistryHandles.EnumReset();
    while (m_RegistryHandles.EnumNext(nullptr, &pHandle))
    {
        // A plain text comparison: "Debug" also matches a key "DebugMenu", and an empty prefix
        // matches every handle.
        if (std::strncmp(pHandle->GetKeyName(), pPrefix, length) == 0)
            pList->Add(pHandle);
    }
}

void Registry::ClearModified()
{
    ScopeLock lock(m_Lock);
    m_ModifiedHandle.Clear();
}

void Registry::EnumReset()
{
    ScopeLock lock(m_Lock);
    m_RegistryHandles.EnumReset();
}

// Each step locks only for itself; without an outer Lock another thread could change the table or
// move the cursor between two steps.
RegistryHandle* Registry::EnumNext()
{
    ScopeLock lock(m_Lock);
    RegistryHandle* pHandle = nullptr;
    return m_RegistryHandles.EnumNext(nullptr, &pHandle) ? pHandle : nullptr;
}

int Registry::GetNumRegistryHandles()
{
    ScopeLock lock(m_Lock);
    return m_RegistryHandles.GetSize();
}

StringRef* Registry::AllocString(const char* pString)
{
    ScopeLock lock(m_Lock);
    AllocationScope scope("Engine", "Registry");
    return m_Pool_Strings.AllocString(pString);
}

void Registry::FreeString(StringRef* pString)
{
    ScopeLock lock(m_Lock);
    m_Pool_Strings.FreeString(pString);
}
