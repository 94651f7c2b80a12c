/*
 * Creates and destroys the Lua instance behind a C++ object by running small generated statements.
 * The constructor derives the class and global names from the asset's id, runs the chunk, calls
 * New and takes a chunk reference. The destructor drops the object's channel records, clears the
 * global and gives both references back.
 */
#include "Tools/Engine/Script/LuaObject.h"

#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <cstdio>
#include <cstring>

unsigned int LuaObject::m_NextID = 1;

LuaObject::LuaObject(ResourceHandle* pLuaResourceHandle)
    : m_pLuaResourceHandle(pLuaResourceHandle), m_ID(0), m_Name(), m_ClassName()
{
    VQASSERT(pLuaResourceHandle != nullptr, "pLuaResourceHandle must be non-null");
    VQASSERT(!pLuaResourceHandle || pLuaResourceHandle->m_pResource, "pLuaResourceHandle %s must be loaded",
             pLuaResourceHandle ? pLuaResourceHandle->m_ResourceID.ToString() : "");
    m_ID = m_NextID++;
    if (!pLuaResourceHandle)
        return;
    pLuaResourceHandle->AddRef();

    std::snprintf(m_ClassName, ClassNameSize, "%s", pLuaResourceHandle->m_ResourceID.ToString());
    // Cuts at the first dot, which Lua would read as a field access: an id text "Door.x" gives
    // class "Door" and, with ID 7, the global "Door_7".
    if (char* pDot = std::strchr(m_ClassName, '.'))
        *pDot = '\0';
    int length = std::snprintf(m_Name, NameSize, "%s_%u", m_ClassName, m_ID);
    VQASSERT(length < 94, "LuaObject::LuaObject() - object name is too long.");

    LuaSystem* pSystem = LuaSystem::GetInstance();
    // The chunk runs first because it defines the class whose New the statement below calls.
    pSystem->ExecuteLuaAsset(pLuaResourceHandle);
    char constructor[ClassNameSize + 8];
    std::snprintf(constructor, sizeof(constructor), "%s:New", m_ClassName);
    char statement[NameSize + sizeof(constructor) + 8];
    std::snprintf(statement, sizeof(statement), "%s = %s()", m_Name, constructor);
    pSystem->ExecuteString(statement);
    pSystem->AddChunkRef(pLuaResourceHandle);
    pSystem->GarbageCollect();
}

LuaObject::~LuaObject()
{
    if (!m_pLuaResourceHandle)
        return;
    LuaSystem* pSystem = LuaSystem::GetInstance();
    // Hosts that destroy objects without the script component's clean-up (state machines, characters)
    // would otherwise leave channels delivering to a freed object.
    pSystem->RemoveObjectRecords(this);
    char statement[NameSize + 8];
    std::snprintf(statement, sizeof(statement), "%s = nil", m_Name);
    pSystem->ExecuteString(statement);
    // The object's own handle reference goes last, since RemoveChunkRef still reads the id through
    // the handle.
    pSystem->RemoveChunkRef(m_pLuaResourceHandle);
    m_pLuaResourceHandle->Release();
}
