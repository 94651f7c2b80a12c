#pragma once
// The bytes of a file MkData made for these tests, and a stream over a copy of them that a test may
// alter first.
#include "Tools/Engine/Data/MemoryInputStream.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<char> ReadFixture(const char* pName)
{
    std::ifstream in(std::string(VQ_FIXTURE_DIR) + "/" + pName, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BytesStream
{
public:
    explicit BytesStream(const std::vector<char>& bytes) : m_Bytes(bytes)
    {
        if (!m_Bytes.empty())
            m_Stream.Initialize(m_Bytes.data(), static_cast<int>(m_Bytes.size()));
    }
    MemoryInputStream* Get() { return &m_Stream; }

private:
    std::vector<char> m_Bytes;
    MemoryInputStream m_Stream;
};

inline void PutBig32(std::vector<char>* pBytes, size_t offset, unsigned int value)
{
    for (int i = 0; i < 4; ++i)
        (*pBytes)[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}
