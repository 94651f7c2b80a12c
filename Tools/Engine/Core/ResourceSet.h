#pragma once
// An entity that stands for a group of entities of its scene: state changes, custom events and
// component commands sent to the set reach every member loaded at that moment. Members are held by
// handle, so they may load before or after the set, or never.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"

class ResourceSet : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<ResourceSet> s_Serializer;

    ResourceSet();
    ~ResourceSet() override;

    /// The entity part, then one handle per "SetNodeGuids" entry, in data order.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Releases the member references, then the entity.
    void Uninit() override;
    ResourceHandleList* GetHandleList() { return &m_ResourceHandleList; }

    // Passed on to the loaded members; the set's own state is not touched.
    void Enable(bool on) override;
    void Show(bool on) override;
    void OnSendCustomEvent(const ArgList& list) override;
    void OnSendCustomEventInt(const ArgList& list) override;
    void OnSendCustomEventFloat(const ArgList& list) override;
    void OnSendCustomEventString(const ArgList& list) override;
    void OnSendCustomEventBool(const ArgList& list) override;
    void OnEnableComponent(const ArgList& list) override;
    void OnShowComponent(const ArgList& list) override;
    void OnResetComponent(const ArgList& list) override;
    void OnPlayComponent(const ArgList& list) override;
    void OnPauseComponent(const ArgList& list) override;
    void OnStopComponent(const ArgList& list) override;

    /// Creates and loads one set from the serializer's current object; null when its type has no
    /// serializer or is not a set.
    static ResourceSet* InstantiateResourceSet(ObjectSerializer* pSerializer);
    /// Creates every set of the current object's "Sets" children into the array, packed from the
    /// front, never past `arraySize`; returns how many were stored.
    static int LoadResourceSets(ObjectSerializer* pSerializer, ResourceSet** ppSets, int arraySize);

private:
    template <class Call> void PassOn(Call call);

    ResourceHandleList m_ResourceHandleList;
    // Set while a call is being passed on, so a set that is its own member (directly or through
    // other sets) stops instead of recursing without end.
    bool m_PassingOn;
};
