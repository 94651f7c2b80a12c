/*
 * Keeps the anim trees of one entity in two tables keyed by state name, playing and blending out,
 * and mixes them into one pose through the composite. StartAnimTree puts a tree in the playing
 * table; StopAnimTree moves it to the other one for a fade, or destroys it when there is no
 * blend-out time. Tick drops trees whose fade is over, ticks the playing ones, gives the composite
 * both groups with their weights and then stops those that finished. Trees destroyed during a tick
 * wait in a pending list until its end, because event handlers can start and stop trees from
 * inside it. Prebind has to set up the tables before trees can start, and the composite needs a
 * model from Bind or SetModelAsset.
 */
#include "Tools/Engine/Anim/AnimTreeComponent.h"

#include "Platform/Havok/Animation/hkaPose.h"
#include "Tools/Engine/Anim/AnimTree.h"
#include "Tools/Engine/Anim/AnimTreeAsset.h"
#include "Tools/Engine/Anim/AnimTreeComposite.h"
#include "Tools/Engine/Anim/IBlendedAnim.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugOverlay.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Model/Model.h"
#include "Tools/Engine/Model/ModelAsset.h"
#include "Tools/Engine/Model/ModelComponent.h"

#include <cstdio>
#include <cstring>

Component::DefaultSerializer<AnimTreeComponent> AnimTreeComponent::s_Serializer("QN.Data.Level.AnimTreeComponentData");

VQ_DEFINE_COMPONENT_TYPE(AnimTreeComponent, "AnimTreeComponent", "Component", &AnimTreeComponent::s_Serializer)

RegistryBool g_OutputAnimTreeMessages("AnimTreeComponent", "OutputAnimTreeMessages", false);

namespace
{
const char kOverlayPage[] = "CharacterEntity";
const unsigned int kWhite = 0xFFFFFFFFu;
// A fade with less than this many seconds left counts as finished.
const float kEpsilon = 1.1920929e-07f;

// Null means the page is missing or hidden, and Tick then prints nothing. Otherwise the page is
// made current, so later PrintLine calls go to it.
DebugOverlay* ShownOverlay()
{
    DebugOverlay* pOverlay = DebugOverlay::Instance();
    if (pOverlay->GetNumPages() == 0 || !pOverlay->IsPageDisplayed(kOverlayPage))
        return nullptr;
    pOverlay->SetPage(kOverlayPage);
    return pOverlay;
}

/// The tree asset "%s.animtree" when its handle exists; null otherwise.
AnimTreeAsset* FindTreeAsset(const char* pAnimTreeName)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%s.animtree", pAnimTreeName);
    ResourceID id(name);
    // Tested first so that an unknown name ends here with null, before a handle scope is opened
    // for it.
    if (!ResourceSystem::Instance()->DoesHandleExist(id))
        return nullptr;
    ResourceHandleScope scope(id);
    return dynamic_cast<AnimTreeAsset*>(scope.GetHandle()->m_pResource);
}

// An unknown asset asserts, but a variable the asset lacks just gives false. The HasAnimTreeAsset
// methods return this result as it is; GetAssetValue adds an assert of its own.
template <class T>
bool ReadAssetValue(const char* pOperation, const char* pAnimTreeName, const char* pVariableName, T* pValue)
{
    AnimTreeAsset* pAsset = FindTreeAsset(pAnimTreeName);
    if (!pAsset)
    {
        VQASSERT(false, "AnimTreeComponent::%s() unknown animtree %s", pOperation, pAnimTreeName);
        return false;
    }
    return pAsset->GetVariable(pVariableName, pValue);
}

Matrix ToMatrix(const hkQsTransform& transform)
{
    Matrix matrix;
    matrix = transform;
    return matrix;
}
} // namespace

AnimTreeComponent::AnimTreeComponent()
    : m_DeltaMatrix(Math::IdentityMatrix), m_pModelAsset(nullptr),
      m_pAnimTreeComposite(new AnimTreeComposite), m_TargetComponentName{}, m_Ticking(false)
{
}

// Unbind and Uninit null the pointers they give up, so this frees just what is left when they have
// not run.
AnimTreeComponent::~AnimTreeComponent()
{
    if (m_pModelAsset)
        m_pModelAsset->Release();
    delete m_pAnimTreeComposite;
}

// Without a serializer the target name stays empty, and Bind then looks for no model;
// SetModelAsset has to supply one.
void AnimTreeComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    m_State.SetCanTick(true);
    m_pModelAsset = nullptr;
    m_TargetComponentName[0] = '\0';
    if (pSerializer)
        pSerializer->ReadString("TargetComponentName", m_TargetComponentName, sizeof(m_TargetComponentName));
    // Guarantees termination even if the name read fills the whole buffer.
    m_TargetComponentName[sizeof(m_TargetComponentName) - 1] = '\0';
    // Components made in code have theirs from the constructor.
    if (!m_pAnimTreeComposite)
        m_pAnimTreeComposite = new AnimTreeComposite;
    m_DeltaMatrix = Math::IdentityMatrix;
}

// The pointer is nulled so that neither Unbind nor the destructor deletes the composite again, and
// so that a later Init makes a new one.
void AnimTreeComponent::Uninit()
{
    delete m_pAnimTreeComposite;
    m_pAnimTreeComposite = nullptr;
    m_TargetComponentName[0] = '\0';
    Component::Uninit();
}

// The tables get their capacity here and lose it in Unbind. The GetCapacity tests in other methods
// cover the time outside that span.
void AnimTreeComponent::Prebind()
{
    Component::Prebind();
    m_AnimTrees_Playing.Init(8, 0, 1.0f);
    m_AnimTrees_BlendingOut.Init(8, 0, 1.0f);
    m_PendingDeletes.Init(4);
}

// Takes the model from a ModelComponent of the same entity. A model that was set earlier wins, and
// an empty target name is not an error.
void AnimTreeComponent::Bind()
{
    Component::Bind();
    if (m_pModelAsset || !m_TargetComponentName[0])
        return;
    Entity* pEntity = dynamic_cast<Entity*>(m_pParentResource);
    Component* pTarget = pEntity ? pEntity->GetComponent(m_TargetComponentName) : nullptr;
    if (!pTarget)
    {
        VQASSERT(false, "Could not find Component: \"%s\" in entity: %s", m_TargetComponentName, GetEntityName());
        return;
    }
    ModelComponent* pModel = dynamic_cast<ModelComponent*>(pTarget);
    if (!pModel)
    {
        VQASSERT(false, "Component: \"%s\" in Entity: \"%s\" is not a valid target for an AnimTreeComponent",
                 m_TargetComponentName, GetEntityName());
        return;
    }
    // A target that has no model yet leaves the component without one, and no assert is raised.
    if (pModel->GetModel() && pModel->GetModel()->GetModelResourceHandle())
        SetModelAsset(pModel->GetModel()->GetModelResourceHandle());
}

