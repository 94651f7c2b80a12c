#pragma once
// The tools' side of the packet format, written from its table and independent of the engine's
// NetworkMessage: a 4-byte size, a 4-byte byte-order flag, a 32-byte name, then the payload.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace PeerCodec
{
struct Packet
{
    std::string m_Name;
    bool m_Little = false;
    std::vector<uint8_t> m_Payload;
};

inline void PutU32(std::vector<uint8_t>* pBytes, uint32_t value, bool little)
{
    for (int i = 0; i < 4; ++i)
        pBytes->push_back(static_cast<uint8_t>(little ? value >> (8 * i) : value >> (24 - 8 * i)));
}

inline uint32_t GetU32(const uint8_t* p, bool little)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(p[i]) << (little ? 8 * i : 24 - 8 * i);
    return value;
}

/// One packet's bytes; `size` overrides the announced size (0 keeps the true one).
inline std::vector<uint8_t> Encode(const char* pName, const std::vector<uint8_t>& payload, bool little = false,
                                   uint32_t size = 0, bool forceSize = false)
{
    std::vector<uint8_t> bytes;
    PutU32(&bytes, forceSize ? size : 40 + static_cast<uint32_t>(payload.size()), little);
    PutU32(&bytes, little ? 1 : 0, false);
    uint8_t name[32] = {};
    std::memcpy(name, pName, std::min<size_t>(std::strlen(pName), 31));
    bytes.insert(bytes.end(), name, name + 32);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

/// Takes every complete packet from the front of `pStream`.
inline std::vector<Packet> Decode(std::vector<uint8_t>* pStream)
{
    std::vector<Packet> packets;
    size_t pos = 0;
    while (pStream->size() - pos >= 40)
    {
        const uint8_t* p = pStream->data() + pos;
        const bool little = GetU32(p + 4, false) != 0;
        const uint32_t size = GetU32(p, little);
        if (size < 40 || pStream->size() - pos < size)
            break;
        Packet packet;
        packet.m_Little = little;
        packet.m_Name.assign(reinterpret_cast<const char*>(p + 8), strnlen(reinterpret_cast<const char*>(p + 8), 32));
        packet.m_Payload.assign(p + 40, p + size);
        packets.push_back(packet);
        pos += size;
    }
    pStream->erase(pStream->begin(), pStream->begin() + static_cast<long>(pos));
    return packets;
}

/// The string at `*pPos` of a payload, moving past its NUL.
inline std::string GetString(const std::vector<uint8_t>& payload, size_t* pPos)
{
    std::string text;
    while (*pPos < payload.size() && payload[*pPos])
        text.push_back(static_cast<char>(payload[(*pPos)++]));
    ++*pPos;
    return text;
}

inline int32_t GetInt(const std::vector<uint8_t>& payload, size_t* pPos)
{
    if (*pPos + 4 > payload.size())
        return 0;
    const int32_t value = static_cast<int32_t>(GetU32(payload.data() + *pPos, false));
    *pPos += 4;
    return value;
}
} // namespace PeerCodec
