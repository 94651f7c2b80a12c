#pragma once
// One drawable piece of a model surface, as the model asset reader builds it: a display list and the
// box it covers in model space. The vertex manager culls it with the camera moved into model space,
// so its world matrix is the identity.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Foundation/VQMath.h"

class ShaderSubSurface : public Searchable
{
public:
    ShaderSubSurface();
    /// Its model-space box; radius 0.
    float GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents) override;
    /// Points every draw group's primitive at vertex-format slot `format` (the low three bits of
    /// its first command byte). A list already naming the slot is left alone; otherwise it waits
    /// for the graphics processor, which may still read the list, and asks for a processor sync.
    void SetDisplayListFormat(GXVtxFmt format);
    void* GetDisplayList() const { return m_pDisplayList; }
    unsigned int GetDisplayListSize() const { return m_DisplayListSize; }
    /// Bytes the groups cover (at most the list's size): drawing stops there, before any padding
    /// that ends the list on its 32-byte boundary.
    unsigned int GetGroupsSize() const;

    /// 32-byte aligned; not owned.
    void* m_pDisplayList;
    /// Bytes.
    unsigned int m_DisplayListSize;
    Vector m_Center;
    Vector m_Extents;
    /// Per draw group, its display-list byte size; not owned.
    unsigned int* m_pGroups;
    u16 m_NumGroups;
};
