/*
 * Packs call arguments into aligned slots while recording their types, deep-copies such lists for
 * later delivery, and interns the signatures that bound maps share. ArgList::Pack grows the
 * signature and the offset table in step, so an argument's index finds both its type and its
 * bytes. PackedArgList walks that signature to decide what to duplicate or reference, and its
 * Uninit walks the copy's signature to release the handles. The name pool, the signature pool and
 * the demangled-name cache are process-wide, each behind its own lock.
 */
#include "Tools/Engine/Core/MethodMaps.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/StringPool.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
// Sizes of the pointed-to values a packed copy duplicates.
const unsigned int kVectorBytes = 16;
const unsigned int kMatrixBytes = 48;
// Buffer gets only a byte count chosen from the run-time type, so these constants must match the
// real sizes or a copy would be cut short or read too far.
static_assert(sizeof(Vector) == kVectorBytes && sizeof(Matrix) == kMatrixBytes, "packed math values change size");

struct TypeName
{
    const std::type_info* m_pType;
    const char* m_pName;
};

// The names messages show for the types in use; compilers disagree on their own spellings.
const TypeName s_TypeNames[] = {
    {&typeid(int), "int"},
    {&typeid(unsigned int), "unsigned int"},
    {&typeid(float), "float"},
    {&typeid(bool), "bool"},
    {&typeid(const char*), "const char *"},
    {&typeid(char*), "char *"},
    {&typeid(ResourceHandle*), "ResourceHandle *"},
    {&typeid(Vector), "Vector"},
    {&typeid(Matrix), "Matrix"},
    {&typeid(Vector*), "Vector *"},
    {&typeid(Matrix*), "Matrix *"},
    {&typeid(void*), "void *"},
};

// Other types get the demangled name with a blank before the pointer stars ("Player **"). Kept for
// the run: the set of argument types is small and fixed by the code.
class DemangledNames
{
public:
    // The returned text stays valid without the lock: entries are not erased, a filled name is not
    // changed again, and the map's nodes do not move when it rehashes.
    const char* Get(const std::type_info& type)
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        std::string& name = m_Names[&type];
        if (name.empty())
        {
            int status = 0;
            char* pDemangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
            // A name that cannot be demangled is shown in its raw form. The demangler's result
            // comes from malloc, hence the plain free.
            name = (status == 0 && pDemangled) ? pDemangled : type.name();
            std::free(pDemangled);
            const size_t star = name.find('*');
            if (star != std::string::npos && star > 0 && name[star - 1] != ' ')
                name.insert(star, " ");
        }
        return name.c_str();
    }

private:
    std::mutex m_Mutex;
    std::unordered_map<const std::type_info*, std::string> m_Names;
};

DemangledNames& GetDemangledNames()
{
    static DemangledNames s_Names;
    return s_Names;
}

// The packed copies' name pool, with a lock of its own: copies are packed and released on any
// thread, not only under the channel tree's lock.
struct PackedNamePool
{
    PackedNamePool() : m_Pool(32, 0) {}
    StringPool m_Pool;
    Lock m_Lock;
};

PackedNamePool& GetPackedNamePool()
{
    // Never destroyed: copies may still be released during exit.
    static PackedNamePool* s_pPool = new PackedNamePool;
    return *s_pPool;
}

// Works because the slot size is a power of two: 4 bytes become (4 + 15) & ~15 = 16, while 48
// stays 48.
unsigned int RoundUpToSlot(unsigned int size)
{
    return (size + ArgList::SlotAlign - 1) & ~static_cast<unsigned int>(ArgList::SlotAlign - 1);
}
} // namespace

ArgSig::ArgSig() : m_Count(0)
{
    Clear("Invalid");
}

ArgSig::ArgSig(const char* name) : m_Count(0)
{
    Clear(name);
}

void ArgSig::Clear(const char* name)
{
    m_Count = 0;
    String::Copy(m_Name, name ? name : "", sizeof(m_Name));
}

void ArgSig::AddType(const std::type_info& type)
{
    // The limit of nine equals the one ArgList::Pack enforces through its offsets, so the types
    // and the slots cannot get out of step.
    if (m_Count >= MaxTypes)
        return;
    m_pTypes[m_Count++] = &type;
}

void ArgSig::Copy(const ArgSig& other)
{
    std::memcpy(m_pTypes, other.m_pTypes, sizeof(m_pTypes));
    m_Count = other.m_Count;
    std::memcpy(m_Name, other.m_Name, sizeof(m_Name));
}

