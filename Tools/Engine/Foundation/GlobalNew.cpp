// Replaces every form of the global operator new and delete with the engine's heaps. Linked only
// into the game programs and the tests of engine start-up; everything else keeps the C library.
#include "Platform/Console/HostThread.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
// The alignment every heap of the fallback chain ("Engine", "Debug", the overflow heaps) keeps.
constexpr std::size_t kHeapAlignment = 32;

void* NewFromHeaps(std::size_t size)
{
    // The host's own threads (a desktop window, an audio device) take the C library's memory, which
    // delete hands back to it, as it lies outside every heap.
    if (VQHostIsThreadMarked())
        return std::malloc(size ? size : 1);
    const char* file;
    int line;
    VQTakeMemoryInfo(&file, &line);
    return VQmalloc(size, file, line);
}

// Constructing into null is undefined, so a plain new without memory stops the program.
void* CheckedNew(void* pMemory)
{
    if (!pMemory)
        ShowCriticalMessage("OUT OF MEMORY");
    return pMemory;
}

void* NewAligned(std::size_t size, std::size_t alignment)
{
    if (alignment <= kHeapAlignment && !VQHostIsThreadMarked())
    {
        void* pMemory = NewFromHeaps(size);
        if (!pMemory || reinterpret_cast<uintptr_t>(pMemory) % alignment == 0)
            return pMemory;
        // A registry heap with a smaller alignment was current.
        VQfree(pMemory);
    }
    // Wider alignments come from the C library; delete hands them back to it, as they lie
    // outside every heap.
    void* pMemory = nullptr;
    if (posix_memalign(&pMemory, alignment < sizeof(void*) ? sizeof(void*) : alignment, size ? size : 1) != 0)
        return nullptr;
    return pMemory;
}

void DeleteToHeaps(void* pMemory)
{
    if (!pMemory)
        return;
    MemoryManager& manager = MemoryManager::Instance();
    if (manager.FindHeap(pMemory))
        manager.Free(pMemory);
    else
        std::free(pMemory);
}
} // namespace

void* operator new(std::size_t size)
{
    return CheckedNew(NewFromHeaps(size));
}

void* operator new[](std::size_t size)
{
    return CheckedNew(NewFromHeaps(size));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return NewFromHeaps(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return NewFromHeaps(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return CheckedNew(NewAligned(size, static_cast<std::size_t>(alignment)));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return CheckedNew(NewAligned(size, static_cast<std::size_t>(alignment)));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewAligned(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewAligned(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* pMemory) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete[](void* pMemory) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete(void* pMemory, const std::nothrow_t&) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete[](void* pMemory, const std::nothrow_t&) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete(void* pMemory, std::size_t) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete[](void* pMemory, std::size_t) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete(void* pMemory, std::align_val_t) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete[](void* pMemory, std::align_val_t) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete(void* pMemory, std::size_t, std::align_val_t) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete[](void* pMemory, std::size_t, std::align_val_t) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete(void* pMemory, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteToHeaps(pMemory);
}

void operator delete[](void* pMemory, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteToHeaps(pMemory);
}
