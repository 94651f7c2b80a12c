/*
 * Decides which models a light reaches and which cast or receive its shadow. Three lists, for
 * light receivers, shadow receivers and shadow casters, each pair a resource set with a search
 * type: take everything, take only the set's models, or take everything but them. Initialisation
 * reads the lists from the serializer, and state changes add the light to the render system or
 * remove it. During a frame, models found by a search are filtered through these lists and then
 * either get the frame light added to their containers or are handed to the shadow pass. The
 * filtering reuses static scratch lists, so these methods must not run on two threads at once.
 */
#include "Tools/Engine/Render/LightComponent.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelComponent.h"
#include "Tools/Engine/Render/FrameLight.h"
#include "Tools/Engine/Render/LightContainer.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/RenderTarget.h"
#include "Tools/Engine/Render/Renderable.h"

VQ_DEFINE_COMPONENT_TYPE(LightComponent, "LightComponent", "Component", nullptr)

namespace
{
/// Draws every shadow volume, for debugging.
RegistryBool s_ShadowFrustum("Renderer", "ShadowFrustum", false);

// Compares pointers in a linear scan. The filters call it once per model, so their cost grows with
// the number of models times the size of the set.
bool Contains(const ContainerList<Renderable*>& list, Renderable* pRenderable)
{
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i] == pRenderable)
            return true;
    return false;
}
} // namespace

// A set that is not loaded counts as empty, so an include-only list lights nothing until its set
// arrives. The count is of handles: members that are disabled or not loaded are included here,
// although GetRenderables skips them.
int LightComponent::LightEntityList::GetNumEntities() const
{
    if (!setHandle || !setHandle->m_pResource)
        return 0;
    ResourceSet* pSet = GetResourceAs<ResourceSet>(setHandle, __FILE__, __LINE__);
    return pSet ? pSet->GetHandleList()->GetSize() : 0;
}

void LightComponent::LightEntityList::Empty()
{
    if (setHandle)
        setHandle->Release();
    // Nulling the handle keeps a second call from releasing the same reference twice.
    setHandle = nullptr;
}

void LightComponent::LightReceiverSearch::ProcessResult(Renderable* pRenderable, int)
{
    // The container test is what lets AddToReceivers and AddToCandidates use GetLightContainer()
    // on every listed model without checking it again.
    if (pRenderable->GetLightContainer() && pRenderable->ReceiveLight())
        list.Add(pRenderable);
}

LightComponent::LightComponent()
    : m_pLightReceiverHandles(nullptr), m_pShadowCasterHandles(nullptr), m_pShadowReceiverHandles(nullptr),
      m_ColorAndIntensity(Math::ZeroVector)
{
}

LightComponent::~LightComponent()
{
    VQASSERT(!m_pLightReceiverHandles && !m_pShadowCasterHandles && !m_pShadowReceiverHandles,
             "UnInitialize should have been called on this light");
    // Frees whatever is left when execution goes on past the assertion; after a proper Uninit the
    // three pointers are null and nothing happens.
    ReleaseLists();
}

void LightComponent::ReleaseLists()
{
    delete m_pLightReceiverHandles;
    delete m_pShadowCasterHandles;
    delete m_pShadowReceiverHandles;
    m_pLightReceiverHandles = nullptr;
    m_pShadowCasterHandles = nullptr;
    m_pShadowReceiverHandles = nullptr;
}

void LightComponent::Uninit()
{
    // Deactivation comes first, so whatever reacts to the state change still finds the lists in
    // place.
    SetState(ObjectState::Deactivate());
    ReleaseLists();
    Component::Uninit();
}

void LightComponent::StateChanged()
{
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    if (!pRenderSystem)
        return;
    Resource* pParent = GetParentResource();
    // The light is registered only while both it and its parent are enabled: an enabled light
    // under a disabled parent, or with no parent, is removed. RemoveLight can therefore be called
    // for a light that was not registered.
    if (pParent && pParent->GetState().IsEnabled() && GetState().IsEnabled())
        pRenderSystem->AddLight(this);
    else
        pRenderSystem->RemoveLight(this);
}

