#pragma once
// Scalar types, results and memory classes shared by every part of the kit.
#include "Platform/Havok/HavokMath.h"

#include <cstddef>
#include <cstdint>

typedef std::int8_t hkInt8;
typedef std::uint8_t hkUint8;
typedef std::int16_t hkInt16;
typedef std::uint16_t hkUint16;
typedef std::int32_t hkInt32;
typedef std::uint32_t hkUint32;
typedef std::int64_t hkInt64;
typedef std::uint64_t hkUint64;
typedef std::uintptr_t hkUlong;
typedef bool hkBool;

enum hkResult
{
    HK_SUCCESS = 0,
    HK_FAILURE = 1
};

/// What an allocation is for; the kit passes it to the memory object, which may ignore it.
enum HK_MEMORY_CLASS
{
    HK_MEMORY_CLASS_BASE = 0,
    HK_MEMORY_CLASS_ARRAY,
    HK_MEMORY_CLASS_STRING,
    HK_MEMORY_CLASS_STREAM,
    HK_MEMORY_CLASS_WORLD,
    HK_MEMORY_CLASS_ENTITY,
    HK_MEMORY_CLASS_SHAPE,
    HK_MEMORY_CLASS_MAX
};

/// 3x3 matrix as three columns (inertia tensors).
struct hkMatrix3 : public hkRotation
{
    void setZero()
    {
        m_col0.setZero4();
        m_col1.setZero4();
        m_col2.setZero4();
    }
    void setDiagonal(hkReal x, hkReal y, hkReal z)
    {
        setZero();
        m_col0(0) = x;
        m_col1(1) = y;
        m_col2(2) = z;
    }
};

/// The kit's null pointer.
#define HK_NULL nullptr
