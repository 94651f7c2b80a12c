/*
 * Runs a graph of states joined by links, each state handing its events to a Lua object. Loading
 * takes two passes over the asset: Prebind makes every state and link with its id, then Bind turns
 * ids into pointers, which works only because both lists are complete by then. Init has to come
 * first, as it fetches the asset handle, and the host sets the Lua context before Prebind. From
 * then on Start and FollowLink both change state through SetStateObject, while Tick feeds time to
 * the current state. Unbind stops the machine before it frees the lists that all those pointers
 * lead into.
 */
#include "Tools/Engine/Script/StateMachine.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Script/LuaObject.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/SMachineAsset.h"

#include <cstring>
#include <strings.h>

StateMachineComponent::DefaultSerializer<StateMachineComponent>
    StateMachineComponent::s_Serializer("QN.Data.Level.StateMachineComponentData");

VQ_DEFINE_COMPONENT_TYPE(StateMachineComponent, "StateMachineComponent", "Component",
                         &StateMachineComponent::s_Serializer)

State::State()
    : m_Name(), m_IsEntryState(false), m_NumLinks(-1), m_pLinks(nullptr), m_pLuaObject(nullptr),
      m_pStateMachine(nullptr)
{
}

// Inside a destructor the virtual call reaches State's own Unbind, even when a derived state
// overrides it.
State::~State()
{
    Unbind();
}

void State::Prebind(ObjectSerializer* pSerializer, StateMachineComponent* pStateMachine)
{
    pSerializer->ReadString("Name", m_Name, sizeof(m_Name));
    pSerializer->ReadResourceID("Guid", &m_StateID);
    pSerializer->ReadBool("IsEntryState", &m_IsEntryState);
    // Kept because later script calls fetch their Lua context through the machine.
    m_pStateMachine = pStateMachine;
    ResourceHandle* pScript = nullptr;
    if (pSerializer->ReadResourceHandle("ScriptAsset", &pScript, false) && pScript)
    {
        // The object holds its own reference on the script.
        m_pLuaObject = new LuaObject(pScript);
        pScript->Release();
    }
}

void State::Bind(ObjectSerializer* pSerializer, StateMachineComponent* pStateMachine)
{
    const int count = pSerializer->EnumChildren("OutgoingLinks");
    AllocateLinks(count);
    int i = 0;
    while (pSerializer->EnumNext())
    {
        // Surplus entries are counted but not stored, so the enumeration still runs to its end and
        // the array is not overrun.
        VQASSERT(i < m_NumLinks, "State::Bind() - Found more links than originally reported.");
        if (i < m_NumLinks)
        {
            ResourceID id;
            // The slot is filled even when the lookup fails, so indices follow the asset: a known
            // id followed by an unknown one gives a link, then null.
            m_pLinks[i] = pSerializer->ReadResourceID(&id) ? pStateMachine->GetLink(id) : nullptr;
        }
        ++i;
    }
    pSerializer->EnumEnd();
    // The script can look up this state's links here, but they have no next state yet: the
    // component binds its links only after all states.
    ExecuteLuaFunction("Bind", "");
}

// The script is called first, while its object and links still exist. A second call does nothing,
// since the object is null and the link array already gone.
void State::Unbind()
{
    ExecuteLuaFunction("Unbind", "");
    delete m_pLuaObject;
    m_pLuaObject = nullptr;
    DeallocateLinks();
}

const char* State::GetLuaObjectName(const char*)
{
    return m_pLuaObject ? m_pLuaObject->GetName() : nullptr;
}

void State::ExecuteLuaFunction(const char* pFunctionName, const char* pSignature, ...)
{
    va_list args;
    va_start(args, pSignature);
    ExecuteLuaFunctionV(pFunctionName, pSignature, args);
    va_end(args);
}

// Takes a va_list so that the variadic function above can pass its arguments on. The context scope
// spans the whole call into the script.
void State::ExecuteLuaFunctionV(const char* pFunctionName, const char* pSignature, va_list args)
{
    if (!m_pLuaObject)
        return;
    LuaContextScope context(m_pStateMachine ? m_pStateMachine->GetLuaContext() : nullptr);
    LuaSystem::GetInstance()->ExecuteLuaObjectV(m_pLuaObject, pFunctionName, pSignature, args);
}

void State::OnEnter()
{
    ExecuteLuaFunction("OnEnter", "");
}

