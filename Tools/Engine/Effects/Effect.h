#pragma once
// Stand-in for one playing effect, until the effect instance (data copy, tracking, level of detail,
// ticking) replaces it: what its particle elements call of it. It holds an effect's data copy (not
// owned here) and queues child elements for adding to and removing from the render system.
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/ContainerList.h"

namespace Effects
{
class EffectAssetData;
class Element;
class FrameSetData;

class Effect
{
public:
    /// `pDataCopy` (not owned) is what FindFrameSet searches; `pName` is kept as given (a literal).
    Effect(EffectAssetData* pDataCopy, const char* pName);
    virtual ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    /// Queue a child element for the render system's next render-safe update.
    void AddRenderableElement(Element* pElement);
    void RemoveRenderableElement(Element* pElement);
    /// The first frame set of the data copy with that id, else null.
    FrameSetData* FindFrameSet(ResourceID id) const;
    /// For log lines and asserts.
    const char* GetName() const { return m_pName; }

    const ContainerList<Element*>& GetRenderAddList() const { return m_RenderAddList; }
    const ContainerList<Element*>& GetRenderRemoveList() const { return m_RenderRemoveList; }
    int WantsRenderSafeRenderListUpdates() const { return m_WantsRenderSafeRenderListUpdates; }

private:
    EffectAssetData* m_pEffectAssetDataCopy;
    const char* m_pName;
    ContainerList<Element*> m_RenderRemoveList;
    ContainerList<Element*> m_RenderAddList;
    int m_WantsRenderSafeRenderListUpdates;
};
} // namespace Effects
