// The component and effect helpers: all of one pattern. The handle's resource must be an entity
// (the handle's checked cast asserts otherwise), the named component must be there and, for the
// typed helpers, of the class the helper drives; each failure asserts with the helper's name and
// the helper then does nothing.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Effects/EffectComponent.h"
#include "Tools/Engine/Effects/EffectsSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "Tools/Engine/Physics/TriggerComponent.h"
#include "Tools/Engine/Script/LuaEngineModule.h"

namespace
{
// Reaches a component through an entity's handle and a name, then forwards one call to it. The
// helpers that act on a component go through ComponentOf, which resolves the entity, finds the
// component, casts it to the wanted class and asserts when a step fails. The typed getters go
// through TypedComponent instead, which compares registered types by name and returns null for a
// missing or unsuitable component with no message of its own. Nothing is cached between calls, so
// each one repeats the lookup. The ModifyEffect helpers take no component name and look for this
// fixed one.
const char kEffectComponentName[] = "EffectComponent";

// Null means the assert has already been raised, so callers only need to stop. pFunction is the
// name as scripts know it: "EnableComponent" ends the message with "Function:
// Engine.EnableComponent".
Entity* EntityOf(ResourceHandle* pHandle, const char* pFunction)
{
    // The file and line passed are those of this spot whichever helper called, so only pFunction
    // in the message below tells the helpers apart.
    Entity* pEntity = GetResourceAs<Entity>(pHandle, __FILE__, __LINE__);
    if (!pEntity)
        VQASSERT(false, "Could not get Entity from resource handle\nFunction: Engine.%s", pFunction);
    return pEntity;
}

// Selects the wording of the missing-component message and nothing else. The class test itself
// comes from T in ComponentOf, so a new wrapper has to pass a kind that matches its T.
enum ComponentKind
{
    ComponentKind_Any,
    ComponentKind_Physics,
    ComponentKind_Trigger,
    ComponentKind_Effect,
};

// Needs a real entity, since its name is read before the switch. The text says "does not contain"
// both for an absent component and for one of another class, because the caller's cast gives null
// in both cases.
void AssertMissing(Entity* pEntity, const char* pName, const char* pFunction, ComponentKind kind)
{
    const char* pEntityName = pEntity->GetName();
    switch (kind)
    {
    case ComponentKind_Any:
        VQASSERT(false, "Entity [%s] does not contain Component [%s]\nFunction: Engine.%s", pEntityName, pName,
                 pFunction);
        break;
    case ComponentKind_Physics:
        VQASSERT(false, "Entity [%s] does not contain Physics Component [%s]\nFunction: Engine.%s", pEntityName, pName,
                 pFunction);
        break;
    case ComponentKind_Trigger:
        VQASSERT(false, "Entity [%s] does not contain Trigger Component [%s]\nFunction: Engine.%s", pEntityName, pName,
                 pFunction);
        break;
    case ComponentKind_Effect:
        // This message carries only the entity's name, so the component name given to
        // SetComponentEffectMatrix does not show up in it.
        VQASSERT(false, "Entity [%s] does not contain Effect Component\nFunction: Engine.%s", pEntityName, pFunction);
        break;
    }
}

/// The entity's named component when it is a T; otherwise the helper's assert, and null.
template <class T> T* ComponentOf(ResourceHandle* pHandle, const char* pName, const char* pFunction, ComponentKind kind)
{
    // EntityOf has reported the failure by now, so the early return below adds no second message.
    Entity* pEntity = EntityOf(pHandle, pFunction);
    if (!pEntity)
        return nullptr;
    // A dynamic_cast of null is null, so one test covers a name that is not there and a component
    // of the wrong class. With T as Component the cast cannot fail on a real component, and only
    // absence is reported.
    T* pComponent = dynamic_cast<T*>(pEntity->GetComponent(pName));
    if (!pComponent)
        AssertMissing(pEntity, pName, pFunction, kind);
    return pComponent;
}

// For the calls that the Component base class offers, so the component's class does not matter.
Component* AnyComponent(ResourceHandle* pHandle, const char* pName, const char* pFunction)
{
    return ComponentOf<Component>(pHandle, pName, pFunction, ComponentKind_Any);
}

// Accepts PhysicsComponent and classes derived from it. The component may still have no physics
// base, which callers that use the base test for themselves.
PhysicsComponent* PhysicsComponentOf(ResourceHandle* pHandle, const char* pName, const char* pFunction)
{
    return ComponentOf<PhysicsComponent>(pHandle, pName, pFunction, ComponentKind_Physics);
}

TriggerComponent* TriggerComponentOf(ResourceHandle* pHandle, const char* pName, const char* pFunction)
{
    return ComponentOf<TriggerComponent>(pHandle, pName, pFunction, ComponentKind_Trigger);
}

// The name is still looked up as given: an effect component stored under another name is reported
// as missing.
EffectComponent* EffectComponentOf(ResourceHandle* pHandle, const char* pName, const char* pFunction)
{
    return ComponentOf<EffectComponent>(pHandle, pName, pFunction, ComponentKind_Effect);
}

/// The named component when its registered type is `pTypeName` or derives from it. The test is by
/// type name, so a class whose library this one does not link (the Flash component) is told apart
/// too, and a script never gets one class's component under another's methods.
Component* TypedComponent(ResourceHandle* pHandle, const char* pName, const char* pTypeName)
{
    Entity* pEntity = GetResourceAs<Entity>(pHandle, __FILE__, __LINE__);
    Component* pComponent = pEntity ? pEntity->GetComponent(pName) : nullptr;
    // A type name that the component system does not find gives null here, and the test below then
    // refuses the component even when the entity has it.
    const ComponentType* pWanted = ComponentSystem::Instance()->FindComponentType(pTypeName);
    // Both pointers are tested before the type comparison dereferences them, so this order must
    // stay.
    if (!pComponent || !pWanted || !pComponent->GetComponentType().IsTypeOf(*pWanted))
        return nullptr;
    return pComponent;
}
} // namespace

