#pragma once
// Call signatures, argument lists and the map objects that bind a signature to a member function.
// Everything that crosses the channel tree is one of these.
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/Lock.h"

#include <cstring>
#include <type_traits>
#include <typeinfo>

class ResourceHandle;
class StringRef;
class Vector;
class Matrix;

/// A call signature: a name and the ordered run-time types of the arguments. Types compare by the
/// identity of their type information, names case-sensitively.
class ArgSig
{
public:
    enum
    {
        MaxTypes = 9,
        NameSize = 37,
    };

    ArgSig();
    explicit ArgSig(const char* name);
    /// Types are recorded exactly as passed (`char*` is not folded here).
    template <class... Rest> ArgSig(const char* name, const std::type_info& type, const Rest&... rest) : ArgSig(name)
    {
        static_assert(sizeof...(Rest) < 8, "a signature is built with at most eight types");
        AddTypes(type, rest...);
    }
    // Member by member, so signatures, lists and queued copies stay trivially copyable.
    ArgSig(const ArgSig& other) = default;
    ArgSig& operator=(const ArgSig& other) = default;

    /// Count to 0, name copied (cut to 36 characters); the type entries stay as they are.
    void Clear(const char* name);
    /// A tenth type is ignored.
    void AddType(const std::type_info& type);
    void AddInt() { AddType(typeid(int)); }
    void AddUInt32() { AddType(typeid(unsigned int)); }
    void AddFloat() { AddType(typeid(float)); }
    void AddBool() { AddType(typeid(bool)); }
    void AddString() { AddType(typeid(const char*)); }
    void AddResourceHandle() { AddType(typeid(ResourceHandle*)); }
    // Templates so that only callers of the math types need their definitions.
    template <class V = Vector> void AddVector() { AddType(typeid(V)); }
    template <class M = Matrix> void AddMatrix() { AddType(typeid(M)); }

    int GetCount() const { return m_Count; }
    const char* GetName() const { return m_Name; }
    /// Unchecked: the index is below GetCount().
    const std::type_info* GetType(int index) const { return m_pTypes[index]; }

    void Copy(const ArgSig& other);
    bool operator==(const ArgSig& other) const;
    bool operator!=(const ArgSig& other) const { return !(*this == other); }

    /// Writes "Name(count),type,type..." with the system's display names, cut to size - 1 characters.
    char* Identifier(char* pBuffer, unsigned int size) const;

    /// The system's own name of an argument type ("int", "const char *", "ResourceHandle *", ...).
    static const char* GetTypeDisplayName(const std::type_info& type);
    /// True for pointer types (of any depth and constness).
    static bool IsPointerType(const std::type_info& type);

private:
    void AddTypes() {}
    template <class... Rest> void AddTypes(const std::type_info& type, const Rest&... rest)
    {
        AddType(type);
        AddTypes(rest...);
    }

    const std::type_info* m_pTypes[MaxTypes];
    int m_Count;
    char m_Name[NameSize];
};

/// One call's arguments packed by value into an inline buffer, each on a 16-byte slot, with the
/// signature the packing builds. Strings and pointers are stored as pointers, handles without a
/// reference: a list never outlives what it points at (see PackedArgList).
class ArgList
{
public:
    enum
    {
        MaxOffsetCount = 10,
        BufferSize = 256,
        SlotAlign = 16,
    };

    /// Offsets are unset: StartPack before packing.
    ArgList() {}
    explicit ArgList(const char* name) { StartPack(name); }
    /// Packs each value with its own static type; string literals and `char*` arrive as `const char*`.
    template <class T1, class... Rest> ArgList(const char* name, const T1& value, const Rest&... rest)
    {
        static_assert(sizeof...(Rest) < 9, "an argument list holds at most nine arguments");
        StartPack(name);
        PackValues(value, rest...);
    }

    void StartPack(const char* name);
    /// Appends one argument of `size` bytes; asserts and adds nothing when the buffer or the
    /// nine entries are full.
    void Pack(const std::type_info& type, const void* pData, unsigned int size);
    void PackInt(int value) { Pack(typeid(int), &value, sizeof(value)); }
    void PackUInt32(unsigned int value) { Pack(typeid(unsigned int), &value, sizeof(value)); }
    void PackFloat(float value) { Pack(typeid(float), &value, sizeof(value)); }
    void PackBool(bool value) { Pack(typeid(bool), &value, sizeof(value)); }
    /// Stores the pointer, not the characters.
    void PackString(const char* pValue) { Pack(typeid(const char*), &pValue, sizeof(pValue)); }
    /// Takes no reference.
    void PackResourceHandle(ResourceHandle* pHandle) { Pack(typeid(ResourceHandle*), &pHandle, sizeof(pHandle)); }
    template <class V = Vector> void PackVector(const typename std::enable_if<true, V>::type& value)
    {
        Pack(typeid(V), &value, sizeof(V));
    }
    template <class M = Matrix> void PackMatrix(const typename std::enable_if<true, M>::type& value)
    {
        Pack(typeid(M), &value, sizeof(M));
    }

