/*
 * Converts packs between binary XML bytes and the kit's tree of hkPackNode. Decoding wraps the
 * bytes in a MemoryInputStream, loads them into an XMLReader and walks the tags recursively,
 * copying names, attributes and children into the tree. Encoding first builds the complete tag
 * tree in an XMLBuilder, then writes it through a stream that appends to the caller's vector. The
 * recursive helpers return false on failure, and the first failure ends the whole conversion.
 */
#include "Tools/Engine/Data/KitPackCodec.h"

#include "Tools/Engine/Data/BXMLFormat.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstring>

namespace
{
// Growing output for the builder's writer.
class VectorOutputStream : public ISeekableOutputStream
{
public:
    // Bytes already in the vector are kept: writing starts at its end, and that point becomes
    // offset 0 for Tell() and Seek(). With 16 bytes present, a 4-byte write lands at index 16 and
    // Tell() then gives 4.
    explicit VectorOutputStream(std::vector<char>& bytes) : m_Bytes(bytes), m_Base(bytes.size()), m_Pos(bytes.size()) {}
    void Close() override {}
    int Write(const void* pBuffer, int numBytes) override
    {
        m_Last = 0;
        if (numBytes < 0)
            return 0;
        // Grows only when the write passes the end, so going back with Seek() and rewriting
        // earlier bytes leaves the size alone.
        if (m_Pos + static_cast<size_t>(numBytes) > m_Bytes.size())
            m_Bytes.resize(m_Pos + static_cast<size_t>(numBytes));
        // An empty write at the end must skip this, since m_Pos is then no valid index into the
        // vector.
        if (numBytes > 0)
            std::memcpy(&m_Bytes[m_Pos], pBuffer, static_cast<size_t>(numBytes));
        m_Pos += static_cast<size_t>(numBytes);
        m_Last = numBytes;
        return 1;
    }
    int GetLastNumBytesWritten() override { return m_Last; }
    int Seek(SeekOrigin origin, int numBytes) override
    {
        long long base = origin == SeekOrigin_Start     ? static_cast<long long>(m_Base)
                         : origin == SeekOrigin_Current ? static_cast<long long>(m_Pos)
                                                        : static_cast<long long>(m_Bytes.size());
        long long pos = base + numBytes;
        // The end itself is a valid target, where the next write appends. A target outside the
        // stream's own bytes fails and leaves the position unchanged, so no gap can form and bytes
        // before m_Base are not reached.
        if (pos < static_cast<long long>(m_Base) || pos > static_cast<long long>(m_Bytes.size()))
            return 0;
        m_Pos = static_cast<size_t>(pos);
        return 1;
    }
    unsigned int Tell() override { return static_cast<unsigned int>(m_Pos - m_Base); }

private:
    std::vector<char>& m_Bytes;
    size_t m_Base;
    size_t m_Pos;
    int m_Last = 0;
};

// Turns the value's size in bytes into elements, so 12 bytes of a 4-byte type give 3. A type
// without a positive size counts as empty, which also avoids dividing by zero.
int ElementCount(XMLReader& reader, unsigned long attrib, int type)
{
    int size = BXMLElementSize(type);
    return size > 0 ? reader.GetAttribValueSize(attrib) / size : 0;
}

// One attribute's value; kinds the kit does not use become UNKNOWN so the kit refuses them by name.
bool ReadAttribute(XMLReader& reader, unsigned long attrib, hkPackValue& value)
{
    if (reader.IsStringValueType(attrib))
    {
        value.m_kind = HK_PACK_VALUE_STRING;
        const char* text = reader.GetAttribValueString(attrib);
        value.m_text = text ? text : "";
        return true;
    }
    // Both kinds land in m_ints, so m_kind is what tells them apart later when WriteAttribute
    // picks the binary type.
    if (reader.IsIntValueType(attrib) || reader.IsBOOLValueType(attrib))
    {
        bool isBool = reader.IsBOOLValueType(attrib);
        int count = ElementCount(reader, attrib, isBool ? XMLVal_BOOL : XMLVal_INT);
        value.m_kind = isBool ? HK_PACK_VALUE_BOOL : HK_PACK_VALUE_INT;
        value.m_ints.resize(static_cast<size_t>(count));
        if (count == 0)
            return true;
        return isBool ? reader.GetAttribValueBOOL(attrib, value.m_ints.data(), count)
                      : reader.GetAttribValue(attrib, value.m_ints.data(), count);
    }
    if (reader.IsFloatValueType(attrib))
    {
        int count = ElementCount(reader, attrib, XMLVal_FLOAT);
        value.m_kind = HK_PACK_VALUE_FLOAT;
        value.m_reals.resize(static_cast<size_t>(count));
        return count == 0 || reader.GetAttribValue(attrib, value.m_reals.data(), count);
    }
    if (reader.IsVector4ValueType(attrib))
    {
        int count = ElementCount(reader, attrib, XMLVal_VECTOR);
        std::vector<Vector> vectors(static_cast<size_t>(count));
        if (count > 0 && !reader.GetAttribValue(attrib, vectors.data(), count))
            return false;
        value.m_kind = HK_PACK_VALUE_VECTOR;
        for (const Vector& v : vectors)
            value.m_reals.insert(value.m_reals.end(), {v.vector.x, v.vector.y, v.vector.z, v.constant});
        return true;
    }
    if (reader.IsMatrix44ValueType(attrib))
    {
        // The engine's matrices keep the four rows' x, y and z; a pack's matrices are transforms, whose
        // fourth column is (0, 0, 0, 1).
        int count = ElementCount(reader, attrib, XMLVal_MATRIX44);
        std::vector<Matrix> matrices(static_cast<size_t>(count));
        if (count > 0 && !reader.GetAttribValue(attrib, matrices.data(), count))
            return false;
        value.m_kind = HK_PACK_VALUE_MATRIX;
        for (const Matrix& m : matrices)
            for (int row = 0; row < 4; ++row)
            {
                Vector r;
                m.GetRow(row, &r);
                // Each matrix adds 16 reals, row by row; a last row of (5, 6, 7) is stored as 5,
                // 6, 7, 1.
                value.m_reals.insert(value.m_reals.end(), {r.vector.x, r.vector.y, r.vector.z, row == 3 ? 1.0f : 0.0f});
            }
        return true;
    }
    value.m_kind = HK_PACK_VALUE_UNKNOWN;
    return true;
}

bool ReadTag(XMLReader& reader, void* tag, hkPackNode& node, int depth)
{
    // The root is depth 0, so depths 0 to 64 pass and a tag at depth 65 fails the whole decode.
    // The limit also bounds the recursion, and with it the stack.
    if (depth > KitPackCodec::MAX_DEPTH)
        return false;
    int nameLength = reader.GetTagNameLength(tag);
    std::vector<char> name(static_cast<size_t>(nameLength) + 1, '\0');
    if (!reader.GetTagName(tag, name.data(), nameLength + 1))
        return false;
    node.m_name = name.data();
    // The text of an element is not copied, only noted as UNKNOWN, which makes WriteTag refuse the
    // node.
    node.m_value.m_kind = reader.HasValue(tag) ? HK_PACK_VALUE_UNKNOWN : HK_PACK_VALUE_NONE;

    // Searches are few: gather each list and close its search before going deeper.
    std::vector<unsigned long> attributes;
    int searchID = -1;
    for (unsigned long a = reader.OpenAttribSearch(tag, nullptr, &searchID); a; a = reader.GetNextAttrib(searchID))
        attributes.push_back(a);
    reader.CloseAttribSearch(searchID);
    for (unsigned long a : attributes)
    {
        hkPackAttribute attribute;
        int length = reader.GetAttribNameLength(a);
        std::vector<char> attributeName(static_cast<size_t>(length) + 1, '\0');
        if (!reader.GetAttribName(a, attributeName.data(), length + 1))
            return false;
        attribute.m_name = attributeName.data();
        if (!ReadAttribute(reader, a, attribute.m_value))
            return false;
        node.m_attributes.push_back(std::move(attribute));
    }

    std::vector<void*> children;
    searchID = -1;
    for (void* child = reader.OpenChildSearch(tag, nullptr, &searchID); child; child = reader.GetNextChild(searchID))
        children.push_back(child);
    reader.CloseChildSearch(searchID);
    // Sized once before recursing, so the reference to each child handed to ReadTag stays valid
    // while its subtree is filled.
    node.m_children.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i)
        if (!ReadTag(reader, children[i], node.m_children[i], depth + 1))
            return false;
    return true;
}