void State::OnExit()
{
    ExecuteLuaFunction("OnExit", "");
}

// Goes through the virtual OnExit, so an override there also handles interruptions, and the script
// cannot tell one from a real departure. OnResume pairs with OnEnter in the same way.
void State::OnInterrupt()
{
    OnExit();
}

void State::OnResume()
{
    OnEnter();
}

bool State::Tick(float deltaSeconds)
{
    // The signature must match what follows it: one "d" for one double.
    ExecuteLuaFunction("Tick", "d", static_cast<double>(deltaSeconds));
    return true;
}

void State::AllocateLinks(int count)
{
    DeallocateLinks();
    if (count < 0)
        count = 0;
    // The trailing parentheses set every slot to null. A count of 0 makes no array but still
    // leaves m_NumLinks at 0, which tells a bound state without links from an unbound one at -1.
    m_pLinks = count > 0 ? new Link*[count]() : nullptr;
    m_NumLinks = count;
}

void State::DeallocateLinks()
{
    delete[] m_pLinks;
    m_pLinks = nullptr;
    m_NumLinks = -1;
}

Link* State::GetLink(const char* pName)
{
    if (!pName)
        return nullptr;
    for (int i = 0; i < m_NumLinks; ++i)
    {
        // Ids that named no link left a hole.
        if (m_pLinks[i] && std::strcmp(m_pLinks[i]->GetName(), pName) == 0)
            return m_pLinks[i];
    }
    return nullptr;
}

bool State::HasLink(const char* pName)
{
    return GetLink(pName) != nullptr;
}

bool State::HasLink(Link* pLink)
{
    return pLink && GetLink(pLink->GetName()) != nullptr;
}

Link::Link() : m_Name(), m_pNextState(nullptr), m_pStateMachine(nullptr) {}

Link::~Link() {}

void Link::Prebind(ObjectSerializer* pSerializer, StateMachineComponent* pStateMachine)
{
    pSerializer->ReadString("Name", m_Name, sizeof(m_Name));
    pSerializer->ReadResourceID("Guid", &m_LinkID);
    m_pStateMachine = pStateMachine;
}

void Link::Bind(ObjectSerializer* pSerializer)
{
    VQASSERT(m_pStateMachine, "Link::Bind() - No state machine set. Have you called Prebind() first?");
    ResourceID id;
    // The pointer leads into the machine's state array and holds only until DeallocateStates.
    m_pNextState = m_pStateMachine && pSerializer->ReadResourceID("NextState", &id)
                       ? m_pStateMachine->GetStateObject(id)
                       : nullptr;
}

StateMachineComponent::StateMachineComponent()
    : m_pCurrentState(nullptr), m_pEntryState(nullptr), m_pStateList(nullptr), m_pLinkList(nullptr), m_NumStates(0),
      m_NumLinks(0), m_pLuaContext(nullptr), m_StateDuration(0.0f), m_pStateMachineHandle(nullptr), m_Started(false)
{
}

// Scripts of states still present hear "Unbind" here but no "OnExit", because nothing calls Stop.
// Those states read the Lua context through this component, so they have to go while its members
// are still alive.
StateMachineComponent::~StateMachineComponent()
{
    // What Unbind did not give back (a component freed without it).
    DeallocateStates();
    DeallocateLinks();
    if (m_pStateMachineHandle)
        m_pStateMachineHandle->Release();
}

void StateMachineComponent::Init(ObjectSerializer* pSerializer, Resource* pParent)
{
    {
        // The base fields are read under the Component namespace. The scope closes before
        // "StateMachineAsset" is read, which belongs to this class.
        SerializerScope scope(Component::GetNamespace(), pSerializer);
        Component::Init(pSerializer, pParent);
    }
    // The reference read here is the component's until Unbind.
    m_pStateMachineHandle = nullptr;
    pSerializer->ReadResourceHandle("StateMachineAsset", &m_pStateMachineHandle, false);
}

void StateMachineComponent::Uninit()
{
    SetState(ObjectState(ObjectState::State_None));
    Component::Uninit();
}

bool StateMachineComponent::OpenAsset(ObjectSerializer* pSerializer)
{
    SMachineAsset* pAsset = GetResourceAs<SMachineAsset>(m_pStateMachineHandle, __FILE__, __LINE__);
    // Without a document the serializer still gets its one scope, which its destructor expects.
    pSerializer->SetXMLReader(pAsset ? pAsset->GetIXMLReader() : nullptr);
    return pAsset != nullptr;
}

