/*
 * Tells an entity which others enter and leave a volume. Init builds a Havok phantom from the
 * volume, StateChanged adds it to the physics world or removes it, and SetWorldMatrix places it.
 * Tick gathers the phantom's overlaps and the handles queued by AddToIntersectingQueue, compares
 * them with the members kept from earlier ticks, and reports the differences through callbacks at
 * once and through events queued on the parent's channel. The member list and the queue hold one
 * reference for each handle in them. Triggers share one collector, so Tick resets it before and
 * after use.
 */
#include "Tools/Engine/Physics/TriggerComponent.h"

#include "Platform/Havok/Physics/hkpGroupFilter.h"
#include "Platform/Havok/Physics/hkpShapePhantom.h"
#include "Platform/Havok/Physics/hkpWorld.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Physics/CollisionLayer.h"
#include "Tools/Engine/Physics/EntityCollectors.h"
#include "Tools/Engine/Physics/HavokManager.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"
#include "Tools/Engine/Physics/PhysicsSystem.h"

#include <cstring>

Component::DefaultSerializer<TriggerComponent> TriggerComponent::s_Serializer("QN.Data.Level.TriggerComponentData");

VQ_DEFINE_COMPONENT_TYPE(TriggerComponent, "TriggerComponent", "Component", &TriggerComponent::s_Serializer)

int TriggerComponent::s_NextSystemGroup = 1;
EntityBodyPairCollector* TriggerComponent::s_pEntityCollector = nullptr;

namespace
{
// Without an owner, or when the owner has no channel, the event is dropped; the callbacks depend
// on neither.
void QueueOnOwner(ResourceHandle* pOwner, const char* pEvent, ResourceHandle* pOther)
{
    if (pOwner && pOwner->GetChannel())
        pOwner->GetChannel()->QueueEvent(ArgList(pEvent, pOwner, pOther));
}

} // namespace

// The first trigger takes system group 1, the second 2, and so on; Havok's group filter treats
// group 0 as no group.
TriggerComponent::TriggerComponent()
    : m_pShapePhantom(nullptr), m_SystemGroup(s_NextSystemGroup++), m_IntersectingEntities(5, 5),
      m_IntersectingQueue(5, 5), m_pUserData(nullptr), m_pEnteredCallback(nullptr), m_pExitedCallback(nullptr),
      m_PlayerFilterType(PlayerFilterType_None), m_FilterEntites(0)
{
    m_LocalMatrix = Math::IdentityMatrix;
}

TriggerComponent::~TriggerComponent()
{
    // Normally uninitialised first; a trigger freed without that still lets go of what it holds.
    ReleasePhantom();
    // Only the references are given back here: unlike StateChanged, this reports no exits.
    for (int i = 0; i < m_IntersectingEntities.GetSize(); ++i)
        m_IntersectingEntities[i]->Release();
    m_IntersectingEntities.Clear();
    ClearQueue();
}

void TriggerComponent::ReadFilterText(ObjectSerializer* pSerializer, const char* pName, char* pBuffer)
{
    const char* pText = pSerializer->GetEnumPointer(pName);
    // strncpy adds no terminator when the text fills the space it is given, so the last byte is
    // set by hand. Longer text is cut, and a null pointer reads as "None".
    std::strncpy(pBuffer, pText ? pText : "None", kFilterTextSize - 1);
    pBuffer[kFilterTextSize - 1] = '\0';
}

EntityBodyPairCollector& TriggerComponent::GetEntityCollector()
{
    // Not a static object: its list allocates from the engine's heaps, which static initialisation
    // runs before. Kept for the run.
    if (!s_pEntityCollector)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        s_pEntityCollector = new EntityBodyPairCollector(nullptr);
    }
    return *s_pEntityCollector;
}

void TriggerComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    Trigger trigger;
    pSerializer->ReadMatrix("LocalMatrix", &trigger.m_Matrix);
    pSerializer->ReadVolume("Volume", &trigger.m_Volume);
    char playerFilter[kFilterTextSize];
    ReadFilterText(pSerializer, "PlayerTypeFilter", playerFilter);
    char entityFilter[kFilterTextSize];
    ReadFilterText(pSerializer, "EntityTypeFilter", entityFilter);
    InitGeometry(trigger, PlayerFilterTypeFromString(playerFilter), entityFilter);
}

