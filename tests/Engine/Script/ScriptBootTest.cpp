// The game's start-up on the sample disc: its game system starts the Lua system, loads the script
// packages (a script entity, a global script), and each frame steps the collector.
#include "Platform/Console/OS.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaObject.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/SMachineAsset.h"
#include "Tools/Engine/Script/StateMachine.h"
#include "Tools/Engine/Script/TimeLineComponent.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/EngineBoot.h"
#include "tests/Support/FreshProcess.h"
#include "tests/Support/RasterOff.h"

#include <cstdlib>

class ScriptBootTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        // The engine starts once a process: run whole or repeated, the test boots it in a process of its own.
        m_RanElsewhere = RanCurrentTestInAFreshProcess();
        if (m_RanElsewhere)
            return;
        ASSERT_NE(nullptr, BootEngineOnDiscToLevel(VQ_TEST_DISC));
    }

    GXRasterOffScope m_RasterOff;
    /// Set when this process only ran the test in a fresh one: the body has nothing to check.
    bool m_RanElsewhere = false;
};

TEST_F(ScriptBootTest, TheGameStartsLuaLoadsTheDiscScriptAndStepsEachFrame)
{
    if (m_RanElsewhere)
        return;
    LuaSystem* pLua = LuaSystem::GetInstance();
    ASSERT_NE(pLua->GetLuaState(), nullptr);
    const LuaSystem::ChunkData* pChunk = pLua->FindChunk("Boot.lua");
    ASSERT_NE(pChunk, nullptr);
    EXPECT_EQ(pChunk->m_RefCount, 1);
    // The sample's script entity holds an object of its script, which listens for package loads, the
    // game's "LevelLoaded", the clock's timeline events and end, the sample menu's UI events, and for
    // "ToolsSay" and its own queued "SampleSay" on its own entity, until the package unloads (the fixture's assert capture sees any
    // forced clean-up).
    const LuaSystem::ChunkData* pSample = pLua->FindChunk("SampleScript.lua");
    ASSERT_NE(pSample, nullptr);
    EXPECT_EQ(pSample->m_RefCount, 2);
    ASSERT_NE(pSample->m_pLuaEventHandlers, nullptr);
    EXPECT_EQ(pSample->m_pLuaEventHandlers->GetSize(), 7);
    {
        ResourceHandleScope handle{ResourceID("Boot.lua")};
        ASSERT_TRUE(handle.IsLoaded());
        EXPECT_NE(dynamic_cast<LuaAsset*>(handle.GetHandle()->m_pResource), nullptr);
        // The disc stores the script as bytecode of this build.
        LuaObject boot(handle.GetHandle());
        int frames = 0;
        EXPECT_TRUE(pLua->ExecuteLuaObject(&boot, "Tick", "d>i", 0.016, &frames));
        EXPECT_TRUE(pLua->ExecuteLuaObject(&boot, "Tick", "d>i", 0.016, &frames));
        EXPECT_EQ(frames, 2);
    }

    // The engine's type table makes the script library's state machines and timelines.
    Resource* pMachineAsset = ResourceSystem::Instance()->CreateResource("SMachineAsset", nullptr);
    EXPECT_NE(dynamic_cast<SMachineAsset*>(pMachineAsset), nullptr);
    delete pMachineAsset;
    {
        ObjectSerializer empty;
        empty.Load(nullptr);
        for (const char* pType : {"QN.Data.Level.StateMachineComponentData", "QN.Data.Level.TimeLineComponentData"})
        {
            SCOPED_TRACE(pType);
            Component* pComponent = ComponentSystem::Instance()->LoadComponent(pType, nullptr, &empty);
            EXPECT_TRUE(dynamic_cast<StateMachineComponent*>(pComponent) ||
                        dynamic_cast<TimeLineComponent*>(pComponent));
            pComponent->Uninit();
            ComponentSystem::Instance()->FreeComponent(pComponent);
        }
    }

    // A requested full collection is the next frame's.
    RegistryBool request("LuaSystem", "RequestFullCollection", false);
    request = true;
    EXPECT_TRUE(Engine::Instance()->Tick());
    EXPECT_FALSE(static_cast<bool>(request));

    Engine::Instance()->Uninit();
    EXPECT_EQ(pLua->GetLuaState(), nullptr);
}