// The trees go first, while the tables they are listed in still exist. With the composite gone,
// Tick, ApplyPose and SetModelAsset return without doing anything.
void AnimTreeComponent::Unbind()
{
    StopAllAnimTrees();
    SetState(ObjectState());
    delete m_pAnimTreeComposite;
    m_pAnimTreeComposite = nullptr;
    if (m_pModelAsset)
        m_pModelAsset->Release();
    m_pModelAsset = nullptr;
    m_AnimTrees_Playing.UnInit();
    m_AnimTrees_BlendingOut.UnInit();
    m_PendingDeletes.UnInit();
    Component::Unbind();
}

// The reference from GetHandle is given back at once, so the result is borrowed: callers must not
// release it, and it holds only as long as the entity lives. Null without a parent.
ResourceHandle* AnimTreeComponent::GetOwnerHandle() const
{
    if (!m_pParentResource)
        return nullptr;
    // The entity keeps its own reference while it lives.
    ResourceHandle* pHandle = m_pParentResource->GetHandle();
    pHandle->Release();
    return pHandle;
}

Channel* AnimTreeComponent::GetOwnerChannel() const
{
    ResourceHandle* pHandle = GetOwnerHandle();
    return pHandle ? pHandle->GetChannel() : nullptr;
}

const char* AnimTreeComponent::GetEntityName() const
{
    return m_pParentResource ? m_pParentResource->GetName() : "";
}

// The caller must have taken the tree out of its table first, or the table would keep a dangling
// pointer. Outside a tick the tree is deleted at once; during one it is just queued.
void AnimTreeComponent::DestroyTree(AnimTree* pTree)
{
    if (m_Ticking)
    {
        // A node of a tree in the running tick may still be on the stack.
        m_PendingDeletes.Add(pTree);
        return;
    }
    // Read before the delete, because the handle is kept inside the tree. The release at the end
    // gives back the reference that StartAnimTree obtained.
    ResourceHandle* pHandle = pTree->GetAnimTreeHandle();
    pTree->Uninitialize();
    delete pTree;
    if (pHandle)
        pHandle->Release();
}

// Must run with m_Ticking false. Otherwise DestroyTree would put each tree straight back into the
// list and this loop would not end.
void AnimTreeComponent::DeletePendingTrees()
{
    while (m_PendingDeletes.GetCapacity() > 0 && m_PendingDeletes.GetSize() > 0)
    {
        AnimTree* pTree = m_PendingDeletes[m_PendingDeletes.GetSize() - 1];
        m_PendingDeletes.RemoveItem(pTree);
        DestroyTree(pTree);
    }
}

// Looks in the playing table alone: a fading tree gives null, as do a null name and tables that
// are not set up. The variable, time and bone methods below find their tree this way, so they do
// not reach fading trees.
AnimTree* AnimTreeComponent::GetPlaying(const char* pAnimTreeName)
{
    AnimTree* pTree = nullptr;
    if (m_AnimTrees_Playing.GetCapacity() > 0 && pAnimTreeName)
        m_AnimTrees_Playing.Get(pAnimTreeName, &pTree);
    return pTree;
}

// The lookup that also finds fading trees; the playing table is tried first.
AnimTree* AnimTreeComponent::FindAnimTree(const char* pAnimTreeName)
{
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    if (!pTree && m_AnimTrees_BlendingOut.GetCapacity() > 0 && pAnimTreeName)
        m_AnimTrees_BlendingOut.Get(pAnimTreeName, &pTree);
    return pTree;
}

// Three cases: a playing tree restarts in place, a fading one returns to the playing table and
// restarts, and otherwise a new tree is made from the asset. Apart from the early returns, all
// three send AnimTreeStarted.
void AnimTreeComponent::StartAnimTree(const char* pAnimTreeName, int loopAmount, float blendOutTime)
{
    // Allocations in this scope are charged to the owner's heap, or to heap -1 when there is no
    // parent.
    AllocationScope scope(m_pParentResource ? m_pParentResource->GetHeapID() : -1, "AnimTreeComponent");
    if (g_OutputAnimTreeMessages)
        StatusPrintf(SU_Engine, SI_Info, "\n%s's Starting Animtree %s\n", GetName(), pAnimTreeName);
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    if (pTree)
    {
        if (pTree->IsLocked())
        {
            // Restarting a tree from inside its own tick: the reset asserts and nothing else happens.
            pTree->ResetAnimations();
            return;
        }
        pTree->ResetAnimations();
    }
    else if (m_AnimTrees_BlendingOut.Get(pAnimTreeName, &pTree))
    {
        // Leaves the fading table before it enters the playing one, so a name is not listed in
        // both. The elapsed fade time is cleared by ResetBlendOut at the end.
        m_AnimTrees_BlendingOut.Remove(pAnimTreeName);
        pTree->ResetAnimations();
        m_AnimTrees_Playing.Add(pTree->GetStateName(), pTree);
    }
    else
    {
        char name[63];
        std::snprintf(name, sizeof(name), "%s.animtree", pAnimTreeName);
        // This reference stays with the new tree and is released in DestroyTree; the failure path
        // below releases it itself.
        ResourceHandle* pHandle = ResourceSystem::Instance()->GetHandle(ResourceID(name));
        if (!pHandle)
        {
            VQASSERT(false, "%s:  AnimTree not found.", pAnimTreeName);
            return;
        }
        // A tree whose build was refused has no output node and cannot play.
        AnimTreeAsset* pAsset = dynamic_cast<AnimTreeAsset*>(pHandle->m_pResource);
        // The first test covers a resource that is not loaded or is of another type, the second a
        // tree that CheckAndFixUp refused.
        if (!pAsset || !pAsset->GetParentNode())
        {
            VQASSERT(false, "%s:  AnimTree not loaded.", pAnimTreeName);
            pHandle->Release();
            return;
        }
        pTree = new AnimTree;
        AnimTree::InitializeDesc desc{pHandle, GetOwnerHandle(), nullptr};
        pTree->Initialize(&desc);
        // The key is the state name, the asset's name up to its first dot: "walk" loads
        // "walk.animtree" and is stored as "walk". Lookups have to use that form.
        m_AnimTrees_Playing.Add(pTree->GetStateName(), pTree);
    }

    if (Channel* pChannel = GetOwnerChannel())
    {
        ArgList list("AnimTreeStarted");
        list.PackResourceHandle(GetOwnerHandle());
        list.PackString(pAnimTreeName);
        pChannel->SendEvent(list);
    }
    // A handler may have stopped it again.
    if (GetPlaying(pAnimTreeName) == pTree)
    {
        // Set after the event, so a blend-out time that a handler gives this tree through
        // SetAnimTreeBlendOutTime is overwritten here. Comparing pointers also covers a handler
        // that stopped the tree and started another under the same name; pTree may be gone by
        // then.
        pTree->ResetLoop(loopAmount);
        pTree->ResetBlendOut(blendOutTime);
    }
}