void TriggerComponent::Init(const Trigger& trigger, Resource* pParent, PlayerFilterType playerFilter,
                            const char* pEntityFilter)
{
    Component::Init("Trigger", pParent, true);
    InitGeometry(trigger, playerFilter, pEntityFilter);
}

void TriggerComponent::InitGeometry(const Trigger& trigger, PlayerFilterType playerFilter, const char* pEntityFilter)
{
    m_LocalMatrix = trigger.m_Matrix;
    BuildPhantom(trigger.m_Volume);
    m_PlayerFilterType = playerFilter;
    m_FilterEntites = EntityFilterTypeFromString(pEntityFilter ? pEntityFilter : "None", m_EntityFilterType) ? 1 : 0;
}

// A dimension below kMinDimension is raised to it, and the stored volume keeps the result, so
// Render draws the size the phantom was built with. The phantom pointer is overwritten, so an
// existing phantom has to be released first, as ResizeTrigger does.
void TriggerComponent::BuildPhantom(const Volume& volume)
{
    m_Volume = volume;
    Vector dimensions = volume.GetDimensions();
    for (float* pValue : {&dimensions.vector.x, &dimensions.vector.y, &dimensions.vector.z})
    {
        if (*pValue < kMinDimension)
            *pValue = kMinDimension;
    }
    m_Volume.SetDimensions(dimensions);
    const unsigned int filterInfo = hkpGroupFilter::calcFilterInfo(CollisionLayer_Trigger, m_SystemGroup, 0, 0);
    m_pShapePhantom = HavokManager::GetPhantomFromVolume(&m_Volume, &m_LocalMatrix, nullptr, filterInfo);
    // The property holds an untyped pointer, so code that reads it back must cast to Component*,
    // the exact type stored here.
    if (m_pShapePhantom)
        m_pShapePhantom->addProperty(PhysicsSystem::kComponentProperty,
                                     hkpPropertyValue(static_cast<Component*>(this)));
}

// The phantom leaves its world before this component's reference goes, all under the write lock.
// Clearing the pointer lets the destructor call this again after Uninit without effect.
void TriggerComponent::ReleasePhantom()
{
    if (!m_pShapePhantom)
        return;
    HavokWorldScopedWriteLock lock;
    if (m_pShapePhantom->getWorld())
        m_pShapePhantom->getWorld()->removePhantom(m_pShapePhantom);
    m_pShapePhantom->removeReference();
    m_pShapePhantom = nullptr;
}

TriggerComponent::PlayerFilterType TriggerComponent::PlayerFilterTypeFromString(const char* pText)
{
    // The index is the enum value, so the order must match PlayerFilterType: "AI" is found at
    // index 2 and becomes value 2. Matching is case-sensitive.
    static const char* const kNames[] = {"None", "Human", "AI"};
    for (int i = 0; i < 3; ++i)
    {
        if (pText && std::strcmp(pText, kNames[i]) == 0)
            return static_cast<PlayerFilterType>(i);
    }
    VQASSERT(FALSE, "No matching enum found for %s", pText ? pText : "");
    return PlayerFilterType_None;
}

bool TriggerComponent::EntityFilterTypeFromString(const char* pText, ResourceType& type)
{
    // False means that no type filter is wanted and leaves the type untouched. The text must not
    // be null; InitGeometry passes "None" instead.
    if (std::strcmp(pText, "None") == 0)
        return false;
    // An unregistered name has asserted in the lookup; the empty type matches no entity.
    ResourceType* pType = ResourceSystem::Instance()->GetResourceType(pText);
    type = pType ? *pType : ResourceType();
    return true;
}

void TriggerComponent::SetCallbacks(Callback pEntered, Callback pExited, void* pUserData)
{
    m_pEnteredCallback = pEntered;
    m_pExitedCallback = pExited;
    m_pUserData = pUserData;
}

void TriggerComponent::AddToIntersectingQueue(ResourceHandle* pHandle)
{
    // The handle may lose its last other reference before the tick reads it.
    if (pHandle && m_IntersectingQueue.AddUnique(pHandle))
        pHandle->AddRef();
}