void LightComponent::SetList(LightEntityList** ppList, int affectsParticles, SearchType searchType,
                             const ResourceID& setId)
{
    LightEntityList* pList = new LightEntityList;
    // The list keeps this handle for as long as it lives and gives it up in Empty.
    pList->setHandle = ResourceSystem::Instance()->GetHandle(setId);
    pList->affectsParticles = affectsParticles;
    pList->searchType = searchType;
    // A second set-up replaces the first rather than losing its reference.
    delete *ppList;
    *ppList = pList;
}

void LightComponent::SetLightReceiverList(int affectsParticles, SearchType searchType, const ResourceID& setId)
{
    // A set-up is expected to follow Uninit or construction. The assertion flags a repeated one,
    // and SetList then still replaces the old list.
    VQASSERT(NULL == m_pLightReceiverHandles, "Uninit should have been called on this light");
    SetList(&m_pLightReceiverHandles, affectsParticles, searchType, setId);
}

void LightComponent::SetShadowReceiverList(int affectsParticles, SearchType searchType, const ResourceID& setId)
{
    VQASSERT(NULL == m_pShadowReceiverHandles, "Uninit should have been called on this light");
    SetList(&m_pShadowReceiverHandles, affectsParticles, searchType, setId);
}

void LightComponent::SetShadowCasterList(int affectsParticles, SearchType searchType, const ResourceID& setId)
{
    VQASSERT(NULL == m_pShadowCasterHandles, "Uninit should have been called on this light");
    SetList(&m_pShadowCasterHandles, affectsParticles, searchType, setId);
}

// False only for an include-only list whose set is empty, since such a light can reach nothing. A
// missing list, or an exclude-only list with an empty set, leaves the light free to reach
// everything.
bool LightComponent::GetCastLight() const
{
    return !(m_pLightReceiverHandles && m_pLightReceiverHandles->searchType == SearchIncludeOnly &&
             m_pLightReceiverHandles->GetNumEntities() == 0);
}

// Goes from the set to its entities, from each entity to its model components, and from those to
// their models. Results are appended, so the caller clears the output first.
void LightComponent::GetRenderables(LightEntityList* pList, ContainerList<Renderable*>* pOut)
{
    static ContainerList<Component*> s_Components(4);
    if (!pList || !pList->setHandle || !pList->setHandle->m_pResource)
        return;
    ResourceSet* pSet = GetResourceAs<ResourceSet>(pList->setHandle, __FILE__, __LINE__);
    if (!pSet)
        return;
    const int frame = ActiveRenderer::GetCurrentFrameNumber();
    ResourceHandleList* pMembers = pSet->GetHandleList();
    for (int i = 0; i < pMembers->GetSize(); ++i)
    {
        ResourceHandle* pMember = pMembers->Get(i);
        // Members that are not loaded, or that are not entities, come out of the cast as null and
        // are skipped.
        Entity* pEntity = pMember ? dynamic_cast<Entity*>(pMember->m_pResource) : nullptr;
        if (!pEntity || !pEntity->GetState().IsEnabled())
            continue;
        // The scratch list is shared by all entities, so it must be emptied here or the previous
        // entity's components would be visited again.
        s_Components.Clear();
        pEntity->GetComponents(ModelComponent::StaticType(), &s_Components);
        for (int c = 0; c < s_Components.GetSize(); ++c)
        {
            ModelComponent* pComponent = static_cast<ModelComponent*>(s_Components[c]);
            Model* pModel = pComponent->GetModel();
            // Only models stamped with the current frame number pass, so a set member that was not
            // handled this frame is left out even if it is enabled.
            if (pComponent->GetState().IsEnabled() && pModel && pModel->GetCurrentFrameNumber() == frame)
                pOut->Add(pModel);
        }
    }
}

