/*
 * Runs a script's global action by looking its name up in one ordered table and calling the
 * handler of the first row that matches. GlobalActionElement::RunAction drives this: it checks
 * that the action carries enough variables, then gives the handler an ActionCall that reads them
 * by position. Handlers pack those values into an argument list for a channel, to be executed,
 * sent or queued there, or call the sound, effects and resource systems directly. The table is
 * constant and the handlers keep no state between actions, so what a handler reads and what its
 * row demands must be changed together.
 */
#include "Tools/Engine/Audio/DesignerEvent.h"
#include "Tools/Engine/Audio/SoundParams.h"
#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/Script/ScriptSystem.h"

#include <cstring>

// The global actions call into the game and the engine's systems by name: camera shakes, loading and
// saving, level changes, sounds, effects, lights, fog, colours and pop-ups. Most become a method or
// an event on the game system's channel, where the game or its scripts handle them.
namespace Script
{
namespace
{
/// What one action reads and calls through: its variables by position and the script it runs in.
class ActionCall
{
public:
    // Keeps a reference to the action, not a copy, so the object must not outlive it. RunAction
    // builds one on the stack for a single handler call.
    ActionCall(const Action& action, ScriptComponent* pScript) : m_Action(action), m_pScript(pScript) {}

    int Count() const { return m_Action.m_Variables.m_NumVariables; }
    // There is no range check here. The row's m_Needs, or the handler's own test of Count(), must
    // have shown that i is in range, so a handler that starts reading a further position needs a
    // higher count too.
    const Variable& At(int i) const { return m_Action.m_Variables.m_pVariables[i]; }
    bool Bool(int i) const { return At(i).GetBool(); }
    float Float(int i) const { return At(i).GetFloat(); }
    int Int(int i) const { return At(i).GetInt(); }
    const char* String(int i) const { return At(i).GetString(); }
    ResourceHandle* Handle(int i) const { return At(i).GetResourceHandle(); }
    Vector VectorAt(int i) const { return At(i).GetVector(); }
    const char* GetName() const { return m_Action.GetName(); }
    ScriptComponent* GetScript() const { return m_pScript; }

private:
    const Action& m_Action;
    ScriptComponent* m_pScript;
};

// A handle can exist while its resource is not loaded, so both pointers are tested. A null handle
// counts as not loaded.
bool IsLoaded(const ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource;
}

/// The translation of a loaded entity's world matrix; the zero vector otherwise (never an assert).
bool WorldPosition(ResourceHandle* pHandle, Vector* pPosition)
{
    *pPosition = Vector(0.0f, 0.0f, 0.0f);
    // The output is already zero at this point, so a caller that ignores the result, as
    // RunPlaySoundEvent does, still has a defined position.
    if (!IsLoaded(pHandle))
        return false;
    // A handle can lead to a resource that is not an entity. The cast then gives null and the
    // position stays zero.
    Entity* pEntity = dynamic_cast<Entity*>(pHandle->m_pResource);
    if (!pEntity)
        return false;
    Matrix world(Vector(0.0f, 0.0f, 0.0f));
    pEntity->GetWorldMatrix(&world);
    *pPosition = world.GetTranslation();
    return true;
}

// Null when there is no game system, so callers test the result before they use the channel.
Channel* GameChannel()
{
    GameSystem* pGame = GameSystem::Instance();
    return pGame ? pGame->GetChannel() : nullptr;
}

// Unlike QueueOnGame, this puts no game handle in front: the method receives exactly what the
// handler packed. Without a game channel the action is dropped silently.
void ExecuteOnGame(const ArgList& list)
{
    if (Channel* pChannel = GameChannel())
        pChannel->ExecuteMethod(list);
}

/// A queued event whose first argument is the game system's own handle; `pack` adds the rest.
template <class Pack> void QueueOnGame(const char* pEvent, Pack pack)
{
    // Both tests come before GetHandle because the handle it returns has to be released below.
    // Leaving early after that call would leak a reference.
    GameSystem* pGame = GameSystem::Instance();
    if (!pGame || !pGame->GetChannel())
        return;
    ResourceHandle* pGameHandle = pGame->GetHandle();
    ArgList list(pEvent);
    list.PackResourceHandle(pGameHandle);
    // The callback runs before this function returns, so a lambda may capture the handler's locals
    // by reference. Its first packed value becomes argument 1, since argument 0 is the game's
    // handle.
    pack(list);
    pGame->GetChannel()->QueueEvent(list);
    // The game system keeps its own reference until it is uninitialised.
    pGameHandle->Release();
}

/// Shared by the effect rows: a parent that names an entity not loaded asserts, and the action goes on.
void CheckEffectParent(const ActionCall& call, ResourceHandle* pFromHandle, const char* pAction)
{
    // A null parent is accepted without complaint, and so is a loaded one.
    if (!pFromHandle || pFromHandle->m_pResource)
        return;
    ScriptComponent* pScript = call.GetScript();
    // The condition holds for a handle whose id is empty, so only a parent with a real id that is
    // not loaded asserts. The script is tested for null because its owner is used just for the
    // message.
    VQASSERT(pFromHandle->GetResourceID() == ResourceID::m_Empty, "Entity %s for (%s) was not loaded in Script:%s (%s)",
             pFromHandle->GetResourceID().ToString(), pAction, pScript ? pScript->GetOwnerName() : "",
             pScript ? pScript->GetOwnerID().ToString() : "");
}

void CameraShake(const Vector& scale, const Vector& speed, float time)
{
    // The packing order, scale then speed then time, is the argument order of the method and must
    // stay as it is.
    ArgList list("OnCameraShake");
    list.PackVector(scale);
    list.PackVector(speed);
    list.PackFloat(time);
    ExecuteOnGame(list);
}

// These defaults equal what RunCameraShake computes for a scale factor of 1 and a speed factor of
// 1, so an action without usable variables gives the unscaled shake.
constexpr Vector kShakeScale(2.0f, 2.0f, 2.0f);
constexpr Vector kShakeSpeed(2.0f, 1.0f, 2.0f);
constexpr float kShakeTime = 2.0f;

void RunCameraShake(const ActionCall& call)
{
    // With any count other than three the defaults are used and the variables that are present are
    // ignored.
    if (call.Count() != 3)
        return CameraShake(kShakeScale, kShakeSpeed, kShakeTime);
    // Both values are factors on the default shake. For example 0.5, 3 and 1.5 give scale (1, 1,
    // 1), speed (6, 3, 6) and time 1.5.
    const float scale = call.Float(0);
    const float speed = call.Float(1);
    CameraShake(Vector(2.0f * scale, 2.0f * scale, 2.0f * scale), Vector(2.0f * speed, 1.0f * speed, 2.0f * speed),
                call.Float(2));
}

void RunCameraShakeXYZ(const ActionCall& call)
{
    // The five variables are a scale factor for each axis, one speed factor and the time. For
    // example 1, 0, 0.5, 2 and 4 give scale (2, 0, 1), speed (4, 2, 4) and time 4.
    if (call.Count() != 5)
        return CameraShake(kShakeScale, kShakeSpeed, kShakeTime);
    const Vector scale(2.0f * call.Float(0), 2.0f * call.Float(1), 2.0f * call.Float(2));
    const float speed = call.Float(3);
    CameraShake(scale, Vector(2.0f * speed, 1.0f * speed, 2.0f * speed), call.Float(4));
}

void RunEnableInput(const ActionCall& call)
{
    ArgList list("OnEnableInput");
    // Only a count of exactly one reads the script's flag; any other count enables input.
    list.PackBool(call.Count() == 1 ? call.Bool(0) : true);
    if (Channel* pChannel = GameChannel())
        pChannel->SendEvent(list);
}

void RunAllowCrushDetection(const ActionCall& call)
{
    // This goes to a static function of Entity, not to a channel, so it needs no game system. The
    // default is true, as for input.
    Entity::OnAllowCrushDetection(call.Count() == 1 ? call.Bool(0) : true);
}

void RunPlaySound(const ActionCall& call)
{
    // Without an asset handle nothing is played. A handle whose resource is not loaded is still
    // passed on to the sound system.
    ResourceHandle* pAsset = call.Handle(1);
    if (!pAsset)
        return;
    SoundParams params;
    ResourceHandle* pEntity = call.Handle(0);
    Vector position;
    // Position and handle are set together, and only for a loaded entity. Otherwise the parameters
    // keep their own defaults for both and the sound is still played.
    if (WorldPosition(pEntity, &position))
    {
        params.position = position;
        params.pResourceHandle = pEntity;
    }
    params.volume = call.Float(2);
    params.loopCount = call.Int(3);
    params.radius = call.Float(4);
    params.outerRadius = call.Float(5);
    params.dopplerLevel = call.Float(6);
    SoundSystem::Instance()->PlaySound(pAsset, &params, nullptr);
}

void RunPlaySoundEvent(const ActionCall& call)
{
    Vector position;
    // The result is ignored on purpose: for an entity that is not loaded the event is played with
    // the zero vector as its position.
    WorldPosition(call.Handle(0), &position);
    SoundSystem::Instance()->PlayDesignerSound(call.String(1), &position);
}

void RunPlaySoundEventFloat(const ActionCall& call)
{
    // The event object returned here is released at the end of this function. Every path that gets
    // past the null test must reach that release.
    DesignerEvent* pEvent = SoundSystem::Instance()->GetDesignerEvent(call.String(1));
    if (!pEvent)
        return;
    // The parameter and the position are set before Start, so the event begins with them in place.
    pEvent->SetParameter(call.String(2), call.Float(3));
    Vector position;
    if (WorldPosition(call.Handle(0), &position))
    {
        // The two attributes after the position are both passed as zero vectors. When the entity
        // has no position, the event starts without any call to set its attributes.
        const Vector zero(0.0f, 0.0f, 0.0f);
        pEvent->Set3DAttributes(&position, &zero, &zero);
    }
    pEvent->Start();
    // The event plays on without its wrapper.
    pEvent->Release();
}

void RunLoadLevel(const ActionCall& call)
{
    // The method's name differs from the action's name, so this action cannot share one of the
    // handlers that use GetName().
    ArgList list("OnLoadLevel");
    list.PackString(call.String(0));
    list.PackString(call.String(1));
    list.PackInt(call.Int(2));
    ExecuteOnGame(list);
}

void RunDebugPrintString(const ActionCall& call)
{
    // In the debug rows the first text is a label printed directly in front of the value, so a
    // separator has to be part of the label. With "Lives " and 3 the integer row prints "Lives 3".
    StatusPrintf(SU_Engine, SI_Info, "%s%s\n", call.String(0), call.String(1));
}

void RunDebugPrintInt(const ActionCall& call)
{
    StatusPrintf(SU_Engine, SI_Info, "%s%d\n", call.String(0), call.Int(1));
}

void RunDebugPrintFloat(const ActionCall& call)
{
    // %f prints six decimals, so 1.5 appears as 1.500000.
    StatusPrintf(SU_Engine, SI_Info, "%s%f\n", call.String(0), static_cast<double>(call.Float(1)));
}

void RunDebugPrintEntity(const ActionCall& call)
{
    ResourceHandle* pEntity = call.Handle(1);
    // The name comes from the resource, not from the handle, so it can be read only once the
    // entity is loaded.
    if (IsLoaded(pEntity))
        StatusPrintf(SU_Engine, SI_Info, "%s%s\n", call.String(0), pEntity->m_pResource->GetName());
    else
        StatusPrintf(SU_Engine, SI_Info, "%sEntity Not Loaded\n", call.String(0));
}

void RunDebugPrintBool(const ActionCall& call)
{
    StatusPrintf(SU_Engine, SI_Info, "%s%s\n", call.String(0), call.Bool(1) ? "True" : "False");
}

/// The save rows: the one-argument method with exactly one Int, else the method without arguments.
void RunSlotMethod(const ActionCall& call)
{
    // The action's name selects the method, which lets four rows share this handler. LoadGame with
    // the single value 3 calls LoadGame(3); with no variables, or with two, it calls LoadGame().
    ArgList list(call.GetName());
    if (call.Count() == 1)
        list.PackInt(call.Int(0));
    ExecuteOnGame(list);
}

/// The rows whose method has the action's own name and no arguments.
void RunPlainMethod(const ActionCall& call)
{
    // Another action of this kind needs no handler of its own, only a table row.
    ExecuteOnGame(ArgList(call.GetName()));
}

void RunReturnToFrontEndUI(const ActionCall&)
{
    ExecuteOnGame(ArgList("OnReturnToFrontEndUI"));
}

void RunLoadFrontEndUI(const ActionCall& call)
{
    // The text travels as a pointer into the string pool, which outlives the delivery.
    const char* pName = call.String(0);
    // The event's arguments are the game's handle and then this text.
    QueueOnGame("LoadFrontEndUI", [pName](ArgList& list) { list.PackString(pName); });
}

void RunSetCameraOrthographic(const ActionCall& call)
{
    ArgList list("SetCameraOrthographic");
    list.PackBool(call.Bool(0));
    ExecuteOnGame(list);
}

void RunWarpPlayer(const ActionCall& call)
{
    // Both handles are packed as they are, without a test for null or for being loaded, so the
    // receiver sees the game's handle, the first variable and the second.
    ResourceHandle* pFrom = call.Handle(0);
    ResourceHandle* pTo = call.Handle(1);
    QueueOnGame("WarpPlayer",
                [pFrom, pTo](ArgList& list)
                {
                    list.PackResourceHandle(pFrom);
                    list.PackResourceHandle(pTo);
                });
}

void RunModulateColor(const ActionCall& call)
{
    ResourceHandle* pEntity = call.Handle(0);
    const float time = call.Float(1);
    // The array keeps the four values in variable order, so the event carries the game's handle,
    // the entity, the time and then variables 2 to 5.
    const int colour[4] = {call.Int(2), call.Int(3), call.Int(4), call.Int(5)};
    QueueOnGame("ModulateColor",
                [&](ArgList& list)
                {
                    list.PackResourceHandle(pEntity);
                    list.PackFloat(time);
                    for (int value : colour)
                        list.PackInt(value);
                });
}

void RunClearModulatedColor(const ActionCall& call)
{
    ResourceHandle* pEntity = call.Handle(0);
    QueueOnGame("ClearModulatedColor", [pEntity](ArgList& list) { list.PackResourceHandle(pEntity); });
}

void RunSwapMaterial(const ActionCall& call)
{
    ResourceHandle* pEntity = call.Handle(0);
    const int index = call.Int(1);
    ResourceHandle* pMaterial = call.Handle(2);
    // This call goes to the entity's own channel and not to the game's, so the entity must be
    // loaded and have one. If any of the conditions fails, the action ends without an assert.
    if (!IsLoaded(pEntity) || !IsLoaded(pMaterial) || !pEntity->GetChannel())
        return;
    ArgList list("SwapMaterial");
    list.PackResourceHandle(pEntity);
    list.PackInt(index);
    list.PackResourceHandle(pMaterial);
    pEntity->GetChannel()->ExecuteMethod(list);
}

/// A time and a colour: the back colour and the three directional lights.
void RunTimedColour(const ActionCall& call)
{
    // The event takes the action's own name, so one handler serves four rows. Variable 0 is the
    // time and variables 1 to 3 are the colour.
    const float time = call.Float(0);
    const int colour[3] = {call.Int(1), call.Int(2), call.Int(3)};
    QueueOnGame(call.GetName(),
                [&](ArgList& list)
                {
                    list.PackFloat(time);
                    for (int value : colour)
                        list.PackInt(value);
                });
}

void RunInterpolateFog(const ActionCall& call)
{
    const float time = call.Float(0);
    const int colour[3] = {call.Int(1), call.Int(2), call.Int(3)};
    // These two follow the colour in the event: game handle, time, three integers, near, far. The
    // order of the calls in the lambda fixes that layout.
    const float near = call.Float(4);
    const float far = call.Float(5);
    QueueOnGame("InterpolateFog",
                [&](ArgList& list)
                {
                    list.PackFloat(time);
                    for (int value : colour)
                        list.PackInt(value);
                    list.PackFloat(near);
                    list.PackFloat(far);
                });
}

void RunGameEventOnly(const ActionCall& call)
{
    // The empty callback leaves the game's handle as the only argument.
    QueueOnGame(call.GetName(), [](ArgList&) {});
}

void RunPlayEffect(const ActionCall& call)
{
    // There is no default form for effects: a count other than four does nothing.
    if (call.Count() != 4)
        return;
    ResourceHandle* pParent = call.Handle(0);
    CheckEffectParent(call, pParent, "PlayEffect");
    // The flag becomes 1 or 0 and is passed for both of the last two parameters. The turn-off and
    // stop handlers hand FindEffect a pair built the same way, so a change here has to be made
    // there as well.
    const int track = call.Bool(3) ? 1 : 0;
    Effects::EffectsSystem::Instance()->Play(call.Handle(1), pParent, call.String(2), track, track);
}

void RunPlayCameraEffect(const ActionCall& call)
{
    Effects::EffectsSystem::Instance()->PlayCameraEffect(call.Handle(0));
}

/// The found ids, copied: the system's list is valid only until its next call.
template <class Act>
void ForEachFoundEffect(ResourceHandle* pAsset, ResourceHandle* pParent, const char* pSubpart, int track, Act act)
{
    Effects::EffectsSystem* pEffects = Effects::EffectsSystem::Instance();
    // The list belongs to the effects system and is not freed here. A null list is treated like an
    // empty one.
    ContainerList<unsigned int>* pFound = pEffects->FindEffect(pAsset, pParent, pSubpart, track, track);
    const int count = pFound ? pFound->GetSize() : 0;
    if (count == 0)
        return;
    ContainerList<unsigned int> ids(count);
    for (int i = 0; i < count; ++i)
        ids.Add(pFound->Get(i));
    // This loop runs over the copy because act calls back into the effects system, after which the
    // found list may no longer be valid.
    for (int i = 0; i < count; ++i)
        act(pEffects, ids.Get(i));
}

void RunTurnOffEffect(const ActionCall& call)
{
    // Two layouts are accepted, without the flag (four variables) and with it (five). Other counts
    // do nothing.
    const int count = call.Count();
    if (count != 4 && count != 5)
        return;
    ResourceHandle* pParent = call.Handle(0);
    CheckEffectParent(call, pParent, "TurnOffEffect");
    const int track = count == 5 && call.Bool(3) ? 1 : 0;
    // The delay is the last variable in both layouts. With four variables it is variable 3 and the
    // track is 0; with five, variable 3 is the flag and variable 4 the delay.
    const float delay = call.Float(count - 1);
    ForEachFoundEffect(call.Handle(1), pParent, call.String(2), track,
                       [delay](Effects::EffectsSystem* pEffects, unsigned int id) { pEffects->TurnOff(id, delay); });
}

void RunStopEffect(const ActionCall& call)
{
    // Unlike turning off, stopping has one layout: the flag is required and there is no delay.
    if (call.Count() != 4)
        return;
    ResourceHandle* pParent = call.Handle(0);
    CheckEffectParent(call, pParent, "StopEffect");
    const int track = call.Bool(3) ? 1 : 0;
    ForEachFoundEffect(call.Handle(1), pParent, call.String(2), track,
                       [](Effects::EffectsSystem* pEffects, unsigned int id) { pEffects->Stop(id); });
}

void RunPauseAllSounds(const ActionCall& call)
{
    // Sound rows call the sound system directly and therefore work without a game system.
    SoundSystem::Instance()->PauseAllSounds(call.Bool(0), call.Float(1), call.Bool(2));
}

void RunFadeChannelGroup(const ActionCall& call)
{
    SoundSystem::Instance()->FadeChannelGroupVolume(call.String(0), call.Float(1), call.Float(2));
}

void RunHit(const ActionCall& call)
{
    // The arguments are two pairs of a handle and a text, then two vectors, in the same order as
    // the variables.
    ArgList list("OnHit");
    list.PackResourceHandle(call.Handle(0));
    list.PackString(call.String(1));
    list.PackResourceHandle(call.Handle(2));
    list.PackString(call.String(3));
    list.PackVector(call.VectorAt(4));
    list.PackVector(call.VectorAt(5));
    ExecuteOnGame(list);
}

/// Both pop-up rows call "ShowPopup"; only the second takes its last flag from the script.
void ShowPopup(const ActionCall& call, bool last)
{
    ArgList list("ShowPopup");
    list.PackString(call.String(0));
    list.PackBool(call.Bool(1));
    list.PackString(call.String(2));
    list.PackString(call.String(3));
    list.PackString(call.String(4));
    list.PackBool(call.Bool(5));
    list.PackBool(call.Bool(6));
    list.PackBool(last);
    ExecuteOnGame(list);
}

void RunShowPopup(const ActionCall& call)
{
    // The last flag is fixed at true, so variables 0 to 6 are enough and the row asks for seven.
    ShowPopup(call, true);
}

void RunShowPopup2(const ActionCall& call)
{
    // Variable 7 is read here, before ShowPopup runs, which is why this row asks for eight.
    ShowPopup(call, call.Bool(7));
}

/// The rows whose method has the action's own name and one text.
void RunTextMethod(const ActionCall& call)
{
    ArgList list(call.GetName());
    list.PackString(call.String(0));
    ExecuteOnGame(list);
}

void RunShowTutorialPopup(const ActionCall& call)
{
    ArgList list("ShowTutorialPopup");
    list.PackString(call.String(0));
    list.PackBool(call.Bool(1));
    list.PackString(call.String(2));
    list.PackString(call.String(3));
    list.PackString(call.String(4));
    ExecuteOnGame(list);
}

void RunPauseGame(const ActionCall& call)
{
    // Pausing goes through the resource system instead of a method on the game's channel.
    ResourceSystem::Instance()->Pause(call.Bool(0));
}

// A negative value cannot be mistaken for a real requirement, and 0 is a real one: it means that
// the row reads no variables.
enum
{
    /// The row checks its own count (exact-count rows with their other-count forms).
    CountChecked = -1,
};

// One action name together with what it needs and does. m_Needs is a minimum, not an exact count:
// extra variables are accepted and ignored. A handler that treats counts differently must use
// CountChecked and test for itself.
struct GlobalActionRow
{
    const char* m_pName;
    /// Matches every name that begins with the row's name.
    bool m_IsPrefix;
    /// The variables the row reads by position, or CountChecked.
    int m_Needs;
    // Called only after RunAction has checked the count, so a handler with a fixed m_Needs may
    // read positions 0 to m_Needs - 1 without testing.
    void (*m_pRun)(const ActionCall& call);
};

// In matching order: the first row that matches runs.
const GlobalActionRow kRows[] = {
    {"CameraShake", false, CountChecked, &RunCameraShake},
    {"CameraShakeXYZ", false, CountChecked, &RunCameraShakeXYZ},
    {"EnableInput", false, CountChecked, &RunEnableInput},
    {"AllowCrushDetection", false, CountChecked, &RunAllowCrushDetection},
    {"PlaySound", false, 7, &RunPlaySound},
    {"PlaySoundEvent", false, 2, &RunPlaySoundEvent},
    {"PlaySoundEventFloat", false, 4, &RunPlaySoundEventFloat},
    {"LoadLevel", false, 3, &RunLoadLevel},
    {"ReturnToFrontEndUI", false, 0, &RunReturnToFrontEndUI},
    {"DebugPrintString", false, 2, &RunDebugPrintString},
    {"DebugPrintInt", false, 2, &RunDebugPrintInt},
    {"DebugPrintFloat", false, 2, &RunDebugPrintFloat},
    {"DebugPrintEntity", false, 2, &RunDebugPrintEntity},
    {"DebugPrintBool", false, 2, &RunDebugPrintBool},
    {"ResetLevel", false, 0, &RunPlainMethod},
    {"LoadFrontEndUI", false, 1, &RunLoadFrontEndUI},
    {"LoadSharedData", false, 0, &RunPlainMethod},
    {"SaveSharedData", false, 0, &RunPlainMethod},
    {"LoadGame", false, CountChecked, &RunSlotMethod},
    {"SaveGame", false, CountChecked, &RunSlotMethod},
    {"DeleteGameProgression", false, CountChecked, &RunSlotMethod},
    {"DeleteGameDynamicContent", false, CountChecked, &RunSlotMethod},
    {"SetCameraOrthographic", false, 1, &RunSetCameraOrthographic},
    {"WarpPlayer", false, 2, &RunWarpPlayer},
    {"ModulateColor", false, 6, &RunModulateColor},
    {"ClearModulatedColor", false, 1, &RunClearModulatedColor},
    {"SwapMaterial", false, 3, &RunSwapMaterial},
    {"InterpolateBackColor", false, 4, &RunTimedColour},
    {"InterpolateFog", false, 6, &RunInterpolateFog},
    {"PlayEffect", false, CountChecked, &RunPlayEffect},
    {"PlayCameraEffect", false, 1, &RunPlayCameraEffect},
    {"TurnOffEffect", false, CountChecked, &RunTurnOffEffect},
    {"StopEffect", false, CountChecked, &RunStopEffect},
    {"UpdateMixGroupVolumes", false, 0, &RunGameEventOnly},
    {"UpdateInputSensitivity", false, 0, &RunGameEventOnly},
    {"PauseAllSounds", true, 3, &RunPauseAllSounds},
    {"FadeChannelGroup", true, 3, &RunFadeChannelGroup},
    {"InterpolateDirectionalLight", false, 4, &RunTimedColour},
    {"InterpolateDirectionalLight2", false, 4, &RunTimedColour},
    {"InterpolateDirectionalLight3", false, 4, &RunTimedColour},
    {"Hit", false, 6, &RunHit},
    {"ShowPopup", false, 7, &RunShowPopup},
    {"ShowPopup2", false, 8, &RunShowPopup2},
    {"HidePopup", false, 1, &RunTextMethod},
    {"ShowTutorialPopup", false, 5, &RunShowTutorialPopup},
    {"HideTutorialPopup", false, 1, &RunTextMethod},
    {"PauseGame", false, 1, &RunPauseGame},
};

// The comparison is case-sensitive. Exact rows compare the whole name, so "CameraShake" does not
// catch "CameraShakeXYZ" although it stands first in the table.
bool Matches(const GlobalActionRow& row, const char* pName)
{
    // Only the length of the row's name is compared, so "PauseAllSounds" also matches that name
    // with anything after it. A longer name with its own meaning would have to stand above such a
    // row.
    if (row.m_IsPrefix)
        return std::strncmp(pName, row.m_pName, std::strlen(row.m_pName)) == 0;
    return std::strcmp(pName, row.m_pName) == 0;
}
} // namespace

// Scans the table from the top and runs at most one row. A name that matches no row falls out of
// the loop and nothing happens.
void GlobalActionElement::RunAction()
{
    const char* pName = m_Action.GetName();
    for (const GlobalActionRow& row : kRows)
    {
        if (!Matches(row, pName))
            continue;
        const ActionCall call(m_Action, m_pScript);
        // Short data would make the row read past the action's own variables.
        if (row.m_Needs != CountChecked && call.Count() < row.m_Needs)
        {
            // The condition is constantly false, so reaching this line always reports the action's
            // name and both counts; the action is then skipped.
            VQASSERT(FALSE, "GlobalAction %s needs %d variables, has %d", pName, row.m_Needs, call.Count());
            return;
        }
        // This is the last use of the element's data. A handler may call a method that unloads the
        // script, so nothing of the element should be touched after it returns.
        row.m_pRun(call);
        return;
    }
}
} // namespace Script
