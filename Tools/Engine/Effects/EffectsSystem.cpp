/*
 * Keeps the list of live effects, from the call that plays one to the moment its object is
 * deleted. Play and PlayCameraEffect create an effect, add it to m_Effects and return an id, with
 * which later calls look it up again. Tick only raises a flag; PostResolve then advances the
 * effects and retires those that have ended. A retired effect leaves the list and the scene at
 * once, but its object waits in a queue until RenderSafeUpdate deletes it. Init must run first, as
 * it prepares the list through which renderables reach the render system, and the Modify functions
 * change the data copy of one effect only.
 */
#include "Tools/Engine/Effects/EffectsSystem.h"

#include "Platform/Console/Types.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "Tools/Engine/Effects/ElementFactory.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Render/RenderSystem.h"

#include <cstring>

namespace Effects
{
namespace
{
// While set, the play functions return INVALID_HANDLE and the next working PostResolve stops
// whatever is still running.
RegistryBool s_DisableEffects("Effects", "Disable Effects", false);
RegistryBool s_ListEffects("Effects", "List Effects", false);
// A one-shot switch: PostResolve prints the list and sets it back to false.
RegistryBool s_ListEffectsOnce("Effects", "List Effects Once", false);

// Shared by Init and Uninit, so the listener is removed with the same signature it was added with.
// The one handle is what OnAssetReloaded reads as argument 0.
ArgSig AssetReloadedSig()
{
    ArgSig sig("AssetReloaded");
    sig.AddResourceHandle();
    return sig;
}

// The two strings are part of the signature, though OnPackageUnloaded reads neither and checks
// every effect instead.
ArgSig PackageUnloadedSig()
{
    ArgSig sig("PackageUnloaded");
    sig.AddString();
    sig.AddString();
    return sig;
}

/// Makes the heap "Effects" current where the game's heaps exist; unit tests without it keep theirs.
class EffectsHeapScope
{
public:
    EffectsHeapScope()
    {
        MemoryManager& manager = MemoryManager::Instance();
        Heap* pHeap = manager.GetHeap("Effects");
        // True only when the heap was found and the push succeeded, so the destructor never pops a
        // heap that this scope did not push.
        m_Pushed = pHeap && manager.PushHeap(pHeap);
    }
    ~EffectsHeapScope()
    {
        if (m_Pushed)
            MemoryManager::Instance().PopHeap();
    }
    // A copy would carry m_Pushed with it and pop the heap a second time.
    EffectsHeapScope(const EffectsHeapScope&) = delete;
    EffectsHeapScope& operator=(const EffectsHeapScope&) = delete;

private:
    bool m_Pushed;
};

// Guards the casts to ParticleSystemElementData in ModifyElements: null, and kinds without
// particle keys, give false.
bool IsParticleData(ElementData* pData)
{
    return pData &&
           (pData->GetElementType() == ElementData::Particle2D || pData->GetElementType() == ElementData::Particle3D);
}
} // namespace

EffectsSystem* EffectsSystem::Instance()
{
    // Never destroyed, like the other systems: effects may still be queued when the process ends.
    static EffectsSystem* s_pInstance = new EffectsSystem;
    return s_pInstance;
}

// Ids start at 1 because 0 is INVALID_HANDLE, the result of a play call that failed.
EffectsSystem::EffectsSystem()
    : m_pResourceHandle(nullptr), m_NextID(1), m_Effects(200, 100), m_EffectsQueuedForDelete(200, 100),
      m_EffectsQueuedForRenderableUpdate(100, 100), m_ElementsQueuedForDelete(16, 16), m_FoundEffects(50, 50),
      m_NeedsUpdate(false), m_CameraDependent(false), m_Added(false)
{
}

void EffectsSystem::Register()
{
    // StaticType looks the type up by this same name, so the two strings must stay equal.
    ResourceSystem::Instance()->AddResourceType("EffectsSystem", "SystemResource", nullptr);
}

ResourceType* EffectsSystem::StaticType()
{
    // Looked up on every call: the resource system may have been started again since.
    return ResourceSystem::Instance()->GetResourceType("EffectsSystem");
}

ResourceType* EffectsSystem::GetResourceType() const
{
    return StaticType();
}

void EffectsSystem::Init()
{
    Resource::Init("EffectsSystem", false);
    ResourceSystem::Instance()->AddResource(this);
    // Lets Uninit return at once when Init has not run or Uninit has already done its work.
    m_Added = true;
    SetState(ObjectState(ObjectState::State_CanTick | ObjectState::State_Enabled | ObjectState::State_Visible |
                         ObjectState::State_Running | ObjectState::State_WantsRenderSafeUpdate));
    m_NeedsUpdate = false;
    // Working list shared by AddEffectToScene and RemoveEffectFromScene. Both return early while
    // its capacity is 0, so this must precede the first effect.
    m_RenderableList.Init(64, -1);
    Channel* pChannel = ResourceSystem::Instance()->GetChannel();
    pChannel->AddEventListener(EventMap<EffectsSystem>(AssetReloadedSig(), this, &EffectsSystem::OnAssetReloaded));
    pChannel->AddEventListener(EventMap<EffectsSystem>(PackageUnloadedSig(), this, &EffectsSystem::OnPackageUnloaded));
    EffectComponent::InstallService(true);
}

void EffectsSystem::Uninit()
{
    if (!m_Added)
        return;
    // Runs backwards because Remove takes the entry out of m_Effects, which would shift the
    // entries a forward loop has yet to visit.
    for (int i = m_Effects.GetSize() - 1; i >= 0; --i)
        Remove(m_Effects[i]);
    // At shutdown no render-safe update follows: what is queued goes now, with the references its
    // data copies hold, before the resource system is taken down.
    if (Engine::Instance()->InRenderSafeBlock())
        RenderSafeUpdate();
    // Must follow the removals above: taking an effect out of the scene collects its renderables
    // in this list.
    m_RenderableList.UnInit();
    Channel* pChannel = ResourceSystem::Instance()->GetChannel();
    pChannel->RemoveEventListener(EventMap<EffectsSystem>(AssetReloadedSig(), this, &EffectsSystem::OnAssetReloaded));
    pChannel->RemoveEventListener(
        EventMap<EffectsSystem>(PackageUnloadedSig(), this, &EffectsSystem::OnPackageUnloaded));
    EffectComponent::InstallService(false);
    ResourceSystem::Instance()->RemoveResource(this);
    m_Added = false;
    Resource::Uninit();
}

unsigned int EffectsSystem::GetNextID()
{
    const unsigned int id = m_NextID++;
    // After 4294967295 the counter wraps; 0 is never an effect's id.
    if (m_NextID == INVALID_HANDLE)
        m_NextID = 1;
    return id;
}

// Asks the effect for its current renderables and hands each to the render system. Does nothing
// when there is no render system.
void EffectsSystem::AddEffectToScene(Effect* pEffect)
{
    RenderSystem* pRender = RenderSystem::Instance();
    if (!pRender || m_RenderableList.GetCapacity() == 0)
        return;
    // The list still holds the renderables of whichever effect was handled last; without the clear
    // they would be added again with this one's.
    m_RenderableList.Clear();
    pEffect->GetRenderables(&m_RenderableList);
    for (int i = 0; i < m_RenderableList.GetSize(); ++i)
        pRender->AddRenderable(m_RenderableList[i]);
}

// Asks the effect for its renderables afresh, so call it before anything changes or frees them.
// Otherwise those the render system still holds would not be the ones removed.
void EffectsSystem::RemoveEffectFromScene(Effect* pEffect)
{
    RenderSystem* pRender = RenderSystem::Instance();
    if (!pRender || m_RenderableList.GetCapacity() == 0)
        return;
    m_RenderableList.Clear();
    pEffect->GetRenderables(&m_RenderableList);
    for (int i = 0; i < m_RenderableList.GetSize(); ++i)
        pRender->RemoveRenderable(m_RenderableList[i]);
}

void EffectsSystem::AddEffectsToScene()
{
    for (int i = 0; i < m_Effects.GetSize(); ++i)
        AddEffectToScene(m_Effects[i]);
}

void EffectsSystem::RemoveEffectsFromScene()
{
    for (int i = 0; i < m_Effects.GetSize(); ++i)
        RemoveEffectFromScene(m_Effects[i]);
}

// Hands the effect over to RenderSafeUpdate, which deletes it. Duplicates are not checked, so an
// effect may be queued only once, and it must be out of m_Effects by the time the queue is
// emptied.
void EffectsSystem::QueueEffectForDelete(Effect* pEffect)
{
    m_EffectsQueuedForDelete.Add(pEffect);
}

// The queue holds plain pointers. An effect stopped after being queued here is still alive when
// its entry is reached, because RenderSafeUpdate works through this queue before it deletes
// anything.
void EffectsSystem::QueueEffectForRenderablesUpdate(Effect* pEffect)
{
    m_EffectsQueuedForRenderableUpdate.Add(pEffect);
}

// Retires an effect by pointer. One that is not in m_Effects is still taken out of the scene and
// queued for deletion, so never pass an effect that has already been retired.
void EffectsSystem::Remove(Effect* pEffect)
{
    if (!pEffect)
        return;
    for (int i = 0; i < m_Effects.GetSize(); ++i)
    {
        if (m_Effects[i] == pEffect)
        {
            m_Effects.RemoveSorted(i);
            break;
        }
    }
    RemoveEffectFromScene(pEffect);
    QueueEffectForDelete(pEffect);
}

// Linear search. Null means the id was never given out or its effect has been retired;
// INVALID_HANDLE finds nothing, as no effect has id 0.
Effect* EffectsSystem::FindByID(unsigned int id) const
{
    for (int i = 0; i < m_Effects.GetSize(); ++i)
        if (m_Effects[i]->GetID() == id)
            return m_Effects[i];
    return nullptr;
}

// Takes ownership of pEffect and returns its id, or deletes it and returns INVALID_HANDLE when it
// cannot be initialized. A null pMatrix leaves the effect's matrix to the tracking data.
unsigned int EffectsSystem::Start(Effect* pEffect, ResourceHandle* pEffectAsset, ResourceHandle* pTracked,
                                  const char* pSubpartName, int trackPos, int trackRot, const Matrix* pMatrix)
{
    // Tracking and matrix are in place before Initialize runs, and both are given again once it
    // has succeeded.
    pEffect->SetTrackingData(pTracked, pSubpartName, trackPos, trackRot);
    if (pMatrix)
        pEffect->SetMatrix(pMatrix, 0);
    if (!pEffect->Initialize(pEffectAsset, pTracked, 0))
    {
        // A direct delete is possible here, as the effect has not yet entered m_Effects or the
        // scene.
        delete pEffect;
        return INVALID_HANDLE;
    }
    pEffect->SetTrackingData(pTracked, pSubpartName, trackPos, trackRot);
    if (pMatrix)
        pEffect->SetMatrix(pMatrix, 1);
    pEffect->TouchMatrix();
    // Comes before the Add because the lookups compare GetID of every entry in m_Effects.
    pEffect->RegisterForID();
    m_Effects.Add(pEffect);
    // An effect outside its LOD still joins the list and gets an id, so the caller can move or
    // stop it; only its renderables are not added here.
    if (pEffect->InLOD())
        AddEffectToScene(pEffect);
    else
        pEffect->LODEffect();
    if (s_ListEffects)
    {
        StatusPrintf(SU_Engine, SI_Info, "Play Effect:%s\n", pEffect->GetName());
        ListEffects("Play");
    }
    return pEffect->GetID();
}

unsigned int EffectsSystem::Play(ResourceHandle* pEffectAsset, ResourceHandle* pTracked, const Matrix* pMatrix)
{
    if (s_DisableEffects)
        return INVALID_HANDLE;
    // Opened before the effect is created, so the object and what Initialize allocates come from
    // the "Effects" heap when there is one.
    EffectsHeapScope heap;
    if (!pEffectAsset)
        return INVALID_HANDLE;
    // A null matrix becomes identity, so on this path Start always sets one.
    return Start(new Effect, pEffectAsset, pTracked, nullptr, 0, 0, pMatrix ? pMatrix : &Math::IdentityMatrix);
}

// Places the effect by the tracked resource and its subpart; no matrix is passed on.
unsigned int EffectsSystem::Play(ResourceHandle* pEffectAsset, ResourceHandle* pTracked, const char* pSubpartName,
                                 int trackPos, int trackRot)
{
    if (s_DisableEffects)
        return INVALID_HANDLE;
    EffectsHeapScope heap;
    if (!pEffectAsset)
        return INVALID_HANDLE;
    return Start(new Effect, pEffectAsset, pTracked, pSubpartName, trackPos, trackRot, nullptr);
}

// Does not go through Start: the effect follows the camera instead of a resource, and it joins the
// scene without an LOD test.
unsigned int EffectsSystem::PlayCameraEffect(ResourceHandle* pEffectAsset)
{
    if (s_DisableEffects)
        return INVALID_HANDLE;
    EffectsHeapScope heap;
    if (!pEffectAsset)
        return INVALID_HANDLE;
    // The dependency between the main viewport and this system is made once. While the viewport
    // does not exist the flag stays false, so the next camera effect tries again.
    if (!m_CameraDependent)
    {
        ResourceHandleScope viewport("MainViewport");
        ResourceHandle* pViewport = viewport.GetHandle();
        if (pViewport && pViewport->m_pResource)
        {
            ResourceHandle* pOwn = GetHandle();
            ResourceSystem::Instance()->CreateDependency(pViewport, pOwn);
            // GetHandle gave a reference of its own, which is returned once the dependency exists.
            pOwn->Release();
            m_CameraDependent = true;
        }
    }
    Effect* pEffect = new Effect;
    pEffect->SetCameraTracking();
    if (!pEffect->Initialize(pEffectAsset, nullptr, 0))
    {
        delete pEffect;
        return INVALID_HANDLE;
    }
    pEffect->SetViewAlways();
    pEffect->SetCameraTracking();
    pEffect->TouchMatrix();
    pEffect->RegisterForID();
    m_Effects.Add(pEffect);
    AddEffectToScene(pEffect);
    if (s_ListEffects)
    {
        StatusPrintf(SU_Engine, SI_Info, "PlayCam Effect:%s\n", pEffect->GetName());
        ListEffects("PlayCam");
    }
    return pEffect->GetID();
}

// The common way out for a running effect: scene, list, then delete queue. The object lives until
// RenderSafeUpdate, so callers may still read its name afterwards. Entries behind the index move
// down by one, so loops that call this run backwards or leave at once.
void EffectsSystem::StopAt(int index)
{
    Effect* pEffect = m_Effects[index];
    RemoveEffectFromScene(pEffect);
    m_Effects.RemoveSorted(index);
    QueueEffectForDelete(pEffect);
}

bool EffectsSystem::Stop(unsigned int id)
{
    for (int i = 0; i < m_Effects.GetSize(); ++i)
    {
        if (m_Effects[i]->GetID() != id)
            continue;
        Effect* pEffect = m_Effects[i];
        StopAt(i);
        if (s_ListEffects)
        {
            StatusPrintf(SU_Engine, SI_Info, "Stop Effect:%s\n", pEffect->GetName());
            ListEffects("Stop");
        }
        return true;
    }
    return false;
}

bool EffectsSystem::StopAll()
{
    // Read before the loop, which leaves the list empty.
    const bool any = m_Effects.GetSize() > 0;
    for (int i = m_Effects.GetSize() - 1; i >= 0; --i)
    {
        StopAt(i);
        if (s_ListEffects)
        {
            StatusPrintf(SU_Engine, SI_Info, "Stop All Effects\n");
            ListEffects("StopAll");
        }
    }
    return any;
}

// Unlike Stop, this leaves the effect in m_Effects; PostResolve retires it when its Tick returns
// false.
bool EffectsSystem::TurnOff(unsigned int id, float seconds)
{
    Effect* pEffect = FindByID(id);
    if (!pEffect)
        return false;
    pEffect->TurnOff(seconds);
    return true;
}

// Also true for an effect outside its LOD and for one that was turned off but has not yet ended.
bool EffectsSystem::IsPlaying(unsigned int id)
{
    return FindByID(id) != nullptr;
}

bool EffectsSystem::UpdateMatrix(unsigned int id, const Matrix* pMatrix)
{
    Effect* pEffect = FindByID(id);
    if (!pEffect)
        return false;
    pEffect->SetMatrix(pMatrix, 0);
    return true;
}

bool EffectsSystem::UpdatePosition(unsigned int id, Vector& position)
{
    Effect* pEffect = FindByID(id);
    if (!pEffect)
        return false;
    pEffect->SetPosition(position);
    return true;
}

void EffectsSystem::SetEmitterVolume(unsigned int id, Volume volume)
{
    RemoveEffectsFromScene();
    for (int i = 0; i < m_Effects.GetSize(); ++i)
    {
        if (m_Effects[i]->GetID() != id)
            continue;
        RemoveEffectFromScene(m_Effects[i]);
        m_Effects[i]->SetEmitterDims(volume.GetDimensions());
        AddEffectToScene(m_Effects[i]);
    }
    AddEffectsToScene();
}

// Returns the system's own list, never null and empty when nothing matches. The next call
// overwrites it, so copy the ids to keep them, and do not delete it.
ContainerList<unsigned int>* EffectsSystem::FindEffect(ResourceHandle* pEffectAsset, ResourceHandle* pTracked,
                                                       const char* pSubpartName, int a, int b)
{
    m_FoundEffects.Clear();
    for (int i = 0; i < m_Effects.GetSize(); ++i)
        if (m_Effects[i]->Matches(pEffectAsset, pTracked, pSubpartName, b, a))
            m_FoundEffects.Add(m_Effects[i]->GetID());
    return &m_FoundEffects;
}

// Applies the change to the named element, or to every particle element when the name is null or
// empty. An unknown id asserts with pOperation in the text, while an unknown name or an element of
// another kind is passed over silently.
template <class Change>
void EffectsSystem::ModifyElements(unsigned int id, const char* pOperation, const char* pElementName, Change change)
{
    Effect* pEffect = FindByID(id);
    if (!pEffect)
    {
        VQASSERT(FALSE, "EffectSystem:%s: Effect not found.", pOperation);
        return;
    }
    EffectAssetData* pData = pEffect->GetDataCopy();
    if (!pElementName || !pElementName[0])
    {
        for (int i = 0; pData && i < pData->GetElementCount(); ++i)
            if (IsParticleData(pData->GetElement(i)))
                change(static_cast<ParticleSystemElementData*>(pData->GetElement(i)));
        return;
    }
    ElementData* pElement = pEffect->GetElementData(pElementName);
    if (IsParticleData(pElement))
        change(static_cast<ParticleSystemElementData*>(pElement));
}

// The two member pointers choose the fields to write, so one function serves every minimum and
// maximum pair. ModifyEffectLifeSpan with 1 and 2 stores 1 in m_LifeSpanMin and 2 in
// m_LifeSpanMax. The values are stored as given, without a check of their order.
void EffectsSystem::ModifyRange(unsigned int id, const char* pOperation, const char* pElementName,
                                float ParticleSystemKeys::*pMinimum, float ParticleSystemKeys::*pMaximum, float minimum,
                                float maximum)
{
    ModifyElements(id, pOperation, pElementName,
                   [=](ParticleSystemElementData* p)
                   {
                       p->*pMinimum = minimum;
                       p->*pMaximum = maximum;
                   });
}

// Writes the two rates only; m_MaxParticles keeps the value worked out when the asset was read.
void EffectsSystem::ModifyEffectEmissionRate(unsigned int id, const char* pElementName, float minimum, float maximum)
{
    ModifyRange(id, "ModifyEffectEmissionRate", pElementName, &ParticleSystemKeys::m_EmissionRateMin,
                &ParticleSystemKeys::m_EmissionRateMax, minimum, maximum);
}

void EffectsSystem::ModifyEffectGravity(unsigned int id, const char* pElementName, Vector* pGravity)
{
    // Copied by value for the lambda to capture. Only x, y and z are taken from the caller's
    // vector, which must not be null.
    const Vector gravity(pGravity->vector.x, pGravity->vector.y, pGravity->vector.z);
    ModifyElements(id, "ModifyEffectGravity", pElementName,
                   [=](ParticleSystemElementData* p) { p->m_ForceGravity = gravity; });
}

void EffectsSystem::ModifyEffectEmissionSpeed(unsigned int id, const char* pElementName, float minimum, float maximum)
{
    ModifyRange(id, "ModifyEffectEmissionSpeed", pElementName, &ParticleSystemKeys::m_EmissionSpeedMin,
                &ParticleSystemKeys::m_EmissionSpeedMax, minimum, maximum);
}

void EffectsSystem::ModifyEffectLifeSpan(unsigned int id, const char* pElementName, float minimum, float maximum)
{
    ModifyRange(id, "ModifyEffectLifeSpan", pElementName, &ParticleSystemKeys::m_LifeSpanMin,
                &ParticleSystemKeys::m_LifeSpanMax, minimum, maximum);
}

void EffectsSystem::ModifyEffectDrag(unsigned int id, const char* pElementName, float drag)
{
    ModifyElements(id, "ModifyEffectDrag", pElementName, [=](ParticleSystemElementData* p) { p->m_ForceDrag = drag; });
}

void EffectsSystem::ModifyEffectRotationDrag(unsigned int id, const char* pElementName, float drag)
{
    ModifyElements(id, "ModifyEffectRotationDrag", pElementName,
                   [=](ParticleSystemElementData* p) { p->m_RotationDrag = drag; });
}

// The values go into the keys unconverted, so they are radians per tick.
void EffectsSystem::ModifyEffectRotationSpeed(unsigned int id, const char* pElementName, float minimum, float maximum)
{
    ModifyRange(id, "ModifyEffectRotationSpeed", pElementName, &ParticleSystemKeys::m_RotationSpeedMin,
                &ParticleSystemKeys::m_RotationSpeedMax, minimum, maximum);
}

// Uses UpdateSize rather than ModifyRange so that the mid and end sizes keep their ratio to the
// start. With a start minimum of 2 and a mid minimum of 4, a new minimum of 1 brings the mid
// minimum to 2.
void EffectsSystem::ModifyEffectSize(unsigned int id, const char* pElementName, float minimum, float maximum)
{
    ModifyElements(id, "ModifyEffectSize", pElementName,
                   [=](ParticleSystemElementData* p) { p->UpdateSize(minimum, maximum); });
}

void EffectsSystem::Tick(float)
{
    // However often this runs before PostResolve, the effects advance once, by the engine's delta
    // time and not by the argument.
    m_NeedsUpdate = true;
}

void EffectsSystem::PostResolve()
{
    if (!m_NeedsUpdate)
        return;
    m_NeedsUpdate = false;
    const float deltaSeconds = Engine::Instance()->GetDeltaSeconds();
    if (s_DisableEffects)
    {
        if (m_Effects.GetSize() > 0)
            StopAll();
        return;
    }
    {
        EffectsHeapScope heap;
        // Backwards, as StopAt removes the current entry and the ones still to be visited must
        // keep their index.
        for (int i = m_Effects.GetSize() - 1; i >= 0; --i)
        {
            Effect* pEffect = m_Effects[i];
            if (pEffect->Tick(deltaSeconds))
                continue;
            StopAt(i);
            if (s_ListEffects)
            {
                StatusPrintf(SU_Engine, SI_Info, "Remove:%s\n", pEffect->GetName());
                ListEffects("Remove");
            }
        }
    }
    // Runs after the ended effects have left, so only survivors are queued for an update.
    for (int i = 0; i < m_Effects.GetSize(); ++i)
        if (m_Effects[i]->WantsRenderSafeRenderListUpdates())
            QueueEffectForRenderablesUpdate(m_Effects[i]);
    if (s_ListEffectsOnce)
    {
        StatusPrintf(SU_Engine, SI_Info, "ListOnce:\n");
        ListEffects("ListOnce");
        s_ListEffectsOnce.SetValue(false);
    }
}

void EffectsSystem::GetRenderables(ContainerList<Renderable*>* pList)
{
    for (int i = 0; i < m_Effects.GetSize(); ++i)
        m_Effects[i]->GetRenderables(pList);
}

// The label passed by callers is not printed. The number shown is the position in m_Effects, not
// the id, and changes as effects are removed.
void EffectsSystem::ListEffects(const char*)
{
    for (int i = 0; i < m_Effects.GetSize(); ++i)
    {
        if (m_Effects[i]->IsInitialized())
            StatusPrintf(SU_Engine, SI_Info, "EMList %i)(ACTIVE): %s\n", i, m_Effects[i]->GetName());
        else
            StatusPrintf(SU_Engine, SI_Info, "EMList %i)(LOD   ): %s\n", i, m_Effects[i]->GetName());
    }
}

// The order matters: renderable updates first, since that queue may name effects that are also
// waiting for deletion, then live effects that want to release their state, then the deletions.
// Elements go last, so any handed to DeleteElement during the earlier steps are deleted in the
// same pass.
void EffectsSystem::RenderSafeUpdate()
{
    for (int i = 0; i < m_EffectsQueuedForRenderableUpdate.GetSize(); ++i)
        m_EffectsQueuedForRenderableUpdate[i]->UpdateRenderables();
    m_EffectsQueuedForRenderableUpdate.Clear();
    for (int i = m_Effects.GetSize() - 1; i >= 0; --i)
        if (m_Effects[i]->WantsRenderSafeUninitialize())
            m_Effects[i]->RenderSafeUninitialize();
    for (int i = 0; i < m_EffectsQueuedForDelete.GetSize(); ++i)
    {
        Effect* pEffect = m_EffectsQueuedForDelete[i];
        pEffect->UpdateRenderables();
        pEffect->RenderSafeUninitialize();
        delete pEffect;
    }
    m_EffectsQueuedForDelete.Clear();
    for (int i = 0; i < m_ElementsQueuedForDelete.GetSize(); ++i)
        delete m_ElementsQueuedForDelete[i];
    m_ElementsQueuedForDelete.Clear();
}

void EffectsSystem::OnAssetReloaded(const ArgList& list)
{
    ResourceHandle* pHandle = list.GetResourceHandle(0);
    // Reloads of other kinds of resource arrive here too and are ignored.
    if (!pHandle || !dynamic_cast<EffectAsset*>(pHandle->m_pResource))
        return;
    EffectsHeapScope heap;
    // All effects leave the scene before the reload, while they still report the renderables that
    // were added, and return afterwards with whatever they then have.
    RemoveEffectsFromScene();
    for (int i = m_Effects.GetSize() - 1; i >= 0; --i)
        m_Effects[i]->ReloadAsset(pHandle, 0);
    AddEffectsToScene();
}

// Retires each effect whose Validate fails, whichever package the event names.
void EffectsSystem::OnPackageUnloaded(const ArgList&)
{
    for (int i = m_Effects.GetSize() - 1; i >= 0; --i)
    {
        if (m_Effects[i]->Validate())
            continue;
        Effect* pEffect = m_Effects[i];
        m_Effects.RemoveSorted(i);
        RemoveEffectFromScene(pEffect);
        QueueEffectForDelete(pEffect);
    }
}

// Takes ownership. Inside the render-safe block the element is deleted at once, otherwise at the
// next RenderSafeUpdate. A null pointer has no effect on either path.
void EffectsSystem::DeleteElement(Element* pElement)
{
    if (Engine::Instance()->InRenderSafeBlock())
        delete pElement;
    else
        m_ElementsQueuedForDelete.Add(pElement);
}

bool EffectsSystem::CreateElementArray(int count, Element**& rpOut)
{
    // The trailing parentheses set every slot to null. A count of 0 or less still gives one null
    // slot, so the array is never empty; it has to be released with delete[].
    rpOut = new Element*[count > 0 ? count : 1]();
    return rpOut != nullptr;
}

bool EffectsSystem::CreateElement(Element::Type type, Element*& rpOut, Resource* pOwner)
{
    // The qualifier selects the namespace's factory function; a plain CreateElement would find
    // this class's own overloads and call itself.
    return Effects::CreateElement(type, rpOut, pOwner);
}

bool EffectsSystem::CreateElement(ElementData* pData, EffectAssetData* pAssetData, Resource* pOwner, Element*& rpOut)
{
    return Effects::CreateElement(pData, pAssetData, pOwner, rpOut);
}
} // namespace Effects