// Entries from m_Count on may be stale or unset, so the loop stops at the count. Types compare by
// address, the cheap test, before the names.
bool ArgSig::operator==(const ArgSig& other) const
{
    if (m_Count != other.m_Count)
        return false;
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_pTypes[i] != other.m_pTypes[i])
            return false;
    }
    return std::strcmp(m_Name, other.m_Name) == 0;
}

// A signature "Hit" taking an int and a float gives "Hit(2),int,float". With size 0 the buffer is
// left untouched, without even a terminator.
char* ArgSig::Identifier(char* pBuffer, unsigned int size) const
{
    if (size == 0)
        return pBuffer;
    int length = String::Format(pBuffer, size, "%s(%d)", m_Name, m_Count);
    for (int i = 0; i < m_Count; ++i)
    {
        // Continuing only while length is below size - 1 keeps `size - length` at 2 or more, so
        // the unsigned subtraction cannot wrap.
        if (length < 0 || static_cast<unsigned int>(length) >= size - 1)
            break;
        length += String::Format(pBuffer + length, size - length, ",%s", GetTypeDisplayName(*m_pTypes[i]));
    }
    return pBuffer;
}

const char* ArgSig::GetTypeDisplayName(const std::type_info& type)
{
    for (const TypeName& entry : s_TypeNames)
    {
        if (*entry.m_pType == type)
            return entry.m_pName;
    }
    return GetDemangledNames().Get(type);
}

bool ArgSig::IsPointerType(const std::type_info& type)
{
    // In the Itanium C++ ABI a pointer type's information object has this class. Pointers to
    // members use another one and give false.
    return dynamic_cast<const abi::__pointer_type_info*>(&type) != nullptr;
}

void ArgList::StartPack(const char* name)
{
    m_ArgSig.Clear(name);
    // Only the first offset needs a value, because each Pack writes the end of its slot as the
    // start of the next.
    m_Offsets[0] = 0;
}

void ArgList::Pack(const std::type_info& type, const void* pData, unsigned int size)
{
    const int count = m_ArgSig.GetCount();
    // The offset entry of a full list does not exist; treat it as the buffer's end.
    const unsigned int start = count < MaxOffsetCount ? m_Offsets[count] : static_cast<unsigned int>(BufferSize);
    // An int followed by a Matrix gives the offsets 0, 16 and 64: the int fills one slot, the 48
    // bytes three.
    const unsigned int nextOffset = start + RoundUpToSlot(size);
    const bool fits = sizeof(m_ArgBuffer) >= nextOffset;
    VQASSERT(sizeof(m_ArgBuffer) >= nextOffset, "ArgList buffer is too small: %d but %d is needed",
             static_cast<int>(sizeof(m_ArgBuffer)), static_cast<int>(nextOffset));
    // Each argument needs an end offset as well as a start, so ten entries serve nine arguments.
    const bool hasEntry = count < MaxOffsetCount - 1;
    VQASSERT(count < MaxOffsetCount - 1, "ArgList Offset Count is too small: %d but %d is needed",
             static_cast<int>(MaxOffsetCount), count + 1);
    // Execution may continue after an assert, so the conditions are tested again here, before the
    // signature, the buffer or the offsets change.
    if (!fits || !hasEntry)
        return;

    // Folding `char*` lets a list packed from a mutable string match a signature bound with
    // AddString.
    m_ArgSig.AddType(type == typeid(char*) ? typeid(const char*) : type);
    std::memcpy(m_ArgBuffer + start, pData, size);
    m_Offsets[count + 1] = nextOffset;
}

// Releases nothing: on a copy that already owns buffers or references, Uninit has to come first.
void PackedArgList::Init()
{
    m_BufferCount = 0;
    m_pName = nullptr;
    m_ArgList.StartPack("Invalid");
}

void PackedArgList::SetName(const char* name)
{
    PackedNamePool& names = GetPackedNamePool();
    ScopeLock lock(names.m_Lock);
    m_pName = names.m_Pool.AllocString(name ? name : "");
}

void* PackedArgList::Buffer(const void* pData, unsigned int size)
{
    void* pBuffer = VQmalloc(size, __FILE__, __LINE__);
    if (pBuffer)
        std::memcpy(pBuffer, pData, size);
    // The array has nine entries and no check; Pack stays within them because it makes at most one
    // buffer per argument.
    m_pBuffer[m_BufferCount++] = pBuffer;
    return pBuffer;
}

