/*
 * Drives an entity's components through their life cycle and passes state changes on to them. The
 * list holds their order and ownership, while the hash table only finds them by name. Start-up and
 * tick steps run the Resource part first and then the components in the order they were added;
 * Unbind and Uninit leave the Resource part until last. The state setters edit a copy of the
 * state, store it and then notify every component.
 */
#include "Tools/Engine/Core/Entity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <climits>

RegistryBool g_AllowCrushDetection("Character", "AllowCrushDetection", true);

VQ_DEFINE_RESOURCE_TYPE(Entity, "Entity", "Resource", nullptr)

void Entity::OnAllowCrushDetection(bool allow)
{
    // One global setting shared by all entities.
    g_AllowCrushDetection = allow;
}

Entity::Entity() : m_HasComponentList(false)
{
    // The name table is ready from construction, but the list waits for InitComponentList;
    // m_HasComponentList tells whether the list may be used.
    m_ComponentHash.Init(4, 4, 1.0f);
}

Entity::~Entity() {}

void Entity::InitComponentList()
{
    m_Components.Init(4, -1, INT_MAX);
    m_HasComponentList = true;
}

void Entity::Init(const char* pName, bool addNameToLookup)
{
    Resource::Init(pName, addNameToLookup);
    InitComponentList();
}

void Entity::Uninit()
{
    // The keys point into the components' own name buffers, so the table is emptied before any
    // component is freed.
    m_ComponentHash.Clear();
    const int count = GetComponentCount();
    // Two passes, so that every component is uninitialised before the first one is freed and none
    // meets a deleted neighbour during its Uninit.
    for (int i = 0; i < count; ++i)
        m_Components[i]->Uninit();
    for (int i = 0; i < count; ++i)
        ComponentSystem::Instance()->FreeComponent(m_Components[i]);
    if (m_HasComponentList)
    {
        m_Components.Clear();
        m_Components.UnInit();
        // From here GetComponentCount returns 0, and a later AddComponent would make the list
        // anew.
        m_HasComponentList = false;
    }
    Resource::Uninit();
}

void Entity::Prebind()
{
    Resource::Prebind();
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
        m_Components[i]->Prebind();
}

void Entity::Bind()
{
    VQASSERT_MAIN_THREAD();
    Resource::Bind();
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
        m_Components[i]->Bind();
    // Follows the binding, so StateChanged reaches components that are already bound. The channel
    // methods come last, so commands through them find the components ready.
    SetComponentStates();
    AddChannelMethods();
}

void Entity::Unbind()
{
    VQASSERT_MAIN_THREAD();
    // The state is cleared and announced while the components are still bound; unbinding them
    // first would send StateChanged to unbound components.
    SetState(ObjectState::Deactivate());
    SetComponentStates();
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
        m_Components[i]->Unbind();
    RemoveChannelMethods();
    Resource::Unbind();
}

namespace
{
// Tests the component's own state, not the entity's. All three conditions must hold, so an enabled
// component that is not running is skipped.
bool ComponentTicks(const Component* pComponent)
{
    const ObjectState state = pComponent->GetState();
    return state.CanTick() && state.IsEnabled() && state.IsRunning();
}
} // namespace

void Entity::Tick(float deltaSeconds)
{
    Resource::Tick(deltaSeconds);
    // The count is read once. With three components at the start, one added during the loop gets
    // index 3 and has its first Tick in the next pass.
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        if (ComponentTicks(m_Components[i]))
            m_Components[i]->Tick(deltaSeconds);
    }
}

void Entity::PostTick(float deltaSeconds)
{
    Resource::PostTick(deltaSeconds);
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        if (ComponentTicks(m_Components[i]))
            m_Components[i]->PostTick(deltaSeconds);
    }
}

void Entity::PauseTick(float deltaSeconds)
{
    Resource::PauseTick(deltaSeconds);
    // The same test as Tick: a component's State_CanPauseTick plays no part here.
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        if (ComponentTicks(m_Components[i]))
            m_Components[i]->PauseTick(deltaSeconds);
    }
}

void Entity::Resolve()
{
    Resource::Resolve();
}

void Entity::PostResolve()
{
    Resource::PostResolve();
}