// A blendOutTime of -1 means the duration already stored in the tree; 0 or less ends it without a
// fade. ranToEnd is just passed on in the event. Stopping a tree that is not playing does nothing
// and sends nothing.
void AnimTreeComponent::StopAnimTree(const char* pAnimTreeName, float blendOutTime, bool ranToEnd)
{
    AllocationScope scope(m_pParentResource ? m_pParentResource->GetHeapID() : -1, "AnimTreeComponent");
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    if (!pTree)
        return;
    // Removed before anything else, so handlers of the event below already see it as not playing
    // and can start it afresh.
    m_AnimTrees_Playing.Remove(pAnimTreeName);
    if (g_OutputAnimTreeMessages)
        StatusPrintf(SU_Engine, SI_Info, "\n%s's Stopping Animtree %s (blendout time: %3.4f)\n", GetName(),
                     pAnimTreeName, blendOutTime);
    // Tick passes the tree's own state name, which may be freed by DestroyTree below. The event
    // needs the name after that, hence the copy, as large as the tree's name buffer.
    char name[37];
    std::strncpy(name, pAnimTreeName, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';

    if (blendOutTime == -1.0f)
        blendOutTime = pTree->GetBlendOutDuration();
    else
        pTree->ResetBlendOut(blendOutTime);

    if (blendOutTime > 0.0f)
    {
        // When the fading table is full, the tree that is furthest through its fade makes room,
        // since dropping it shows least.
        if (m_AnimTrees_BlendingOut.GetSize() >= MaxBlendingOutTrees)
        {
            AnimTree* pFurthest = nullptr;
            float furthest = 0.0f;
            AnimTree* pCandidate = nullptr;
            m_AnimTrees_BlendingOut.EnumReset();
            while (m_AnimTrees_BlendingOut.EnumNext(nullptr, &pCandidate))
            {
                // Trees enter this table with a positive duration, so the division is sound. With
                // one tree at 0.2 of 0.5 s (0.4) and another at 0.3 of 0.4 s (0.75), the second is
                // dropped.
                const float along = pCandidate->GetCurrentBlendOutTime() / pCandidate->GetBlendOutDuration();
                if (!pFurthest || along > furthest)
                {
                    pFurthest = pCandidate;
                    furthest = along;
                }
            }
            m_AnimTrees_BlendingOut.Remove(pFurthest->GetStateName());
            DestroyTree(pFurthest);
        }
        // Not ticked while fading, so its last step must not be applied again every frame.
        if (pTree->GetBlendedAnim() && pTree->GetBlendedAnim()->GetType() == AnimTreeNodes::IBlendedAnim::Havok)
            pTree->ClearDeltaTransform();
        m_AnimTrees_BlendingOut.Add(pTree->GetStateName(), pTree);
    }
    else
    {
        DestroyTree(pTree);
    }

    // Sent when the tree stops, also if it goes on fading; the end of the fade sends no further
    // event.
    if (Channel* pChannel = GetOwnerChannel())
    {
        ArgList list("AnimTreeEnded");
        list.PackResourceHandle(GetOwnerHandle());
        list.PackString(name);
        list.PackBool(ranToEnd);
        pChannel->SendEvent(list);
    }
}

// Ends playing and fading trees at once, without a blend-out and without AnimTreeEnded events.
void AnimTreeComponent::StopAllAnimTrees()
{
    if (g_OutputAnimTreeMessages)
        StatusPrintf(SU_Engine, SI_Info, "\n%s's Stopping ALL Animtrees\n", GetName());
    TreeTable* tables[2] = {&m_AnimTrees_Playing, &m_AnimTrees_BlendingOut};
    for (TreeTable* pTable : tables)
    {
        if (pTable->GetCapacity() == 0)
            continue;
        AnimTree* pTree = nullptr;
        while (pTable->GetSize() > 0)
        {
            // The enumeration restarts for each tree because the removal below changes the table.
            pTable->EnumReset();
            pTable->EnumNext(nullptr, &pTree);
            pTable->Remove(pTree->GetStateName());
            DestroyTree(pTree);
        }
    }
}

// Changes the duration used when the tree later stops with -1 or runs to its end. Fading trees are
// not affected.
void AnimTreeComponent::SetAnimTreeBlendOutTime(const char* pAnimTreeName, float blendOutTime)
{
    if (g_OutputAnimTreeMessages)
        StatusPrintf(SU_Engine, SI_Info, "\n%s's Setting Animtree Blendout Time: %s (blendout time: %3.4f)\n",
                     GetName(), pAnimTreeName, blendOutTime);
    if (AnimTree* pTree = GetPlaying(pAnimTreeName))
        pTree->ResetBlendOut(blendOutTime);
}

// Restarts the playing trees in place; the fading ones keep their last pose.
void AnimTreeComponent::ResetAnimations()
{
    AnimTree* pTree = nullptr;
    m_AnimTrees_Playing.EnumReset();
    while (m_AnimTrees_Playing.EnumNext(nullptr, &pTree))
        pTree->ResetAnimations();
}

bool AnimTreeComponent::IsAnimTreePlaying(const char* pAnimTreeName)
{
    return GetPlaying(pAnimTreeName) != nullptr;
}

// True if at least one tree plays. Trees that are merely fading do not count.
bool AnimTreeComponent::IsAnimTreePlaying()
{
    return m_AnimTrees_Playing.GetCapacity() > 0 && m_AnimTrees_Playing.GetSize() > 0;
}

bool AnimTreeComponent::IsAnimTreeBlendingOut(const char* pAnimTreeName)
{
    return m_AnimTrees_BlendingOut.GetCapacity() > 0 && m_AnimTrees_BlendingOut.Exists(pAnimTreeName);
}

// A fading tree has the unfaded part of an equal share: with two fading trees and 0.2 of 0.5 s
// elapsed, (1 - 0.4) * 0.5 = 0.3. Without a duration the weight is 0. The count must not be 0;
// callers ask from inside a loop over the fading table, so it is at least 1.
float AnimTreeComponent::GetBlendOutWeight(AnimTree* pTree, int numBlendingOut) const
{
    const float duration = pTree->GetBlendOutDuration();
    const float along = duration > 0.0f ? pTree->GetCurrentBlendOutTime() / duration : 1.0f;
    return (1.0f - along) * (1.0f / static_cast<float>(numBlendingOut));
}

// Uses the same weights as Tick: the playing trees share equally what the fading ones leave.
void AnimTreeComponent::PrintCurrentAnimTrees()
{
    StatusPrintf(SU_Engine, SI_Info, "\n%s's Currently Playing Animtrees:\n", GetName());
    const int numBlendingOut = m_AnimTrees_BlendingOut.GetSize();
    float sum = 0.0f;
    AnimTree* pTree = nullptr;
    m_AnimTrees_BlendingOut.EnumReset();
    while (m_AnimTrees_BlendingOut.EnumNext(nullptr, &pTree))
    {
        const float weight = GetBlendOutWeight(pTree, numBlendingOut);
        sum += weight;
        StatusPrintf(SU_Engine, SI_Info, "Blending Out: %s (%.2f)\n", pTree->GetFullName(), weight);
    }
    const int numPlaying = m_AnimTrees_Playing.GetSize();
    m_AnimTrees_Playing.EnumReset();
    while (m_AnimTrees_Playing.EnumNext(nullptr, &pTree))
        StatusPrintf(SU_Engine, SI_Info, "Playing: %s (%.2f)\n", pTree->GetFullName(),
                     (1.0f - sum) / static_cast<float>(numPlaying));
    StatusPrintf(SU_Engine, SI_Info, "\n");
}

void AnimTreeComponent::Tick(float deltaSeconds)
{
    DebugOverlay* pOverlay = ShownOverlay();
    if (pOverlay)
        pOverlay->PrintLine("  AnimTrees", kWhite);
    // Covers a component that is not bound: no composite or no tables.
    if (!m_pAnimTreeComposite || m_AnimTrees_Playing.GetCapacity() == 0)
        return;
    // The composite's list holds tree pointers from the previous tick, and some of those trees may
    // have been destroyed since. It is rebuilt from scratch below.
    m_pAnimTreeComposite->ClearAdditiveTrees();
    // From here until the flag is cleared, DestroyTree queues trees instead of deleting them, so
    // the pointers in the lists below stay valid whatever the handlers do.
    m_Ticking = true;

    AnimTree* pTree = nullptr;
    m_AnimTrees_BlendingOut.EnumReset();
    while (m_AnimTrees_BlendingOut.EnumNext(nullptr, &pTree))
    {
        // The fade time is advanced further down, after the weight is taken, so a tree that has
        // used up its time is dropped at the start of the following tick.
        if (pTree->GetBlendOutDuration() - pTree->GetCurrentBlendOutTime() < kEpsilon)
        {
            m_AnimTrees_BlendingOut.Remove(pTree->GetStateName());
            DestroyTree(pTree);
        }
    }

    VQASSERT(m_AnimTrees_Playing.GetSize() <= MaxTrees,
             "Too many animtrees are blending to be copied to our tick listPlease have an engineer increase the "
             "size of the list");
    // A snapshot of the table, because handlers that run during a tree's tick can start and stop
    // trees. A tree started that way is not in the list and is first ticked and composited next
    // time.
    AnimTree* list[MaxTrees];
    int count = 0;
    m_AnimTrees_Playing.EnumReset();
    while (count < MaxTrees && m_AnimTrees_Playing.EnumNext(nullptr, &list[count]))
        ++count;

    AnimTree* finished[MaxTrees];
    int numFinished = 0;
    for (int i = 0; i < count; ++i)
    {
        // A handler of an earlier tree's events may have stopped this one.
        if (m_PendingDeletes.Contains(list[i]))
            continue;
        // Receives the tree's loop flag, which is not used here.
        int looped = 0;
        // A finished tree is noted but stays in the playing table for now, so its last frame still
        // goes into this tick's pose.
        if (!list[i]->Tick(deltaSeconds, &looped))
            finished[numFinished++] = list[i];
    }

    // Only the trees still playing are composited.
    int numPlaying = 0;
    // Compacts the list in place: the write index cannot overtake the read index, so entries not
    // yet read are safe from being overwritten. The pointer comparison drops a tree whose name now
    // belongs to a new instance.
    for (int i = 0; i < count; ++i)
        if (GetPlaying(list[i]->GetStateName()) == list[i] && !m_PendingDeletes.Contains(list[i]))
            list[numPlaying++] = list[i];

    // With nothing playing, the composite is not processed and the fade times do not advance, so
    // fading trees wait until a tree plays again.
    if (numPlaying > 0)
    {
        const int numBlendingOut = m_AnimTrees_BlendingOut.GetSize();
        float sum = 0.0f;
        m_AnimTrees_BlendingOut.EnumReset();
        while (m_AnimTrees_BlendingOut.EnumNext(nullptr, &pTree))
        {
            if (m_PendingDeletes.Contains(pTree))
                continue;
            const float weight = GetBlendOutWeight(pTree, numBlendingOut);
            sum += weight;
            pTree->SetAdditiveBlendAmount(weight);
            m_pAnimTreeComposite->AddAdditiveTree(pTree);
            // Advanced after the weight was computed, so the first faded frame still has the full
            // share of 1 / count.
            pTree->SetCurrentBlendOutTime(pTree->GetCurrentBlendOutTime() + deltaSeconds);
            if (pOverlay)
                pOverlay->PrintLine(kWhite, "  Stopped: %.230s (%.2f)", pTree->GetFullName(), weight);
        }
        // The rest of the weight, split evenly. One tree halfway through its fade has 0.5, so two
        // playing trees get 0.25 each. The fading weights add up to at most 1, which keeps this
        // from going negative.
        const float weight = (1.0f - sum) / static_cast<float>(numPlaying);
        for (int i = 0; i < numPlaying; ++i)
        {
            list[i]->SetAdditiveBlendAmount(weight);
            m_pAnimTreeComposite->AddAdditiveTree(list[i]);
            if (pOverlay)
                pOverlay->PrintLine(kWhite, "  Started: %.230s (%.2f)", list[i]->GetFullName(), weight);
        }
        // Needs the complete list with the weights set, and the root motion is read from its
        // result, so the order of these two calls matters.
        m_pAnimTreeComposite->Process();
        m_pAnimTreeComposite->GetDeltaMatrix(&m_DeltaMatrix);

        // Fading trees are not ticked: their delta must count once only.
        m_AnimTrees_BlendingOut.EnumReset();
        while (m_AnimTrees_BlendingOut.EnumNext(nullptr, &pTree))
        {
            AnimTreeNodes::IBlendedAnim* pAnim = pTree->GetBlendedAnim();
            if (pAnim && pAnim->GetType() == AnimTreeNodes::IBlendedAnim::Havok)
                pTree->ClearDeltaTransform();
        }
    }
    else
    {
        m_DeltaMatrix = Math::IdentityMatrix;
    }

    // Done after compositing so that the final frame is shown. The lookup is repeated because the
    // AnimTreeEnded handler of an earlier entry may have stopped or replaced this tree. Each one
    // fades over its own blend-out duration.
    for (int i = 0; i < numFinished; ++i)
        if (GetPlaying(finished[i]->GetStateName()) == finished[i])
            StopAnimTree(finished[i]->GetStateName(), finished[i]->GetBlendOutDuration(), true);

    m_Ticking = false;
    DeletePendingTrees();
}

// -1 after the assert when the tree is not playing.
float AnimTreeComponent::GetAnimTreeDuration(const char* pAnimTreeName)
{
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    VQASSERT(pTree, "AnimTreeComponent::GetAnimTreeDuration - couldn't find AnimTree '%s' in m_AnimTrees_Playing.",
             pAnimTreeName);
    return pTree ? pTree->GetDuration() : -1.0f;
}

float AnimTreeComponent::GetAnimTreeCurrentTime(const char* pAnimTreeName)
{
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    VQASSERT(pTree, "AnimTreeComponent::GetAnimTreeCurrentTime - couldn't find AnimTree '%s' in m_AnimTrees_Playing.",
             pAnimTreeName);
    return pTree ? pTree->GetCurrentTime() : -1.0f;
}

// On false the matrix is left untouched.
bool AnimTreeComponent::GetAnimTreeDeltaFrame(const char* pAnimTreeName, float startTime, float endTime,
                                              Matrix* pMatrix)
{
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    VQASSERT(pTree, "AnimTreeComponent::GetAnimTreeDeltaFrame - couldn't find AnimTree '%s' in m_AnimTrees_Playing.",
             pAnimTreeName);
    if (!pTree)
        return false;
    pTree->GetDeltaMatrix(startTime, endTime, pMatrix);
    return true;
}

// Changes just the named playing instance; a tree that is not playing asserts and nothing changes.
void AnimTreeComponent::AddBonesToPartialBlend(const char* pAnimTreeName, const char* pBoneName,
                                               bool propogateToChildren)
{
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    VQASSERT(pTree, "%s unknown animtree %s", "AddBonesToPartialBlend", pAnimTreeName);
    if (pTree)
        pTree->AddBonesToPartialBlend(pBoneName, propogateToChildren);
}

void AnimTreeComponent::RemoveBonesFromPartialBlend(const char* pAnimTreeName, const char* pBoneName,
                                                    bool propogateToChildren)
{
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    VQASSERT(pTree, "%s unknown animtree %s", "RemoveBonesFromPartialBlend", pAnimTreeName);
    if (pTree)
        pTree->RemoveBonesFromPartialBlend(pBoneName, propogateToChildren);
}

void AnimTreeComponent::IncludeDeltaTransform(const char* pAnimTreeName, bool includeDeltaTransform)
{
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    VQASSERT(pTree, "%s unknown animtree %s", "IncludeDeltaTransform", pAnimTreeName);
    if (pTree)
        pTree->IncludeDeltaTransform(includeDeltaTransform);
}

namespace
{
/// The tree's own result is not used.
template <class T>
void SetTreeValue(AnimTree* pTree, const char* pAnimTreeName, const char* pKind, const char* pVariableName, T value)
{
    // A variable that the tree does not know goes unreported, since this result is dropped; the
    // HasAnimTree methods can be asked beforehand.
    if (pTree)
        pTree->SetVariable(pVariableName, value);
    else
        VQASSERT(false,
                 "Animtree not playing: %s\nUnable to set %s variable: %s\nPlease make sure the animtree is playing "
                 "first",
                 pAnimTreeName, pKind, pVariableName);
}
} // namespace

// Here and in the setters below, debugOuput just adds a status line; the value is set either way.
void AnimTreeComponent::SetAnimTreeInt(const char* pAnimTreeName, const char* pVariableName, int value, bool debugOuput)
{
    if (debugOuput)
        StatusPrintf(SU_Engine, SI_Info, "%s's setting AnimTreeInt %s in %s to %d\n", GetName(), pVariableName,
                     pAnimTreeName, value);
    SetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "int", pVariableName, value);
}