// No class check and no assert for a missing component, so a script can use it to ask whether a
// component exists. Null stands for no entity as well as for no such component.
Component* LuaEngineModule::GetComponent(ResourceHandle* pHandle, const char* pName)
{
    Entity* pEntity = GetResourceAs<Entity>(pHandle, __FILE__, __LINE__);
    return pEntity ? pEntity->GetComponent(pName) : nullptr;
}

// Unlike PhysicsComponentOf, this raises no assert when the component is missing or of another
// type. The result is typed as the base class, because the check compares registered types and
// makes no C++ cast.
Component* LuaEngineModule::GetPhysicsComponent(ResourceHandle* pHandle, const char* pName)
{
    return TypedComponent(pHandle, pName, "PhysicsComponent");
}

Component* LuaEngineModule::GetModelComponent(ResourceHandle* pHandle, const char* pName)
{
    return TypedComponent(pHandle, pName, "ModelComponent");
}

Component* LuaEngineModule::GetAnimTreeComponent(ResourceHandle* pHandle, const char* pName)
{
    return TypedComponent(pHandle, pName, "AnimTreeComponent");
}

// The name comparison lets this work without including the Flash component's header here.
Component* LuaEngineModule::GetFlashComponent(ResourceHandle* pHandle, const char* pName)
{
    return TypedComponent(pHandle, pName, "FlashComponent");
}

// One entry point for both directions: false switches the component off through the same Enable
// call.
void LuaEngineModule::EnableComponent(ResourceHandle* pHandle, const char* pName, bool on)
{
    if (Component* pComponent = AnyComponent(pHandle, pName, "EnableComponent"))
        pComponent->Enable(on);
}

