#pragma once
// One part of an entity (a model, a physics body, a script, an effect...) and the registration
// pattern every component class repeats. Components are not resources: they have no id, handle or
// channel and are driven only by their entity.
#include "Tools/Engine/Core/ObjectState.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"

class Component;
class ObjectSerializer;
class Resource;

/// A registered component type: its name and its registered base (null for "Component"). The
/// registered records live in the component system's table, at a fixed address per entry.
class ComponentType
{
public:
    enum
    {
        NameSize = 33,
    };

    /// Sets nothing: a table slot filled by assignment.
    ComponentType() {}
    /// Copies at most 32 characters of the name and zero-fills the rest of the field.
    ComponentType(const char* pName, ComponentType* pBaseType);

    const char* ToString() const { return m_Type; }
    ComponentType* GetBaseType() const { return m_pBaseType; }

    /// Same base pointer and an identical name field.
    bool operator==(const ComponentType& other) const;
    bool operator!=(const ComponentType& other) const { return !(*this == other); }
    /// This type or one of its registered bases equals `other`.
    bool IsTypeOf(const ComponentType& other) const;

private:
    ComponentType* m_pBaseType;
    char m_Type[NameSize];
};

/// Creates components of one class from level data; the component system finds it by namespace.
/// Serializers are static objects that live for the whole run, so nothing deletes through this.
class IComponentSerializer
{
public:
    virtual const char* GetNamespace() = 0;
    /// A constructed, uninitialised component in the calling thread's current heap.
    virtual Component* Alloc() = 0;
    virtual void Free(Component* pComponent) = 0;
    virtual void Serialize(Component* pComponent, ObjectSerializer* pSerializer) = 0;
    virtual void Deserialize(Component* pComponent, Resource* pParent, ObjectSerializer* pSerializer) = 0;

protected:
    ~IComponentSerializer() {}
};

// Declares the registration statics of a component class (put inside the class body).
#define VQ_DECLARE_COMPONENT_TYPE()                                                                                    \
public:                                                                                                                \
    static void Register();                                                                                            \
    static ComponentType* LoadComponentType();                                                                         \
    static const ComponentType& StaticType();                                                                          \
    const ComponentType& GetComponentType() const override;

// Defines them: the class's type name, its base's type name (null for none) and its serializer (or
// null). StaticType caches the registered record on first use, so register before asking for it.
#define VQ_DEFINE_COMPONENT_TYPE(Class, TypeName, BaseName, pSerializer)                                               \
    void Class::Register()                                                                                             \
    {                                                                                                                  \
        ComponentSystem::Instance()->AddComponentType(TypeName, BaseName, pSerializer);                                \
    }                                                                                                                  \
    ComponentType* Class::LoadComponentType()                                                                          \
    {                                                                                                                  \
        return ComponentSystem::Instance()->GetComponentType(TypeName);                                                \
    }                                                                                                                  \
    const ComponentType& Class::StaticType()                                                                           \
    {                                                                                                                  \
        static ComponentType* s_pType = LoadComponentType();                                                           \
        return *s_pType;                                                                                               \
    }                                                                                                                  \
    const ComponentType& Class::GetComponentType() const                                                               \
    {                                                                                                                  \
        return StaticType();                                                                                           \
    }

class Component
{
public:
    enum
    {
        NameSize = 37,
    };

    /// Serializer of one concrete component class T, owned by T as its static `s_Serializer` and
    /// constructed with "QN.Data.Level." + class name + "Data".
    template <class T> class DefaultSerializer : public IComponentSerializer
    {
    public:
        explicit DefaultSerializer(const char* pNamespace) : m_pNamespace(pNamespace) {}
        const char* GetNamespace() override { return m_pNamespace; }
        /// In the calling thread's current heap; the memory is attributed to "Component.h".
        Component* Alloc() override
        {
            VQSetMemoryInfo("Component.h", __LINE__);
            return new T;
        }
        void Free(Component* pComponent) override { delete pComponent; }
        void Serialize(Component*, ObjectSerializer*) override { VQASSERT(FALSE, "Function not implemented"); }
        void Deserialize(Component* pComponent, Resource* pParent, ObjectSerializer* pSerializer) override
        {
            pComponent->Init(pSerializer, pParent);
        }

    private:
        const char* m_pNamespace;
    };

    /// State `State_None`; name, matrix and parent are set by Init.
    Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    static void Register();
    static ComponentType* LoadComponentType();
    static const ComponentType& StaticType();
    /// The editor type name of the component part of every component object.
    static const char* GetNamespace() { return "QN.Data.Level.ComponentData"; }

    virtual const ComponentType& GetComponentType() const;
    /// Reads "Name", "Enable" and "LocalMatrix" from the current object. Component classes call it
    /// inside a SerializerScope on GetNamespace() and set `State_CanTick` afterwards if they tick.
    virtual void Init(ObjectSerializer* pSerializer, Resource* pParent);
    virtual void Uninit() {}
    virtual void Prebind() {}
    virtual void Bind() {}
    virtual void Unbind() {}
    virtual void Tick(float deltaSeconds) {}
    virtual void PostTick(float deltaSeconds) {}
    virtual void PauseTick(float deltaSeconds) {}
    virtual void Resolve() {}
    virtual void PostResolve() {}
    /// After every change of the component's own state and of its entity's state.
    virtual void StateChanged() {}
    // The base versions assert that the class lacks the operation.
    virtual void Reset();
    virtual void Pause();
    virtual void Play();
    virtual void Stop();
    virtual void GetLocalMatrix(Matrix* pMatrix) { *pMatrix = m_LocalMatrix; }
    virtual void SetLocalMatrix(const Matrix* pMatrix) { m_LocalMatrix = *pMatrix; }
    virtual ~Component() {}

    /// For components made in code: identity local matrix, state Activate or Deactivate; no StateChanged.
    void Init(const char* pName, Resource* pParent, bool enabled);

    const char* GetName() const { return m_Name; }
    Resource* GetParentResource() const { return m_pParentResource; }
    ObjectState GetState() const { return m_State; }
    /// Stores the state, then calls StateChanged.
    void SetState(ObjectState state);
    /// Enabled, Running and Visible together.
    void Enable(bool on);
    void Show(bool on);
    /// "entity name/entity id/component name", cut to the buffer size.
    char* GetIdentifier(char* pBuffer, unsigned long size) const;

protected:
    char m_Name[NameSize];
    Matrix m_LocalMatrix;
    Resource* m_pParentResource;
    ObjectState m_State;
};
