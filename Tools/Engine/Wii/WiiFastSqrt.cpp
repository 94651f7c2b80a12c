#include "Tools/Engine/Foundation/FastSqrt.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

float VQRSqrtEstimate(float x)
{
    if (x != x)
        return x;
    if (x == 0.0f)
        return std::signbit(x) ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (x < 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    if (x == std::numeric_limits<float>::infinity())
        return 0.0f;

    // Every float, denormals included, is a normal double: seed from the double's exponent, refine
    // three times (relative error 3e-2, 2e-3, 5e-6, 4e-11), then round once to float.
    double d = x;
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof(bits));
    bits = 0x5fe6eb50c7b537a9ull - (bits >> 1);
    double y;
    std::memcpy(&y, &bits, sizeof(y));
    for (int i = 0; i < 3; ++i)
        y = y * (1.5 - (0.5 * d * y) * y);
    return (float)y;
}

float _FrSqrt(float x)
{
    float y = VQRSqrtEstimate(x);
    float r = 0.5f * y * (3.0f - (x * y) * y);
    if (r >= 0.0f)
        return r;
    return x;
}

float _FSqrt(float x)
{
    return x * _FrSqrt(x);
}