void LuaEngineModule::ShowComponent(ResourceHandle* pHandle, const char* pName, bool on)
{
    if (Component* pComponent = AnyComponent(pHandle, pName, "ShowComponent"))
        pComponent->Show(on);
}

void LuaEngineModule::ResetComponent(ResourceHandle* pHandle, const char* pName)
{
    if (Component* pComponent = AnyComponent(pHandle, pName, "ResetComponent"))
        pComponent->Reset();
}

void LuaEngineModule::PlayComponent(ResourceHandle* pHandle, const char* pName)
{
    if (Component* pComponent = AnyComponent(pHandle, pName, "PlayComponent"))
        pComponent->Play();
}

void LuaEngineModule::PauseComponent(ResourceHandle* pHandle, const char* pName)
{
    if (Component* pComponent = AnyComponent(pHandle, pName, "PauseComponent"))
        pComponent->Pause();
}

void LuaEngineModule::StopComponent(ResourceHandle* pHandle, const char* pName)
{
    if (Component* pComponent = AnyComponent(pHandle, pName, "StopComponent"))
        pComponent->Stop();
}

// Null has two meanings: the component was not found, which has asserted, or it was found but has
// no physics base, which is silent.
PhysicsBase* LuaEngineModule::GetComponentPhysicsBase(ResourceHandle* pHandle, const char* pName)
{
    PhysicsComponent* pComponent = PhysicsComponentOf(pHandle, pName, "GetComponentPhysicsBase");
    return pComponent ? pComponent->GetPhysicsBase() : nullptr;
}

// pOut is written only when both the component and its physics base exist. Otherwise it keeps its
// former contents, so the caller should give it a usable value beforehand.
void LuaEngineModule::GetComponentPhysicsMatrix(Matrix* pOut, ResourceHandle* pHandle, const char* pName)
{
    PhysicsComponent* pComponent = PhysicsComponentOf(pHandle, pName, "GetComponentPhysicsMatrix");
    // The base is tested apart from the component, since a physics component can be present
    // without one. That case passes without an assert.
    if (pComponent && pComponent->GetPhysicsBase())
        pComponent->GetPhysicsBase()->GetPhysicsMatrix(pOut);
}

// The matrix goes to the physics base, not to the component. Without a base it is dropped without
// a message.
void LuaEngineModule::SetComponentPhysicsMatrix(const Matrix& matrix, ResourceHandle* pHandle, const char* pName)
{
    PhysicsComponent* pComponent = PhysicsComponentOf(pHandle, pName, "SetComponentPhysicsMatrix");
    if (pComponent && pComponent->GetPhysicsBase())
        pComponent->GetPhysicsBase()->SnapRootToMatrix(matrix);
}

void LuaEngineModule::SetComponentEffectMatrix(const Matrix& matrix, ResourceHandle* pHandle, const char* pName)
{
    // The component only supplies the effect's ID; the update itself is made by the effects
    // system, which finds the effect by that ID.
    if (EffectComponent* pComponent = EffectComponentOf(pHandle, pName, "SetComponentEffectMatrix"))
        Effects::EffectsSystem::Instance()->UpdateMatrix(pComponent->GetEffectID(), &matrix);
}

void LuaEngineModule::SetComponentTriggerMatrix(const Matrix& matrix, ResourceHandle* pHandle, const char* pName)
{
    if (TriggerComponent* pComponent = TriggerComponentOf(pHandle, pName, "SetComponentTriggerMatrix"))
        pComponent->SetWorldMatrix(&matrix);
}

// Asks the component itself, so it works without a physics base, unlike GetComponentPhysicsMatrix.
// pOut stays as it was when the component is not found.
void LuaEngineModule::GetComponentLocalMatrix(Matrix* pOut, ResourceHandle* pHandle, const char* pName)
{
    if (PhysicsComponent* pComponent = PhysicsComponentOf(pHandle, pName, "GetComponentLocalMatrix"))
        pComponent->GetLocalMatrix(pOut);
}

