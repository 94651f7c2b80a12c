#pragma once
// What the movie player's and the Flash component's tests share: the system started with the
// player's test movie loaded as "Player.swf", a default render system (16:9 unless a test asks for
// 4:3), an owner entity, scripted remote input and the input clock, and Flash components read from
// the MkData fixtures Flash.xml and FlashForeground.xml.
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/SC.h"
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Input/InputClock.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Render/DefaultRenderSystem.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/UI/FlashComponent.h"
#include "Tools/Engine/UI/SWFExternalInterface.h"
#include "Tools/Engine/UI/SWFInputMap.h"
#include "Tools/Engine/UI/SWFPlayer.h"
#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Engine/UI/SWFTestSupport.h"

#include <set>
#include <string>
#include <vector>

/// The remotes as a test scripts them for the next tick.
class ScriptedUIInput : public SWFPlayer::InputSource
{
public:
    bool WasPressed(KeyMap* pAction) override { return m_Pressed.count(pAction) != 0; }
    bool WasReleased(KeyMap* pAction) override { return m_Released.count(pAction) != 0; }
    bool GetPointerSample(Vector2RingBufferItem* pSample) override
    {
        if (m_HasPointer)
            *pSample = m_Sample;
        return m_HasPointer;
    }
    float GetPressure() override { return m_Pressure; }
    bool IsPrimaryDown() override { return m_PrimaryDown; }
    bool WasPrimaryReleased() override { return m_PrimaryReleased; }
    bool IsRightClickDown() override { return m_RightClick; }

    /// A pointer at (x, y) fractions of the screen, sampled this frame or `age` seconds ago.
    void Point(float x, float y, float age = 0.0f)
    {
        m_HasPointer = true;
        m_Sample.m_Value[0] = x;
        m_Sample.m_Value[1] = y;
        m_Sample.m_Timestamp = GetInputSampleTime(age);
    }

    std::set<KeyMap*> m_Pressed, m_Released;
    bool m_HasPointer = false;
    Vector2RingBufferItem m_Sample;
    float m_Pressure = 0.0f;
    bool m_PrimaryDown = false, m_PrimaryReleased = false, m_RightClick = false;
};

/// Every event of one name on a channel, whatever its arguments (the movie events' component
/// pointer does not survive the queue).
class EventNames : public IEventMap
{
public:
    EventNames(const ArgSig& sig, std::vector<std::string>* pNames) : m_Sig(sig), m_pNames(pNames) {}
    void Event(const ArgList& list) override { m_pNames->push_back(list.GetName()); }
    const ArgSig& GetArgSig() const override { return m_Sig; }
    bool operator==(const IEventMap& other) const override
    {
        const EventNames* pOther = dynamic_cast<const EventNames*>(&other);
        return pOther && pOther->m_pNames == m_pNames && pOther->m_Sig == m_Sig;
    }
    IEventMap* Clone() const override { return new EventNames(*this); }

private:
    ArgSig m_Sig;
    std::vector<std::string>* m_pNames;
};

class FlashTest : public SWFTest
{
protected:
    void SetUp() override
    {
        SWFTest::SetUp();
        Engine::Instance()->TestSetInRenderSafeBlock(true);
        g_RenderHooks.m_pGetCurrentFrameNumber = [] { return 1; };
        Entity::Register();
        Component::Register();
        FlashComponent::Register();
        MaterialAsset::Register();
        RenderSystem::Register();
        DefaultRenderSystem::Register();
        StartRenderSystem(SC_ASPECT_RATIO_16x9);
        InputTestSetTimestamp(10.0f);
        SWFPlayer::SetInputSource(&m_Input);
        SWFInputMap::Instance();

        m_pAsset = Load(ReadFixture("Player.swf"), "Player.swf");
        ASSERT_NE(nullptr, m_pAsset->GetMovieDef());
        ResourceSystem::Instance()->AddResource(m_pAsset);
        m_pAssetHandle = m_pAsset->GetHandle();
        m_pOwner = MakeEntity("Menu");
        m_pOwnerHandle = m_pOwner->GetHandle();
    }

