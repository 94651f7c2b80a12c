#pragma once
// The test's own host entity: it gives its state machine (the component named
// "StateMachineComponent") its context and ticks it directly, as the game's characters do; its
// other components tick through the entity. Loaded with its fixture "ScriptHosts.bxml".
#include "tests/Engine/Script/ScriptTestSupport.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/SMachineAsset.h"
#include "Tools/Engine/Script/StateMachine.h"
#include "Tools/Engine/Script/TimeLineComponent.h"
#include "tests/Engine/Core/ObjectDataFixture.h"

#include <map>
#include <string>

class ScriptTestHost : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<ScriptTestHost> s_Serializer;

    void Init(ObjectSerializer* pSerializer) override
    {
        {
            SerializerScope scope(Entity::GetNamespace(), pSerializer);
            Entity::Init(pSerializer);
        }
        m_pMachine = dynamic_cast<StateMachineComponent*>(GetComponent("StateMachineComponent"));
        ResourceHandle* pHandle = GetHandle();
        m_Context.SetParentResource(pHandle);
        pHandle->Release();
        if (m_pMachine)
            m_pMachine->SetLuaContext(&m_Context);
    }
    using Entity::Init;
    void Bind() override
    {
        Entity::Bind();
        SetCanTick(true);
        SetCanPauseTick(true);
    }
    void Tick(float deltaSeconds) override
    {
        Entity::Tick(deltaSeconds);
        if (m_pMachine)
            m_pMachine->Tick(deltaSeconds);
    }
    void PauseTick(float deltaSeconds) override
    {
        Entity::PauseTick(deltaSeconds);
        if (m_pMachine)
            m_pMachine->PauseTick(deltaSeconds);
    }

    StateMachineComponent* m_pMachine = nullptr;
    LuaContext m_Context;
};

class ScriptHostTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Entity::Register();
        ScriptTestHost::Register();
        Component::Register();
        SMachineAsset::Register();
        StateMachineComponent::Register();
        TimeLineComponent::Register();
    }
    void TearDown() override
    {
        for (auto& entry : m_Hosts)
            Release(entry.second);
        m_Hosts.clear();
        ScriptTest::TearDown();
    }

    /// Every host of the fixture, loaded as a scene's entities are.
    void LoadHosts()
    {
        FixtureStream fixture("ScriptHosts.bxml");
        ASSERT_FALSE(fixture.IsEmpty());
        ObjectSerializer serializer;
        ASSERT_TRUE(serializer.Load(fixture.Get()));
        Entity* entities[8] = {};
        const int count = Entity::LoadEntities(&serializer, entities, 8);
        ASSERT_EQ(count, 4);
        for (int i = 0; i < count; ++i)
        {
            ScriptTestHost* pHost = dynamic_cast<ScriptTestHost*>(entities[i]);
            ASSERT_NE(pHost, nullptr);
            m_Hosts[pHost->GetName()] = pHost;
        }
    }
    /// A loaded state-machine asset of that id made from a fixture document.
    SMachineAsset* MakeMachineAsset(const char* pId, const char* pFixture)
    {
        FixtureStream fixture(pFixture);
        EXPECT_FALSE(fixture.IsEmpty());
        SMachineAsset* pAsset = new SMachineAsset;
        pAsset->Resource::Init(ResourceID(pId), pId, false);
        ObjectSerializer serializer;
        serializer.Wrap(fixture.Get());
        pAsset->Init(&serializer);
        m_pResources->AddResource(pAsset);
        m_Assets.push_back(pAsset);
        return pAsset;
    }
    /// Added, prebound and bound, as a package's scene does.
    ScriptTestHost* Bring(const char* pName)
    {
        ScriptTestHost* pHost = m_Hosts.at(pName);
        m_pResources->AddResource(pHost);
        pHost->Prebind();
        pHost->Bind();
        m_Bound[pHost] = true;
        return pHost;
    }
    /// Unbound when bound, removed and uninitialised, as a package's unload does.
    void Release(ScriptTestHost*& pHost)
    {
        if (!pHost)
            return;
        if (m_Bound[pHost])
        {
            pHost->Unbind();
            m_pResources->RemoveResource(pHost);
            m_Bound[pHost] = false;
        }
        pHost->Uninit();
        delete pHost;
        pHost = nullptr;
    }

    std::map<std::string, ScriptTestHost*> m_Hosts;
    std::map<ScriptTestHost*, bool> m_Bound;
};
