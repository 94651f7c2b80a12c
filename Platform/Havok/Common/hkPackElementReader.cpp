/*
 * Reads the attributes of one pack element by name and checks them as it goes. The typed getters
 * go through take, which finds the attribute, marks it as read and checks its kind; the getters
 * then check count, range or finiteness before they write the output. Faults clear one shared
 * flag, and only the first is reported, since later ones are often its consequences. Call finish
 * after the last getter, because it treats whatever is still unmarked as unknown. The node is held
 * by reference and must outlive the reader.
 */
#include "Platform/Havok/Common/hkPackElementReader.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Common/hkLoader.h"

#include <cmath>
#include <cstdio>

hkPackElementReader::hkPackElementReader(const hkPackNode& node) : m_node(node), m_read(node.m_attributes.size(), false)
{
}

void hkPackElementReader::fail(const char* what)
{
    if (m_ok)
        HK_ERROR(HK_PACK_ERROR, "kit pack: \"%s\": %s", m_node.m_name.c_str(), what);
    m_ok = false;
}

// Null means either an absent optional attribute or a fault, so getters simply leave their output
// alone; the flag tells the two apart.
const hkPackValue* hkPackElementReader::take(const char* name, hkPackValueKind kind, bool required)
{
    for (size_t i = 0; i < m_node.m_attributes.size(); ++i)
    {
        if (m_node.m_attributes[i].m_name != name)
            continue;
        // Marked before the kind check, and only for the first match. A second attribute of the
        // same name stays unmarked, so finish refuses the element.
        m_read[i] = true;
        const hkPackValue& value = m_node.m_attributes[i].m_value;
        if (value.m_kind != kind)
        {
            if (m_ok)
                HK_ERROR(HK_PACK_ERROR, "kit pack: \"%s\" attribute \"%s\" is of kind %s, not %s",
                         m_node.m_name.c_str(), name, hkPackValue::kindName(value.m_kind), hkPackValue::kindName(kind));
            m_ok = false;
            return nullptr;
        }
        return &value;
    }
    if (required)
    {
        if (m_ok)
            HK_ERROR(HK_PACK_ERROR, "kit pack: \"%s\" has no attribute \"%s\"", m_node.m_name.c_str(), name);
        m_ok = false;
    }
    return nullptr;
}

// One NaN or infinity rejects the whole array; an empty array passes.
bool hkPackElementReader::finite(const char* name, const std::vector<float>& reals)
{
    for (float r : reals)
        if (!std::isfinite(r))
        {
            if (m_ok)
                HK_ERROR(HK_PACK_ERROR, "kit pack: \"%s\" attribute \"%s\" is not finite", m_node.m_name.c_str(), name);
            m_ok = false;
            return false;
        }
    return true;
}

namespace
{
bool CountIs(hkPackElementReader& reader, const char* name, const hkPackValue& value, int count)
{
    // Counts are in elements, not floats: a vector attribute with 8 floats counts as 2 and is
    // refused where 1 is wanted.
    if (value.getCount() == count)
        return true;
    char text[160];
    std::snprintf(text, sizeof(text), "attribute \"%s\" holds %d values, not %d", name, value.getCount(), count);
    reader.fail(text);
    return false;
}
} // namespace

void hkPackElementReader::getString(const char* name, std::string& out, bool required)
{
    if (const hkPackValue* value = take(name, HK_PACK_VALUE_STRING, required))
        out = value->m_text;
}

void hkPackElementReader::getInt(const char* name, int& out, bool required)
{
    const hkPackValue* value = take(name, HK_PACK_VALUE_INT, required);
    if (value && CountIs(*this, name, *value, 1))
        out = value->m_ints[0];
}

void hkPackElementReader::getIntInRange(const char* name, int& out, int min, int max, bool required)
{
    // Starting from the caller's value means that an absent attribute has its default checked as
    // well: with out = 5 and a range of 0 to 3, the read fails although nothing was stored. On
    // failure out keeps its old value.
    int v = out;
    getInt(name, v, required);
    if (v < min || v > max)
    {
        char text[160];
        std::snprintf(text, sizeof(text), "attribute \"%s\" is %d, outside %d to %d", name, v, min, max);
        fail(text);
        return;
    }
    out = v;
}