void AnimTreeComponent::SetAnimTreeFloat(const char* pAnimTreeName, const char* pVariableName, float value,
                                         bool debugOuput)
{
    if (debugOuput)
        StatusPrintf(SU_Engine, SI_Info, "%s's setting AnimTreeFloat %s in %s to %g\n", GetName(), pVariableName,
                     pAnimTreeName, value);
    SetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "float", pVariableName, value);
}

void AnimTreeComponent::SetAnimTreeBool(const char* pAnimTreeName, const char* pVariableName, bool value,
                                        bool debugOuput)
{
    if (debugOuput)
        StatusPrintf(SU_Engine, SI_Info, "%s's setting AnimTreeBool %s in %s to %s\n", GetName(), pVariableName,
                     pAnimTreeName, value ? "true" : "false");
    // AnimTree has no SetVariable for bool, so the value travels as the int 1 or 0, although a
    // bool can be read back as such.
    SetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "bool", pVariableName, value ? 1 : 0);
}

void AnimTreeComponent::SetAnimTreeVector(const char* pAnimTreeName, const char* pVariableName, const Vector* pValue,
                                          bool debugOuput)
{
    // A null vector skips the printout, which would read through it, but is still handed to the
    // tree.
    if (debugOuput && pValue)
        StatusPrintf(SU_Engine, SI_Info, "%s's setting AnimTreeVector %s in %s to %03f, %03f, %03f\n", GetName(),
                     pVariableName, pAnimTreeName, pValue->GetX(), pValue->GetY(), pValue->GetZ());
    SetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "vector", pVariableName, pValue);
}