void TriggerComponent::ClearQueue()
{
    for (int i = 0; i < m_IntersectingQueue.GetSize(); ++i)
        m_IntersectingQueue[i]->Release();
    m_IntersectingQueue.Clear();
}

void TriggerComponent::SetWorldMatrix(const Matrix* pWorldMatrix)
{
    if (!m_pShapePhantom)
        return;
    Matrix placement;
    Math::Multiply(&placement, m_LocalMatrix, *pWorldMatrix);
    hkTransform transform;
    Math::MatrixToHkTransform(&transform, placement);
    // The matrix work needs no world access, so the lock is held for the move alone.
    HavokWorldScopedWriteLock lock;
    m_pShapePhantom->setTransform(transform);
}

void TriggerComponent::GetWorldMatrix(Matrix* pMatrix)
{
    if (!m_pShapePhantom)
    {
        *pMatrix = Math::IdentityMatrix;
        return;
    }
    *pMatrix = m_pShapePhantom->getTransform();
}

// With m_FilterEntites at 0 every handle passes and neither filter is consulted. Otherwise a
// player filter takes precedence, and the entity type is checked only when that filter is None.
bool TriggerComponent::Accepts(ResourceHandle* pHandle) const
{
    if (!m_FilterEntites)
        return true;
    if (m_PlayerFilterType != PlayerFilterType_None)
    {
        Player* pPlayer = nullptr;
        if (pHandle->GetChannel())
            pHandle->GetChannel()->GetProperty(ArgList("Player", &pPlayer));
        // The two enums are compared by number, so their values must agree. A handle with no
        // channel or no player is refused.
        return pPlayer && static_cast<int>(pPlayer->GetTruePlayerType()) == static_cast<int>(m_PlayerFilterType);
    }
    Entity* pEntity = GetResourceAs<Entity>(pHandle, __FILE__, __LINE__);
    const ResourceType* pType = pEntity ? pEntity->GetResourceType() : nullptr;
    return pType && pType->IsTypeOf(m_EntityFilterType);
}

// The callback runs first, then the event is queued. Callers release the member only afterwards,
// so its reference still holds during the callback.
void TriggerComponent::ReportExit(ResourceHandle* pOwner, ResourceHandle* pMember)
{
    if (m_pExitedCallback)
        m_pExitedCallback(this, pMember, m_pUserData);
    QueueOnOwner(pOwner, "Exited", pMember);
}

void TriggerComponent::Tick(float)
{
    ProfilerTimer_Scope timer("Components\\Trigger_Tick");
    if (!m_State.IsEnabled() || !m_pShapePhantom)
        return;
    ResourceHandleScope ownerScope(GetParentResource());
    ResourceHandle* pOwner = ownerScope.GetHandle();
    EntityBodyPairCollector& collector = GetEntityCollector();
    ContainerList<ResourceHandle*>& found = collector.m_Found;
    {
        // The lock covers only the query and ends before any callback runs.
        HavokWorldScopedWriteLock lock;
        collector.Reset();
        collector.SetOwner(pOwner);
        if (m_pShapePhantom->getWorld())
        {
            m_pShapePhantom->ensureDeterministicOrder();
            m_pShapePhantom->getPenetrations(collector);
        }
    }
    // Characters reported by their proxies count as found; the queue's references move over.
    for (int i = 0; i < m_IntersectingQueue.GetSize(); ++i)
    {
        // The new reference is taken before ClearQueue drops the old one, so the count cannot
        // reach zero between them. A handle the phantom also found simply loses its queue
        // reference.
        if (found.AddUnique(m_IntersectingQueue[i]))
            m_IntersectingQueue[i]->AddRef();
    }
    ClearQueue();

    // Entries, in found order, all before any exit.
    for (int i = 0; i < found.GetSize(); ++i)
    {
        ResourceHandle* pFound = found[i];
        // The filter is asked only on entry: a handle that is already a member is skipped here and
        // stays while it is found, even if Accepts would now refuse it.
        if (!ResourceHandle::CheckResourceLoaded(pFound, __FILE__, __LINE__) ||
            m_IntersectingEntities.GetIndex(0, pFound) != -1 || !Accepts(pFound))
            continue;
        m_IntersectingEntities.Add(pFound);
        pFound->AddRef();
        if (m_pEnteredCallback)
            m_pEnteredCallback(this, pFound, m_pUserData);
        QueueOnOwner(pOwner, "Entered", pFound);
    }

    // The last member moves into a removed member's slot, which is examined next.
    for (int i = 0; i < m_IntersectingEntities.GetSize();)
    {
        ResourceHandle* pMember = m_IntersectingEntities[i];
        // A member whose resource is not loaded stays in the list without an exit, even when it
        // was not found this tick.
        if (!ResourceHandle::CheckResourceLoaded(pMember, __FILE__, __LINE__) || found.GetIndex(0, pMember) != -1)
        {
            ++i;
            continue;
        }
        ReportExit(pOwner, pMember);
        // With members A, B, C and A gone, the list becomes C, B and i stays 0, so C is still
        // examined. Advancing i here would skip it.
        m_IntersectingEntities.Remove(i);
        pMember->Release();
    }
    // The collector outlives this tick and serves other triggers, so this trigger's finds and
    // owner must not stay in it.
    collector.Reset();
    collector.SetOwner(nullptr);
}