    void TearDown() override
    {
        for (Entity* pEntity : m_Entities)
        {
            pEntity->Enable(false);
            if (!m_Unbound.count(pEntity))
                pEntity->Unbind();
            ResourceSystem::Instance()->RemoveResource(pEntity);
            pEntity->Uninit();
            delete pEntity;
        }
        m_Entities.clear();
        m_Unbound.clear();
        m_pOwnerHandle->Release();
        m_pAssetHandle->Release();
        ResourceSystem::Instance()->FlushChannelQueue();
        ResourceSystem::Instance()->RemoveResource(m_pAsset);
        StopRenderSystem();
        SWFInputMap::Delete();
        SWFPlayer::SetInputSource(nullptr);
        InputTestUseEngineClock();
        SCTestSetAspectRatio(-1);
        g_RenderHooks = RenderHooks();
        Engine::Instance()->TestSetInRenderSafeBlock(false);
        SWFTest::TearDown();
    }

    void StartRenderSystem(s32 aspect)
    {
        StopRenderSystem();
        SCTestSetAspectRatio(aspect);
        VITestReset();
        m_pRenderSystem = new DefaultRenderSystem;
        RenderSystem::SetActiveRenderSystem(m_pRenderSystem);
        m_pRenderSystem->Init();
    }
    void StopRenderSystem()
    {
        if (!m_pRenderSystem)
            return;
        m_pRenderSystem->RemoveAllRenderables();
        RenderSystem::SetActiveRenderSystem(nullptr);
        m_pRenderSystem->Uninit();
        delete m_pRenderSystem;
        m_pRenderSystem = nullptr;
    }

    /// An active, bound entity in the resource system; the tear-down disables, unbinds and deletes it.
    Entity* MakeEntity(const char* pName)
    {
        Entity* pEntity = new Entity;
        pEntity->Init(pName, true);
        ResourceSystem::Instance()->AddResource(pEntity);
        pEntity->SetState(ObjectState::Activate());
        pEntity->Bind();
        m_Entities.push_back(pEntity);
        return pEntity;
    }

    /// Unbinds an entity of MakeEntity before the tear-down does.
    void Unbind(Entity* pEntity)
    {
        pEntity->Unbind();
        m_Unbound.insert(pEntity);
    }

    /// A component read from the fixture, added to the owner and bound as the owner binds its
    /// components (the owner's own channel methods are in already).
    FlashComponent* AddComponent(const char* pFixture = "Flash.bxml")
    {
        FixtureStream fixture(pFixture);
        EXPECT_FALSE(fixture.IsEmpty());
        ObjectSerializer serializer;
        EXPECT_TRUE(serializer.Load(fixture.Get()));
        serializer.PushScope("QN.Data.Level.FlashComponentData");
        FlashComponent* pComponent = new FlashComponent;
        pComponent->Init(&serializer, m_pOwner);
        serializer.PopScope();
        m_pOwner->AddComponent(pComponent);
        pComponent->Bind();
        pComponent->StateChanged();
        return pComponent;
    }

    GFxMovieView* Movie(SWFPlayer* pPlayer) { return pPlayer->GetGFxMovieView(); }
    /// Whether the movie is in a frame: only then do its key handlers take a key.
    static bool Entered(GFxMovieView* pMovie)
    {
        return pMovie->HandleEvent(GFxKeyEvent(GFxEvent::KeyUp, GFxKey::W, 'w')) == GFxMovieView::HE_Handled;
    }
    static std::string Text(GFxMovieView* pMovie, const char* pPath)
    {
        GFxValue value;
        if (!pMovie->GetVariable(&value, pPath))
            return "(missing)";
        if (value.IsString())
            return value.GetString();
        if (value.IsNumber())
            return std::to_string(value.GetNumber());
        if (value.IsBool())
            return value.GetBool() ? "true" : "false";
        return "(undefined)";
    }

    ScriptedUIInput m_Input;
    DefaultRenderSystem* m_pRenderSystem = nullptr;
    SWFAsset* m_pAsset = nullptr;
    ResourceHandle* m_pAssetHandle = nullptr;
    Entity* m_pOwner = nullptr;
    ResourceHandle* m_pOwnerHandle = nullptr;
    std::vector<Entity*> m_Entities;
    std::set<Entity*> m_Unbound;
};