void Entity::Enable(bool on)
{
    VQASSERT_MAIN_THREAD();
    // Sets three flags together, so Enable(true) also resumes a paused entity and shows a hidden
    // one. The force-hidden flag is left as it was.
    ObjectState state = GetState();
    state.SetEnabled(on);
    state.SetRunning(on);
    state.SetVisible(on);
    SetState(state);
    SetComponentStates();
}

void Entity::Show(bool on)
{
    VQASSERT_MAIN_THREAD();
    ObjectState state = GetState();
    state.SetVisible(on);
    SetState(state);
    SetComponentStates();
}

void Entity::Pause(bool on)
{
    VQASSERT_MAIN_THREAD();
    ObjectState state = GetState();
    state.SetRunning(!on);
    SetState(state);
    SetComponentStates();
}

void Entity::ForceHide(bool on)
{
    VQASSERT_MAIN_THREAD();
    ObjectState state = GetState();
    // A flag separate from visible, so lifting it leaves the visible flag as it was last set.
    state.SetForceHidden(on);
    SetState(state);
    SetComponentStates();
}

// StateChanged carries no argument, so callers store the new state before calling this.
void Entity::SetComponentStates()
{
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
        m_Components[i]->StateChanged();
}

// Null is ignored. Adding A and then B, both named "Arm", leaves A and B in the list while the
// table finds B.
void Entity::AddComponent(Component* pComponent)
{
    if (!pComponent)
        return;
    // Components added to an entity made without Init still need somewhere to live.
    if (!m_HasComponentList)
        InitComponentList();
    m_Components.Add(pComponent);
    m_ComponentHash.Add(pComponent->GetName(), pComponent);
    // The table keeps the first key stored; point it at the newest component's own name buffer,
    // so the key never outlives the component it names.
    const char** ppKey = nullptr;
    Component** ppValue = nullptr;
    if (m_ComponentHash.GetAsPointer(pComponent->GetName(), &ppKey, &ppValue) && ppKey)
        *ppKey = pComponent->GetName();
}

Component* Entity::GetComponent(const char* pName)
{
    Component* pComponent = nullptr;
    if (pName && m_ComponentHash.Get(pName, &pComponent))
        return pComponent;
    return nullptr;
}

void Entity::GetComponents(const ComponentType& type, ContainerList<Component*>* pList)
{
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        if (m_Components[i]->GetComponentType().IsTypeOf(type))
            pList->Add(m_Components[i]);
    }
}

void Entity::DrawBoundingBoxes()
{
    if (!g_ModelHooks.m_pGetComponentModel)
        return;
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i)
    {
        Searchable* pModel = g_ModelHooks.m_pGetComponentModel(m_Components[i]);
        if (pModel)
            pModel->DrawBoundingBoxes();
    }
}

void Entity::GetPosition(Vector* pPosition)
{
    // The overload without arguments is the virtual one, and its base returns null. A caller that
    // may hold an entity without a place should fill in the output beforehand.
    const Matrix* pWorld = GetWorldMatrix();
    if (pWorld)
        *pPosition = pWorld->GetTranslation();
}

void Entity::GetWorldMatrix(Matrix* pMatrix)
{
    const Matrix* pWorld = GetWorldMatrix();
    if (pWorld)
        *pMatrix = *pWorld;
}

void Entity::GetPreviousWorldMatrix(Matrix* pMatrix)
{
    // Unlike GetWorldMatrix, the base version asserts before it returns null, so the class should
    // override it before this is called.
    const Matrix* pPrevious = GetPreviousWorldMatrix();
    if (pPrevious)
        *pMatrix = *pPrevious;
}

void Entity::AddImpulseTo(const Matrix& target)
{
    const Matrix* pWorld = GetWorldMatrix();
    if (!pWorld)
        return;
    Impulse impulse;
    // A class that supplies a world matrix must also override AddImpulse to use this, because the
    // base version asserts.
    Math::CalculateImpulse(&impulse, *pWorld, target);
    AddImpulse(impulse);
}

const char* Entity::GetChannelName()
{
    // Without a channel the result is null, so callers must test it before using it as a string.
    Channel* pChannel = GetChannel();
    return pChannel ? pChannel->GetName() : nullptr;
}
