#pragma once
// Resource classes and a scripted engine host for the resource system's tests.
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Support/AssertCapture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

/// Logs its passes as "pass:name" into a shared log.
class LoggingResource : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    void Tick(float deltaSeconds) override
    {
        Log("tick");
        m_LastTick = deltaSeconds;
    }
    void PauseTick(float deltaSeconds) override { Log("pause"); }
    void PostTick(float deltaSeconds) override { Log("post"); }
    void Resolve() override { Log("resolve"); }
    void PostResolve() override { Log("postresolve"); }
    void RenderSafeUpdate() override
    {
        Log("rsu");
        if (m_OnRenderSafe)
            m_OnRenderSafe();
    }

    std::vector<std::string>* m_pLog = nullptr;
    float m_LastTick = -1.0f;
    std::function<void()> m_OnRenderSafe;

private:
    void Log(const char* pPass)
    {
        if (m_pLog)
            m_pLog->push_back(std::string(pPass) + ":" + GetName());
    }
};

class DerivedResource : public LoggingResource
{
    VQ_DECLARE_RESOURCE_TYPE()
};

class FakeHost : public IResourceSystemHost
{
public:
    float GetTimestamp() override { return m_Timestamp; }
    float GetDeltaSecondsClamp() override { return m_Clamp; }
    bool InRenderSafeBlock() override { return m_RenderSafe; }
    float GetGlobalTimeScale() override { return m_GlobalTimeScale; }
    void SetEngineTimeScale(float value) override { m_EngineTimeScale = value; }
    void ReadTimingControls(TimingControlInputs* pInputs) override { *pInputs = m_Inputs; }

    float m_Timestamp = 12.5f;
    float m_Clamp = 0.1f;
    bool m_RenderSafe = true;
    float m_GlobalTimeScale = 1.0f;
    float m_EngineTimeScale = 1.0f;
    TimingControlInputs m_Inputs;
};

/// A running resource system with the two test types registered.
class ResourceSystemTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        // The engine starts the profiler before the first tick.
        ProfilerProbes::Instance().Init();
        m_pSystem = ResourceSystem::Instance();
        m_pSystem->Init();
        m_pSystem->SetHost(&m_Host);
        LoggingResource::Register();
        DerivedResource::Register();
    }
    // What `Make` made and the test left in the system goes with the test, and the next test of the
    // program starts the system again on clean tables. What a test left loaded is not its subject:
    // the asserts of that clean-up are dropped.
    void TearDown() override
    {
        AssertCaptureTest::TearDown();
        if (m_pSystem->IsRunning())
        {
            std::vector<Resource*> left;
            {
                ResourceHandleList handles(64, 64, 0x7FFFFFFF);
                m_pSystem->GetResourceList(&handles);
                // Only the live resources of the system are looked at: an entry of m_Made may name
                // one the test deleted itself.
                for (int i = 0; i < handles.GetSize(); ++i)
                    if (std::find(m_Made.begin(), m_Made.end(), handles[i]->m_pResource) != m_Made.end())
                        left.push_back(handles[i]->m_pResource);
            }
            for (Resource* pResource : left)
                Destroy(pResource);
            m_pSystem->Uninit();
        }
        m_Made.clear();
        m_pSystem->SetHost(nullptr);
        m_Asserts.Clear();
    }

    /// Made, initialised with name lookup off unless asked, and added.
    template <class T = LoggingResource> T* Make(const char* pName, float tickOrder = 1000.0f, bool addName = false)
    {
        T* pResource = new T;
        m_Made.push_back(pResource);
        pResource->Init(pName, addName);
        pResource->SetTickOrder(tickOrder);
        pResource->SetState(ObjectState::Activate() | ObjectState::Tick());
        pResource->m_pLog = &m_Log;
        m_pSystem->AddResource(pResource);
        return pResource;
    }
    void Destroy(Resource* pResource)
    {
        m_pSystem->RemoveResource(pResource);
        pResource->Uninit();
        delete pResource;
    }

    ResourceSystem* m_pSystem = nullptr;
    /// Every resource `Make` made in this test, deleted or not: compared, never followed.
    std::vector<Resource*> m_Made;
    FakeHost m_Host;
    std::vector<std::string> m_Log;
};
