#pragma once
// Reads one element of a kit pack strictly: each attribute asked for must have the asked kind and
// count, reals must be finite, and `finish` refuses any attribute nobody asked for. Every refusal
// is a kit error naming the element and the attribute; after the first, the reader reports failure.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkPackNode.h"

class hkPackElementReader
{
public:
    explicit hkPackElementReader(const hkPackNode& node);

    /// Optional attributes leave `out` as it was when absent; required ones fail.
    void getString(const char* name, std::string& out, bool required = false);
    void getInt(const char* name, int& out, bool required = false);
    /// An int within [min, max].
    void getIntInRange(const char* name, int& out, int min, int max, bool required = false);
    void getBool(const char* name, bool& out, bool required = false);
    void getReal(const char* name, hkReal& out, bool required = false);
    void getVector(const char* name, hkVector4& out, bool required = false);
    void getTransform(const char* name, hkTransform& out, bool required = false);
    /// Arrays of any length, `multipleOf` elements at a time.
    void getInts(const char* name, std::vector<int>& out, int multipleOf = 1, bool required = false);
    void getReals(const char* name, std::vector<float>& out, int multipleOf = 1, bool required = false);
    void getVectors(const char* name, hkArray<hkVector4>& out, bool required = false);

    /// Reports a fault of the element's content in the same form.
    void fail(const char* what);
    /// Refuses attributes nobody read. True when the element was read without fault.
    bool finish();
    bool ok() const { return m_ok; }
    const hkPackNode& node() const { return m_node; }

private:
    const hkPackValue* take(const char* name, hkPackValueKind kind, bool required);
    bool finite(const char* name, const std::vector<float>& reals);

    const hkPackNode& m_node;
    std::vector<bool> m_read;
    bool m_ok = true;
};
