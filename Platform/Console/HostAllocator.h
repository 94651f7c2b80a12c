#pragma once
// An allocator on the C library's heap, for the stand-ins' own working memory (the software
// graphics processor's queues and caches). That memory is the host's: on the console the hardware
// has it. It must not come out of the console heaps that the game programs route operator new to,
// whose sizes match the console's. It must also not need a heap scope on the stand-ins' worker
// threads, which have none.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

template <class T> struct HostAllocator
{
    using value_type = T;

    HostAllocator() = default;
    template <class U> HostAllocator(const HostAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* p = std::malloc(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
};

template <class T, class U> bool operator==(const HostAllocator<T>&, const HostAllocator<U>&) { return true; }
template <class T, class U> bool operator!=(const HostAllocator<T>&, const HostAllocator<U>&) { return false; }

/// A vector in host memory.
template <class T> using HostVector = std::vector<T, HostAllocator<T>>;
