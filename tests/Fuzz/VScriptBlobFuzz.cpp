// Loads arbitrary bytes as a visual script's "Data" blob on an enabled entity, so its event
// elements bind, reads every variable with its own type's getter, compares every conditional's
// variables, then takes the bindings down and frees the graph. Nothing is executed: a graph's
// links may loop, as the editor allows. Asserts are answered Continue: only crashes, hangs, leaks
// and reads out of bounds count as findings.
#include "Tools/Engine/Core/ComponentSystem.h"
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Script/ScriptComponent.h"
#include "Tools/Engine/Script/VScriptComponent.h"

#include <cstdint>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

void ReadVariable(const Script::Variable* pVariable)
{
    switch (pVariable->GetDataType())
    {
    case Script::DataType_Bool:
        pVariable->GetBool();
        break;
    case Script::DataType_Float:
        pVariable->GetFloat();
        break;
    case Script::DataType_Int:
        pVariable->GetInt();
        break;
    case Script::DataType_String:
    case Script::DataType_Component:
        pVariable->GetString();
        break;
    case Script::DataType_Asset:
    case Script::DataType_Entity:
        pVariable->GetResourceHandle();
        break;
    case Script::DataType_Vector:
        pVariable->GetVector();
        break;
    case Script::DataType_Matrix:
        pVariable->GetMatrix();
        break;
    default:
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    ProfilerProbes::Instance().Init();
    ResourceSystem::Instance()->Init();
    Entity::Register();
    Component::Register();
    VScriptComponent::Register();
    ScriptComponent::InitSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    ResourceSystem* pResources = ResourceSystem::Instance();
    Entity* pHost = new Entity;
    pHost->Resource::Init(ResourceID("00000000-0000-0000-0000-0000000000f1"), "Host", false);
    pHost->SetState(ObjectState::Activate());
    pResources->AddResource(pHost);
    pHost->Bind();

    VScriptComponent* pScript = new VScriptComponent;
    pScript->Component::Init("Script", pHost, true);
    pScript->LoadGraph(bytes.data(), static_cast<unsigned int>(bytes.size()));
    pHost->AddComponent(pScript);
    pHost->SetComponentStates();

    for (int i = 0; i < pScript->GetNumElements(); ++i)
    {
        Script::Element* pElement = pScript->GetElements()[i];
        for (unsigned int id = 0; id < 4; ++id)
            if (Script::Variable* pVariable = pElement->GetVariable(id))
                ReadVariable(pVariable);
        if (Script::ConditionalElement* pConditional = dynamic_cast<Script::ConditionalElement*>(pElement))
            pConditional->GetConditional().Evaluate();
    }

    pHost->Unbind();
    pResources->RemoveResource(pHost);
    pHost->Uninit();
    delete pHost;
    pResources->FlushChannelQueue();
    return 0;
}
