/*
 * Reads the elements of a visual script's graph from a stream and runs them. Init fills an element
 * in the order the data was stored, Bind prepares its variables, and Uninit gives back what Init
 * took. A run starts when a listening event element's OnEvent copies the arguments into its
 * variables; ExecuteChildren then follows the script's links and calls Execute on each target.
 * Conditionals and formulas pass control on through a named output, while actions end their
 * branch. All elements share one nesting count, stack base and stop flag, which end a run whose
 * links loop.
 */
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/PlatformStream.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/Script/ScriptSystem.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <strings.h>

namespace Script
{
namespace
{
/// Prints the execution trace of the watched entities' scripts.
RegistryBool g_ShowExecution("VScript", "ShowExecution", false);

// An empty id and a failed read both give null, which the elements treat as having no target. The
// handle returned is released through ReleaseHandle in the element's Uninit.
ResourceHandle* ReadEntityHandle(PlatformStream* pStream)
{
    ResourceID id;
    pStream->Get(&id, 1);
    return pStream->HasFailed() || IsEmptyID(id) ? nullptr : ResourceSystem::Instance()->GetHandle(id);
}

void ReadAction(PlatformStream* pStream, ScriptComponent* pScript, Action* pAction)
{
    // The name is stored as a number that AllocString turns into text, followed by the variables.
    // After a failed read no text is allocated.
    unsigned int name = 0;
    pStream->Get(&name, 1);
    if (!pStream->HasFailed())
        pAction->m_pName = ScriptComponent::AllocString(name);
    pAction->m_Variables.Init(pStream, pScript);
}

// Undoes ReadAction. The name is cleared as well, so no pointer to the freed text is left behind.
void FreeAction(Action* pAction)
{
    ScriptComponent::FreeString(pAction->m_pName);
    pAction->m_pName = nullptr;
    pAction->m_Variables.Uninit();
}

// Takes the pointer by reference to clear it, so a second call on the same member does nothing.
void ReleaseHandle(ResourceHandle*& pHandle)
{
    if (pHandle)
        pHandle->Release();
    pHandle = nullptr;
}

/// The owning entity's id text and name for the not-loaded assert.
void AssertNotLoaded(ResourceHandle* pHandle, ScriptComponent* pScript)
{
    VQASSERT(pHandle->GetResourceID() == ResourceID::m_Empty, "Entity %s was not loaded in Script:%s (%s)",
             pHandle->GetResourceID().ToString(), pScript->GetOwnerName(), pScript->GetOwnerID().ToString());
}
/// Nesting of ExecuteChildren on the main thread, where graphs run, and the run's stop flag.
int s_ExecutionDepth = 0;
// Frame address of the outermost ExecuteChildren of the current run; the stack used is measured
// from here.
uintptr_t s_ExecutionStackBase = 0;
// Set once a bound is exceeded. Every ExecuteChildren still on the stack then stops following
// links.
bool s_ExecutionStopped = false;

// Counts one level for as long as it lives. Doing the decrement in the destructor keeps the count
// balanced on each way out of ExecuteChildren.
class ExecutionDepthScope
{
public:
    ExecutionDepthScope() { ++s_ExecutionDepth; }
    ~ExecutionDepthScope()
    {
        // The outermost call ends the run: the next one starts unstopped.
        if (--s_ExecutionDepth == 0)
            s_ExecutionStopped = false;
    }
    // A copy would count down at its end without having counted up, so copying is forbidden.
    ExecutionDepthScope(const ExecutionDepthScope&) = delete;
    ExecutionDepthScope& operator=(const ExecutionDepthScope&) = delete;
};
} // namespace

// Derived elements call this first, because the id comes before their own data in the stream.
void Element::Init(PlatformStream* pStream, ScriptComponent* pScript)
{
    m_pScript = pScript;
    pStream->Get(&m_ID, 1);
}

// Tracing needs the registry switch on, a script, and an owner that is being watched.
bool Element::ShowExecution() const
{
    return g_ShowExecution && m_pScript && ScriptComponent::IsWatching(m_pScript->GetOwnerID());
}

const char* Element::GetScriptName() const
{
    return m_pScript ? m_pScript->GetName() : "";
}

// Runs the targets of this element's links. A null pOutput follows all of them; otherwise only
// links whose output name matches, ignoring case, are followed.
void Element::ExecuteChildren(const char* pOutput)
{
    if (!m_pScript || s_ExecutionStopped)
        return;
    // A graph whose links loop (a formula feeding itself, an action sending the event its own graph
    // hears) would recurse until the host stack overflows. Past either bound the whole run stops,
    // not only the deepest branch: a loop that forks would otherwise retry at every level above.
    // The frame address, not a local's: under the sanitizer locals may live on a separate stack.
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (s_ExecutionDepth == 0)
        s_ExecutionStackBase = here;
    // The calculation assumes a stack that grows downwards, so deeper frames have lower addresses:
    // a base of 0x9000 and a frame at 0x8000 give 4096 bytes. A frame above the base counts as 0,
    // where the unsigned subtraction would wrap to a huge value.
    const uintptr_t used = s_ExecutionStackBase > here ? s_ExecutionStackBase - here : 0;
    // Two bounds are needed because the frames between two levels differ in size: few levels can
    // use much stack, and many levels can use little.
    if (s_ExecutionDepth >= MaxExecutionDepth || used > MaxExecutionStackBytes)
    {
        VQASSERT(FALSE,
                 "Visual script %s: execution deeper than %d levels (%lu bytes of stack); its links loop - run stopped",
                 GetScriptName(), s_ExecutionDepth, static_cast<unsigned long>(used));
        // At depth 0 the stack used is 0, so with a positive level bound this is reached only
        // inside an outer call, whose scope object later clears the flag.
        s_ExecutionStopped = true;
        return;
    }
    ExecutionDepthScope depth;
    // Depth first: each target runs with everything it triggers before the next link is looked at.
    const int numLinks = m_pScript->GetNumLinks();
    // Links run in the order the script lists them, which decides the order among several targets
    // of one output.
    for (int i = 0; i < numLinks; ++i)
    {
        const Link& link = m_pScript->GetLinks()[i];
        if (link.m_FromElement != m_ID)
            continue;
        if (pOutput && strcasecmp(ScriptComponent::GetText(link.m_pFromOutput), pOutput) != 0)
            continue;
        // A target run earlier in this loop may have stopped the run, so the flag is tested again
        // before each further target.
        if (s_ExecutionStopped)
            break;
        // A link to an id the script does not have is skipped.
        if (Element* pTarget = m_pScript->GetElement(link.m_ToElement))
            pTarget->Execute();
    }
}

void GlobalActionElement::Init(PlatformStream* pStream, ScriptComponent* pScript)
{
    Element::Init(pStream, pScript);
    ReadAction(pStream, pScript, &m_Action);
}

void GlobalActionElement::Bind()
{
    m_Action.m_Variables.Bind();
}

void GlobalActionElement::Uninit()
{
    FreeAction(&m_Action);
}

// The trace line is printed first, so output from anything the action sets off appears below it.
// Outgoing links are not followed.
void GlobalActionElement::Execute()
{
    if (ShowExecution())
        StatusPrintf(SU_Engine, SI_Info, "(%s) GlobalAction (%s)\n", GetScriptName(), m_Action.GetName());
    RunAction();
}

void EntityActionElement::Init(PlatformStream* pStream, ScriptComponent* pScript)
{
    Element::Init(pStream, pScript);
    // The target handle lies between the id and the action in the stream, so these three reads
    // must keep their order.
    m_pHandle = ReadEntityHandle(pStream);
    ReadAction(pStream, pScript, &m_Action);
}

void EntityActionElement::Bind()
{
    m_Action.m_Variables.Bind();
}

void EntityActionElement::Uninit()
{
    ReleaseHandle(m_pHandle);
    FreeAction(&m_Action);
}

void EntityActionElement::Execute()
{
    if (ShowExecution())
        StatusPrintf(SU_Engine, SI_Info, "(%s) EntityAction (%s)\n", GetScriptName(), m_Action.GetName());
    // An empty target does nothing.
    if (!m_pHandle)
        return;
    // The element names a target here, but it is not loaded or has no channel. Unlike an empty
    // target, this goes to the assert before the action is given up.
    if (!m_pHandle->m_pResource || !m_pHandle->GetChannel())
    {
        AssertNotLoaded(m_pHandle, m_pScript);
        return;
    }
    // The method gets the target's own handle as argument 0, so variable 0 becomes argument 1 and
    // so on.
    ArgList list(m_Action.GetName());
    list.PackResourceHandle(m_pHandle);
    for (int i = 0; i < m_Action.m_Variables.m_NumVariables; ++i)
        m_Action.m_Variables.m_pVariables[i].AddToArgList(&list);
    // The method may unload this script: nothing of it is touched after the call.
    m_pHandle->GetChannel()->ExecuteMethod(list);
}

void EntityEventElement::Init(PlatformStream* pStream, ScriptComponent* pScript)
{
    Element::Init(pStream, pScript);
    m_pHandle = ReadEntityHandle(pStream);
    // The channel name and the event name are read as one pair, so either both texts are allocated
    // or neither is.
    unsigned int names[2] = {0, 0};
    pStream->Get(names, 2);
    if (!pStream->HasFailed())
    {
        m_Event.m_pChannelName = ScriptComponent::AllocString(names[0]);
        m_Event.m_pEventName = ScriptComponent::AllocString(names[1]);
    }
    m_Event.m_Variables.Init(pStream, pScript);
}

void EntityEventElement::Bind()
{
    m_Event.m_Variables.Bind();
}

void EntityEventElement::Uninit()
{
    // The listener has to go first: removing it rebuilds the signature from the event name and the
    // variables, which are freed below.
    UninitBindings();
    ReleaseHandle(m_pHandle);
    ScriptComponent::FreeString(m_Event.m_pChannelName);
    ScriptComponent::FreeString(m_Event.m_pEventName);
    m_Event.m_pChannelName = nullptr;
    m_Event.m_pEventName = nullptr;
    m_Event.m_Variables.Uninit();
}

// Derives the listener's signature from the event name and the variables' types in order; an
// entity, a float and a string give handle, float, string. Adding and removing the listener both
// use it, so the two signatures agree as long as name and types stay unchanged.
void EntityEventElement::BuildArgSig(ArgSig* pSig)
{
    pSig->Clear(ScriptComponent::GetText(m_Event.m_pEventName));
    for (int i = 0; i < m_Event.m_Variables.m_NumVariables; ++i)
    {
        const DataType type = m_Event.m_Variables.m_pVariables[i].GetDataType();
        switch (type)
        {
        // Assets and entities both travel as resource handles, so the signature does not tell them
        // apart.
        case DataType_Asset:
        case DataType_Entity:
            pSig->AddResourceHandle();
            break;
        case DataType_Bool:
            pSig->AddBool();
            break;
        case DataType_Float:
            pSig->AddFloat();
            break;
        case DataType_Int:
            pSig->AddInt();
            break;
        case DataType_Matrix:
            pSig->AddMatrix();
            break;
        // A component is passed as text, like a string. OnEvent has to group the types in the same
        // way.
        case DataType_String:
        case DataType_Component:
            pSig->AddString();
            break;
        case DataType_Vector:
            pSig->AddVector();
            break;
        default:
            VQASSERT(FALSE, "ScriptComponent:  Attempting to read unsupported %s from event args.",
                     Variable::DataTypeToString(type));
            break;
        }
    }
}

void EntityEventElement::InitBindings()
{
    // A set channel means that the element already listens; a second listener would run the graph
    // twice for one event.
    if (m_pListenChannel)
        return;
    ResourceHandle* pHandle = nullptr;
    const char* pChannelName = ScriptComponent::GetText(m_Event.m_pChannelName);
    // An empty channel name means listening to the one entity of this element; any other name
    // selects a resource type.
    if (pChannelName[0] == 0)
    {
        if (!m_pHandle)
            return;
        if (!m_pHandle->m_pResource || !m_pHandle->GetChannel())
        {
            AssertNotLoaded(m_pHandle, m_pScript);
            return;
        }
        pHandle = m_pHandle;
        // The extra reference gives the listening side one of its own, so UninitBindings can
        // release m_pListenHandle the same way after either branch.
        pHandle->AddRef();
    }
    else
    {
        // A type's channel hears the event from every resource of the type. An unregistered type
        // has asserted in the lookup; such an element listens to nothing.
        pHandle = ResourceSystem::Instance()->GetTypeHandle(pChannelName);
        if (!pHandle)
            return;
    }
    ArgSig sig;
    BuildArgSig(&sig);
    // Handle and channel are remembered so that the listener is later removed from the very
    // channel it was added to.
    m_pListenHandle = pHandle;
    m_pListenChannel = pHandle->GetChannel();
    m_pListenChannel->AddEventListener(EventMap<EntityEventElement>(sig, this, &EntityEventElement::OnEvent));
}

void EntityEventElement::UninitBindings()
{
    if (!m_pListenChannel)
        return;
    ArgSig sig;
    BuildArgSig(&sig);
    // The map must describe the same signature, object and method as the one added in
    // InitBindings, or it would not identify that listener.
    m_pListenChannel->RemoveEventListener(EventMap<EntityEventElement>(sig, this, &EntityEventElement::OnEvent));
    m_pListenChannel = nullptr;
    // The channel came from this handle, so the handle is released only after the listener has
    // been taken off.
    ReleaseHandle(m_pListenHandle);
}

void EntityEventElement::OnEvent(const ArgList& list)
{
    // An event heard again inside a run (an action sending the event its own graph hears) nests
    // here: pushed only when not current already, the heap stack (32 deep) is not overflowed, an
    // assert each level, long before the run's depth backstop stops the loop.
    std::optional<AllocationScope> heap;
    MemoryManager& manager = MemoryManager::Instance();
    // The heap is pushed by constructing the optional, and popped when the function ends, after
    // the whole run that this event starts.
    if (manager.GetCurrentHeap() != manager.GetHeap("Engine"))
        heap.emplace("Engine", "Script::OnEvent");
    if (ShowExecution())
        StatusPrintf(SU_Engine, SI_Info, "\n(%s) Entity Event (%s)\n", GetScriptName(),
                     ScriptComponent::GetText(m_Event.m_pEventName));
    // The listener's signature matched the list's, so argument i has variable i's type.
    const int count =
        m_Event.m_Variables.m_NumVariables < list.GetCount() ? m_Event.m_Variables.m_NumVariables : list.GetCount();
    // The values go into the element's own variables before any child runs. If the same event is
    // heard again within the run, the nested call overwrites them.
    for (int i = 0; i < count; ++i)
    {
        Variable& variable = m_Event.m_Variables.m_pVariables[i];
        switch (variable.GetDataType())
        {
        case DataType_Asset:
        case DataType_Entity:
            variable.SetResourceHandle(list.GetResourceHandle(i));
            break;
        case DataType_Bool:
            variable.SetBool(list.GetBool(i));
            break;
        case DataType_Float:
            variable.SetFloat(list.GetFloat(i));
            break;
        case DataType_Int:
            variable.SetInt(list.GetInt(i));
            break;
        case DataType_Matrix:
        {
            Matrix value;
            list.GetMatrix(i, &value);
            variable.SetMatrix(value);
            break;
        }
        case DataType_String:
        case DataType_Component:
            variable.SetString(list.GetString(i));
            break;
        case DataType_Vector:
        {
            Vector value;
            list.GetVector(i, &value);
            variable.SetVector(value);
            break;
        }
        default:
            VQASSERT(FALSE, "ScriptComponent:  Attempting to read unsupported %s from event args.",
                     Variable::DataTypeToString(variable.GetDataType()));
            break;
        }
    }
    // Null follows every outgoing link, because an event does not choose between outputs.
    ExecuteChildren(nullptr);
}

void ConditionalElement::Init(PlatformStream* pStream, ScriptComponent* pScript)
{
    Element::Init(pStream, pScript);
    // The operator comes first in the stream, then the left and right variables.
    int op = 0;
    pStream->Get(&op, 1);
    m_Conditional.m_Operator = static_cast<OperatorType>(op);
    m_Conditional.m_VariableA.Init(pStream, pScript);
    m_Conditional.m_VariableB.Init(pStream, pScript);
}

void ConditionalElement::Bind()
{
    m_Conditional.m_VariableA.Bind();
    m_Conditional.m_VariableB.Bind();
}

void ConditionalElement::Uninit()
{
    m_Conditional.m_VariableA.Uninit();
    m_Conditional.m_VariableB.Uninit();
}

void ConditionalElement::Execute()
{
    // Evaluated once and kept, so the trace line and the chosen branch agree.
    const bool result = m_Conditional.Evaluate();
    if (ShowExecution())
        StatusPrintf(SU_Engine, SI_Info, "(%s) Conditional = %s\n", GetScriptName(), result ? "True" : "False");
    // Only links from the output with this name are followed; those of the other result stay idle.
    ExecuteChildren(result ? "True" : "False");
}

void FormulaElement::Init(PlatformStream* pStream, ScriptComponent* pScript)
{
    Element::Init(pStream, pScript);
    // The formula type is stored ahead of the three variables, which follow in the order A, B, C.
    int type = 0;
    pStream->Get(&type, 1);
    m_Formula.m_FormulaType = static_cast<FormulaType>(type);
    m_Formula.m_VariableA.Init(pStream, pScript);
    m_Formula.m_VariableB.Init(pStream, pScript);
    m_Formula.m_VariableC.Init(pStream, pScript);
}

void FormulaElement::Bind()
{
    m_Formula.m_VariableA.Bind();
    m_Formula.m_VariableB.Bind();
    m_Formula.m_VariableC.Bind();
}

void FormulaElement::Uninit()
{
    m_Formula.m_VariableA.Uninit();
    m_Formula.m_VariableB.Uninit();
    m_Formula.m_VariableC.Uninit();
}

// Looks an id up among the three variables, A first, and returns null if none has it. The pointer
// leads into this element and is valid only while the element exists.
Variable* FormulaElement::GetVariable(unsigned int id)
{
    for (Variable* pVariable : {&m_Formula.m_VariableA, &m_Formula.m_VariableB, &m_Formula.m_VariableC})
        if (pVariable->GetID() == id)
            return pVariable;
    return nullptr;
}

void FormulaElement::Execute()
{
    if (ShowExecution())
    {
        // The trace shows variable A as it stands before the evaluation below.
        const Variable& a = m_Formula.m_VariableA;
        // Each call that fills this buffer is given its size as the limit for the text.
        char value[300];
        switch (a.GetDataType())
        {
        case DataType_Bool:
            String::Copy(value, a.GetBool() ? "True" : "False", sizeof(value));
            break;
        case DataType_Float:
            String::Format(value, sizeof(value), "%f", static_cast<double>(a.GetFloat()));
            break;
        case DataType_Int:
            String::Format(value, sizeof(value), "%i", a.GetInt());
            break;
        case DataType_String:
            String::Format(value, sizeof(value), "%s", a.GetString());
            break;
        // Types without a text form here print their type name instead of a value.
        default:
            String::Format(value, sizeof(value), "%s not supported for output",
                           Variable::DataTypeToString(a.GetDataType()));
            break;
        }
        StatusPrintf(SU_Engine, SI_Info, "(%s) Formula = (%s)\n", GetScriptName(), value);
    }
    // The formula is evaluated before its links are followed, so the elements after it run with
    // the evaluation already done.
    m_Formula.Evaluate();
    ExecuteChildren("Done");
}
} // namespace Script