// Example: the search reached models 1, 2 and 3, and the set holds 2 and 4. Include-all gives 1, 2
// and 3, include-only gives 2, and exclude-only gives 1 and 3; model 4 was not reached and is
// never lit. ProcessResult then drops those that take no light.
void LightComponent::AddToReceivers(FrameLight* pFrameLight, const ContainerList<Renderable*>& reached)
{
    static ContainerList<Renderable*> s_SetModels(256);
    static LightReceiverSearch s_Receivers;
    s_Receivers.list.Clear();
    if (!GetCastLight())
        return;
    // A light without a receiver list behaves as include-all, and the set is then not looked up at
    // all.
    const SearchType type = m_pLightReceiverHandles ? m_pLightReceiverHandles->searchType : SearchIncludeAll;
    s_SetModels.Clear();
    if (type != SearchIncludeAll)
        GetRenderables(m_pLightReceiverHandles, &s_SetModels);
    if (type == SearchIncludeOnly)
    {
        for (int i = 0; i < s_SetModels.GetSize(); ++i)
            if (Contains(reached, s_SetModels[i]))
                s_Receivers.ProcessResult(s_SetModels[i], 0);
    }
    else
    {
        for (int i = 0; i < reached.GetSize(); ++i)
            if (type == SearchIncludeAll || !Contains(s_SetModels, reached[i]))
                s_Receivers.ProcessResult(reached[i], 0);
    }
    for (int i = 0; i < s_Receivers.list.GetSize(); ++i)
        s_Receivers.list[i]->GetLightContainer()->GetLightList()->AddLight(pFrameLight);
}

void LightComponent::ReadList(ObjectSerializer* pSerializer, const char* pSearchTypeField, const char* pSetField,
                              SearchType* pSearchType, ResourceID* pSetId)
{
    // ReadInt writes through an int pointer, so the value goes through a local int instead of the
    // enum's own storage.
    int searchType = 0;
    pSerializer->ReadInt(pSearchTypeField, &searchType);
    *pSearchType = static_cast<SearchType>(searchType);
    pSerializer->ReadResourceID(pSetField, pSetId);
}

// Reads the three lists in turn and gives them all the same particle flag, the one InitLightFields
// returns. That call therefore has to come first.
void LightComponent::InitLists(ObjectSerializer* pSerializer, int affectsParticles)
{
    SearchType type;
    ResourceID set;
    ReadList(pSerializer, "LightReceiverSearchType", "LightReceiverSet", &type, &set);
    SetLightReceiverList(affectsParticles, type, set);
    ReadList(pSerializer, "ShadowReceiverSearchType", "ShadowReceiverSet", &type, &set);
    SetShadowReceiverList(affectsParticles, type, set);
    ReadList(pSerializer, "ShadowCasterSearchType", "ShadowCasterSet", &type, &set);
    SetShadowCasterList(affectsParticles, type, set);
}

namespace
{
// A null list is not empty in this sense: it stands for include-all.
bool ListIsEmptyIncludeOnly(const LightComponent::LightEntityList* pList)
{
    return pList && pList->searchType == LightComponent::SearchIncludeOnly && pList->GetNumEntities() == 0;
}
} // namespace

// A shadow needs something to cast it and something to fall on, so one empty include-only list on
// either side is enough to rule it out.
bool LightComponent::ShadowListsCanCast() const
{
    return !ListIsEmptyIncludeOnly(m_pShadowReceiverHandles) && !ListIsEmptyIncludeOnly(m_pShadowCasterHandles);
}

// Unlike AddToReceivers this does not look at the search type: whatever is passed in gets the
// light if it can receive any. Candidates that the light's list excludes must be taken out
// beforehand, which is what KeepAllowed does.
void LightComponent::AddToCandidates(FrameLight* pFrameLight, const ContainerList<Renderable*>& candidates)
{
    static LightReceiverSearch s_Receivers;
    s_Receivers.list.Clear();
    for (int i = 0; i < candidates.GetSize(); ++i)
        s_Receivers.ProcessResult(candidates[i], 0);
    for (int i = 0; i < s_Receivers.list.GetSize(); ++i)
        s_Receivers.list[i]->GetLightContainer()->GetLightList()->AddLight(pFrameLight);
}

