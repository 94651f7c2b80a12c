// The physics sample of the disc: the game boots the engine package, whose scene drops two unit
// boxes (one above the other) and a lying capsule onto the floor asset. Each run happens in a
// process of its own, as a real boot does, and reports where the bodies came to rest.
#include "Platform/Console/OS.h"
#include "Platform/Havok/Physics/hkpRigidBody.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Physics/CollisionEntity.h"
#include "Tools/Engine/Physics/RigidBody.h"
#include "tests/Support/AssertCapture.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/EngineBoot.h"
#include "tests/Support/RasterOff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
const char* const kBodies[] = {"SampleBoxLow", "SampleBoxHigh", "SampleCapsule"};
constexpr int kNumBodies = 3;
constexpr int kFrames = 600;

/// What a run leaves of one body: its entity's world matrix and whether its body is awake.
struct Rest
{
    float m_Matrix[3][4];
    int m_Found;
    int m_Active;
};

struct RunResult
{
    Rest m_Rest[kNumBodies];
    int m_Failures;
};

/// Boots the engine on the disc and runs it, in this (child) process.
RunResult BootAndRun()
{
    RunResult result;
    std::memset(&result, 0, sizeof(result));
    GXRasterOffScope rasterOff;
    // The bodies are the engine package's; the frames count from the sample level's arrival.
    Engine* pEngine = BootEngineOnDiscToLevel(VQ_TEST_DISC);
    if (!pEngine)
    {
        result.m_Failures = 1;
        return result;
    }
    for (int frame = 0; frame < kFrames; ++frame)
    {
        OSTestAdvanceTime(static_cast<OSTime>(OS_TIMER_CLOCK / 60));
        pEngine->Tick();
    }
    for (int i = 0; i < kNumBodies; ++i)
    {
        ResourceHandleScope scope(kBodies[i]);
        Resource* pResource = scope.GetHandle() ? scope.GetHandle()->m_pResource : nullptr;
        CollisionEntity* pEntity = dynamic_cast<CollisionEntity*>(pResource);
        RigidBody* pBody = pEntity ? dynamic_cast<RigidBody*>(pEntity->GetPhysicsBase()) : nullptr;
        if (!pBody)
            continue;
        Rest& rest = result.m_Rest[i];
        rest.m_Found = 1;
        std::memcpy(rest.m_Matrix, pEntity->GetWorldMatrix()->matrix, sizeof(rest.m_Matrix));
        rest.m_Active = pBody->GetRootRigidBody()->isActive() ? 1 : 0;
    }
    return result;
}

/// One run in a child process (a fresh engine, as a real boot); false when it could not report.
bool RunInChild(RunResult* pResult)
{
    return RunInChildProcess(pResult, sizeof(*pResult),
                             [](void* pRecord)
                             {
                                 RunResult* pRun = static_cast<RunResult*>(pRecord);
                                 *pRun = BootAndRun();
                                 pRun->m_Failures += ::testing::Test::HasFailure() ? 1 : 0;
                             });
}

class PhysicsBootTest : public AssertCaptureTest
{
};

TEST_F(PhysicsBootTest, BodiesLandAndSleepWhereDroppedAndRunsRepeatBitForBit)
{
    RunResult first, second;
    ASSERT_TRUE(RunInChild(&first));
    ASSERT_TRUE(RunInChild(&second));
    EXPECT_EQ(0, first.m_Failures) << "the boot raised an assert or failed";

    struct Expected
    {
        float m_X, m_Y, m_Z;
        float m_Right[3];
    } expected[kNumBodies] = {
        // Unit boxes with their 0.05 shells, the upper one on the lower one.
        {0.0f, 0.55f, -3.0f, {1.0f, 0.0f, 0.0f}},
        {0.0f, 1.65f, -3.0f, {1.0f, 0.0f, 0.0f}},
        // The capsule lies along x: its radius above the floor.
        {3.0f, 0.5f, 2.0f, {0.0f, 1.0f, 0.0f}},
    };
    for (int i = 0; i < kNumBodies; ++i)
    {
        SCOPED_TRACE(kBodies[i]);
        const Rest& rest = first.m_Rest[i];
        ASSERT_EQ(1, rest.m_Found);
        EXPECT_EQ(0, rest.m_Active);
        EXPECT_NEAR(expected[i].m_X, rest.m_Matrix[0][3], 0.05f);
        EXPECT_NEAR(expected[i].m_Y, rest.m_Matrix[1][3], 0.005f);
        EXPECT_NEAR(expected[i].m_Z, rest.m_Matrix[2][3], 0.05f);
        // The right row (first column of storage) as placed.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expected[i].m_Right[k], rest.m_Matrix[k][0], 0.02f);
        EXPECT_NEAR(1.0f, rest.m_Matrix[2][2], 0.02f);
        EXPECT_EQ(0, std::memcmp(&first.m_Rest[i], &second.m_Rest[i], sizeof(Rest)));
    }
}
} // namespace
