/*
 * Holds a surface's bounds and its display list, and switches the list's vertex format in place.
 * Each group starts with a draw command whose low three bits are the format, and the group sizes
 * lead from one command to the next.
 */
#include "Tools/Engine/Model/ShaderSubSurface.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

ShaderSubSurface::ShaderSubSurface()
    : m_pDisplayList(nullptr), m_DisplayListSize(0), m_Center(Math::ZeroVector), m_Extents(Math::ZeroVector),
      m_pGroups(nullptr), m_NumGroups(0)
{
}

float ShaderSubSurface::GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents)
{
    *ppCenter = &m_Center;
    *ppExtents = &m_Extents;
    return 0.0f;
}

unsigned int ShaderSubSurface::GetGroupsSize() const
{
    unsigned int total = 0;
    // Each size is cut to the bytes left, so the sum cannot overflow or pass the list: groups of
    // 64 and 64 in 96 bytes give 64 + 32 = 96.
    for (u16 group = 0; group < m_NumGroups && total < m_DisplayListSize; ++group)
        total += m_pGroups[group] < m_DisplayListSize - total ? m_pGroups[group] : m_DisplayListSize - total;
    return total;
}

void ShaderSubSurface::SetDisplayListFormat(GXVtxFmt format)
{
    u8* pList = static_cast<u8*>(m_pDisplayList);
    // The first command stands for all of them, as they are rewritten together.
    if (!pList || m_DisplayListSize == 0 || (pList[0] & 7u) == static_cast<u32>(format))
        return;
    ProfilerTimer_Scope timer("PatchDisplayList");
    // A list already queued for the graphics processor may still be read: let it finish first.
    RenderSystem* pSystem = RenderSystem::Instance();
    if (pSystem)
        pSystem->GetRenderer()->WaitForGX();
    else
        GXDrawDone();
    unsigned int offset = 0;
    for (u16 group = 0; group < m_NumGroups && offset < m_DisplayListSize; ++group)
    {
        pList[offset] = static_cast<u8>((pList[offset] & ~7u) | (static_cast<u32>(format) & 7u));
        // The graphics processor reads main memory, so the changed cache line is written back.
        DCStoreRangeNoSync(pList + offset, 32);
        offset += m_pGroups[group];
    }
    WiiVertexManager::Instance()->NeedsPPCSync();
}
