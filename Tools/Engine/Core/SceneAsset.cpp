/*
 * Builds a scene's entities and resource sets from a kept copy of its serialized data, then takes
 * them through registration, binding and teardown. Init stores the bytes and Reinit parses them,
 * so the contents can be rebuilt after UninitContents without the source stream. m_State records
 * how far the contents have come and selects the teardown steps. Separately, the constructor and
 * destructor maintain a static linked list of scenes under s_ScenesLock, which
 * RemoveEntityFromScenes walks.
 */
#include "Tools/Engine/Core/SceneAsset.h"

#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSet.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"

Resource::DefaultSerializer<SceneAsset> SceneAsset::s_Serializer("SceneAsset");

VQ_DEFINE_RESOURCE_TYPE(SceneAsset, "SceneAsset", "Asset", &SceneAsset::s_Serializer)

Lock SceneAsset::s_ScenesLock;
SceneAsset* SceneAsset::s_pFirstScene = nullptr;

SceneAsset::SceneAsset()
    : m_NumEntities(0), m_State(State_Invalid), m_pEntityArray(nullptr), m_NumSets(0), m_pSetArray(nullptr),
      m_pNextScene(nullptr)
{
    ScopeLock lock(s_ScenesLock);
    m_pNextScene = s_pFirstScene;
    s_pFirstScene = this;
}

SceneAsset::~SceneAsset()
{
    {
        // Held only for the unlinking; the contents are torn down after it is released.
        ScopeLock lock(s_ScenesLock);
        // ppScene addresses the link that leads to the current scene, so the head and an inner
        // scene are unlinked by the same assignment. With C -> B -> A, deleting B makes C's link
        // point to A.
        SceneAsset** ppScene = &s_pFirstScene;
        while (*ppScene && *ppScene != this)
            ppScene = &(*ppScene)->m_pNextScene;
        if (*ppScene)
            *ppScene = m_pNextScene;
    }
    // Contents are freed by Uninit; a scene deleted without it must not leave them behind.
    if (m_State != State_Invalid)
        UninitContents();
}

void SceneAsset::Init(ObjectSerializer* pSerializer)
{
    KeepBytes(pSerializer, &m_EntityLoadData);
    Reinit();
}

void SceneAsset::Reinit()
{
    VQASSERT(m_State == State_Invalid, "SceneAsset %s is rebuilt while it still has its contents", GetName());
    // If execution continues past the assertion, the old contents must go first, or the loads
    // below would overwrite the only pointers to them.
    if (m_State != State_Invalid)
        UninitContents();
    // An earlier parse moves the read position, and each rebuild has to start at byte 0.
    m_EntityLoadData.Seek(ISeekableInputStream::SeekOrigin_Start, 0);
    ObjectSerializer serializer;
    if (m_EntityLoadData.GetLength() > 0)
    {
        serializer.Wrap(&m_EntityLoadData);
        serializer.LoadBXML();
    }
    LoadEntities(&serializer);
    LoadSets(&serializer);
    m_State = State_Loaded;
}

void SceneAsset::LoadEntities(ObjectSerializer* pSerializer)
{
    ProfilerAllocTracker_Scope tracker("Entities");
    const int count = pSerializer->GetNumChildren("Entities");
    m_NumEntities = 0;
    if (count <= 0)
        return;
    m_pEntityArray =
        static_cast<Entity**>(VQmalloc(static_cast<unsigned long>(count) * sizeof(Entity*), __FILE__, __LINE__));
    // Keeps the loader's return value rather than the child count, because later loops dereference
    // that many slots. A failed allocation leaves the count at 0.
    if (m_pEntityArray)
        m_NumEntities = Entity::LoadEntities(pSerializer, m_pEntityArray, count);
}

void SceneAsset::LoadSets(ObjectSerializer* pSerializer)
{
    ProfilerAllocTracker_Scope tracker("Entities");
    const int count = pSerializer->GetNumChildren("Sets");
    m_NumSets = 0;
    if (count <= 0)
        return;
    m_pSetArray = static_cast<ResourceSet**>(
        VQmalloc(static_cast<unsigned long>(count) * sizeof(ResourceSet*), __FILE__, __LINE__));
    if (m_pSetArray)
        m_NumSets = ResourceSet::LoadResourceSets(pSerializer, m_pSetArray, count);
}