bool WriteAttribute(XMLBuilder& builder, void* tag, const hkPackAttribute& attribute)
{
    const hkPackValue& value = attribute.m_value;
    const char* name = attribute.m_name.c_str();
    int count = value.getCount();
    if (value.m_kind == HK_PACK_VALUE_STRING)
        return builder.AddAttrib(tag, name, value.m_text.c_str()) != 0;
    int type = value.m_kind == HK_PACK_VALUE_INT      ? XMLVal_INT
               : value.m_kind == HK_PACK_VALUE_BOOL   ? XMLVal_BOOL
               : value.m_kind == HK_PACK_VALUE_FLOAT  ? XMLVal_FLOAT
               : value.m_kind == HK_PACK_VALUE_VECTOR ? XMLVal_VECTOR
               : value.m_kind == HK_PACK_VALUE_MATRIX ? XMLVal_MATRIX44
                                                      : XMLVal_NONE;
    // NONE and UNKNOWN end up here, so a tree holding an attribute that ReadAttribute could not
    // classify cannot be encoded.
    if (type == XMLVal_NONE)
        return false;
    // Made as an int attribute, then given its elements in host order.
    int zero = 0;
    unsigned long attrib = builder.AddAttrib(tag, name, &zero, 1);
    if (!attrib)
        return false;
    // INT and BOOL elements are in m_ints and the real kinds in m_reals, so whichever is filled is
    // the source.
    const void* elements = value.m_ints.empty() ? static_cast<const void*>(value.m_reals.data()) : value.m_ints.data();
    return builder.SetAttribValueRaw(attrib, type, count > 0 ? elements : nullptr, count);
}