void AnimTreeComponent::SetAnimTreeMatrix(const char* pAnimTreeName, const char* pVariableName, const Matrix* pValue,
                                          bool debugOuput)
{
    // SetAnimTreeNullMatrix sends null through here, so the pointer is tested before the printout
    // reads the matrix.
    if (debugOuput && pValue)
    {
        const Vector t = pValue->GetTranslation(), l = pValue->GetLook(), r = pValue->GetRight(), u = pValue->GetUp();
        StatusPrintf(SU_Engine, SI_Info,
                     "%s's setting AnimTreeMatrix %s in %s to:\nTrans\t%03f, %03f, %03f\nLook\t%03f, %03f, "
                     "%03f\nRight\t%03f, %03f, %03f\nUp\t%03f, %03f, %03f\n",
                     GetName(), pVariableName, pAnimTreeName, t.GetX(), t.GetY(), t.GetZ(), l.GetX(), l.GetY(),
                     l.GetZ(), r.GetX(), r.GetY(), r.GetZ(), u.GetX(), u.GetY(), u.GetZ());
    }
    SetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "matrix", pVariableName, pValue);
}

void AnimTreeComponent::SetAnimTreeString(const char* pAnimTreeName, const char* pVariableName, const char* pValue,
                                          bool debugOuput)
{
    // An empty text stands in for null in the printout alone; the tree is given the pointer
    // unchanged.
    if (debugOuput)
        StatusPrintf(SU_Engine, SI_Info, "%s's setting AnimTreeString %s in %s to %s\n", GetName(), pVariableName,
                     pAnimTreeName, pValue ? pValue : "");
    SetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "string", pVariableName, pValue);
}