int LightComponent::InitLightFields(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The scope ends with the block, so the base class reads its fields under its own
        // namespace and the light's fields below are read outside it.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    float intensity = 0.0f;
    bool affectsParticles = false;
    pSerializer->ReadColor("Color", &m_ColorAndIntensity);
    pSerializer->ReadFloat("Intensity", &intensity);
    // The colour and the intensity share one vector. The intensity is written after ReadColor so
    // that the colour read cannot overwrite the w component.
    m_ColorAndIntensity.SetW(intensity);
    pSerializer->ReadBool("AffectsParticles", &affectsParticles);
    return affectsParticles ? 1 : 0;
}

// Filters for exclude-only alone: with 1, 2 and 3 reached and 2 in the set, 1 and 3 are appended.
// For include-only everything reached passes unchanged, so the caller has to apply the set itself.
// The output is not cleared here.
void LightComponent::KeepAllowed(const ContainerList<Renderable*>& reached, ContainerList<Renderable*>* pOut)
{
    static ContainerList<Renderable*> s_SetModels(64);
    s_SetModels.Clear();
    const SearchType type = GetLightSearchType();
    if (type == SearchExcludeOnly)
        GetRenderables(m_pLightReceiverHandles, &s_SetModels);
    for (int i = 0; i < reached.GetSize(); ++i)
        if (type != SearchExcludeOnly || !Contains(s_SetModels, reached[i]))
            pOut->Add(reached[i]);
}

void LightComponent::ShadowCasterSearch::ProcessResult(Renderable* pRenderable, int)
{
    if (!pRenderable->CastShadow())
        return;
    // The matrix is copied only for models that are accepted, so rejected ones cost no more than
    // the test.
    pRenderable->CopyToRenderMatrix();
    list.Add(pRenderable);
}

void LightComponent::ShadowReceiverSearch::ProcessResult(Renderable* pRenderable, int)
{
    // A shadow receiver needs a light container as well as the receive flag, whereas a caster is
    // judged by its flag alone.
    if (!pRenderable->GetLightContainer() || !pRenderable->ReceiveShadow())
        return;
    pRenderable->CopyToRenderMatrix();
    list.Add(pRenderable);
}

namespace
{
/// One shadow list's search into `pOut`: the light camera's visibility search for include-all, the
/// same without the set's models for exclude-only, else the set's models the camera sees.
template <class Search>
void CollectShadowList(LightComponent::LightEntityList* pList, Camera* pLightCamera, RenderableSearchResult* pOut)
{
    // Each instantiation has its own static lists, so the caster search and the receiver search do
    // not share results.
    static Search s_Found;
    static ContainerList<Renderable*> s_SetModels(64);
    const LightComponent::SearchType type = pList ? pList->searchType : LightComponent::SearchIncludeAll;
    RenderSystem* pSystem = RenderSystem::Instance();
    RenderableSearch* pSearch = pSystem ? pSystem->GetSearchHierarchy() : nullptr;
    s_SetModels.Clear();
    if (type == LightComponent::SearchIncludeAll)
    {
        if (pSearch)
            pSearch->Process(pLightCamera, pOut, 0);
    }
    else if (type == LightComponent::SearchExcludeOnly)
    {
        // The first pass collects into a Search, whose ProcessResult already drops models that
        // cannot cast or receive. Only the remaining ones are compared with the set and passed on
        // to the caller's result.
        s_Found.list.Clear();
        if (pSearch)
            pSearch->Process(pLightCamera, &s_Found, 0);
        LightComponent::GetRenderables(pList, &s_SetModels);
        for (int i = 0; i < s_Found.list.GetSize(); ++i)
            if (!Contains(s_SetModels, s_Found.list[i]))
                pOut->ProcessResult(s_Found.list[i], 1);
    }
    else
    {
        // The set is walked directly and each model is tested against the light camera, so this
        // branch does not use the search hierarchy. The outcome of the frustum test is passed on
        // with the model.
        LightComponent::GetRenderables(pList, &s_SetModels);
        for (int i = 0; i < s_SetModels.GetSize(); ++i)
        {
            int inside = 0;
            if (RenderableInFrustum(s_SetModels[i], pLightCamera, &inside))
                pOut->ProcessResult(s_SetModels[i], inside);
        }
    }
}
} // namespace