void hkPackElementReader::getBool(const char* name, bool& out, bool required)
{
    const hkPackValue* value = take(name, HK_PACK_VALUE_BOOL, required);
    if (value && CountIs(*this, name, *value, 1))
        out = value->m_ints[0] != 0;
}

void hkPackElementReader::getReal(const char* name, hkReal& out, bool required)
{
    const hkPackValue* value = take(name, HK_PACK_VALUE_FLOAT, required);
    if (value && CountIs(*this, name, *value, 1) && finite(name, value->m_reals))
        out = value->m_reals[0];
}

void hkPackElementReader::getVector(const char* name, hkVector4& out, bool required)
{
    const hkPackValue* value = take(name, HK_PACK_VALUE_VECTOR, required);
    // The count must pass before the indexing below: a count of 1 guarantees that four floats are
    // there.
    if (value && CountIs(*this, name, *value, 1) && finite(name, value->m_reals))
        out.set(value->m_reals[0], value->m_reals[1], value->m_reals[2], value->m_reals[3]);
}

void hkPackElementReader::getTransform(const char* name, hkTransform& out, bool required)
{
    const hkPackValue* value = take(name, HK_PACK_VALUE_MATRIX, required);
    // A count of 1 means there are sixteen floats behind the pointer handed over.
    if (value && CountIs(*this, name, *value, 1) && finite(name, value->m_reals))
        out.set4x4ColumnMajor(value->m_reals.data());
}

void hkPackElementReader::getInts(const char* name, std::vector<int>& out, int multipleOf, bool required)
{
    const hkPackValue* value = take(name, HK_PACK_VALUE_INT, required);
    if (!value)
        return;
    // With multipleOf 3, 7 values leave a remainder of 1 and fail, while 6 or none pass.
    // multipleOf must not be 0, as it is the divisor.
    if (value->getCount() % multipleOf != 0)
    {
        fail("an int array's length does not fit its records");
        return;
    }
    out.assign(value->m_ints.begin(), value->m_ints.end());
}

void hkPackElementReader::getReals(const char* name, std::vector<float>& out, int multipleOf, bool required)
{
    const hkPackValue* value = take(name, HK_PACK_VALUE_FLOAT, required);
    if (!value || !finite(name, value->m_reals))
        return;
    if (value->getCount() % multipleOf != 0)
    {
        fail("a float array's length does not fit its records");
        return;
    }
    out = value->m_reals;
}

void hkPackElementReader::getVectors(const char* name, hkArray<hkVector4>& out, bool required)
{
    const hkPackValue* value = take(name, HK_PACK_VALUE_VECTOR, required);
    if (!value || !finite(name, value->m_reals))
        return;
    // Cleared only after the checks, so a refused attribute leaves the old contents, while a
    // present but empty one empties the array.
    out.clear();
    for (int i = 0; i < value->getCount(); ++i)
    {
        hkVector4 v;
        // Vector i starts at float 4 * i, so the second one takes floats 4 to 7.
        v.set(value->m_reals[4 * i], value->m_reals[4 * i + 1], value->m_reals[4 * i + 2], value->m_reals[4 * i + 3]);
        out.pushBack(v);
    }
}

bool hkPackElementReader::finish()
{
    // Stops at the first unread attribute, and does not look at all after an earlier fault,
    // because getters skipped by the caller would then show up as false unknowns. Child elements
    // are not checked here.
    for (size_t i = 0; m_ok && i < m_read.size(); ++i)
        if (!m_read[i])
        {
            HK_ERROR(HK_PACK_ERROR, "kit pack: unknown attribute \"%s\" of \"%s\"",
                     m_node.m_attributes[i].m_name.c_str(), m_node.m_name.c_str());
            m_ok = false;
        }
    if (m_ok && m_node.m_value.m_kind != HK_PACK_VALUE_NONE)
        fail("the element holds a value");
    return m_ok;
}
