#pragma once
// Four 32-bit lanes through the compiler's vector extensions (GCC and Clang), for loops that handle four pixels
// at a time; code using them keeps a one-pixel loop for the rest and for other compilers, with the same results.
#include "Platform/Console/Types.h"

#if defined(__GNUC__)
#define GX_HAS_VECTOR 1
typedef u32 GXU32x4 __attribute__((vector_size(16)));
typedef s32 GXS32x4 __attribute__((vector_size(16)));

inline GXU32x4 GXLoad4(const u32* p)
{
    GXU32x4 v;
    __builtin_memcpy(&v, p, sizeof(v));
    return v;
}

inline void GXStore4(u32* p, GXU32x4 v)
{
    __builtin_memcpy(p, &v, sizeof(v));
}

inline GXU32x4 GXSplat4(u32 v)
{
    return GXU32x4{v, v, v, v};
}
#else
#define GX_HAS_VECTOR 0
#endif