void AnimTreeComponent::SetAnimTreeNullMatrix(const char* pAnimTreeName, const char* pVariableName)
{
    SetAnimTreeMatrix(pAnimTreeName, pVariableName, nullptr, false);
}

namespace
{
template <class T>
bool GetTreeValue(AnimTree* pTree, const char* pAnimTreeName, const char* pKind, const char* pVariableName, T* pValue)
{
    // The two failures assert with different texts: the tree is not playing, or it plays but has
    // no such variable.
    if (!pTree)
    {
        VQASSERT(false,
                 "AnimTree %s does not exist!\nPlease make sure the animtree is playing before getting a variable",
                 pAnimTreeName);
        return false;
    }
    if (pTree->GetVariable(pVariableName, pValue))
        return true;
    VQASSERT(false, "Could not find %s Variable: %s\nIn AnimTree %s", pKind, pVariableName, pAnimTreeName);
    return false;
}

// The quiet counterpart of GetTreeValue: it tries a read of the given type into a throwaway value
// and does not assert, not even when the tree is not playing.
template <class T> bool HasTreeValue(AnimTree* pTree, const char* pVariableName)
{
    T value{};
    return pTree && pTree->GetVariable(pVariableName, &value);
}
} // namespace

// -1 can be a real value as well as the failure result; HasAnimTreeInt tells them apart. The
// explicit return gives -1 even if the failed read wrote to the local.
int AnimTreeComponent::GetAnimTreeInt(const char* pAnimTreeName, const char* pVariableName)
{
    int value = -1;
    if (!GetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "Int", pVariableName, &value))
        return -1;
    return value;
}

// As with the int getter, -1 is ambiguous, and HasAnimTreeFloat settles it.
float AnimTreeComponent::GetAnimTreeFloat(const char* pAnimTreeName, const char* pVariableName)
{
    float value = -1.0f;
    if (!GetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "Float", pVariableName, &value))
        return -1.0f;
    return value;
}

bool AnimTreeComponent::GetAnimTreeBool(const char* pAnimTreeName, const char* pVariableName)
{
    bool value = false;
    if (!GetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "Bool", pVariableName, &value))
        return false;
    return value;
}

// Reads into a copy, so a failed lookup leaves the caller's vector as it was. The vector must be
// valid on entry, because the copy starts from it.
void AnimTreeComponent::GetAnimTreeVector(const char* pAnimTreeName, const char* pVariableName, Vector* pValue)
{
    Vector value = *pValue;
    if (GetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "Vector", pVariableName, &value))
        *pValue = value;
}

// Same contract as the vector getter: the caller's matrix changes on success alone.
void AnimTreeComponent::GetAnimTreeMatrix(const char* pAnimTreeName, const char* pVariableName, Matrix* pValue)
{
    Matrix value = *pValue;
    if (GetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "Matrix", pVariableName, &value))
        *pValue = value;
}

// Returns the pointer that the tree supplied, without copying the text, so the caller must not
// free it. Null after a failed lookup.
const char* AnimTreeComponent::GetAnimTreeString(const char* pAnimTreeName, const char* pVariableName)
{
    const char* pValue = nullptr;
    if (!GetTreeValue(GetPlaying(pAnimTreeName), pAnimTreeName, "String", pVariableName, &pValue))
        return nullptr;
    return pValue;
}

// This and the five methods below look at playing trees alone, so false can also mean that the
// tree is not running.
bool AnimTreeComponent::HasAnimTreeInt(const char* pAnimTreeName, const char* pVariableName)
{
    return HasTreeValue<int>(GetPlaying(pAnimTreeName), pVariableName);
}

bool AnimTreeComponent::HasAnimTreeFloat(const char* pAnimTreeName, const char* pVariableName)
{
    return HasTreeValue<float>(GetPlaying(pAnimTreeName), pVariableName);
}

