// The profiler counter's ResourceID accessors: the counter lives in the foundation, which cannot see
// ids, so it keeps an id's bytes and these copy them in and out whole (bytes after the text count
// when ids compare).
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"

#include <cstring>

void ProfilerCounter::SetValue(const ResourceID& value)
{
    static_assert(sizeof(value.m_Guid) == ResourceIDValue::Size, "the counter's id storage must hold an id");
    SetDataType(DataType_ResourceID);
    if (!m_Data.m_pResourceID)
        return;
    std::memcpy(m_Data.m_pResourceID->m_Bytes, value.m_Guid, sizeof(value.m_Guid));
    m_Data.m_pResourceID->m_IsSet = true;
}

void ProfilerCounter::GetValue(ResourceID* pValue) const
{
    CheckType(DataType_ResourceID);
    // Another type's bits are no object pointer.
    if (m_DataType != DataType_ResourceID || !m_Data.m_pResourceID)
        return;
    if (m_Data.m_pResourceID->m_IsSet)
        std::memcpy(pValue->m_Guid, m_Data.m_pResourceID->m_Bytes, sizeof(pValue->m_Guid));
    else
        *pValue = ResourceID();
}
