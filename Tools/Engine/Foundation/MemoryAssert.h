#pragma once
// Private to the memory code.
#include "Tools/Engine/Foundation/Assert.h"

/// An assert that a Skip cannot silence: used where the run cannot sensibly go on unnoticed
/// (out of memory, a heap that does not fit its bank).
#define VQASSERT_ALWAYS(cond, ...)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        int vqAssertAllow = 1;                                                                                         \
        if (!(cond))                                                                                                   \
        {                                                                                                              \
            if (VQAssertFailed(&vqAssertAllow, __FUNCTION__, __FILE__, __LINE__, #cond, __VA_ARGS__))                  \
                VQ_DEBUG_BREAK();                                                                                      \
        }                                                                                                              \
    } while (0)
