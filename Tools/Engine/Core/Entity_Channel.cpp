/*
 * Publishes an entity's operations as methods on its channel and carries them out when a call
 * arrives. A static table ties each method name to a handler and its argument kinds; adding and
 * removing both walk that table through GetChannelMethod, so the signatures taken off equal those
 * put on. Slot 0 of an incoming list is the addressed entity's handle, so handlers read their own
 * arguments from slot 1. They then act on the entity, on a component found by name, on the effects
 * service, or send a custom event out on the same channel.
 */
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <typeinfo>

namespace
{
enum ArgKind
{
    // Must keep the value 0: a row that lists fewer than five kinds has the rest of args
    // zero-initialised, and those zeros end the walk in GetChannelMethod.
    Arg_End,
    Arg_Handle,
    Arg_String,
    Arg_Int,
    Arg_Float,
    Arg_Bool,
};

// One row of the method table. A method with five arguments, such as ModifyEffectGravity, fills
// args completely and leaves no Arg_End behind.
struct ChannelMethod
{
    const char* pName;
    Entity::Handler handler;
    // After the leading handle of the addressed entity.
    ArgKind args[5];
};

// In the order Bind adds them.
const ChannelMethod s_ChannelMethods[Entity::ChannelMethodCount] = {
    {"SendCustomEvent", &Entity::OnSendCustomEvent, {Arg_String, Arg_Int}},
    {"SendCustomEventInt", &Entity::OnSendCustomEventInt, {Arg_String, Arg_Int}},
    {"SendCustomEventFloat", &Entity::OnSendCustomEventFloat, {Arg_String, Arg_Float}},
    {"SendCustomEventString", &Entity::OnSendCustomEventString, {Arg_String, Arg_String}},
    {"SendCustomEventBool", &Entity::OnSendCustomEventBool, {Arg_String, Arg_Bool}},
    {"Enable", &Entity::OnEnable, {Arg_Bool}},
    {"Show", &Entity::OnShow, {Arg_Bool}},
    {"MoveToMarker", &Entity::OnMoveToMarker, {Arg_Handle}},
    {"EnableComponent", &Entity::OnEnableComponent, {Arg_String, Arg_Bool}},
    {"ShowComponent", &Entity::OnShowComponent, {Arg_String, Arg_Bool}},
    {"ResetComponent", &Entity::OnResetComponent, {Arg_String}},
    {"PlayComponent", &Entity::OnPlayComponent, {Arg_String}},
    {"PauseComponent", &Entity::OnPauseComponent, {Arg_String}},
    {"StopComponent", &Entity::OnStopComponent, {Arg_String}},
    {"ModifyEffectEmissionRate", &Entity::OnModifyEffectEmissionRate, {Arg_String, Arg_String, Arg_Float, Arg_Float}},
    {"ModifyEffectGravity", &Entity::OnModifyEffectGravity, {Arg_String, Arg_String, Arg_Float, Arg_Float, Arg_Float}},
    {"ModifyEffectEmissionSpeed", &Entity::OnModifyEffectEmissionSpeed, {Arg_String, Arg_String, Arg_Float, Arg_Float}},
    {"ModifyEffectLifeSpan", &Entity::OnModifyEffectLifeSpan, {Arg_String, Arg_String, Arg_Float, Arg_Float}},
    {"ModifyEffectDrag", &Entity::OnModifyEffectDrag, {Arg_String, Arg_String, Arg_Float}},
    {"ModifyEffectFadeIn", &Entity::OnModifyEffectFadeIn, {Arg_String, Arg_String, Arg_Float}},
    {"ModifyEffectFadeOut", &Entity::OnModifyEffectFadeOut, {Arg_String, Arg_String, Arg_Float}},
    {"ModifyEffectRotationSpeed", &Entity::OnModifyEffectRotationSpeed, {Arg_String, Arg_String, Arg_Float, Arg_Float}},
    {"ModifyEffectRotationDrag", &Entity::OnModifyEffectRotationDrag, {Arg_String, Arg_String, Arg_Float}},
    {"ModifyEffectSize", &Entity::OnModifyEffectSize, {Arg_String, Arg_String, Arg_Float, Arg_Float}},
};
} // namespace

