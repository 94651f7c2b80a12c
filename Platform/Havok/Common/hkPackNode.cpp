/*
 * Builds and queries the tag tree. The add methods append a typed attribute through NewAttribute
 * and then fill the one store its kind uses: text, ints or reals. Single-value forms pass on to
 * the array forms with a count of 1, so both give the same layout. Appending never looks for an
 * existing name, so callers must keep names unique.
 */
#include "Platform/Havok/Common/hkPackNode.h"

#include <cstring>

int hkPackValue::getCount() const
{
    switch (m_kind)
    {
    case HK_PACK_VALUE_STRING:
        return 1;
    case HK_PACK_VALUE_INT:
    case HK_PACK_VALUE_BOOL:
        return static_cast<int>(m_ints.size());
    case HK_PACK_VALUE_FLOAT:
        return static_cast<int>(m_reals.size());
    case HK_PACK_VALUE_VECTOR:
        // The store is flat, so 8 floats are 2 vectors; below, 32 floats are 2 matrices.
        return static_cast<int>(m_reals.size() / 4);
    case HK_PACK_VALUE_MATRIX:
        return static_cast<int>(m_reals.size() / 16);
    default:
        return 0;
    }
}

const char* hkPackValue::kindName(hkPackValueKind kind)
{
    // Indexed by the enum's value, so the order here must follow hkPackValueKind; values outside
    // the enum fall back to "unknown".
    static const char* const kNames[] = {"none", "string", "int", "float", "bool", "vector", "matrix", "unknown"};
    return kind >= HK_PACK_VALUE_NONE && kind <= HK_PACK_VALUE_UNKNOWN ? kNames[kind] : "unknown";
}

const hkPackAttribute* hkPackNode::findAttribute(const char* name) const
{
    // With duplicate names the first one added wins. The pointer holds only until the attribute
    // list changes.
    for (const hkPackAttribute& attribute : m_attributes)
        if (attribute.m_name == name)
            return &attribute;
    return nullptr;
}

hkPackNode& hkPackNode::addChild(const char* name)
{
    m_children.emplace_back();
    m_children.back().m_name = name;
    // The reference can dangle after the next addChild on this node, since the vector may move its
    // elements; finish one child before adding another.
    return m_children.back();
}

namespace
{
hkPackValue& NewAttribute(hkPackNode& node, const char* name, hkPackValueKind kind)
{
    node.m_attributes.emplace_back();
    node.m_attributes.back().m_name = name;
    node.m_attributes.back().m_value.m_kind = kind;
    return node.m_attributes.back().m_value;
}
} // namespace

void hkPackNode::addString(const char* name, const char* text)
{
    // A std::string must not be assigned a null pointer, hence the substitute.
    NewAttribute(*this, name, HK_PACK_VALUE_STRING).m_text = text ? text : "";
}

void hkPackNode::addInt(const char* name, hkInt32 value)
{
    addInts(name, &value, 1);
}

void hkPackNode::addInts(const char* name, const hkInt32* values, int count)
{
    NewAttribute(*this, name, HK_PACK_VALUE_INT).m_ints.assign(values, values + count);
}

void hkPackNode::addBool(const char* name, bool value)
{
    NewAttribute(*this, name, HK_PACK_VALUE_BOOL).m_ints.assign(1, value ? 1 : 0);
}

void hkPackNode::addReal(const char* name, hkReal value)
{
    addReals(name, &value, 1);
}

void hkPackNode::addReals(const char* name, const hkReal* values, int count)
{
    NewAttribute(*this, name, HK_PACK_VALUE_FLOAT).m_reals.assign(values, values + count);
}

void hkPackNode::addVector(const char* name, const hkVector4& value)
{
    addVectors(name, &value, 1);
}

void hkPackNode::addVectors(const char* name, const hkVector4* values, int count)
{
    hkPackValue& value = NewAttribute(*this, name, HK_PACK_VALUE_VECTOR);
    for (int i = 0; i < count; ++i)
        value.m_reals.insert(value.m_reals.end(), values[i].m_quad, values[i].m_quad + 4);
}

void hkPackNode::addTransform(const char* name, const hkTransform& value)
{
    hkReal m[16];
    value.get4x4ColumnMajor(m);
    // Uses the same column-major order that hkPackElementReader::getTransform hands to
    // set4x4ColumnMajor, so the two must change together.
    NewAttribute(*this, name, HK_PACK_VALUE_MATRIX).m_reals.assign(m, m + 16);
}
