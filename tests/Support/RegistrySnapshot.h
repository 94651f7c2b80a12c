/*
 * Take walks the registry's enumeration and copies each handle into an Entry of plain values.
 * Restore walks the registry again in two passes: the first frees surplus references, the second
 * finds or remakes a handle for each entry, tops up its references and writes its value. Handles
 * are matched by key and value name, never by pointer, so a handle that was freed and made again
 * in between is still recognised. Both methods use the registry's single enumeration, so neither
 * may run inside another walk of it.
 */
#pragma once
// The registry as a test found it: every handle's references and value, put back on Restore. Engine
// statics keep their handles across tests, so the registry is restored rather than emptied.
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <string>
#include <vector>

// Take must come before Restore: with no entries, Restore finds no match for any handle and frees
// them all. Restore leaves the entries as they are, so one Take can serve several calls.
class RegistrySnapshot
{
public:
    void Take()
    {
        // A second Take replaces the first instead of adding to it.
        m_Entries.clear();
        Registry* pRegistry = Registry::Instance();
        pRegistry->EnumReset();
        while (RegistryHandle* pHandle = pRegistry->EnumNext())
        {
            Entry entry;
            entry.m_Key = pHandle->GetKeyName();
            entry.m_Value = pHandle->GetValueName();
            entry.m_RefCount = pHandle->GetRefCount();
            entry.m_Type = pHandle->GetDataType();
            switch (entry.m_Type)
            {
            case RegistryHandle::DataType_Bool: pHandle->GetValue(&entry.m_Bool); break;
            case RegistryHandle::DataType_Float: pHandle->GetValue(&entry.m_Float); break;
            case RegistryHandle::DataType_Int: pHandle->GetValue(&entry.m_Int); break;
            case RegistryHandle::DataType_UInt: pHandle->GetValue(&entry.m_UInt); break;
            case RegistryHandle::DataType_Matrix: pHandle->GetValue(&entry.m_Matrix); break;
            case RegistryHandle::DataType_Vector: pHandle->GetValue(&entry.m_Vector); break;
            case RegistryHandle::DataType_String:
            {
                // A null string and an empty one are kept apart by m_HasString. The text itself is
                // copied, so the entry does not depend on memory the handle may release.
                const char* pText = nullptr;
                pHandle->GetValue(&pText);
                entry.m_HasString = pText != nullptr;
                entry.m_String = pText ? pText : "";
                break;
            }
            default: break;
            }
            m_Entries.push_back(entry);
        }
    }

    /// Frees the handles made since Take, drops references added since, and writes the old values back.
    void Restore()
    {
        Registry* pRegistry = Registry::Instance();
        // The handles are gathered before any is freed, because FreeHandle during the walk could
        // pull the current handle out from under EnumNext.
        std::vector<RegistryHandle*> now;
        pRegistry->EnumReset();
        while (RegistryHandle* pHandle = pRegistry->EnumNext())
            now.push_back(pHandle);
        for (RegistryHandle* pHandle : now)
        {
            const Entry* pEntry = Find(pHandle->GetKeyName(), pHandle->GetValueName());
            // A handle without an entry keeps 0 references and so goes away. One that had 1
            // reference at Take and has 3 now gets two FreeHandle calls.
            const u32 keep = pEntry ? pEntry->m_RefCount : 0u;
            while (pHandle->GetRefCount() > keep)
            {
                // The count is read before the call, since freeing the last reference may end the
                // handle. The break then keeps the loop condition from reading it again.
                const bool last = pHandle->GetRefCount() == 1;
                pRegistry->FreeHandle(pHandle);
                if (last)
                    break;
            }
        }
        for (const Entry& entry : m_Entries)
        {
            RegistryHandle* pHandle = pRegistry->GetHandle(entry.m_Key.c_str(), entry.m_Value.c_str(), false);
            // A handle the test freed completely is made anew. The loop below then brings it to
            // its old count, whatever count it starts with.
            if (!pHandle)
                pHandle = pRegistry->AllocHandle(entry.m_Key.c_str(), entry.m_Value.c_str());
            while (pHandle->GetRefCount() < entry.m_RefCount)
                pRegistry->ReferenceHandle(pHandle);
            switch (entry.m_Type)
            {
            case RegistryHandle::DataType_Bool: pHandle->SetValue(entry.m_Bool); break;
            case RegistryHandle::DataType_Float: pHandle->SetValue(entry.m_Float); break;
            case RegistryHandle::DataType_Int: pHandle->SetValue(entry.m_Int); break;
            case RegistryHandle::DataType_UInt: pHandle->SetValue(entry.m_UInt); break;
            case RegistryHandle::DataType_Matrix: pHandle->SetValue(entry.m_Matrix); break;
            case RegistryHandle::DataType_Vector: pHandle->SetValue(entry.m_Vector); break;
            case RegistryHandle::DataType_String:
                // Null is not passed to SetValue; such a handle gets only its type back.
                if (entry.m_HasString)
                    pHandle->SetValue(entry.m_String.c_str());
                else
                    pHandle->SetDataType(entry.m_Type);
                break;
            default: pHandle->SetDataType(entry.m_Type); break;
            }
        }
    }

private:
    // Only the value field that belongs to m_Type is filled by Take; the others keep their
    // defaults and Restore does not read them.
    struct Entry
    {
        std::string m_Key;
        std::string m_Value;
        u32 m_RefCount = 0;
        RegistryHandle::DataType m_Type = RegistryHandle::DataType_Invalid;
        bool m_Bool = false;
        float m_Float = 0.0f;
        int m_Int = 0;
        unsigned int m_UInt = 0;
        Matrix m_Matrix;
        Vector m_Vector;
        bool m_HasString = false;
        std::string m_String;
    };

    // The result points into m_Entries, so it holds only until the next Take. Neither name may be
    // null, as both are compared with std::string.
    const Entry* Find(const char* pKey, const char* pValue) const
    {
        for (const Entry& entry : m_Entries)
            if (entry.m_Key == pKey && entry.m_Value == pValue)
                return &entry;
        return nullptr;
    }

    std::vector<Entry> m_Entries;
};