// Builds the signature of one table row in pSig and returns the row's handler. Row 0 gives
// "SendCustomEvent" with a handle, a string and an int. The index is not checked, so it must lie
// between 0 and ChannelMethodCount - 1.
Entity::Handler Entity::GetChannelMethod(int index, ArgSig* pSig)
{
    const ChannelMethod& method = s_ChannelMethods[index];
    pSig->Clear(method.pName);
    pSig->AddResourceHandle();
    for (ArgKind kind : method.args)
    {
        switch (kind)
        {
        case Arg_Handle:
            pSig->AddResourceHandle();
            break;
        case Arg_String:
            pSig->AddString();
            break;
        case Arg_Int:
            pSig->AddInt();
            break;
        case Arg_Float:
            pSig->AddFloat();
            break;
        case Arg_Bool:
            pSig->AddBool();
            break;
        // Returns instead of breaking, since a break would leave only the switch and the loop
        // would go on over the unused slots.
        case Arg_End:
            return method.handler;
        }
    }
    // Reached only by a row whose five slots are all in use.
    return method.handler;
}

void Entity::AddChannelMethods()
{
    // Only a resource added to the resource system has a channel.
    Channel* pChannel = GetChannel();
    // Called before the entity has a channel, this adds nothing and reports nothing, so the caller
    // has to get the order right.
    if (!pChannel)
        return;
    for (int i = 0; i < ChannelMethodCount; ++i)
    {
        ArgSig sig;
        Handler handler = GetChannelMethod(i, &sig);
        pChannel->AddMethod(MethodMap<Entity>(sig, this, handler));
    }
}

void Entity::RemoveChannelMethods()
{
    // The channel matches methods by signature alone.
    Channel* pChannel = GetChannel();
    // The methods can only be taken off while the entity still has its channel.
    if (!pChannel)
        return;
    for (int i = 0; i < ChannelMethodCount; ++i)
    {
        ArgSig sig;
        Handler handler = GetChannelMethod(i, &sig);
        pChannel->RemoveMethod(MethodMap<Entity>(sig, this, handler));
    }
}

// Common body of the five custom event handlers, which differ only in the event name they pass.
// The outgoing list is handle, name, value: SendCustomEventFloat with "Open" and 2.5 leaves as
// CustomEventFloat with the entity's handle, "Open" and 2.5.
void Entity::SendCustomEvent(const char* pEventName, const ArgList& list)
{
    VQASSERT_MAIN_THREAD();
    // Keeps the handle alive while listeners run, whatever they do to the entity.
    ResourceHandleScope scope(this);
    const char* pName = list.GetString(1);
    ArgList event(pEventName);
    event.PackResourceHandle(scope.GetHandle());
    event.PackString(pName);
    // The value's type comes from the incoming signature, not from the event name. Whatever is not
    // an int, float or bool is read as a string, so a new kind of value needs its own branch here.
    const std::type_info& valueType = *list.GetArgSig().GetType(2);
    if (valueType == typeid(int))
        event.PackInt(list.GetInt(2));
    else if (valueType == typeid(float))
        event.PackFloat(list.GetFloat(2));
    else if (valueType == typeid(bool))
        event.PackBool(list.GetBool(2));
    else
        event.PackString(list.GetString(2));
    // Without a channel the event is dropped.
    if (Channel* pChannel = GetChannel())
        pChannel->SendEvent(event);
}

// Carries an int just as SendCustomEventInt does; only the name of the event sent differs.
void Entity::OnSendCustomEvent(const ArgList& list)
{
    SendCustomEvent("CustomEvent", list);
}

void Entity::OnSendCustomEventInt(const ArgList& list)
{
    SendCustomEvent("CustomEventInt", list);
}

void Entity::OnSendCustomEventFloat(const ArgList& list)
{
    SendCustomEvent("CustomEventFloat", list);
}

void Entity::OnSendCustomEventString(const ArgList& list)
{
    SendCustomEvent("CustomEventString", list);
}

