#pragma once
// The console's paired-single float/integer conversions, as plain saturating casts on the host.
#include "Platform/Console/Types.h"

/// Saturating float to u8: below 0 (and NaN) gives 0, above 255 gives 255, otherwise truncates.
inline u8 OSf32tou8(f32 in)
{
    if (!(in > 0.0f))
        return 0;
    if (in >= 255.0f)
        return 255;
    return (u8)in;
}

inline u16 OSf32tou16(f32 in)
{
    if (!(in > 0.0f))
        return 0;
    if (in >= 65535.0f)
        return 65535;
    return (u16)in;
}

inline s16 OSf32tos16(f32 in)
{
    if (in != in)
        return 0;
    if (in <= -32768.0f)
        return -32768;
    if (in >= 32767.0f)
        return 32767;
    return (s16)in;
}
