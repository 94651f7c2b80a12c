#include "Tools/Engine/Effects/Effect.h"

#include "Tools/Engine/Effects/EffectAsset.h"

#include <climits>

namespace Effects
{
Effect::Effect(EffectAssetData* pDataCopy, const char* pName)
    : m_pEffectAssetDataCopy(pDataCopy), m_pName(pName), m_RenderRemoveList(10, 5, INT_MAX),
      m_RenderAddList(10, 5, INT_MAX), m_WantsRenderSafeRenderListUpdates(0)
{
}

Effect::~Effect() {}

void Effect::AddRenderableElement(Element* pElement)
{
    m_RenderAddList.Add(pElement);
    m_WantsRenderSafeRenderListUpdates = 1;
}

void Effect::RemoveRenderableElement(Element* pElement)
{
    m_RenderRemoveList.Add(pElement);
    m_WantsRenderSafeRenderListUpdates = 1;
}

FrameSetData* Effect::FindFrameSet(ResourceID id) const
{
    if (!m_pEffectAssetDataCopy)
        return nullptr;
    for (int i = 0; i < m_pEffectAssetDataCopy->GetFrameSetCount(); ++i)
    {
        FrameSetData* pFrameSet = m_pEffectAssetDataCopy->GetFrameSet(i);
        if (pFrameSet && pFrameSet->GetFrameSetID() == id)
            return pFrameSet;
    }
    return nullptr;
}
} // namespace Effects