    // Index and type are the caller's to get right, from the signature it bound.
    int GetInt(int index) const { return Read<int>(index); }
    unsigned int GetUInt32(int index) const { return Read<unsigned int>(index); }
    float GetFloat(int index) const { return Read<float>(index); }
    bool GetBool(int index) const { return Read<bool>(index); }
    const char* GetString(int index) const { return Read<const char*>(index); }
    void* GetPointer(int index) const { return Read<void*>(index); }
    ResourceHandle* GetResourceHandle(int index) const { return Read<ResourceHandle*>(index); }
    template <class V = Vector> void GetVector(int index, V* pOut) const
    {
        std::memcpy(static_cast<void*>(pOut), GetRawBuffer(index), sizeof(V));
    }
    template <class M = Matrix> void GetMatrix(int index, M* pOut) const
    {
        std::memcpy(static_cast<void*>(pOut), GetRawBuffer(index), sizeof(M));
    }

    /// The slot size of argument i (a multiple of 16).
    unsigned int GetSize(int index) const { return m_Offsets[index + 1] - m_Offsets[index]; }
    const void* GetRawBuffer(int index) const { return m_ArgBuffer + m_Offsets[index]; }
    const ArgSig& GetArgSig() const { return m_ArgSig; }
    const char* GetName() const { return m_ArgSig.GetName(); }
    int GetCount() const { return m_ArgSig.GetCount(); }

private:
    template <class T> T Read(int index) const
    {
        T value;
        std::memcpy(static_cast<void*>(&value), m_ArgBuffer + m_Offsets[index], sizeof(T));
        return value;
    }
    void PackValues() {}
    template <class T, class... Rest> void PackValues(const T& value, const Rest&... rest)
    {
        const typename std::decay<const T>::type decayed = value;
        Pack(typeid(decayed), &decayed, sizeof(decayed));
        PackValues(rest...);
    }

    ArgSig m_ArgSig;
    unsigned int m_Offsets[MaxOffsetCount];
    alignas(16) char m_ArgBuffer[BufferSize];
};

/// A self-contained copy of an ArgList for calls delivered later: strings and pointed-to vectors
/// and matrices are copied to heap buffers, handles are referenced. Copying the object moves that
/// ownership; exactly one copy is released with Uninit.
class PackedArgList
{
public:
    PackedArgList() { Init(); }

    void Init();
    /// After Init. An argument of an unsupported pointer type asserts and is left out.
    void Pack(const ArgList& list);
    /// Heap copy of `size` bytes, owned by this copy until Uninit.
    void* Buffer(const void* pData, unsigned int size);
    void SetName(const char* name);
    /// The interned name; shared by every copy of the same name.
    StringRef* GetName() const { return m_pName; }
    const ArgList& GetArgList() const { return m_ArgList; }
    /// Releases the handle references, the name and the buffers; the fields are left as they are.
    void Uninit();

private:
    ArgList m_ArgList;
    int m_BufferCount;
    StringRef* m_pName;
    void* m_pBuffer[ArgSig::MaxTypes];
};

/// Interns signatures with a count, so that every map bound to one signature shares one ArgSig.
/// Safe on any thread.
class ArgSigPool
{
public:
    struct ArgSigRef
    {
        int refCount;
        ArgSig* pSig;
    };

    /// The pooled signature equal to `sig`, made at first use; counts one reference.
    ArgSig* Alloc(const ArgSig& sig);
    /// Gives one reference back; the last one deletes the pooled signature.
    void Free(ArgSig* pSig);
    /// Whether a signature equal to `sig` is pooled.
    bool Contains(const ArgSig& sig);

    /// Hashes the name only; signatures differing in their types are told apart by ==.
    struct ArgSigHash
    {
        static unsigned int Hash(const ArgSig& sig) { return StandardHash<const char*>::Hash(sig.GetName()); }
        static int Compare(const ArgSig& a, const ArgSig& b) { return a == b; }
        static unsigned int Hash(const ArgSig* pSig) { return Hash(*pSig); }
        static int Compare(const ArgSig* pA, const ArgSig* pB) { return *pA == *pB; }
    };

    ArgSigPool();

private:
    ContainerHashTable<const ArgSig*, ArgSigRef*, ArgSigHash> m_ArgSigs;
    Lock m_Lock;
};

/// The process-wide pool, made on first use so maps built before main find it.
ArgSigPool& GetArgSigPool();

class IEventMap
{
public:
    virtual ~IEventMap() {}
    virtual void Event(const ArgList& list) = 0;
    virtual const ArgSig& GetArgSig() const = 0;
    virtual bool operator==(const IEventMap& other) const = 0;
    virtual IEventMap* Clone() const = 0;
};

