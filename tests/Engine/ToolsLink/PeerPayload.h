#pragma once
// A command's payload as the tools write it: big-endian values, strings with their NUL, ids in
// their 37 bytes.
#include "tests/Engine/ToolsLink/PeerCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace PeerCodec
{
struct Payload
{
    Payload& Int(int value)
    {
        PutU32(&m_Bytes, static_cast<uint32_t>(value), false);
        return *this;
    }
    Payload& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        PutU32(&m_Bytes, bits, false);
        return *this;
    }
    Payload& String(const char* pText)
    {
        m_Bytes.insert(m_Bytes.end(), pText, pText + std::strlen(pText) + 1);
        return *this;
    }
    /// A resource id: its text in 37 bytes, NUL-padded.
    Payload& Id(const char* pText)
    {
        char id[37] = {};
        std::memcpy(id, pText, std::min(std::strlen(pText), sizeof(id) - 1));
        m_Bytes.insert(m_Bytes.end(), id, id + sizeof(id));
        return *this;
    }
    /// The count and the bytes.
    template <class Bytes> Payload& Block(const Bytes& bytes)
    {
        Int(static_cast<int>(bytes.size()));
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};
} // namespace PeerCodec
