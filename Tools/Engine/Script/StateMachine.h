#pragma once
// State machines: a graph of named states joined by named, directed links, loaded from a
// state-machine asset. Each state is driven by its own Lua object ("OnEnter", "OnExit", "Tick"); the
// machine never moves by itself: its host starts and stops it, scripts follow links. Main thread only.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ResourceID.h"

#include <cstdarg>

class Link;
class LuaContext;
class LuaObject;
class ObjectSerializer;
class ResourceHandle;
class StateMachineComponent;

class State
{
public:
    enum
    {
        NameSize = 37,
    };

    State();
    /// Unbind: the script's "Unbind", then its object and the link array go.
    virtual ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    /// "Name" (the first 36 characters), "Guid", "IsEntryState" and the script's object, which runs
    /// the script's chunk and New under the machine's context.
    virtual void Prebind(ObjectSerializer* pSerializer, StateMachineComponent* pStateMachine);
    /// Resolves "OutgoingLinks" against the machine's links (an unknown id leaves a null entry),
    /// then the script's "Bind".
    virtual void Bind(ObjectSerializer* pSerializer, StateMachineComponent* pStateMachine);
    virtual void Unbind();
    /// The global that holds the state's object, null without one; the argument is not used.
    virtual const char* GetLuaObjectName(const char* pWhich);
    /// Calls a function of the state's object under the machine's context; nothing without an object.
    virtual void ExecuteLuaFunction(const char* pFunctionName, const char* pSignature, ...);
    virtual void OnEnter();
    virtual void OnExit();
    virtual void OnInterrupt();
    virtual void OnResume();
    /// The script's "Tick" with the frame's seconds; always true.
    virtual bool Tick(float deltaSeconds);
    virtual void AllocateLinks(int count);
    virtual void DeallocateLinks();
    /// Whether an outgoing link has that name (exact, case counts).
    virtual bool HasLink(const char* pName);
    /// By the link's name, not its identity.
    virtual bool HasLink(Link* pLink);
    /// The first outgoing link of that name (exact, case counts); null if none.
    virtual Link* GetLink(const char* pName);

    const char* GetName() const { return m_Name; }
    const ResourceID& GetStateID() const { return m_StateID; }
    bool IsEntryState() const { return m_IsEntryState; }
    /// -1 until bound.
    int GetNumLinks() const { return m_NumLinks; }
    /// Null for a state without script.
    LuaObject* GetLuaObject() const { return m_pLuaObject; }

private:
    void ExecuteLuaFunctionV(const char* pFunctionName, const char* pSignature, va_list args);

    ResourceID m_StateID;
    char m_Name[NameSize];
    bool m_IsEntryState;
    int m_NumLinks;
    Link** m_pLinks;
    LuaObject* m_pLuaObject;
    StateMachineComponent* m_pStateMachine;
};

class Link
{
public:
    enum
    {
        NameSize = 37,
    };

    Link();
    virtual ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    /// Null when "NextState" named no state.
    virtual State* GetNextState() { return m_pNextState; }

    /// "Name" (the first 36 characters) and "Guid".
    void Prebind(ObjectSerializer* pSerializer, StateMachineComponent* pStateMachine);
    /// Resolves "NextState" against the machine's states.
    void Bind(ObjectSerializer* pSerializer);
    const char* GetName() const { return m_Name; }
    const ResourceID& GetLinkID() const { return m_LinkID; }

private:
    ResourceID m_LinkID;
    char m_Name[NameSize];
    State* m_pNextState;
    StateMachineComponent* m_pStateMachine;
};

class StateMachineComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    static DefaultSerializer<StateMachineComponent> s_Serializer;

    StateMachineComponent();
    ~StateMachineComponent() override;

    /// The component part, then "StateMachineAsset", whose handle reference is held until Unbind.
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// State bits to none (which stops the machine), then the component's.
    void Uninit() override;
    /// Makes the states and links with their names and ids, and the states' Lua objects.
    void Prebind() override;
    /// Resolves links, next states and the entry state; each state's script hears "Bind".
    void Bind() override;
    /// Stops, destroys the states (each script hears "Unbind") and links, gives the asset back.
    void Unbind() override;
    /// The current state's "Tick", whether started or not; the duration counts on. The entity does
    /// not tick the component (it never sets the can-tick bit): its host calls this.
    void Tick(float deltaSeconds) override;
    /// As Tick: machines run on while their entity is paused.
    void PauseTick(float deltaSeconds) override;
    /// With an entry state: starts (without force) when the entity and the component are both
    /// enabled, else stops.
    void StateChanged() override;
    void Stop() override;

    virtual void AllocateStates(int count);
    virtual void DeallocateStates();
    virtual void AllocateLinks(int count);
    virtual void DeallocateLinks();
    /// Leaves the current state (its "OnExit" only while started), enters the given one (its
    /// "OnEnter" even when stopped) and restarts the duration. Always true.
    virtual bool SetStateObject(State* pState);

    /// The host's context for every call into the states' scripts; set before Prebind. Not owned.
    void SetLuaContext(LuaContext* pContext) { m_pLuaContext = pContext; }
    LuaContext* GetLuaContext() const { return m_pLuaContext; }
    /// Enters the entry state when not started, or always when forced. Without an entry state it
    /// asserts and changes nothing.
    void Start(bool force);
    /// Moves to the link's next state, asserting first when the current state has no link of that
    /// name. A null link or one that leads nowhere asserts and enters nothing. True when a state
    /// was entered.
    bool FollowLink(Link* pLink);

    State* GetCurrentState() const { return m_pCurrentState; }
    State* GetEntryState() const { return m_pEntryState; }
    float GetStateDuration() const { return m_StateDuration; }
    bool IsStarted() const { return m_Started; }
    /// By name without regard to case; null if none.
    State* GetStateObject(const char* pName);
    State* GetStateObject(const ResourceID& id);
    Link* GetLink(const ResourceID& id);
    /// The state's outgoing link of that name; null for a null state.
    static Link* GetLink(State* pState, const char* pName);
    /// The link's next state; null for a null link.
    static State* GetLinkState(Link* pLink);
    int GetNumStates() const { return m_NumStates; }
    int GetNumLinks() const { return m_NumLinks; }
    State* GetState(int index) { return index >= 0 && index < m_NumStates ? &m_pStateList[index] : nullptr; }

private:
    /// The asset's document behind a fresh serializer; false (after the cast assert) when the
    /// handle holds no state-machine asset.
    bool OpenAsset(ObjectSerializer* pSerializer);

    State* m_pCurrentState;
    State* m_pEntryState;
    State* m_pStateList;
    Link* m_pLinkList;
    int m_NumStates;
    int m_NumLinks;
    LuaContext* m_pLuaContext;
    float m_StateDuration;
    ResourceHandle* m_pStateMachineHandle;
    bool m_Started;
};
