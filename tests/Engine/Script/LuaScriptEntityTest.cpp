// The script component and the script entity, loaded from level data: what the script hears over
// the entity's life, under the entity's own context.
#include "tests/Engine/Script/ScriptTestSupport.h"

#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Script/LuaScriptComponent.h"
#include "Tools/Engine/Script/LuaScriptEntity.h"
#include "tests/Engine/Core/ObjectDataFixture.h"

#include <map>

namespace
{
// Every call is noted in the global "calls"; Bind also notes the current resource's name.
const char kProbe[] = R"(
calls = calls or ''
local function note(text) calls = calls .. text .. ';' end
Probe = {}
function Probe:New() local o = {}; setmetatable(o, {__index = Probe}); note('New'); return o end
function Probe:Bind(argument)
    note('Bind[' .. argument .. ']@' .. Engine.GetResourceName(Engine.GetCurrentResourceHandle()))
end
function Probe:Unbind() note('Unbind') end
function Probe:Enable(on) note('Enable:' .. tostring(on)) end
function Probe:ForceHide(on) note('ForceHide:' .. tostring(on)) end
function Probe:Tick(seconds) note('Tick:' .. seconds) end
function Probe:PostTick(seconds) note('PostTick:' .. seconds) end
function Probe:PauseTick(seconds) note('PauseTick:' .. seconds) end
function Probe:Resolve() note('Resolve') end
function Probe:PostResolve() note('PostResolve') end
function Probe:RenderSafeUpdate() note('RenderSafeUpdate') end
)";

// Listens on its own entity and forgets to stop.
const char kForgetful[] = R"(
Forgetful = {}
function Forgetful:New() local o = {}; setmetatable(o, {__index = Forgetful}); return o end
function Forgetful:Bind()
    local sig = Engine.new_ArgSig()
    Engine.ArgSig_Clear(sig, 'Ping')
    Engine.AddEventListener(Engine.GetCurrentResourceHandle(), sig)
end
function Forgetful:OnEvent() end
function Forgetful:Unbind() end
function Forgetful:Enable() end
)";
} // namespace

// The five entities in the fixture stream are loaded once per test and keyed by name. A test picks
// one with Bring and may end it early with Release; TearDown releases what is left. The map owns
// the raw pointers, so an entity must be deleted through Release and not directly.
class LuaScriptEntityTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Entity::Register();
        LuaScriptEntity::Register();
        Component::Register();
        LuaScriptComponent::Register();
        MakeAsset("Probe.lua", kProbe);
        MakeAsset("Forgetful.lua", kForgetful);

        // The ASSERT macros leave SetUp at the first failure, so the entity array and the map are
        // not filled from a stream that did not load.
        ASSERT_FALSE(m_Fixture.IsEmpty());
        ObjectSerializer serializer;
        ASSERT_TRUE(serializer.Load(m_Fixture.Get()));
        Entity* entities[8] = {};
        const int count = Entity::LoadEntities(&serializer, entities, 8);
        // The array has room for 8, but the count must be exactly 5, so an entity added to or lost
        // from the level data shows up here.
        ASSERT_EQ(count, 5);
        for (int i = 0; i < count; ++i)
        {
            LuaScriptEntity* pEntity = dynamic_cast<LuaScriptEntity*>(entities[i]);
            ASSERT_NE(pEntity, nullptr);
            m_Entities[pEntity->GetName()] = pEntity;
        }
        // Notes and log lines made while loading are thrown away, so a test compares only what its
        // own steps cause.
        TakeCalls();
        ClearLog();
    }
    void TearDown() override
    {
        // The entry is taken by reference, so Release clears the pointer held in the map. Entities
        // a test has already released are null there and are skipped.
        for (auto& entry : m_Entities)
            Release(entry.second);
        ScriptTest::TearDown();
    }

    /// Added, prebound and bound, as a package's scene does.
    LuaScriptEntity* Bring(const char* pName)
    {
        // Using at() makes a misspelt name throw; operator[] would insert a null pointer and
        // return it.
        LuaScriptEntity* pEntity = m_Entities.at(pName);
        m_pResources->AddResource(pEntity);
        pEntity->Prebind();
        pEntity->Bind();
        m_Bound.push_back(pEntity);
        return pEntity;
    }
    /// Unbound when bound, removed and uninitialised, as a package's unload does.
    void Release(LuaScriptEntity*& pEntity)
    {
        // Null means the entity was released earlier, or that operator[] on the map has just
        // inserted an empty entry for an unknown name.
        if (!pEntity)
            return;
        for (size_t i = 0; i < m_Bound.size(); ++i)
        {
            if (m_Bound[i] != pEntity)
                continue;
            // Undoes Bring in reverse order: unbound first, while the resource system still knows
            // the entity, and removed after that.
            pEntity->Unbind();
            m_pResources->RemoveResource(pEntity);
            // Erasing shifts the later elements down, so the index is no longer good for the loop;
            // the break that follows ends it at once.
            m_Bound.erase(m_Bound.begin() + static_cast<long>(i));
            break;
        }
        // Reached for entities that were loaded but never bound as well, since they too were
        // initialised by loading.
        pEntity->Uninit();
        delete pEntity;
        pEntity = nullptr;
    }

    FixtureStream m_Fixture{"ScriptEntities.bxml"};
    std::map<std::string, LuaScriptEntity*> m_Entities;
    // Entities that went through Bring and still need Unbind and RemoveResource. The pointers are
    // borrowed from m_Entities.
    std::vector<LuaScriptEntity*> m_Bound;
};