void PackedArgList::Pack(const ArgList& list)
{
    SetName(list.GetName());
    m_ArgList.StartPack(m_pName ? m_pName->GetString() : list.GetName());

    for (int i = 0; i < list.GetCount(); ++i)
    {
        const std::type_info& type = *list.GetArgSig().GetType(i);
        if (!ArgSig::IsPointerType(type))
        {
            // GetSize is the slot size, so an int travels as 16 bytes with its padding and takes
            // one slot again in the copy.
            m_ArgList.Pack(type, list.GetRawBuffer(i), list.GetSize(i));
            continue;
        }
        // Null pointers stay null: there is nothing to copy or reference.
        void* pValue = list.GetPointer(i);
        if (type == typeid(const char*) || type == typeid(char*))
        {
            const char* pText = static_cast<const char*>(pValue);
            if (pText)
                pText = static_cast<const char*>(Buffer(pText, static_cast<unsigned int>(std::strlen(pText)) + 1));
            m_ArgList.PackString(pText);
        }
        else if (type == typeid(ResourceHandle*))
        {
            ResourceHandle* pHandle = static_cast<ResourceHandle*>(pValue);
            // This reference keeps the handle alive until delivery; Uninit finds it again by its
            // type in the signature.
            if (pHandle)
                pHandle->AddRef();
            m_ArgList.PackResourceHandle(pHandle);
        }
        else if (type == typeid(Vector*) || type == typeid(Matrix*))
        {
            void* pCopy = pValue ? Buffer(pValue, type == typeid(Vector*) ? kVectorBytes : kMatrixBytes) : nullptr;
            // The slot holds the pointer, not the value, so the address of pCopy is passed and the
            // pointer type stays in the signature.
            m_ArgList.Pack(type, &pCopy, sizeof(pCopy));
        }
        else
        {
            VQASSERT(FALSE, "Event Queueing of type %s is not supported", ArgSig::GetTypeDisplayName(type));
        }
    }
}

// A copy that was only initialised has no arguments, name or buffers, so nothing happens. A second
// call on a packed one would release everything again.
void PackedArgList::Uninit()
{
    for (int i = 0; i < m_ArgList.GetCount(); ++i)
    {
        if (*m_ArgList.GetArgSig().GetType(i) == typeid(ResourceHandle*))
        {
            ResourceHandle* pHandle = m_ArgList.GetResourceHandle(i);
            if (pHandle)
                pHandle->Release();
        }
    }
    if (m_pName)
    {
        PackedNamePool& names = GetPackedNamePool();
        ScopeLock lock(names.m_Lock);
        names.m_Pool.FreeString(m_pName);
    }
    for (int i = 0; i < m_BufferCount; ++i)
        VQfree(m_pBuffer[i]);
}

ArgSigPool::ArgSigPool()
{
    m_ArgSigs.Init(32, 32, 1.0f);
}

// Lookup and insertion share one lock, so two threads asking for equal signatures get the same
// object.
ArgSig* ArgSigPool::Alloc(const ArgSig& sig)
{
    ScopeLock lock(m_Lock);
    ArgSigRef* pRef = nullptr;
    if (!m_ArgSigs.Get(&sig, &pRef))
    {
        AllocationScope heap("Engine", "ArgSigPool");
        pRef = new ArgSigRef;
        pRef->refCount = 0;
        pRef->pSig = new ArgSig(sig);
        // The key is the pooled copy, not the caller's `sig`, which may be a temporary while the
        // table keeps the pointer.
        m_ArgSigs.Add(pRef->pSig, pRef);
    }
    ++pRef->refCount;
    return pRef->pSig;
}

void ArgSigPool::Free(ArgSig* pSig)
{
    ScopeLock lock(m_Lock);
    ArgSigRef* pRef = nullptr;
    if (!pSig || !m_ArgSigs.Get(pSig, &pRef))
    {
        VQASSERT(false, "ArgSig not found in sig pool");
        return;
    }
    VQASSERT(pRef->refCount > 0, "ArgSig ref count is 0 but is still in sig pool");
    if (--pRef->refCount <= 0)
    {
        // Removal comes before the deletes because the table hashes and compares through the
        // pointer it holds as key.
        m_ArgSigs.Remove(pSig);
        delete pRef->pSig;
        delete pRef;
    }
}

// Takes no reference, so the answer may be outdated as soon as the lock is released.
bool ArgSigPool::Contains(const ArgSig& sig)
{
    ScopeLock lock(m_Lock);
    return m_ArgSigs.Exists(&sig);
}

ArgSigPool& GetArgSigPool()
{
    // Never destroyed: maps in static storage give their signatures back during exit.
    static ArgSigPool* s_pArgSigPool = new ArgSigPool;
    return *s_pArgSigPool;
}
