#include "Tools/Engine/Model/ShaderSubSurface.h"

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