// Adds the tag before its attributes and children because both need its handle. The root is added
// with a null parent.
bool WriteTag(XMLBuilder& builder, void* parent, const hkPackNode& node)
{
    void* tag = builder.AddTag(parent, node.m_name.c_str());
    if (!tag || node.m_value.m_kind != HK_PACK_VALUE_NONE)
        return false;
    for (const hkPackAttribute& attribute : node.m_attributes)
        if (!WriteAttribute(builder, tag, attribute))
            return false;
    for (const hkPackNode& child : node.m_children)
        if (!WriteTag(builder, tag, child))
            return false;
    return true;
}
} // namespace

hkBool KitPackCodec::decode(const void* bytes, int numBytes, hkPackNode& rootOut)
{
    if (!bytes || numBytes <= 0)
        return false;
    MemoryInputStream in;
    in.Initialize(const_cast<char*>(static_cast<const char*>(bytes)), numBytes);
    XMLReader reader;
    if (!reader.LoadFromBXML(&in))
        return false;
    void* root = reader.GetRootTag();
    // Cleared only after the load succeeds, so bytes that fail to load leave rootOut untouched; a
    // failure inside ReadTag can leave it partly filled.
    rootOut = hkPackNode();
    return root && ReadTag(reader, root, rootOut, 0);
}

hkBool KitPackCodec::encode(const hkPackNode& root, hkBool compressed, std::vector<char>& bytesOut)
{
    XMLBuilder builder;
    // The tree is complete before output begins, so a node that cannot be written fails here with
    // bytesOut unchanged.
    if (!WriteTag(builder, nullptr, root))
        return false;
    VectorOutputStream out(bytesOut);
    return builder.WriteBinaryXML(&out, compressed ? ICompression::COMPLEVEL_NORMAL : ICompression::COMPLEVEL_NONE) !=
           0;
}

// The static codec is built on the first call and lives until the program ends; later calls
// install the same object again.
KitPackCodec* KitPackCodec::InstallDefault()
{
    static KitPackCodec s_Codec;
    hkPackCodec::setInstance(&s_Codec);
    return &s_Codec;
}
