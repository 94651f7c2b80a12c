#pragma once
// The UI kit's base: kit memory, debug messages and reference counting. After GSystem::Init every
// kit allocation goes through the installed GSysAlloc, and the bytes the kit holds are capped at the
// heap description's Limit: past it the allocation fails, a Message_Error goes to the debug handler
// and the operation that asked fails cleanly (containers throw std::bad_alloc, which the kit's entry
// points catch). The counters are atomic, so any thread may allocate.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

typedef uint8_t UByte;
typedef int8_t SByte;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef int64_t SInt64;
typedef int SInt;
typedef unsigned UInt;
typedef size_t UPInt;

class GDebug
{
public:
    enum MessageType
    {
        Message_Note,
        Message_Warning,
        Message_Error,
        Message_Assert,
    };
    typedef void (*MessageHandler)(MessageType type, const char* pFormat, va_list args);

    /// Installs the handler every kit message goes to; null restores the default (stderr).
    static void SetMessageHandler(MessageHandler handler);
    static MessageHandler GetMessageHandler();
    static void Message(MessageType type, const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
};

/// The system allocator the engine gives the kit. Sizes in bytes; alignment a power of two no
/// larger than GetInfo's MaxAlign.
class GSysAlloc
{
public:
    struct Info
    {
        UPInt MinAlign;
        UPInt MaxAlign;
        UPInt Granularity;
        UPInt SysDirectThreshold;
        UPInt MaxHeapGranularity;
        bool HasRealloc;
    };

    virtual ~GSysAlloc() = default;
    virtual void GetInfo(Info* pInfo) const = 0;
    virtual void* Alloc(UPInt size, UPInt align) = 0;
    virtual bool Free(void* pBlock, UPInt size, UPInt align) = 0;
    virtual bool ReallocInPlace(void*, UPInt, UPInt, UPInt) { return false; }
    virtual UPInt GetFootprint() const { return 0; }
    virtual UPInt GetUsedSpace() const { return 0; }
};

class GMemoryHeap
{
public:
    struct HeapDesc
    {
        UInt Flags;
        UPInt MinAlign;
        UPInt Granularity;
        UPInt Reserve;
        UPInt Threshold;
        /// Bytes the kit may hold at once (headers included); 0: no cap.
        UPInt Limit;
        UPInt HeapId;
    };
};

class GSystem
{
public:
    /// Starts kit memory on `pAllocator` (not owned; must outlive Destroy).
    static void Init(const GMemoryHeap::HeapDesc& desc, GSysAlloc* pAllocator);
    /// Stops kit memory; blocks still held are reported as an error and stay with the allocator.
    static void Destroy();
    static bool IsStarted();
};

/// Kit memory, usable from any thread once GSystem is started.
class GMemory
{
public:
    /// A block of `size` bytes aligned to `align` (at most the allocator's MaxAlign), or null with a
    /// kit error when the system is not started, the cap would be passed or the allocator fails.
    static void* Alloc(UPInt size, UPInt align = 16);
    static void Free(void* pBlock);
    /// Bytes held through the allocator, headers included.
    static UPInt GetHeldBytes();
};

/// Objects allocated from kit memory; a failed allocation throws std::bad_alloc.
class GNewOverrideBase
{
public:
    static void* operator new(size_t size);
    static void operator delete(void* pBlock) { GMemory::Free(pBlock); }
    static void* operator new(size_t, void* pPlace) { return pPlace; }
    static void operator delete(void*, void*) {}
};

/// An object shared through GPtr; the count is atomic. Created with a count of one.
class GRefCountBase : public GNewOverrideBase
{
public:
    GRefCountBase() = default;
    GRefCountBase(const GRefCountBase&) = delete;
    GRefCountBase& operator=(const GRefCountBase&) = delete;
    virtual ~GRefCountBase() = default;
    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int> m_RefCount{1};
};

/// A counted pointer. Assigning a raw pointer takes over the reference it came with (a new object's
/// first one); copying adds one.
template <class T> class GPtr
{
public:
    GPtr() = default;
    GPtr(T* pObject) : m_pObject(pObject) {}
    GPtr(const GPtr& other) : m_pObject(other.m_pObject)
    {
        if (m_pObject)
            m_pObject->AddRef();
    }
    GPtr(GPtr&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }
    ~GPtr()
    {
        if (m_pObject)
            m_pObject->Release();
    }
    GPtr& operator=(const GPtr& other)
    {
        if (other.m_pObject)
            other.m_pObject->AddRef();
        Reset(other.m_pObject);
        return *this;
    }
    GPtr& operator=(GPtr&& other) noexcept
    {
        if (this != &other)
        {
            Reset(other.m_pObject);
            other.m_pObject = nullptr;
        }
        return *this;
    }
    GPtr& operator=(T* pObject)
    {
        Reset(pObject);
        return *this;
    }
    T* GetPtr() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    operator T*() const { return m_pObject; }

private:
    void Reset(T* pObject)
    {
        T* pOld = m_pObject;
        m_pObject = pObject;
        if (pOld)
            pOld->Release();
    }
    T* m_pObject = nullptr;
};

/// A standard allocator over kit memory: containers of movie data live there too.
template <class T> struct GAllocator
{
    typedef T value_type;
    GAllocator() = default;
    template <class U> GAllocator(const GAllocator<U>&) {}
    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        void* pBlock = GMemory::Alloc(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
        if (!pBlock)
            throw std::bad_alloc();
        return static_cast<T*>(pBlock);
    }
    void deallocate(T* pBlock, size_t) { GMemory::Free(pBlock); }
    template <class U> bool operator==(const GAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const GAllocator<U>&) const { return false; }
};

template <class T> using GArray = std::vector<T, GAllocator<T>>;
typedef std::basic_string<char, std::char_traits<char>, GAllocator<char>> GString;