void SceneAsset::Prebind()
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    // Everything is added before the first Prebind, so the scene's other contents have already
    // been offered to the system when any one of them prebinds.
    for (int i = 0; i < m_NumEntities; ++i)
        pSystem->AddResource(m_pEntityArray[i]);
    for (int i = 0; i < m_NumSets; ++i)
        pSystem->AddResource(m_pSetArray[i]);
    // One refused at add (its id is taken) is never bound: binding it would work on the channel of
    // the resource that holds the id.
    for (int i = 0; i < m_NumEntities; ++i)
    {
        if (pSystem->IsAdded(m_pEntityArray[i]))
            m_pEntityArray[i]->Prebind();
    }
    for (int i = 0; i < m_NumSets; ++i)
    {
        if (pSystem->IsAdded(m_pSetArray[i]))
            m_pSetArray[i]->Prebind();
    }
}

void SceneAsset::Bind()
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    for (int i = 0; i < m_NumEntities; ++i)
    {
        if (pSystem->IsAdded(m_pEntityArray[i]))
            m_pEntityArray[i]->Bind();
    }
    for (int i = 0; i < m_NumSets; ++i)
    {
        if (pSystem->IsAdded(m_pSetArray[i]))
            m_pSetArray[i]->Bind();
    }
    // This state makes UninitContents unbind and remove the contents before it deletes them.
    m_State = State_Bound;
}

void SceneAsset::Uninit()
{
    UninitContents();
    Resource::Uninit();
}

void SceneAsset::UninitContents()
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    if (m_State == State_Bound)
    {
        // Unbinding takes the sets first, the reverse of Bind, and finishes before the first
        // removal, so contents stay registered while the others unbind. The IsAdded test skips
        // those that Bind skipped.
        for (int i = 0; i < m_NumSets; ++i)
        {
            if (pSystem->IsAdded(m_pSetArray[i]))
                m_pSetArray[i]->Unbind();
        }
        for (int i = 0; i < m_NumEntities; ++i)
        {
            if (pSystem->IsAdded(m_pEntityArray[i]))
                m_pEntityArray[i]->Unbind();
        }
        for (int i = 0; i < m_NumEntities; ++i)
            pSystem->RemoveResource(m_pEntityArray[i]);
        for (int i = 0; i < m_NumSets; ++i)
            pSystem->RemoveResource(m_pSetArray[i]);
    }
    if (m_State == State_Bound || m_State == State_Loaded)
    {
        for (int i = 0; i < m_NumEntities; ++i)
            m_pEntityArray[i]->Uninit();
        for (int i = 0; i < m_NumSets; ++i)
            m_pSetArray[i]->Uninit();
    }
    for (int i = 0; i < m_NumEntities; ++i)
        delete m_pEntityArray[i];
    for (int i = 0; i < m_NumSets; ++i)
        delete m_pSetArray[i];
    VQfree(m_pEntityArray);
    VQfree(m_pSetArray);
    m_pEntityArray = nullptr;
    m_pSetArray = nullptr;
    m_NumEntities = 0;
    m_NumSets = 0;
    // With the counts at zero too, the destructor finds nothing left to tear down and Reinit may
    // build again.
    m_State = State_Invalid;
}

bool SceneAsset::RemoveEntity(Entity* pEntity)
{
    for (int i = 0; i < m_NumEntities; ++i)
    {
        if (m_pEntityArray[i] != pEntity)
            continue;
        // Closes the gap without reallocating: removing B from A, B, C, D leaves A, C, D and a
        // count of 3.
        for (int j = i + 1; j < m_NumEntities; ++j)
            m_pEntityArray[j - 1] = m_pEntityArray[j];
        --m_NumEntities;
        return true;
    }
    return false;
}

bool SceneAsset::RemoveEntityFromScenes(Entity* pEntity)
{
    ScopeLock lock(s_ScenesLock);
    bool removed = false;
    // RemoveEntity stands first in the expression so that short-circuiting cannot skip the
    // remaining scenes once one has listed the entity.
    for (SceneAsset* pScene = s_pFirstScene; pScene; pScene = pScene->m_pNextScene)
        removed = pScene->RemoveEntity(pEntity) || removed;
    return removed;
}

Entity* SceneAsset::GetEntity(int index) const
{
    VQASSERT(index >= 0 && index < m_NumEntities, "Entity index %d is out of range [0, %d)", index, m_NumEntities);
    // The range is tested again so that a bad index yields null where the assertion does not stop
    // execution.
    return index >= 0 && index < m_NumEntities ? m_pEntityArray[index] : nullptr;
}

ResourceSet* SceneAsset::GetSet(int index) const
{
    VQASSERT(index >= 0 && index < m_NumSets, "Set index %d is out of range [0, %d)", index, m_NumSets);
    return index >= 0 && index < m_NumSets ? m_pSetArray[index] : nullptr;
}
