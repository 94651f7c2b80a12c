#pragma once
// The asset of one placed arrangement of entities (a level, a user-interface scene): it keeps a copy
// of its object data, creates the entities and resource sets from it, registers and binds them with
// itself and tears them down; a scene can be rebuilt from the kept copy.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Lock.h"

class Entity;
class ResourceSet;

class SceneAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum State
    {
        State_Invalid = -1,
        State_Loaded = 0,
        State_Bound = 1,
    };

    static DefaultSerializer<SceneAsset> s_Serializer;

    SceneAsset();
    ~SceneAsset() override;
    /// Copies the serializer's whole input stream (in the current heap), then Reinit.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    void Uninit() override;
    /// Adds the entities, then the sets, to the resource system; prebinds them in the same order.
    void Prebind() override;
    void Bind() override;

    /// Creates the entities and sets from the kept copy: State_Loaded.
    void Reinit();
    /// Tears the contents down as far as the state requires; the kept copy stays. State_Invalid.
    void UninitContents();

    int GetNumEntities() const { return m_NumEntities; }
    Entity* GetEntity(int index) const;
    int GetNumSets() const { return m_NumSets; }
    ResourceSet* GetSet(int index) const;
    State GetState() const { return m_State; }

    /// Takes the entity out of the scene's list (the others keep their order), so the scene's
    /// teardown no longer reaches it; the caller owns it from then on. False when not listed.
    bool RemoveEntity(Entity* pEntity);
    /// RemoveEntity on every scene in memory; false when none listed it. Any thread.
    static bool RemoveEntityFromScenes(Entity* pEntity);

private:
    void LoadEntities(ObjectSerializer* pSerializer);
    void LoadSets(ObjectSerializer* pSerializer);

    int m_NumEntities;
    State m_State;
    Entity** m_pEntityArray;
    int m_NumSets;
    ResourceSet** m_pSetArray;
    MemoryInputStream m_EntityLoadData;
    /// Every scene in memory, for RemoveEntityFromScenes: scenes are made on loader threads.
    SceneAsset* m_pNextScene;
    static Lock s_ScenesLock;
    static SceneAsset* s_pFirstScene;
};
