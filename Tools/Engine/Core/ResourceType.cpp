/*
 * Compares resource types and searches their base chains. Equality needs the same base pointer as
 * well as the same name, so two equally named types under different bases differ, and IsTypeOf
 * applies that test to the type itself and then to each base.
 */
#include "Tools/Engine/Core/ResourceType.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/String.h"

#include <cstring>

ResourceType::ResourceType() : m_pBaseType(nullptr)
{
    m_Type[0] = 0;
}

ResourceType::ResourceType(const char* pName, ResourceType* pBaseType) : m_pBaseType(pBaseType)
{
    // A null name is stored as an empty string.
    String::Copy(m_Type, pName ? pName : "", sizeof(m_Type));
}

Channel* ResourceType::GetChannel() const
{
    return ResourceSystem::Instance()->GetResourceTypeChannel(*this);
}

bool ResourceType::operator==(const ResourceType& other) const
{
    return m_pBaseType == other.m_pBaseType && std::strcmp(m_Type, other.m_Type) == 0;
}

bool ResourceType::IsTypeOf(const ResourceType& other) const
{
    for (const ResourceType* pType = this; pType; pType = pType->m_pBaseType)
    {
        if (*pType == other)
            return true;
    }
    return false;
}
