#pragma once
// Loads the object-data fixtures that MkData makes at build time from tests/Engine/Core/Fixtures.
#include "Tools/Engine/Data/MemoryInputStream.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

/// The fixture file's bytes behind a memory stream; the bytes live as long as the object.
class FixtureStream
{
public:
    explicit FixtureStream(const char* pName)
    {
        std::ifstream in(std::string(VQ_FIXTURE_DIR) + "/" + pName, std::ios::binary);
        m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        m_Stream.Initialize(m_Bytes.data(), static_cast<int>(m_Bytes.size()));
    }

    bool IsEmpty() const { return m_Bytes.empty(); }
    MemoryInputStream* Get() { return &m_Stream; }

private:
    std::vector<char> m_Bytes;
    MemoryInputStream m_Stream;
};
