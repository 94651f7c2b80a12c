#pragma once
// What the container templates share: the rule on item types, and item arrays made in the engine's
// heaps. Arrays come from VQmalloc (not the global new) so that a container's memory is in the heap
// it is bound to even in programs that keep the C library's allocator.
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <new>
#include <type_traits>

/// Containers move items between arrays with a bitwise copy and destroy every slot of an array they
/// release, moved-from slots included. That is a valid move for trivially copyable types; a type that
/// is not, but whose bitwise copy is a move and whose destructor does nothing the copy would
/// duplicate, opts in with a specialisation deriving from std::true_type.
template <typename T> struct ContainerRelocatable : std::is_trivially_copyable<T>
{
};

/// `count` default-constructed items (like array new) in the calling thread's current heap; `file`
/// and `line` attribute the memory. Running out of every heap is fatal, as for a plain new.
template <typename T> T* ContainerAllocItems(int count, const char* file, int line)
{
    void* pMemory = VQmalloc(static_cast<unsigned long>(count) * sizeof(T), file, line);
    if (!pMemory)
        ShowCriticalMessage("OUT OF MEMORY");
    T* pItems = static_cast<T*>(pMemory);
    for (int i = 0; i < count; ++i)
        new (&pItems[i]) T;
    return pItems;
}

/// Destroys every slot (like array delete) and returns the memory to its heap. Null does nothing.
template <typename T> void ContainerFreeItems(T* pItems, int count)
{
    if (!pItems)
        return;
    for (int i = 0; i < count; ++i)
        pItems[i].~T();
    VQfree(pItems);
}

/// What an access with a bad index gets after its assert is continued: a value-initialised item
/// outside every container, so that the caller neither reads nor writes past an array.
template <typename T> T& ContainerScratchItem()
{
    static T s_Item;
    s_Item = T();
    return s_Item;
}
