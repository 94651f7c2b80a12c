#pragma once
// Copies of texts in the kit's memory.
#include "Platform/Havok/Common/hkMemory.h"

#include <cstring>

/// A copy of `text` (null stays null).
inline char* hkStringDup(const char* text)
{
    if (!text)
        return nullptr;
    int size = static_cast<int>(std::strlen(text)) + 1;
    char* copy = static_cast<char*>(hkMemAlloc(size, HK_MEMORY_CLASS_STRING));
    std::memcpy(copy, text, static_cast<std::size_t>(size));
    return copy;
}

/// Frees a copy made by hkStringDup.
inline void hkStringFree(char* text)
{
    if (text)
        hkMemFree(text, static_cast<int>(std::strlen(text)) + 1, HK_MEMORY_CLASS_STRING);
}