// Counterpart of GetComponentLocalMatrix. It sets the matrix on the component and does not touch
// the physics base here.
void LuaEngineModule::SetComponentLocalMatrix(const Matrix& matrix, ResourceHandle* pHandle, const char* pName)
{
    if (PhysicsComponent* pComponent = PhysicsComponentOf(pHandle, pName, "SetComponentLocalMatrix"))
        pComponent->SetLocalMatrix(&matrix);
}

float LuaEngineModule::GetSurfaceDamage(ResourceHandle* pHandle, const char* pName)
{
    PhysicsComponent* pComponent = PhysicsComponentOf(pHandle, pName, "GetSurfaceDamage");
    // A missing component or base gives 0, which a caller cannot tell from a surface whose damage
    // really is 0.
    return pComponent && pComponent->GetPhysicsBase() ? pComponent->GetPhysicsBase()->GetSurfaceDamage() : 0.0f;
}

// The pattern of all the ModifyEffect helpers: the component is found by the fixed name, and
// pElement and the values are handed on unchecked. A minimum of 20 with a maximum of 10 reaches
// the component in just that order.
void LuaEngineModule::ModifyEffectEmissionRate(ResourceHandle* pHandle, const char* pElement, float minimum,
                                               float maximum)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectEmissionRate"))
        pEffect->ModifyEffectEmissionRate(pElement, minimum, maximum);
}

// x, y and z are passed as three floats, with no scaling or change of axes on the way.
void LuaEngineModule::ModifyEffectGravity(ResourceHandle* pHandle, const char* pElement, float x, float y, float z)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectGravity"))
        pEffect->ModifyEffectGravity(pElement, x, y, z);
}

void LuaEngineModule::ModifyEffectEmissionSpeed(ResourceHandle* pHandle, const char* pElement, float minimum,
                                                float maximum)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectEmissionSpeed"))
        pEffect->ModifyEffectEmissionSpeed(pElement, minimum, maximum);
}

void LuaEngineModule::ModifyEffectLifeSpan(ResourceHandle* pHandle, const char* pElement, float minimum, float maximum)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectLifeSpan"))
        pEffect->ModifyEffectLifeSpan(pElement, minimum, maximum);
}

// A single value rather than a range, as with the fade and rotation drag helpers below.
void LuaEngineModule::ModifyEffectDrag(ResourceHandle* pHandle, const char* pElement, float drag)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectDrag"))
        pEffect->ModifyEffectDrag(pElement, drag);
}

void LuaEngineModule::ModifyEffectFadeIn(ResourceHandle* pHandle, const char* pElement, float fadeIn)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectFadeIn"))
        pEffect->ModifyEffectFadeIn(pElement, fadeIn);
}

void LuaEngineModule::ModifyEffectFadeOut(ResourceHandle* pHandle, const char* pElement, float fadeOut)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectFadeOut"))
        pEffect->ModifyEffectFadeOut(pElement, fadeOut);
}

void LuaEngineModule::ModifyEffectRotationDrag(ResourceHandle* pHandle, const char* pElement, float drag)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectRotationDrag"))
        pEffect->ModifyEffectRotationDrag(pElement, drag);
}

void LuaEngineModule::ModifyEffectRotationSpeed(ResourceHandle* pHandle, const char* pElement, float minimum,
                                                float maximum)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectRotationSpeed"))
        pEffect->ModifyEffectRotationSpeed(pElement, minimum, maximum);
}

// An entity without the effect component asserts, and the size is then left alone.
void LuaEngineModule::ModifyEffectSize(ResourceHandle* pHandle, const char* pElement, float minimum, float maximum)
{
    if (EffectComponent* pEffect = EffectComponentOf(pHandle, kEffectComponentName, "ModifyEffectSize"))
        pEffect->ModifyEffectSize(pElement, minimum, maximum);
}