void StateMachineComponent::Prebind()
{
    VQASSERT(NULL != m_pLuaContext, "StateMachineComponent:Bind() Lua Context not set!");
    Component::Prebind();
    ObjectSerializer serializer;
    if (!OpenAsset(&serializer))
        return;
    // Covers the creation of the states' Lua objects in the loop below.
    LuaContextScope context(m_pLuaContext);
    AllocateStates(serializer.EnumChildren("States"));
    for (int i = 0; serializer.EnumNext(); ++i)
    {
        if (i < m_NumStates)
            m_pStateList[i].Prebind(&serializer, this);
    }
    serializer.EnumEnd();
    AllocateLinks(serializer.EnumChildren("Links"));
    for (int i = 0; serializer.EnumNext(); ++i)
    {
        if (i < m_NumLinks)
            m_pLinkList[i].Prebind(&serializer, this);
    }
    serializer.EnumEnd();
}

// Pairs the i-th entry of the asset with the i-th element made in Prebind, so both passes must see
// the same document in the same order.
void StateMachineComponent::Bind()
{
    VQASSERT(NULL != m_pLuaContext, "StateMachineComponent:Bind() Lua Context not set!");
    Component::Bind();
    ObjectSerializer serializer;
    if (!OpenAsset(&serializer))
        return;
    // Cleared so that a repeated Bind does not trip the assert on its own earlier result.
    m_pEntryState = nullptr;
    LuaContextScope context(m_pLuaContext);
    serializer.EnumChildren("States");
    for (int i = 0; serializer.EnumNext(); ++i)
    {
        if (i >= m_NumStates)
            continue;
        State* pState = &m_pStateList[i];
        pState->Bind(&serializer, this);
        if (pState->IsEntryState())
        {
            VQASSERT(m_pEntryState == NULL, "StateMachineComponent::Bind() - trying to set an entry state when one is "
                                            "already set - you can only have one entry state!");
            // If several states are flagged and the assert lets execution go on, the last one
            // wins: with states 0 and 3 flagged, the machine starts in 3.
            m_pEntryState = pState;
        }
    }
    serializer.EnumEnd();
    serializer.EnumChildren("Links");
    for (int i = 0; serializer.EnumNext(); ++i)
    {
        if (i < m_NumLinks)
            m_pLinkList[i].Bind(&serializer);
    }
    serializer.EnumEnd();
}

void StateMachineComponent::Unbind()
{
    // Has to come first: the current state's "OnExit" needs its object, which goes with the state
    // list.
    Stop();
    // Each state's script hears "Unbind" as its state goes. Listeners it forgot are detached with
    // its object, so none outlives it.
    DeallocateStates();
    DeallocateLinks();
    m_pEntryState = nullptr;
    if (m_pStateMachineHandle)
        m_pStateMachineHandle->Release();
    // Nulled so that the destructor does not release the same reference again.
    m_pStateMachineHandle = nullptr;
    m_pCurrentState = nullptr;
    m_StateDuration = 0.0f;
}

void StateMachineComponent::Tick(float deltaSeconds)
{
    if (!m_pCurrentState)
        return;
    // Time is added before the script runs, so its "Tick" sees a duration that includes this
    // frame. If the script follows a link, the duration restarts at 0 and the new state gets its
    // first "Tick" on the next call.
    m_StateDuration += deltaSeconds;
    m_pCurrentState->Tick(deltaSeconds);
}

void StateMachineComponent::PauseTick(float deltaSeconds)
{
    Tick(deltaSeconds);
}

// Before Bind there is no entry state and changes are ignored. Repeated notices are harmless,
// since Start(false) returns when already started and Stop returns when already stopped.
void StateMachineComponent::StateChanged()
{
    if (!m_pEntryState)
        return;
    const bool parentEnabled = m_pParentResource && m_pParentResource->GetState().IsEnabled();
    if (parentEnabled && m_State.IsEnabled())
        Start(false);
    else
        Stop();
}

// The current state is left but not forgotten: m_pCurrentState stays set, so GetCurrentState still
// answers after a stop.
void StateMachineComponent::Stop()
{
    if (!m_Started)
        return;
    if (m_pCurrentState)
        m_pCurrentState->OnExit();
    m_Started = false;
}

