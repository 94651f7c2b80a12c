/*
 * Converts 16-, 32- and 64-bit values between host order and big-endian bytes. The signed and
 * floating-point accessors only reinterpret bits and pass through the unsigned accessor of their
 * width, so the byte order is settled in the three swap functions. No length is checked: the
 * caller must supply as many bytes as the type has.
 */
#pragma once
// Big-endian field access for the console's file formats. The host is little-endian and file
// fields may sit at any offset, so every access goes through memcpy and an explicit swap; file
// bytes are never cast to structures.
#include <cstdint>
#include <cstring>

namespace Endian
{
inline uint16_t Swap16(uint16_t v)
{
    // The operands are promoted to int, so v << 8 keeps bits above 16 until the cast drops them:
    // 0x1234 gives 0x12 | 0x123400, cut to 0x3412.
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

inline uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

inline uint64_t Swap64(uint64_t v)
{
    // The low half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(Swap32(static_cast<uint32_t>(v))) << 32) | Swap32(static_cast<uint32_t>(v >> 32));
}

inline uint16_t ReadBigU16(const void* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return Swap16(v);
}

inline uint32_t ReadBigU32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return Swap32(v);
}

inline uint64_t ReadBigU64(const void* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return Swap64(v);
}

inline int16_t ReadBigS16(const void* p)
{
    return static_cast<int16_t>(ReadBigU16(p));
}

inline int32_t ReadBigS32(const void* p)
{
    return static_cast<int32_t>(ReadBigU32(p));
}

inline float ReadBigF32(const void* p)
{
    // The swap stays in an integer; bytes in the wrong order could form a NaN that a float load
    // may change.
    uint32_t bits = ReadBigU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

inline double ReadBigF64(const void* p)
{
    uint64_t bits = ReadBigU64(p);
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

inline void WriteBigU16(void* p, uint16_t v)
{
    v = Swap16(v);
    std::memcpy(p, &v, sizeof(v));
}

inline void WriteBigU32(void* p, uint32_t v)
{
    v = Swap32(v);
    std::memcpy(p, &v, sizeof(v));
}

inline void WriteBigU64(void* p, uint64_t v)
{
    v = Swap64(v);
    std::memcpy(p, &v, sizeof(v));
}

inline void WriteBigS16(void* p, int16_t v)
{
    WriteBigU16(p, static_cast<uint16_t>(v));
}

inline void WriteBigS32(void* p, int32_t v)
{
    WriteBigU32(p, static_cast<uint32_t>(v));
}

inline void WriteBigF32(void* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    WriteBigU32(p, bits);
}

inline void WriteBigF64(void* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    WriteBigU64(p, bits);
}
} // namespace Endian
