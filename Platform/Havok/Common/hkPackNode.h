#pragma once
// The tag tree of a kit pack: what the pack codec makes of a pack's bytes and what it writes back.
// The kit reads and writes packs only as this tree, so it never parses bytes itself. KitPack.md in
// this folder describes the container.
#include "Platform/Havok/Common/hkBaseTypes.h"

#include <string>
#include <vector>

/// The typed values a pack holds (the binary XML value kinds the kit uses).
enum hkPackValueKind
{
    HK_PACK_VALUE_NONE = 0,
    HK_PACK_VALUE_STRING,
    HK_PACK_VALUE_INT,    // 32-bit signed, any count
    HK_PACK_VALUE_FLOAT,  // any count
    HK_PACK_VALUE_BOOL,   // any count, 0 or 1
    HK_PACK_VALUE_VECTOR, // four floats each
    HK_PACK_VALUE_MATRIX, // sixteen floats each, by rows
    HK_PACK_VALUE_UNKNOWN // a kind the kit does not use (the codec keeps no content)
};

struct hkPackValue
{
    hkPackValueKind m_kind = HK_PACK_VALUE_NONE;
    std::string m_text;          // STRING
    std::vector<hkInt32> m_ints; // INT, BOOL
    std::vector<float> m_reals;  // FLOAT, VECTOR, MATRIX

    /// Elements: characters are one string; vectors and matrices count as one each.
    int getCount() const;
    static const char* kindName(hkPackValueKind kind);
};

struct hkPackAttribute
{
    std::string m_name;
    hkPackValue m_value;
};

struct hkPackNode
{
    std::string m_name;
    hkPackValue m_value;
    std::vector<hkPackAttribute> m_attributes;
    std::vector<hkPackNode> m_children;

    /// Null when absent.
    const hkPackAttribute* findAttribute(const char* name) const;
    hkPackNode& addChild(const char* name);
    void addString(const char* name, const char* text);
    void addInt(const char* name, hkInt32 value);
    void addInts(const char* name, const hkInt32* values, int count);
    void addBool(const char* name, bool value);
    void addReal(const char* name, hkReal value);
    void addReals(const char* name, const hkReal* values, int count);
    void addVector(const char* name, const hkVector4& value);
    void addVectors(const char* name, const hkVector4* values, int count);
    /// A transform as a matrix: rows are the rotation's columns, then the translation.
    void addTransform(const char* name, const hkTransform& value);
};