void StateMachineComponent::Start(bool force)
{
    if (!force && m_Started)
        return;
    VQASSERT(m_pEntryState, "StateMachineComponent::Start - can't start because an entry state has not been set.");
    if (!m_pEntryState)
        return;
    // The started flag still has its old value here. After a stop it is false, so "OnExit" does
    // not run twice for the state Stop already left; a forced restart finds it true and leaves the
    // current state first.
    SetStateObject(m_pEntryState);
    m_Started = true;
}

// During "OnExit" the machine still reports the old state and its duration; by "OnEnter" it
// reports the new one. Going from A to B after 2.5 seconds runs A's "OnExit", sets the duration to
// 0, then runs B's "OnEnter". Null is accepted and leaves no current state, so Tick does nothing.
bool StateMachineComponent::SetStateObject(State* pState)
{
    if (m_pCurrentState && m_Started)
        m_pCurrentState->OnExit();
    m_pCurrentState = pState;
    m_StateDuration = 0.0f;
    if (m_pCurrentState)
        m_pCurrentState->OnEnter();
    return true;
}

bool StateMachineComponent::FollowLink(Link* pLink)
{
    // The messages below print this with %s, which must not be given a null pointer.
    const char* pLinkName = pLink ? pLink->GetName() : "";
    const bool connected = pLink && m_pCurrentState && m_pCurrentState->HasLink(pLink);
    if (!connected)
    {
        VQASSERT(0,
                 "StateMachineComponent::FollowLink - can't follow link '%s' from state '%s' - that connection does "
                 "not exist in the state machine graph.",
                 pLinkName, m_pCurrentState ? m_pCurrentState->GetName() : "");
    }
    // The target is the given link's, even where the current state's link of that name leads
    // elsewhere; a link that leads nowhere moves nothing.
    State* pNextState = GetLinkState(pLink);
    if (!pNextState)
    {
        // An unconnected link has already asserted above, so only a connected one is reported
        // here.
        if (connected)
            VQASSERT(pNextState, "link %s leads to no state", pLinkName);
        return false;
    }
    return SetStateObject(pNextState);
}

// "idle" finds a state named "Idle", unlike link names, where case counts. Among equal names the
// first in asset order is returned.
State* StateMachineComponent::GetStateObject(const char* pName)
{
    if (!pName)
        return nullptr;
    for (int i = 0; i < m_NumStates; ++i)
    {
        if (strcasecmp(m_pStateList[i].GetName(), pName) == 0)
            return &m_pStateList[i];
    }
    return nullptr;
}

State* StateMachineComponent::GetStateObject(const ResourceID& id)
{
    for (int i = 0; i < m_NumStates; ++i)
    {
        if (m_pStateList[i].GetStateID() == id)
            return &m_pStateList[i];
    }
    return nullptr;
}

Link* StateMachineComponent::GetLink(const ResourceID& id)
{
    for (int i = 0; i < m_NumLinks; ++i)
    {
        if (m_pLinkList[i].GetLinkID() == id)
            return &m_pLinkList[i];
    }
    return nullptr;
}

Link* StateMachineComponent::GetLink(State* pState, const char* pName)
{
    return pState ? pState->GetLink(pName) : nullptr;
}

State* StateMachineComponent::GetLinkState(Link* pLink)
{
    return pLink ? pLink->GetNextState() : nullptr;
}

void StateMachineComponent::AllocateStates(int count)
{
    DeallocateStates();
    if (count <= 0)
        return;
    // The array never grows, so pointers to its elements stay valid until DeallocateStates.
    m_pStateList = new State[count];
    m_NumStates = count;
}

void StateMachineComponent::DeallocateStates()
{
    // Pointers into the list go with it.
    m_pCurrentState = nullptr;
    m_pEntryState = nullptr;
    // Each state's destructor calls its script's "Unbind". Array elements are destroyed from last
    // to first, so scripts hear it in reverse asset order, with no current state set any more.
    delete[] m_pStateList;
    m_pStateList = nullptr;
    m_NumStates = 0;
}

void StateMachineComponent::AllocateLinks(int count)
{
    DeallocateLinks();
    if (count <= 0)
        return;
    m_pLinkList = new Link[count];
    m_NumLinks = count;
}

// Call it after DeallocateStates when tearing down: the states' link arrays point into this list,
// and a script may still look up a link during its "Unbind".
void StateMachineComponent::DeallocateLinks()
{
    delete[] m_pLinkList;
    m_pLinkList = nullptr;
    m_NumLinks = 0;
}