bool AnimTreeComponent::HasAnimTreeBool(const char* pAnimTreeName, const char* pVariableName)
{
    return HasTreeValue<bool>(GetPlaying(pAnimTreeName), pVariableName);
}

bool AnimTreeComponent::HasAnimTreeVector(const char* pAnimTreeName, const char* pVariableName)
{
    return HasTreeValue<Vector>(GetPlaying(pAnimTreeName), pVariableName);
}

bool AnimTreeComponent::HasAnimTreeMatrix(const char* pAnimTreeName, const char* pVariableName)
{
    return HasTreeValue<Matrix>(GetPlaying(pAnimTreeName), pVariableName);
}

bool AnimTreeComponent::HasAnimTreeString(const char* pAnimTreeName, const char* pVariableName)
{
    return HasTreeValue<const char*>(GetPlaying(pAnimTreeName), pVariableName);
}

namespace
{
/// The asset's value, or the default after the asserts.
template <class T>
T GetAssetValue(const char* pOperation, const char* pKind, const char* pAnimTreeName, const char* pVariableName,
                T defaultValue)
{
    T value = defaultValue;
    // Checked ahead of ReadAssetValue so that a missing asset raises one assert, instead of a
    // second one that blames the variable.
    if (!FindTreeAsset(pAnimTreeName))
    {
        VQASSERT(false, "AnimTreeComponent::%s() unknown animtree %s", pOperation, pAnimTreeName);
        return defaultValue;
    }
    if (ReadAssetValue(pOperation, pAnimTreeName, pVariableName, &value))
        return value;
    VQASSERT(false, "Could not find %s Variable: %s\nIn AnimTree Asset: %s", pKind, pVariableName, pAnimTreeName);
    return defaultValue;
}
} // namespace

// Reads the asset's template, so no tree has to be playing, and values set on a playing tree do
// not show here.
int AnimTreeComponent::GetAnimTreeAssetInt(const char* pAnimTreeName, const char* pVariableName)
{
    return GetAssetValue("GetAnimTreeAssetInt", "Int", pAnimTreeName, pVariableName, -1);
}

float AnimTreeComponent::GetAnimTreeAssetFloat(const char* pAnimTreeName, const char* pVariableName)
{
    return GetAssetValue("GetAnimTreeAssetFloat", "Float", pAnimTreeName, pVariableName, -1.0f);
}

bool AnimTreeComponent::GetAnimTreeAssetBool(const char* pAnimTreeName, const char* pVariableName)
{
    return GetAssetValue("GetAnimTreeAssetBool", "Bool", pAnimTreeName, pVariableName, false);
}

const char* AnimTreeComponent::GetAnimTreeAssetString(const char* pAnimTreeName, const char* pVariableName)
{
    return GetAssetValue<const char*>("GetAnimTreeAssetString", "String", pAnimTreeName, pVariableName, nullptr);
}

// A missing variable gives a quiet false, but an unknown asset still asserts in ReadAssetValue.
bool AnimTreeComponent::HasAnimTreeAssetInt(const char* pAnimTreeName, const char* pVariableName)
{
    int value = 0;
    return ReadAssetValue("HasAnimTreeAssetInt", pAnimTreeName, pVariableName, &value);
}

bool AnimTreeComponent::HasAnimTreeAssetFloat(const char* pAnimTreeName, const char* pVariableName)
{
    float value = 0.0f;
    return ReadAssetValue("HasAnimTreeAssetFloat", pAnimTreeName, pVariableName, &value);
}

bool AnimTreeComponent::HasAnimTreeAssetBool(const char* pAnimTreeName, const char* pVariableName)
{
    bool value = false;
    return ReadAssetValue("HasAnimTreeAssetBool", pAnimTreeName, pVariableName, &value);
}

bool AnimTreeComponent::HasAnimTreeAssetString(const char* pAnimTreeName, const char* pVariableName)
{
    const char* pValue = nullptr;
    return ReadAssetValue("HasAnimTreeAssetString", pAnimTreeName, pVariableName, &pValue);
}

// Null takes the model away. Without a composite, as after Unbind, the call is ignored and the
// handle is not kept.
void AnimTreeComponent::SetModelAsset(ResourceHandle* pModelAsset)
{
    if (!m_pAnimTreeComposite)
        return;
    if (m_pModelAsset)
    {
        // The composite was set up with the old model, so it lets go before that reference is
        // released.
        m_pAnimTreeComposite->Uninitialize();
        m_pModelAsset->Release();
    }
    m_pModelAsset = pModelAsset;
    if (m_pModelAsset)
    {
        // The component holds its own reference, given back by the next call, by Unbind or by the
        // destructor.
        m_pModelAsset->AddRef();
        m_pAnimTreeComposite->Initialize(m_pModelAsset);
    }
}

// Applies the pose from the last processed tick; no tree is ticked here.
void AnimTreeComponent::ApplyPose(Skeleton* pSkeleton)
{
    VQASSERT(pSkeleton, "AnimTreeComponent::ApplyPose - pSkeleton is NULL");
    if (pSkeleton && m_pAnimTreeComposite)
        m_pAnimTreeComposite->Apply(pSkeleton);
}

hkaPose* AnimTreeComponent::GetPose()
{
    return m_pAnimTreeComposite ? m_pAnimTreeComposite->AccessPose() : nullptr;
}

void AnimTreeComponent::RenderSkeleton(const Matrix& worldMatrix, float boneSize)
{
    if (m_pAnimTreeComposite)
        m_pAnimTreeComposite->RenderSkeleton(worldMatrix, boneSize);
}

namespace
{
// -1 stands for no model, a resource that is not a loaded model, or a bone that the rig lacks, so
// callers need just one test.
int RigBoneIndex(ResourceHandle* pModelAsset, const char* pBoneName)
{
    ModelAsset* pAsset = pModelAsset ? dynamic_cast<ModelAsset*>(pModelAsset->m_pResource) : nullptr;
    return pAsset ? pAsset->GetRig().GetBoneIndex(pBoneName) : -1;
}
} // namespace

