#pragma once
// The base class of everything a level places and of the engine's in-world singletons: a resource
// that owns named components, drives them through the life cycle, passes its state changes on to
// them, and answers the entity channel methods.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/EngineServices.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"

class ArgList;
class ArgSig;

/// Whether the avatar may be crushed (`AllowCrushDetection` under `Character`, default true).
extern RegistryBool g_AllowCrushDetection;

class Entity : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    typedef void (Entity::*Handler)(const ArgList&);

    Entity();
    /// Releases the two containers only: Uninit frees the components.
    ~Entity() override;

    /// The editor type name of the entity part of every entity object; entity classes call
    /// Entity::Init(ObjectSerializer*) inside a SerializerScope on it.
    static const char* GetNamespace() { return "QN.Data.Level.EntityData"; }
    /// Creates and loads one entity from the serializer's current object by its type; null when no
    /// serializer is registered for the type. Loader thread or main thread.
    static Entity* InstantiateEntity(ObjectSerializer* pSerializer);
    /// Creates every entity of the current object's "Entities" children into the array, packed from
    /// the front; never stores past `arraySize`. Returns how many were stored.
    static int LoadEntities(ObjectSerializer* pSerializer, Entity** ppEntities, int arraySize);
    static void OnAllowCrushDetection(bool allow);

    /// The entity part of level data: "ResourceData", the enabled flag of "Data" (which replaces the
    /// whole state word) and the "Components" list.
    void Init(ObjectSerializer* pSerializer) override;
    /// For entities made in code: a fresh dynamic id; the state is not touched.
    void Init(const char* pName, bool addNameToLookup) override;
    using Resource::Init;
    void Uninit() override;
    void Prebind() override;
    /// Binds the components, notifies them of the state and adds the channel methods.
    void Bind() override;
    /// Clears the state to State_None, notifies and unbinds the components, removes the channel methods.
    void Unbind() override;
    // Components tick while their own state can tick, is enabled and is running.
    void Tick(float deltaSeconds) override;
    void PostTick(float deltaSeconds) override;
    void PauseTick(float deltaSeconds) override;
    // Not passed on to the components.
    void Resolve() override;
    void PostResolve() override;

    // State changes; each stores the new state and notifies every component, even when no bit changed.
    virtual void Enable(bool on);
    virtual void Show(bool on);
    /// Clears State_Running when pausing and sets it when resuming.
    virtual void Pause(bool on);
    virtual bool IsEnabled() { return m_State.IsEnabled(); }
    virtual void ForceHide(bool on);
    virtual void AddImpulse(const Impulse& impulse)
    {
        VQASSERT(FALSE, "This function should be implemented in the derived class");
    }
    virtual void ResetWorldMatrix(const Matrix& matrix)
    {
        VQASSERT(FALSE, "This function should be implemented in the derived class");
    }
    /// Null for an entity without a place in the world.
    virtual const Matrix* GetWorldMatrix() { return nullptr; }
    /// Leaves the output untouched when there is no world matrix.
    virtual void GetPosition(Vector* pPosition);
    virtual const Matrix* GetPreviousWorldMatrix()
    {
        VQASSERT(FALSE, "This function should be implemented in the derived class");
        return nullptr;
    }
    /// Writes the centre and half extents and returns the bounding radius.
    virtual float GetBoundingBox(Vector* pCenter, Vector* pHalfExtents)
    {
        VQASSERT(FALSE, "This function should be implemented in the derived class");
        return 0.0f;
    }
    /// The Lua object that scripts use for this entity; the argument picks one where a class has several.
    virtual const char* GetLuaObjectName(const char* pWhich) { return nullptr; }
    virtual void OnSendCustomEvent(const ArgList& list);
    virtual void OnSendCustomEventInt(const ArgList& list);
    virtual void OnSendCustomEventFloat(const ArgList& list);
    virtual void OnSendCustomEventString(const ArgList& list);
    virtual void OnSendCustomEventBool(const ArgList& list);
    virtual void OnEnableComponent(const ArgList& list);
    virtual void OnShowComponent(const ArgList& list);
    virtual void OnResetComponent(const ArgList& list);
    virtual void OnPlayComponent(const ArgList& list);
    virtual void OnPauseComponent(const ArgList& list);
    virtual void OnStopComponent(const ArgList& list);
    virtual bool IsAHumanPlayer() { return false; }
    // Called by the physics system's contact listener on both entities of a contact, each time with
    // the other entity and its physics component (held for the call); the base ignores them.
    virtual void FireCollisionDetectedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                            hkpContactPointConfirmedEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                            Vector normal, float distance)
    {
    }
    virtual void FireCollisionProcessedEvent(ResourceHandle* pOther, PhysicsComponent* pOtherComponent,
                                             hkpContactProcessEvent* pEvent, int bodyIndex, int otherBodyIndex,
                                             Vector position, Vector normal, float distance)
    {
    }
    virtual void FireCollisionTestedEvent(ResourceHandle* pOther, hkpContactPointAddedEvent* pEvent) {}

    /// Takes ownership. A second component of the same name replaces the first in the name table
    /// only; both stay in the list and are driven and freed.
    void AddComponent(Component* pComponent);
    /// Case-sensitive; null when absent.
    Component* GetComponent(const char* pName);
    /// Appends, in component order, every component of the type or derived from it; the list is not cleared.
    void GetComponents(const ComponentType& type, ContainerList<Component*>* pList);
    int GetComponentCount() const { return m_HasComponentList ? m_Components.GetSize() : 0; }
    void DrawBoundingBoxes();

    /// Copies GetWorldMatrix(); leaves the output untouched when there is none.
    void GetWorldMatrix(Matrix* pMatrix);
    /// Copies GetPreviousWorldMatrix(); leaves the output untouched when there is none.
    void GetPreviousWorldMatrix(Matrix* pMatrix);
    /// Adds the impulse that carries the entity from its world matrix to `target`; nothing when the
    /// entity has no world matrix.
    void AddImpulseTo(const Matrix& target);
    const char* GetChannelName();
    /// Calls StateChanged on every component in order.
    void SetComponentStates();

    // Handlers of the non-virtual channel methods.
    void OnEnable(const ArgList& list);
    void OnShow(const ArgList& list);
    void OnMoveToMarker(const ArgList& list);
    void OnModifyEffectEmissionRate(const ArgList& list);
    void OnModifyEffectGravity(const ArgList& list);
    void OnModifyEffectEmissionSpeed(const ArgList& list);
    void OnModifyEffectLifeSpan(const ArgList& list);
    void OnModifyEffectDrag(const ArgList& list);
    void OnModifyEffectFadeIn(const ArgList& list);
    void OnModifyEffectFadeOut(const ArgList& list);
    void OnModifyEffectRotationSpeed(const ArgList& list);
    void OnModifyEffectRotationDrag(const ArgList& list);
    void OnModifyEffectSize(const ArgList& list);

    enum
    {
        ChannelMethodCount = 24,
    };
    /// The signature of channel method `index` (in the order Bind adds them) and its handler.
    static Handler GetChannelMethod(int index, ArgSig* pSig);

protected:
    /// Capacity 4, growing by half, in the heap current now.
    void InitComponentList();

    ContainerList<Component*> m_Components;
    ContainerHashTable<const char*, Component*, StandardHash<const char*>> m_ComponentHash;

private:
    // The list is made by Init only; passes over an entity that was never initialised see no components.
    bool m_HasComponentList;

    void AddChannelMethods();
    void RemoveChannelMethods();
    void SendCustomEvent(const char* pEventName, const ArgList& list);
    /// Hands an effect command for the component named by argument 1 to the effects service, with
    /// the element name (argument 2) and `count` floats from argument 3 on.
    void ForwardEffectCommand(const ArgList& list, const char* pOperation, int count);
};
