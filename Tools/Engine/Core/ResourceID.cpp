/*
 * Stores ids as text in fixed-size buffers. Text normally enters through SetText, which clears the
 * buffer first, while copies carry the whole buffer, including bytes behind the terminator.
 */
#include "Tools/Engine/Core/ResourceID.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/String.h"

#include <atomic>
#include <cstring>

const ResourceID ResourceID::m_Empty("00000000-0000-0000-0000-000000000000");

namespace
{
std::atomic<int> s_DynamicCounter{0};
}

ResourceID::ResourceID()
{
    // The empty id may not be constructed yet during static initialisation: spell it out.
    SetText("00000000-0000-0000-0000-000000000000");
}

ResourceID::ResourceID(const char* pText)
{
    SetText(pText);
}

ResourceID::ResourceID(const ResourceID& other)
{
    std::memcpy(m_Guid, other.m_Guid, sizeof(m_Guid));
}

ResourceID& ResourceID::operator=(const ResourceID& other)
{
    std::memcpy(m_Guid, other.m_Guid, sizeof(m_Guid));
    return *this;
}

ResourceID& ResourceID::operator=(const char* pText)
{
    VQASSERT(!pText || std::strlen(pText) <= MaxLength, "Guid string is too long");
    SetText(pText);
    return *this;
}

void ResourceID::SetText(const char* pText)
{
    // Clearing first keeps the text terminated, since at most MaxLength characters are copied over
    // the zeros; longer text is cut.
    std::memset(m_Guid, 0, sizeof(m_Guid));
    if (pText)
        std::memcpy(m_Guid, pText, strnlen(pText, MaxLength));
}

bool ResourceID::Compare(const ResourceID& other) const
{
    // Bytes behind a terminator count as well, so equal text alone does not make two ids equal.
    return std::memcmp(m_Guid, other.m_Guid, MaxLength) == 0;
}

ResourceID ResourceID::Create()
{
    ResourceID id;
    // The atomic add returns the previous value, so the first id is number 1 and concurrent
    // callers get different numbers.
    const int number = s_DynamicCounter.fetch_add(1) + 1;
    String::Format(id.m_Guid, sizeof(id.m_Guid), "DynamicResource %d", number);
    return id;
}