// A null tree name asks the model's rig; otherwise the named playing tree is asked, whose bone set
// may differ.
bool AnimTreeComponent::HasBone(const char* pAnimTreeName, const char* pBoneName)
{
    if (!pAnimTreeName)
        return RigBoneIndex(m_pModelAsset, pBoneName) != -1;
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    if (!pTree)
    {
        StatusPrintf(SU_Engine, SI_Warning, "No AnimTree found named '%s'\r\n", pAnimTreeName);
        return false;
    }
    return pTree->GetBoneIndex(pBoneName) != -1;
}

// The matrix is in model space, while the SetBone methods take world space. A null tree name reads
// the composited pose, and each failure yields the identity matrix.
void AnimTreeComponent::GetBoneMatrix(Matrix* pResult, const char* pBoneName, const char* pAnimTreeName)
{
    if (!pAnimTreeName)
    {
        GetBoneMatrixNoAnimtree(pResult, pBoneName);
        return;
    }
    AnimTree* pTree = GetPlaying(pAnimTreeName);
    if (!pTree)
    {
        StatusPrintf(SU_Engine, SI_Warning, "No AnimTree found named '%s'\r\n", pAnimTreeName);
        *pResult = Math::IdentityMatrix;
        return;
    }
    const int index = pTree->GetBoneIndex(pBoneName);
    // A step of 0 brings the pose up to date.
    int looped = 0;
    pTree->Tick(0.0f, &looped);
    const hkQsTransform* pBone = index != -1 ? pTree->GetBoneModelSpace(index) : nullptr;
    if (!pBone)
    {
        VQASSERT(false, "No bone found named '%s' in '%s'\r\n", pBoneName, pAnimTreeName);
        *pResult = Math::IdentityMatrix;
        return;
    }
    *pResult = ToMatrix(*pBone);
}

// Sources in order: the composited pose, then the first playing tree that has the bone. If neither
// has it, the result is bone 0 of the pose, or the identity without a pose, and both of those
// cases assert.
void AnimTreeComponent::GetBoneMatrixNoAnimtree(Matrix* pMatrix, const char* pBoneName)
{
    const hkaPose* pPose = m_pAnimTreeComposite ? m_pAnimTreeComposite->GetPose() : nullptr;
    const int index = RigBoneIndex(m_pModelAsset, pBoneName);
    // The index comes from the model's rig, so it is also checked against the pose's skeleton,
    // which could have fewer bones.
    if (index != -1 && pPose && index < pPose->getSkeleton()->getNumBones())
    {
        *pMatrix = ToMatrix(pPose->getBoneModelSpace(index));
        return;
    }
    AnimTree* pTree = nullptr;
    m_AnimTrees_Playing.EnumReset();
    while (m_AnimTrees_Playing.GetCapacity() > 0 && m_AnimTrees_Playing.EnumNext(nullptr, &pTree))
    {
        // Looked up again per tree, because an index is valid just for the skeleton it came from.
        const int treeIndex = pTree->GetBoneIndex(pBoneName);
        const hkQsTransform* pBone = treeIndex != -1 ? pTree->GetBoneModelSpace(treeIndex) : nullptr;
        if (pBone)
        {
            *pMatrix = ToMatrix(*pBone);
            return;
        }
    }
    if (pPose)
    {
        *pMatrix = ToMatrix(pPose->getBoneModelSpace(0));
        VQASSERT(false, "Bone with name (%s) not found in Entity (%s).", pBoneName, GetEntityName());
    }
    else
    {
        *pMatrix = Math::IdentityMatrix;
        VQASSERT(false, "Current pose not set for Entity (%s).", GetEntityName());
    }
}

// Converts a world matrix to the entity's model space and writes it into the composited pose.
// False when the bone is missing, there is no pose, or the index lies outside its skeleton.
bool AnimTreeComponent::SetBoneModelSpace(const Matrix& boneWorldMatrix, const char* pBoneName, bool propagate,
                                          bool onlyPosition)
{
    const int index = RigBoneIndex(m_pModelAsset, pBoneName);
    VQASSERT(index >= 0, "AnimTreeComponent::SetBoneMatrix - Bone with name (%s) not found in AnimatedModel (%s).",
             pBoneName, GetEntityName());
    hkaPose* pPose = GetPose();
    if (index < 0 || !pPose || index >= pPose->getSkeleton()->getNumBones())
        return false;
    // Without a parent entity this stays the identity, so the given matrix is taken as model space
    // already.
    Matrix world = Math::IdentityMatrix;
    if (Entity* pEntity = dynamic_cast<Entity*>(m_pParentResource))
        pEntity->GetWorldMatrix(&world);
    Matrix inverseWorld = world;
    Math::Inverse(&inverseWorld, world);
    Matrix model;
    // World times inverse entity world: for an unrotated entity at (10, 0, 0), a bone wanted at
    // (12, 1, 0) lands at (2, 1, 0) in model space.
    Math::Multiply(&model, boneWorldMatrix, inverseWorld);
    hkQsTransform transform;
    if (onlyPosition)
    {
        // Starts from the bone's present transform, so its rotation and scale survive and just the
        // translation is replaced.
        transform = pPose->getBoneModelSpace(index);
        const Vector t = model.GetTranslation();
        transform.m_translation.set(t.GetX(), t.GetY(), t.GetZ(), 0.0f);
    }
    else
    {
        Math::MatrixToHkTransform(&transform, model);
    }
    // With PROPAGATE the child bones move along with this one; with DONT_PROPAGATE they keep their
    // model-space transforms.
    pPose->setBoneModelSpace(index, transform, propagate ? hkaPose::PROPAGATE : hkaPose::DONT_PROPAGATE);
    return true;
}

// The success flag of SetBoneModelSpace is dropped; a missing bone shows up through its assert, a
// missing pose does not.
void AnimTreeComponent::SetBoneMatrixNoAnimtree(const Matrix& boneWorldMatrix, const char* pBoneName, bool propagate)
{
    SetBoneModelSpace(boneWorldMatrix, pBoneName, propagate, false);
}

void AnimTreeComponent::SetBonePositionNoAnimtree(const Matrix& boneWorldMatrix, const char* pBoneName, bool propagate)
{
    SetBoneModelSpace(boneWorldMatrix, pBoneName, propagate, true);
}

// Bone writes can leave the pose's local and model-space transforms out of step; this recomputes
// whichever are stale. Call it after a batch of SetBone calls.
void AnimTreeComponent::SyncSetBoneMatrix()
{
    if (hkaPose* pPose = GetPose())
        pPose->syncAll();
}