void LightComponent::CalculateProjectedShadowPass(RenderTarget* pTarget, float, Camera* pLightCamera,
                                                  RenderableSearchResult* pCasters,
                                                  RenderableSearchResult* pReceivers)
{
    // Without a loaded shadow texture the light still lights, but casts no shadow this frame.
    if (!ShadowTargetLoaded(pTarget) || !pLightCamera || !pCasters || !pReceivers)
        return;
    ProfilerTimer_Scope timer("CalculateShadowPass");
    const float nearPlane = pLightCamera->GetNearClipPlane();
    const float farPlane = pLightCamera->GetFarClipPlane();
    float width = 0.0f;
    float height = 0.0f;
    pLightCamera->GetDimensions(&width, &height);
    // The light's volume is handled as a box in the light camera's space. With near 1 and far 11
    // the half depth is 5 and the centre lies at z = 6, so the box spans 1 to 11; the camera's
    // world matrix then places it in the scene.
    const float halfDepth = (farPlane - nearPlane) * 0.5f;
    const Vector center(0.0f, 0.0f, nearPlane + halfDepth);
    const Vector half(width * 0.5f, height * 0.5f, halfDepth);
    const Matrix& world = pLightCamera->GetWorldMatrix();
    // Drawn before the visibility test below, so volumes that are about to be skipped show up too.
    if (s_ShadowFrustum)
    {
        DebugGraphics* pDebug = DebugGraphics::Instance();
        pDebug->SetColor(0xFF00FF00);
        pDebug->RenderBox(center, half, &world);
        pDebug->RenderMatrix(&world, 0.5f, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF);
        pLightCamera->RenderFrustum();
    }
    // A volume off screen casts no shadow anyone could see: skip both searches.
    RenderSystem* pSystem = RenderSystem::Instance();
    // With no render system or renderer the frame camera ends up null, and the pass stops at the
    // next test.
    Renderer* pRenderer = pSystem ? pSystem->GetRenderer() : nullptr;
    Camera* pFrameCamera = pRenderer ? pRenderer->GetFrameCamera() : nullptr;
    if (!pFrameCamera || !BoxInFrustum(center, half, &world, pFrameCamera->GetFrustum(), nullptr))
        return;
    // Casters and receivers are only ever added to, and the early returns above leave both
    // untouched, so the caller must hand in empty results to get this frame's models alone.
    CollectShadowList<ShadowCasterSearch>(m_pShadowCasterHandles, pLightCamera, pCasters);
    CollectShadowList<ShadowReceiverSearch>(m_pShadowReceiverHandles, pLightCamera, pReceivers);
}

RenderTarget* LightComponent::NewShadowTarget()
{
    RenderTarget* pTarget = new RenderTarget;
    // A newly created ID serves as the name, so the targets of several lights do not share one.
    // The temporary ID lives until Init returns. The caller owns the target and gives it back
    // through DeleteShadowTarget.
    pTarget->Init(640, 480, 320, 240, 2, 2, RenderTarget::Intensity8Bit, 1, ResourceID::Create().ToString());
    return pTarget;
}

void LightComponent::DeleteShadowTarget(RenderTarget** ppTarget)
{
    // The pointer is nulled after the delete, so a repeated call stops here.
    if (!*ppTarget)
        return;
    (*ppTarget)->Uninit();
    delete *ppTarget;
    *ppTarget = nullptr;
}

bool LightComponent::ShadowTargetLoaded(RenderTarget* pTarget)
{
    // A target can have a texture handle before the resource behind it exists, so both are tested.
    // A null target counts as not loaded.
    ResourceHandle* pHandle = pTarget ? pTarget->GetTextureResourceHandle() : nullptr;
    return pHandle && pHandle->m_pResource;
}