TEST_F(LuaScriptEntityTest, TheScriptHearsTheEntitysLifeUnderItsContext)
{
    LuaScriptEntity* pDoor = Bring("Door");
    // Bind's note ends in @Door because the probe asks the engine for the current resource while
    // it runs, so the entity must already be the context by then.
    EXPECT_EQ(TakeCalls(), "New;Bind[door 3]@Door;Enable:true;");
    EXPECT_TRUE(pDoor->GetState().Has(ObjectState::State_CanTick | ObjectState::State_CanPauseTick |
                                      ObjectState::State_WantsRenderSafeUpdate));
    // Copied into a string because the name is looked up again after Release, when the object that
    // supplied it no longer exists.
    const std::string name = pDoor->GetLuaObjectName(nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the name varies with the object.
    EXPECT_EQ(name.rfind("Probe_", 0), 0u);
    EXPECT_EQ(GlobalType(name.c_str()), LUA_TTABLE);

    // The three times are different powers of two: they print exactly, and a value passed to the
    // wrong function would be noticed.
    pDoor->Tick(0.5f);
    pDoor->PostTick(0.25f);
    pDoor->PauseTick(0.125f);
    pDoor->Resolve();
    pDoor->PostResolve();
    pDoor->RenderSafeUpdate();
    pDoor->ForceHide(true);
    // One ForceHide(true) gives two notes, Enable:true and then ForceHide:true, and their order is
    // part of the check.
    EXPECT_EQ(TakeCalls(), "Tick:0.5;PostTick:0.25;PauseTick:0.125;Resolve;PostResolve;RenderSafeUpdate;"
                           "Enable:true;ForceHide:true;");

    Release(m_Entities["Door"]);
    // Unbinding disables, then unbinds; uninitialising disables again while the object exists.
    EXPECT_EQ(TakeCalls(), "Enable:false;Unbind;Enable:false;");
    // The object's global table goes with the entity, but the chunk keeps one reference, the one
    // from loading the asset.
    EXPECT_EQ(GlobalType(name.c_str()), LUA_TNIL);
    EXPECT_EQ(ChunkCount("Probe.lua"), 1);
}

TEST_F(LuaScriptEntityTest, WithoutAnAssetOrAComponentNothingRuns)
{
    for (const char* pName : {"Scriptless", "Bare"})
    {
        SCOPED_TRACE(pName);
        LuaScriptEntity* pEntity = Bring(pName);
        pEntity->Tick(0.5f);
        pEntity->Enable(false);
        EXPECT_EQ(pEntity->GetLuaObjectName(nullptr), nullptr);
    }
    // Scriptless has a component that never got an object, while Bare has no component at all.
    // Both must stay silent, but they take different paths.
    LuaScriptComponent* pComponent = m_Entities["Scriptless"]->GetLuaScriptComponent();
    ASSERT_NE(pComponent, nullptr);
    EXPECT_EQ(pComponent->GetLuaObject(), nullptr);
    EXPECT_FALSE(pComponent->ExecuteLuaFunction("Tick", "d", 0.5));
    EXPECT_EQ(m_Entities["Bare"]->GetLuaScriptComponent(), nullptr);
    Release(m_Entities["Scriptless"]);
    Release(m_Entities["Bare"]);
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_TRUE(LogLines().empty());

    // A component no host gave a context asserts.
    LuaScriptComponent orphan;
    orphan.Init("LuaScriptComponent", nullptr, true);
    orphan.Prebind();
    ExpectAssert("LuaScriptComponent:Bind() Lua Context not set!");
}

TEST_F(LuaScriptEntityTest, TheArgumentStringReachesBind)
{
    // The argument has to arrive as a string even when it is blank: the probe joins it with .. and
    // Lua raises an error when nil is concatenated.
    const std::pair<const char*, const char*> kCases[] = {{"Door", "Bind[door 3]@Door"}, {"Blank", "Bind[]@Blank"}};
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.first);
        Bring(test.first);
        // Searches instead of comparing the whole text, because the notes of New and Enable stand
        // around the one from Bind.
        EXPECT_NE(TakeCalls().find(test.second), std::string::npos);
    }
}

