#pragma once
// The base of everything the engine loads, registers or ticks, and the per-class registration
// pattern every resource class repeats.
#include "Tools/Engine/Core/ObjectState.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <atomic>

class Channel;
class ChannelTree;
class ObjectSerializer;
class Resource;
class ResourceHandle;

/// Creates resources of one type from level data; the resource system finds it by namespace.
class IResourceSerializer
{
public:
    virtual ~IResourceSerializer() {}
    virtual const char* GetNamespace() = 0;
    /// A constructed, uninitialised object in the current heap.
    virtual Resource* Alloc() = 0;
    virtual void Free(Resource* pResource) = 0;
    virtual void Serialize(Resource* pResource, ObjectSerializer* pSerializer) = 0;
    virtual void Deserialize(Resource* pResource, ObjectSerializer* pSerializer) = 0;
};

/// A class's registered type, looked up by name once per start of the resource system: the types
/// live in the system's table, so a cached one is dropped when the system is started or stopped again.
class ResourceTypeCache
{
public:
    /// Null (with the resource system's assert) while the name is not registered.
    ResourceType* Get(const char* pName);

private:
    std::atomic<ResourceType*> m_pType{nullptr};
    /// The resource system's generation the type was found in; 0 never matches.
    std::atomic<unsigned> m_Generation{0};
};

// Declares the registration statics of a resource class (put inside the class body).
#define VQ_DECLARE_RESOURCE_TYPE()                                                                                     \
public:                                                                                                                \
    static void Register();                                                                                            \
    [[maybe_unused]] static ResourceType* LoadResourceType();                                                          \
    static ResourceType* StaticType();                                                                                 \
    ResourceType* GetResourceType() const override;

// Defines them: the class's type name, its base's type name (null for none) and its serializer (or null).
#define VQ_DEFINE_RESOURCE_TYPE(Class, TypeName, BaseName, pSerializer)                                                \
    void Class::Register()                                                                                             \
    {                                                                                                                  \
        ResourceSystem::Instance()->AddResourceType(TypeName, BaseName, pSerializer);                                  \
    }                                                                                                                  \
    ResourceType* Class::LoadResourceType()                                                                            \
    {                                                                                                                  \
        return ResourceSystem::Instance()->GetResourceType(TypeName);                                                  \
    }                                                                                                                  \
    ResourceType* Class::StaticType()                                                                                  \
    {                                                                                                                  \
        static ResourceTypeCache s_Type;                                                                               \
        return s_Type.Get(TypeName);                                                                                   \
    }                                                                                                                  \
    ResourceType* Class::GetResourceType() const                                                                       \
    {                                                                                                                  \
        return StaticType();                                                                                           \
    }

class Resource
{
public:
    enum
    {
        NameSize = 37,
    };

    /// Serializer of one concrete class T, owned by T as its static `s_Serializer`.
    template <class T> class DefaultSerializer : public IResourceSerializer
    {
    public:
        explicit DefaultSerializer(const char* pNamespace) : m_pNamespace(pNamespace) {}
        const char* GetNamespace() override { return m_pNamespace; }
        /// In the current heap; the memory is attributed to "Resource.h".
        Resource* Alloc() override
        {
            VQSetMemoryInfo("Resource.h", __LINE__);
            return new T;
        }
        void Free(Resource* pResource) override { delete pResource; }
        void Deserialize(Resource* pResource, ObjectSerializer* pSerializer) override
        {
            static_cast<T*>(pResource)->Init(pSerializer);
        }
        void Serialize(Resource*, ObjectSerializer*) override { VQASSERT(FALSE, "Function not implemented"); }

    private:
        const char* m_pNamespace;
    };

    Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    static void Register();
    static ResourceType* LoadResourceType();
    static ResourceType* StaticType();

    virtual ResourceType* GetResourceType() const;
    /// Asserts when Uninit was not called.
    virtual ~Resource();
    /// Reads "ResourceData" from level data; completed with the object serializer.
    virtual void Init(ObjectSerializer* pSerializer);
    /// Sets the id, name and name-lookup flag, tick order 1000; does not add the resource anywhere.
    virtual void Init(const ResourceID& id, const char* pName, bool addNameToLookup);
    /// With a fresh dynamic id.
    virtual void Init(const char* pName, bool addNameToLookup);
    virtual void Uninit();
    virtual void Prebind() {}
    virtual void Bind() {}
    virtual void Unbind() {}
    virtual void Tick(float deltaSeconds) {}
    virtual void PostTick(float deltaSeconds) {}
    virtual void PauseTick(float deltaSeconds) {}
    virtual void Resolve() {}
    virtual void PostResolve() {}
    virtual void RenderSafeUpdate() {}
    virtual bool AddNameToLookup() { return m_AddNameToLookup; }
    /// Makes this resource's channel under its type's channel; the resource system calls it once per handle.
    virtual Channel* CreateChannel(ChannelTree* pTree);

    /// One counted reference for the caller, which releases it; the first call also makes the
    /// resource's own reference.
    ResourceHandle* GetHandle();
    Channel* GetChannel();

    ResourceID GetResourceID() const { return m_ResourceID; }
    const char* GetName() const { return m_Name; }
    ObjectState GetState() const { return m_State; }
    void SetState(ObjectState state) { m_State = state; }
    ObjectState GetOriginalState() const { return m_OriginalState; }
    void SetOriginalState() { m_OriginalState = m_State; }
    void SetCanTick(bool on) { m_State.SetCanTick(on); }
    void SetCanPauseTick(bool on) { m_State.SetCanPauseTick(on); }
    void SetWantsRenderSafeUpdate(bool on) { m_State.SetWantsRenderSafeUpdate(on); }
    float GetTickOrder() const { return m_TickOrder; }
    void SetTickOrder(float order) { m_TickOrder = order; }
    float GetTickInterval() const { return m_TickInterval; }
    void SetTickInterval(float seconds) { m_TickInterval = seconds; }
    float GetLastTickTimestamp() const { return m_LastTickTimestamp; }
    void SetLastTickTimestamp(float timestamp) { m_LastTickTimestamp = timestamp; }
    signed char GetHeapID() const { return m_HeapID; }

protected:
    ResourceHandle* m_pHandle;
    ResourceID m_ResourceID;
    u32 m_RequiresUninit;
    ObjectState m_State;
    ObjectState m_OriginalState;
    float m_TickOrder;
    float m_TickInterval;
    float m_LastTickTimestamp;
    bool m_AddNameToLookup;
    char m_Name[NameSize];
    signed char m_HeapID;

private:
    friend class ResourceTickList;
    /// The key the tick list filed the resource under: its tick order then and the add's serial.
    float m_TickListOrder = 0.0f;
    u32 m_TickListSerial = 0;
};

/// Base of the singleton systems.
class SystemResource : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()
};
