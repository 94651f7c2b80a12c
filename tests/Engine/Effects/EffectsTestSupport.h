#pragma once
// A running resource system with the effect asset type registered, the engine's log captured, and
// the effect fixtures that MkData makes at build time from tests/Engine/Effects/Fixtures.
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "tests/Engine/Core/ObjectDataFixture.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ResourceSystemReset.h"

#include <string>
#include <vector>

class EffectsTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        ProfilerProbes::Instance().Init();
        ResourceSystem::Instance()->Init();
        Asset::Register();
        Effects::EffectAsset::Register();
        Log().clear();
        g_DebugHooks.m_pSendConsoleMessage = [](const char* pText) { Log().push_back(pText); };
    }
    void TearDown() override
    {
        g_DebugHooks.m_pSendConsoleMessage = nullptr;
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }

    /// Every log line since SetUp.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }

    /// Reads a fixture into `pData` as an asset's load does: the serializer wraps the stream.
    static void LoadFixture(const char* pName, Effects::EffectAssetData* pData)
    {
        FixtureStream fixture(pName);
        ASSERT_FALSE(fixture.IsEmpty()) << pName;
        ObjectSerializer serializer;
        serializer.Wrap(fixture.Get());
        pData->Init(&serializer);
    }
};