TEST_F(LuaScriptEntityTest, DisablingCallsEnableTwiceAndNotAtAllWhenAlreadyDisabled)
{
    LuaScriptEntity* pDoor = Bring("Door");
    TakeCalls();
    pDoor->Enable(false);
    // A single change of state reaches the script twice. The repeated Enable(false) below changes
    // nothing and so gives no note.
    EXPECT_EQ(TakeCalls(), "Enable:false;Enable:false;");
    pDoor->Enable(false);
    EXPECT_EQ(TakeCalls(), "");
    pDoor->Enable(true);
    EXPECT_EQ(TakeCalls(), "Enable:true;Enable:true;");
}

TEST_F(LuaScriptEntityTest, PausingTheGameCallsPauseTickInsteadOfTick)
{
    Bring("Door");
    TakeCalls();
    // Driven through the resource system, which knows the entity from AddResource in Bring, and
    // not by calling the entity directly.
    m_pResources->Tick(0.05f);
    EXPECT_EQ(TakeCalls(), "Tick:0.05;");
    m_pResources->Pause(true);
    m_pResources->Tick(0.05f);
    EXPECT_EQ(TakeCalls(), "PauseTick:0.05;");
    // Resumed so that the entity is released with the game running, as it was when bound.
    m_pResources->Pause(false);
}

TEST_F(LuaScriptEntityTest, AForgottenListenerIsRemovedAtUnbindWithItsLogLineAndTheAssert)
{
    Bring("Forgetful");
    // Checked for null first because the next line reads the list's size. The single entry is the
    // Ping listener added in the script's Bind.
    ASSERT_NE(Lua()->FindChunk("Forgetful.lua")->m_pLuaEventHandlers, nullptr);
    EXPECT_EQ(Lua()->FindChunk("Forgetful.lua")->m_pLuaEventHandlers->GetSize(), 1);
    Release(m_Entities["Forgetful"]);
    EXPECT_TRUE(LogContains("LuaSystem::RemoveEventListeners - removed listener for event (Ping) from object "
                            "(Forgetful)."));
    ExpectAssert("LuaScriptComponent::Unbind - Removed listener(s) that should have been removed in lua.");
    // Clearing the leftover listener must not disturb the chunk's count: the object's reference is
    // gone and the asset's remains.
    EXPECT_EQ(ChunkCount("Forgetful.lua"), 1);
}