void Entity::OnSendCustomEventBool(const ArgList& list)
{
    SendCustomEvent("CustomEventBool", list);
}

void Entity::OnEnable(const ArgList& list)
{
    Enable(list.GetBool(1));
}

void Entity::OnShow(const ArgList& list)
{
    Show(list.GetBool(1));
}

// Places the entity at the marker's world matrix once; it does not follow the marker afterwards.
// With no marker or no matrix the entity stays where it is.
void Entity::OnMoveToMarker(const ArgList& list)
{
    ResourceHandle* pMarkerHandle = list.GetResourceHandle(1);
    // Asserts (and yields null) for a marker that is not loaded or not an entity.
    Entity* pMarker = GetResourceAs<Entity>(pMarkerHandle, __FILE__, __LINE__);
    if (!pMarker)
        return;
    const Matrix* pWorld = pMarker->GetWorldMatrix();
    if (!pWorld)
        return;
    // A copy, so the matrix passed on is not the marker's own storage, even when the marker is
    // this same entity.
    Matrix world = *pWorld;
    ResetWorldMatrix(world);
}

// The six component handlers share one pattern: slot 1 names the component, and the call is
// ignored when GetComponent finds none.
void Entity::OnEnableComponent(const ArgList& list)
{
    Component* pComponent = GetComponent(list.GetString(1));
    if (pComponent)
        pComponent->Enable(list.GetBool(2));
}

void Entity::OnShowComponent(const ArgList& list)
{
    Component* pComponent = GetComponent(list.GetString(1));
    if (pComponent)
        pComponent->Show(list.GetBool(2));
}

void Entity::OnResetComponent(const ArgList& list)
{
    Component* pComponent = GetComponent(list.GetString(1));
    if (pComponent)
        pComponent->Reset();
}

void Entity::OnPlayComponent(const ArgList& list)
{
    Component* pComponent = GetComponent(list.GetString(1));
    if (pComponent)
        pComponent->Play();
}

void Entity::OnPauseComponent(const ArgList& list)
{
    Component* pComponent = GetComponent(list.GetString(1));
    if (pComponent)
        pComponent->Pause();
}

void Entity::OnStopComponent(const ArgList& list)
{
    Component* pComponent = GetComponent(list.GetString(1));
    if (pComponent)
        pComponent->Stop();
}

// Slot 1 names the component, slot 2 is a string handed on to the service, and the floats start at
// slot 3. The count must equal the number of Arg_Float entries in the method's row and may not
// exceed the three places in values.
void Entity::ForwardEffectCommand(const ArgList& list, const char* pOperation, int count)
{
    // The effect component lives above the core: the service checks the component's type.
    Component* pComponent = GetComponent(list.GetString(1));
    if (!pComponent)
        return;
    float values[3] = {};
    for (int i = 0; i < count; ++i)
        values[i] = list.GetFloat(3 + i);
    // Places past count stay zero, and count tells the service how many were sent.
    GetEffectsService()->ModifyEffect(pComponent, pOperation, list.GetString(2), values, count);
}

void Entity::OnModifyEffectEmissionRate(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectEmissionRate", 2);
}

// Reads slots 3, 4 and 5, which fills the values array; a longer effect method would need a larger
// array and more room in args.
void Entity::OnModifyEffectGravity(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectGravity", 3);
}

void Entity::OnModifyEffectEmissionSpeed(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectEmissionSpeed", 2);
}

void Entity::OnModifyEffectLifeSpan(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectLifeSpan", 2);
}

// One float, from slot 3, matching the single Arg_Float in the row.
void Entity::OnModifyEffectDrag(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectDrag", 1);
}

void Entity::OnModifyEffectFadeIn(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectFadeIn", 1);
}

void Entity::OnModifyEffectFadeOut(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectFadeOut", 1);
}

void Entity::OnModifyEffectRotationSpeed(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectRotationSpeed", 2);
}

void Entity::OnModifyEffectRotationDrag(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectRotationDrag", 1);
}

void Entity::OnModifyEffectSize(const ArgList& list)
{
    ForwardEffectCommand(list, "ModifyEffectSize", 2);
}