// The phantom is in the world only while both the parent and this component are enabled. The
// getWorld checks make repeated calls harmless. Switching on reports nothing by itself, as the
// next Tick finds the entries; switching off reports exits at once, since Tick does not run its
// comparison while disabled.
void TriggerComponent::StateChanged()
{
    if (!m_pShapePhantom)
        return;
    Resource* pParent = GetParentResource();
    const bool on = pParent && pParent->GetState().IsEnabled() && m_State.IsEnabled();
    {
        HavokWorldScopedWriteLock lock;
        if (on)
        {
            if (!m_pShapePhantom->getWorld() && lock.GetWorld())
                lock.GetWorld()->addPhantom(m_pShapePhantom);
            return;
        }
        if (m_pShapePhantom->getWorld())
            m_pShapePhantom->getWorld()->removePhantom(m_pShapePhantom);
    }
    ResourceHandleScope ownerScope(pParent);
    // Exits are all reported while the list is whole and its references are held; a second loop
    // then releases them. Members that are not loaded are released without a report.
    for (int i = 0; i < m_IntersectingEntities.GetSize(); ++i)
    {
        ResourceHandle* pMember = m_IntersectingEntities[i];
        if (ResourceHandle::CheckResourceLoaded(pMember, __FILE__, __LINE__))
            ReportExit(ownerScope.GetHandle(), pMember);
    }
    for (int i = 0; i < m_IntersectingEntities.GetSize(); ++i)
        m_IntersectingEntities[i]->Release();
    m_IntersectingEntities.Clear();
}

// Works for boxes only; other shapes are left as they are. The state is cleared around the rebuild
// so that StateChanged takes the old phantom out and reports the exits, and restoring it adds the
// new one. Entities still inside therefore exit and enter again on a later Tick.
void TriggerComponent::ResizeTrigger(Vector& dimensions)
{
    if (m_Volume.GetShape() != ShapeType_Box)
        return;
    const ObjectState state = m_State;
    SetState(ObjectState());
    ReleasePhantom();
    Volume volume = m_Volume;
    volume.SetDimensions(dimensions);
    BuildPhantom(volume);
    SetState(state);
}

void TriggerComponent::Render()
{
    Render(Color::MakeARGB(255, 255, 0, 0));
}

void TriggerComponent::Render(unsigned int argb)
{
    // One member or more turns the drawing green, whatever colour the caller passed.
    if (m_IntersectingEntities.GetSize() > 0)
        argb = Color::MakeARGB(255, 0, 255, 0);
    Matrix placement;
    GetWorldMatrix(&placement);
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->SetColor(argb);
    pGraphics->RenderVolume(m_Volume, placement);
}

void TriggerComponent::Bind()
{
    Component::Bind();
}

void TriggerComponent::Unbind()
{
    Component::Unbind();
}

void TriggerComponent::Uninit()
{
    // This comes first because StateChanged needs the phantom, and the exit callbacks still need
    // their pointers and user data, to report the remaining members.
    SetState(ObjectState());
    ReleasePhantom();
    ClearQueue();
    m_pUserData = nullptr;
    m_pEnteredCallback = nullptr;
    m_pExitedCallback = nullptr;
    Component::Uninit();
}