class IMethodMap
{
public:
    virtual ~IMethodMap() {}
    virtual void Method(const ArgList& list) = 0;
    virtual const ArgSig& GetArgSig() const = 0;
    virtual bool operator==(const IMethodMap& other) const = 0;
    virtual IMethodMap* Clone() const = 0;
};

class IPropertyMap
{
public:
    virtual ~IPropertyMap() {}
    virtual void Property(const ArgList& list) = 0;
    virtual const ArgSig& GetArgSig() const = 0;
    virtual bool operator==(const IPropertyMap& other) const = 0;
    virtual IPropertyMap* Clone() const = 0;
};

/// What the three map templates share: the bound object, member function and pooled signature.
template <class Interface, class T> class BoundMap : public Interface
{
public:
    typedef void (T::*Functor)(const ArgList&);

    BoundMap(const ArgSig& sig, T* pObject, Functor pFunctor)
        : m_pObject(pObject), m_pFunctor(pFunctor), m_pArgSig(GetArgSigPool().Alloc(sig))
    {
    }
    BoundMap(const BoundMap& other)
        : Interface(), m_pObject(other.m_pObject), m_pFunctor(other.m_pFunctor),
          m_pArgSig(GetArgSigPool().Alloc(*other.m_pArgSig))
    {
    }
    BoundMap& operator=(const BoundMap&) = delete;
    ~BoundMap() override { GetArgSigPool().Free(m_pArgSig); }

    const ArgSig& GetArgSig() const override { return *m_pArgSig; }
    bool operator==(const Interface& other) const override
    {
        if (typeid(*this) != typeid(other))
            return false;
        const BoundMap& map = static_cast<const BoundMap&>(other);
        return m_pObject == map.m_pObject && m_pFunctor == map.m_pFunctor && *m_pArgSig == *map.m_pArgSig;
    }

protected:
    /// Writes both signature texts for the mismatch message, the list's first.
    void Describe(const ArgList& list, char* pListText, char* pBoundText) const
    {
        list.GetArgSig().Identifier(pListText, 256);
        m_pArgSig->Identifier(pBoundText, 256);
    }
    void Call(const ArgList& list) const { (m_pObject->*m_pFunctor)(list); }

    T* m_pObject;
    Functor m_pFunctor;
    ArgSig* m_pArgSig;
};

// A continued signature mismatch skips the call: the handler would read arguments the list lacks.
template <class T> class EventMap : public BoundMap<IEventMap, T>
{
public:
    typedef BoundMap<IEventMap, T> Base;
    EventMap(const ArgSig& sig, T* pObject, typename Base::Functor pFunctor) : Base(sig, pObject, pFunctor) {}

    void Event(const ArgList& list) override
    {
        if (!(list.GetArgSig() == *this->m_pArgSig))
        {
            char listText[256], boundText[256];
            this->Describe(list, listText, boundText);
            VQASSERT(list.GetArgSig() == *m_pArgSig, "EventMap incorrect signature: %s, required: %s", listText,
                     boundText);
            return;
        }
        this->Call(list);
    }
    IEventMap* Clone() const override { return new EventMap(*this); }

private:
    using Base::m_pArgSig;
};

template <class T> class MethodMap : public BoundMap<IMethodMap, T>
{
public:
    typedef BoundMap<IMethodMap, T> Base;
    MethodMap(const ArgSig& sig, T* pObject, typename Base::Functor pFunctor) : Base(sig, pObject, pFunctor) {}

    void Method(const ArgList& list) override
    {
        if (!(list.GetArgSig() == *this->m_pArgSig))
        {
            char listText[256], boundText[256];
            this->Describe(list, listText, boundText);
            VQASSERT(list.GetArgSig() == *m_pArgSig, "MethodMap incorrect signature: %s, required: %s", listText,
                     boundText);
            return;
        }
        this->Call(list);
    }
    IMethodMap* Clone() const override { return new MethodMap(*this); }

private:
    using Base::m_pArgSig;
};

template <class T> class PropertyMap : public BoundMap<IPropertyMap, T>
{
public:
    typedef BoundMap<IPropertyMap, T> Base;
    PropertyMap(const ArgSig& sig, T* pObject, typename Base::Functor pFunctor) : Base(sig, pObject, pFunctor) {}

    void Property(const ArgList& list) override
    {
        if (!(list.GetArgSig() == *this->m_pArgSig))
        {
            char listText[256], boundText[256];
            this->Describe(list, listText, boundText);
            VQASSERT(list.GetArgSig() == *m_pArgSig, "PropertyMap incorrect signature: %s, required: %s", listText,
                     boundText);
            return;
        }
        this->Call(list);
    }
    IPropertyMap* Clone() const override { return new PropertyMap(*this); }

private:
    using Base::m_pArgSig;
};
