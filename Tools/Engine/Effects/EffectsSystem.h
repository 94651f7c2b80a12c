#pragma once
// The singleton that owns every playing particle effect. Callers start an effect from an effect
// asset and get a numeric id; stopping, turning off, moving and changing emission go by that id.
// Effects advance once per frame in PostResolve (only on frames the system was ticked, so not while
// the game is paused) and are deleted, and renderables change, only inside the render-safe block,
// so the renderer never draws an element being deleted. Main thread only.
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Effects/Effects_Element.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class ArgList;
class Renderable;

namespace Effects
{
class Effect;
class EffectAssetData;
class ElementData;
struct ParticleSystemKeys;

class EffectsSystem : public SystemResource
{
public:
    /// The id of no effect.
    static constexpr unsigned int INVALID_HANDLE = 0;

    static EffectsSystem* Instance();
    static void Register();
    static ResourceType* StaticType();
    ResourceType* GetResourceType() const override;

    void Init();
    void Uninit() override;

    /// The id of the new effect, or 0 when none was started (effects disabled, no asset, refused).
    unsigned int Play(ResourceHandle* pEffectAsset, ResourceHandle* pTracked, const Matrix* pMatrix);
    /// Placed by the tracked resource, its bone `pSubpartName` when given, following as the flags say.
    unsigned int Play(ResourceHandle* pEffectAsset, ResourceHandle* pTracked, const char* pSubpartName, int trackPos,
                      int trackRot);
    /// Follows the "MainViewport" camera; no level of detail.
    unsigned int PlayCameraEffect(ResourceHandle* pEffectAsset);
    bool Stop(unsigned int id);
    /// True when there was at least one effect.
    bool StopAll();
    bool TurnOff(unsigned int id, float seconds);
    /// An effect sleeping outside its level of detail is still playing.
    bool IsPlaying(unsigned int id);
    bool UpdateMatrix(unsigned int id, const Matrix* pMatrix);
    bool UpdatePosition(unsigned int id, Vector& position);
    void SetEmitterVolume(unsigned int id, Volume volume);
    /// The ids of the effects that match; `a` is compared with the rotation-tracking flag and `b`
    /// with the position-tracking flag. The list is the system's own, valid until the next call.
    ContainerList<unsigned int>* FindEffect(ResourceHandle* pEffectAsset, ResourceHandle* pTracked,
                                            const char* pSubpartName, int a, int b);

    // An empty element name changes every particle element of the effect; an unknown id asserts.
    void ModifyEffectEmissionRate(unsigned int id, const char* pElementName, float minimum, float maximum);
    void ModifyEffectGravity(unsigned int id, const char* pElementName, Vector* pGravity);
    void ModifyEffectEmissionSpeed(unsigned int id, const char* pElementName, float minimum, float maximum);
    void ModifyEffectLifeSpan(unsigned int id, const char* pElementName, float minimum, float maximum);
    void ModifyEffectDrag(unsigned int id, const char* pElementName, float drag);
    void ModifyEffectRotationDrag(unsigned int id, const char* pElementName, float drag);
    void ModifyEffectRotationSpeed(unsigned int id, const char* pElementName, float minimum, float maximum);
    void ModifyEffectSize(unsigned int id, const char* pElementName, float minimum, float maximum);

    /// Only marks the frame: effects advance in PostResolve.
    void Tick(float deltaSeconds) override;
    void PostResolve() override;
    void RenderSafeUpdate() override;
    virtual void GetRenderables(ContainerList<Renderable*>* pList);
    void ListEffects(const char* pTag);

    // For the effects and their elements.
    /// Returns the counter and advances it; after 4294967295 it skips 0, the invalid id.
    unsigned int GetNextID();
    void AddEffectToScene(Effect* pEffect);
    void RemoveEffectFromScene(Effect* pEffect);
    void AddEffectsToScene();
    void RemoveEffectsFromScene();
    void QueueEffectForDelete(Effect* pEffect);
    void QueueEffectForRenderablesUpdate(Effect* pEffect);
    /// Out of the list and the scene, deleted at the next render-safe update. Null: nothing.
    void Remove(Effect* pEffect);
    bool CreateElementArray(int count, Element**& rpOut);
    /// Deletes an element already taken apart: at once inside the render-safe block, else at the
    /// next render-safe update (a renderable is never deleted while the renderer may run).
    void DeleteElement(Element* pElement);
    bool CreateElement(Element::Type type, Element*& rpOut, Resource* pOwner);
    bool CreateElement(ElementData* pData, EffectAssetData* pAssetData, Resource* pOwner, Element*& rpOut);

    /// Test control: the playing effects in start order, and the ones awaiting deletion.
    int GetEffectCount() const { return m_Effects.GetSize(); }
    Effect* GetEffect(int index) const { return m_Effects[index]; }
    /// Null when no effect has the id.
    Effect* FindByID(unsigned int id) const;
    int GetQueuedForDeleteCount() const { return m_EffectsQueuedForDelete.GetSize(); }
    void TestSetNextID(unsigned int id) { m_NextID = id; }

private:
    EffectsSystem();
    void OnAssetReloaded(const ArgList& list);
    void OnPackageUnloaded(const ArgList& list);
    /// Out of the scene, out of the list, queued for deletion.
    void StopAt(int index);
    /// The element data a modifier changes: every particle element's for an empty name.
    template <class Change>
    void ModifyElements(unsigned int id, const char* pOperation, const char* pElementName, Change change);
    /// Sets a minimum and maximum pair of the named particle elements.
    void ModifyRange(unsigned int id, const char* pOperation, const char* pElementName,
                     float ParticleSystemKeys::*pMinimum, float ParticleSystemKeys::*pMaximum, float minimum,
                     float maximum);
    unsigned int Start(Effect* pEffect, ResourceHandle* pEffectAsset, ResourceHandle* pTracked,
                       const char* pSubpartName, int trackPos, int trackRot, const Matrix* pMatrix);

    ResourceHandle* m_pResourceHandle;
    unsigned int m_NextID;
    ContainerList<Effect*> m_Effects;
    ContainerList<Effect*> m_EffectsQueuedForDelete;
    ContainerList<Effect*> m_EffectsQueuedForRenderableUpdate;
    /// Elements refused while building an effect outside the render-safe block.
    ContainerList<Element*> m_ElementsQueuedForDelete;
    ContainerList<Renderable*> m_RenderableList;
    ContainerList<unsigned int> m_FoundEffects;
    bool m_NeedsUpdate;
    bool m_CameraDependent;
    bool m_Added;
};
} // namespace Effects
