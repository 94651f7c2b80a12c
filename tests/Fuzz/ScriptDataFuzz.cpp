// Loads arbitrary bytes as a state-machine asset and, from the same document, the data of a
// state-machine component that names it ("Fuzz.smachine") and of a timeline; then runs the machine
// through its states and the timeline through its plays, and tears both down. States may name the
// one loaded script. Asserts are answered Continue: only crashes, hangs, leaks and reads out of
// bounds count as findings.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/LuaAsset.h"
#include "Tools/Engine/Script/LuaContext.h"
#include "Tools/Engine/Script/LuaSystem.h"
#include "Tools/Engine/Script/SMachineAsset.h"
#include "Tools/Engine/Script/StateMachine.h"
#include "Tools/Engine/Script/TimeLineComponent.h"
#include "tests/Support/LuaHarness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

const char kStateScript[] =
    "FuzzState = {}\n"
    "function FuzzState:New() local o = {}; setmetatable(o, {__index = FuzzState}); return o end\n"
    "function FuzzState:Bind() end\nfunction FuzzState:Unbind() end\n"
    "function FuzzState:OnEnter() end\nfunction FuzzState:OnExit() end\n"
    "function FuzzState:Tick(seconds) end\n";
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    StartLuaHarness(0x800000);
    SMachineAsset::Register();
    Component::Register();
    StateMachineComponent::Register();
    TimeLineComponent::Register();

    // The script stays loaded for the whole run.
    LuaAsset* pScript = new LuaAsset;
    pScript->Resource::Init(ResourceID("FuzzState.lua"), "FuzzState.lua", false);
    pScript->SetPackageID(1, nullptr);
    LoadLuaStoredForm(pScript, LuaStoredForm(kStateScript));
    ResourceSystem::Instance()->AddResource(pScript);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0x40000)
        return 0;
    std::vector<char> bytes(data, data + size);
    ResourceSystem* pResources = ResourceSystem::Instance();

    SMachineAsset* pAsset = new SMachineAsset;
    pAsset->Resource::Init(ResourceID("Fuzz.smachine"), "Fuzz.smachine", false);
    {
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        serializer.Wrap(&stream);
        pAsset->Init(&serializer);
    }
    pResources->AddResource(pAsset);

    LuaContext context;
    StateMachineComponent machine;
    TimeLineComponent timeline;
    {
        MemoryInputStream stream;
        stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
        ObjectSerializer serializer;
        serializer.Load(&stream);
        machine.Init(&serializer, nullptr);
        timeline.Init(&serializer, nullptr);
    }

    machine.SetLuaContext(&context);
    machine.Prebind();
    machine.Bind();
    machine.Start(true);
    for (int i = 0; i < machine.GetNumStates(); ++i)
    {
        State* pState = machine.GetState(i);
        machine.FollowLink(StateMachineComponent::GetLink(machine.GetCurrentState(), pState->GetName()));
        machine.SetStateObject(pState);
        machine.Tick(0.25f);
    }
    machine.Unbind();
    machine.Uninit();

    for (int i = 0; i < 16; ++i)
        timeline.Tick(0.25f);
    timeline.Uninit();

    pResources->RemoveResource(pAsset);
    pAsset->Uninit();
    delete pAsset;
    LuaSystem::GetInstance()->ForceFullGarbageCollect();
    return 0;
}
