/*
 * Turns a tree of tags into document bytes in two passes. The first flattens the tree into a tag
 * list and an attribute list linked by index; the second pools strings, places values, writes the
 * body and puts the header before it. The lists hold pointers into the caller's tree, which must
 * stay unchanged until the write returns. Strings must all be pooled before the body is started,
 * because records refer to them by index.
 */
#pragma once
// Builds binary XML documents for tests, the fuzz corpus and benchmarks: a small tree description
// laid out the way the system's writer lays documents out (depth-first tag blocks, attribute values
// first in the binary heap), in any version from 1000 to 1004, plain or with a compressed body.
#include "Tools/Engine/Foundation/Endian.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace BXMLTest
{
typedef std::vector<unsigned char> Bytes;

/// A typed value: `type` is the format's type code, `count` its element count (bytes for binary),
/// `data` the big-endian element bytes, `text` the string of a string value.
struct Value
{
    // 0 means no value, 1 a string kept in the text, and 2 or above element bytes kept in the
    // data.
    int type = 0;
    int count = 0;
    Bytes data;
    std::string text;

    static Value None() { return Value(); }
    static Value String(const std::string& text)
    {
        Value v;
        v.type = 1;
        v.text = text;
        return v;
    }
    static Value Binary(const Bytes& bytes)
    {
        Value v;
        v.type = 2;
        v.count = static_cast<int>(bytes.size());
        v.data = bytes;
        return v;
    }
    // The count is in elements, not words: 8 words at 4 per element give a count of 2 and 32 bytes
    // of data. The word count should be a multiple of the element size, since the division drops a
    // remainder.
    static Value Words(int type, const std::vector<unsigned int>& words, int wordsPerElement)
    {
        Value v;
        v.type = type;
        v.count = static_cast<int>(words.size()) / wordsPerElement;
        v.data.resize(words.size() * 4);
        for (size_t i = 0; i < words.size(); ++i)
            Endian::WriteBigU32(&v.data[i * 4], words[i]);
        return v;
    }
    static Value Floats(int type, const std::vector<float>& floats, int floatsPerElement)
    {
        std::vector<unsigned int> words(floats.size());
        // Copies the bit pattern rather than converting the number: 1.0f becomes the word
        // 0x3F800000, stored as 3F 80 00 00.
        for (size_t i = 0; i < floats.size(); ++i)
            std::memcpy(&words[i], &floats[i], 4);
        return Words(type, words, floatsPerElement);
    }
    static Value Ints(const std::vector<int>& ints)
    {
        // Negative numbers wrap to their two's complement word, so -1 is stored as FF FF FF FF.
        return Words(3, std::vector<unsigned int>(ints.begin(), ints.end()), 1);
    }
    static Value UInts(const std::vector<unsigned int>& uints) { return Words(4, uints, 1); }
    // Each bool takes a full 4-byte word, and the number given is stored as it is, not reduced to
    // 0 or 1.
    static Value Bools(const std::vector<int>& ints)
    {
        return Words(11, std::vector<unsigned int>(ints.begin(), ints.end()), 1);
    }
    static Value Float(const std::vector<float>& floats) { return Floats(5, floats, 1); }
    static Value Vectors(const std::vector<float>& xyzw) { return Floats(7, xyzw, 4); }
    static Value Vector3cs(const std::vector<float>& xyz) { return Floats(10, xyz, 3); }
    static Value Quaternions(const std::vector<float>& xyzw) { return Floats(12, xyzw, 4); }
    static Value Matrices(const std::vector<float>& rows) { return Floats(8, rows, 16); }
    // Elements are 8 bytes wide, so they are written directly instead of going through the 4-byte
    // words.
    static Value Doubles(const std::vector<double>& doubles)
    {
        Value v;
        v.type = 6;
        v.count = static_cast<int>(doubles.size());
        v.data.resize(doubles.size() * 8);
        for (size_t i = 0; i < doubles.size(); ++i)
            Endian::WriteBigF64(&v.data[i * 8], doubles[i]);
        return v;
    }
};

struct Attrib
{
    std::string name;
    Value value;
};

struct Tag
{
    std::string name;
    Value value;
    std::vector<Attrib> attribs;
    std::vector<Tag> children;

    Tag() {}
    explicit Tag(const std::string& n, const Value& v = Value()) : name(n), value(v) {}
    // Stores a copy, so finish the child before adding it. The return value is this tag, not the
    // child: chained calls add siblings.
    Tag& Add(const Tag& child)
    {
        children.push_back(child);
        return *this;
    }
    Tag& Attr(const std::string& n, const Value& v)
    {
        attribs.push_back(Attrib{n, v});
        return *this;
    }
};

struct Options
{
    int version = 1004;
    /// zlib level for a compressed body; -1 writes it plain.
    int compressLevel = -1;
    /// Versions 1003 and 1004: the extension count and the bytes that follow its length.
    int extensionCount = 0;
    Bytes extension;
};

class Writer
{
public:
    static Bytes Write(const Tag& root, const Options& options = Options())
    {
        Writer w(options.version);
        w.Layout(root);
        return w.Finish(options);
    }

private:
    // The two indices point into the writer's flat tag and attribute lists, and become the links
    // stored in the file.
    struct TagRecord
    {
        const Tag* tag;
        int firstChild;
        int firstAttrib;
    };

    explicit Writer(int version) : m_Version(version) {}

    // Equal strings share one index, given at first use: "a", "b", "a" yield 0, 1, 0.
    int Intern(const std::string& text)
    {
        auto found = m_StringIndex.find(text);
        if (found != m_StringIndex.end())
            return found->second;
        int index = static_cast<int>(m_Strings.size());
        m_Strings.push_back(text);
        m_StringIndex[text] = index;
        return index;
    }

    void Layout(const Tag& root)
    {
        m_Tags.push_back(TagRecord{&root, 0, 0});
        Visit(0);
    }

    // Appends all children of a tag as one block before descending, since a record stores only the
    // first child and a count. For a root with children A and B, where A has a child C, the order
    // is root 0, A 1, B 2, C 3; A's first child is 3. A childless tag gets the list's current
    // length, with a count of 0.
    void Visit(size_t index)
    {
        // Records are reached by index because the appends below may move the list's storage; the
        // tag pointer stays valid, as it points into the caller's tree.
        const Tag* tag = m_Tags[index].tag;
        m_Tags[index].firstChild = static_cast<int>(m_Tags.size());
        m_Tags[index].firstAttrib = static_cast<int>(m_Attribs.size());
        for (const Attrib& a : tag->attribs)
            m_Attribs.push_back(&a);
        size_t first = m_Tags.size();
        for (const Tag& child : tag->children)
            m_Tags.push_back(TagRecord{&child, 0, 0});
        for (size_t i = 0; i < tag->children.size(); ++i)
            Visit(first + i);
    }

    static void PutS32(Bytes& out, int v)
    {
        unsigned char b[4];
        Endian::WriteBigS32(b, v);
        out.insert(out.end(), b, b + 4);
    }
    static void PutS16(Bytes& out, int v)
    {
        unsigned char b[2];
        Endian::WriteBigS16(b, static_cast<short>(v));
        out.insert(out.end(), b, b + 2);
    }

    // The binary-heap offset of a value (appending its bytes), or its string index.
    int PlaceValue(const Value& v, Bytes& heap)
    {
        if (v.type == 0)
            return -1;
        if (v.type == 1)
            return Intern(v.text);
        // Taken before appending and without padding: after a 3-byte value, the next one starts at
        // offset 3.
        int offset = static_cast<int>(heap.size());
        heap.insert(heap.end(), v.data.begin(), v.data.end());
        return offset;
    }

    Bytes Finish(const Options& options)
    {
        // Names and string values are pooled in visiting order: tags first, then attributes.
        std::vector<int> tagNames, attribNames;
        for (const TagRecord& t : m_Tags)
            tagNames.push_back(Intern(t.tag->name));
        for (const Attrib* a : m_Attribs)
            attribNames.push_back(Intern(a->name));

        Bytes heap;
        std::vector<int> attribValues, tagValues;
        // Before version 1002 an attribute record has no type field, so only the value's text is
        // stored, as a string index. This loop runs before the tag values to keep attribute data
        // at the front of the heap.
        for (const Attrib* a : m_Attribs)
            attribValues.push_back(m_Version < 1002 ? Intern(a->value.text) : PlaceValue(a->value, heap));
        for (const TagRecord& t : m_Tags)
            tagValues.push_back(PlaceValue(t.tag->value, heap));

        Bytes body;
        for (const std::string& s : m_Strings)
            body.insert(body.end(), s.c_str(), s.c_str() + s.size() + 1);
        // Includes one terminating zero per string: "ab" alone gives 3.
        size_t stringSize = body.size();
        body.insert(body.end(), heap.begin(), heap.end());
        for (size_t i = 0; i < m_Attribs.size(); ++i)
        {
            const Value& v = m_Attribs[i]->value;
            PutS32(body, attribNames[i]);
            PutS32(body, attribValues[i]);
            // Record size depends on the version: 16 bytes from 1004, 12 for 1002 and 1003, 8
            // before that.
            if (m_Version >= 1004)
            {
                PutS32(body, v.type >= 2 ? v.count : 0);
                PutS16(body, v.type);
                PutS16(body, 0);
            }
            else if (m_Version >= 1002)
            {
                // The count is a 16-bit field here, so it holds at most 32767.
                PutS16(body, v.type >= 2 ? v.count : 0);
                PutS16(body, v.type);
            }
        }
        for (size_t i = 0; i < m_Tags.size(); ++i)
        {
            const Tag* tag = m_Tags[i].tag;
            // A tag record is 32 bytes in every version.
            PutS32(body, tagNames[i]);
            PutS32(body, tagValues[i]);
            PutS32(body, tag->value.type >= 2 ? tag->value.count : 0);
            PutS16(body, tag->value.type);
            PutS16(body, 0);
            PutS32(body, m_Tags[i].firstChild);
            PutS32(body, static_cast<int>(tag->children.size()));
            PutS32(body, m_Tags[i].firstAttrib);
            PutS32(body, static_cast<int>(tag->attribs.size()));
        }

        Bytes out;
        PutS32(out, 0x4C4D5842);
        PutS16(out, m_Version);
        // Level 0 also sets the flag: the body is then still a zlib stream, though not made
        // smaller.
        PutS16(out, options.compressLevel >= 0 ? 1 : 0);
        PutS32(out, static_cast<int>(m_Strings.size()));
        // The sizes and counts describe the unpacked body, even when a compressed one follows.
        PutS32(out, static_cast<int>(stringSize));
        PutS32(out, static_cast<int>(heap.size()));
        PutS32(out, static_cast<int>(m_Attribs.size()));
        PutS32(out, static_cast<int>(m_Tags.size()));
        PutS32(out, 0);
        if (m_Version >= 1003)
        {
            PutS32(out, options.extensionCount);
            // With a count of 0, neither the length nor the extension bytes are written.
            if (options.extensionCount > 0)
            {
                PutS32(out, static_cast<int>(options.extension.size()));
                out.insert(out.end(), options.extension.begin(), options.extension.end());
            }
        }
        if (options.compressLevel >= 0)
        {
            // An upper bound for the buffer; the compress call replaces it with the real size, and
            // only that many bytes are copied out.
            uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
            Bytes packed(packedSize);
            compress2(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size()), options.compressLevel);
            PutS32(out, static_cast<int>(packedSize));
            out.insert(out.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
        }
        else
        {
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    }

    int m_Version;
    std::vector<std::string> m_Strings;
    std::map<std::string, int> m_StringIndex;
    std::vector<TagRecord> m_Tags;
    std::vector<const Attrib*> m_Attribs;
};
} // namespace BXMLTest
