/*
 * Drives the physics system through its singleton and reads the outcome from the Havok objects and
 * their static test hooks. It covers how a frame's time is cut into steps, how the world is built
 * from registry values, what becomes of bodies that leave its bounds, what the visual debugger
 * sets up, and how threads share write access. The fixture starts the system without a world, so a
 * test writes the registry values that shape the world first and calls InitWorld afterwards.
 * Recorded steps belong to the process rather than to a test, so tests that count them clear them
 * before stepping.
 */
#include "tests/Engine/Physics/PhysicsTestSupport.h"

#include "Platform/Havok/Common/hkError.h"
#include "Platform/Havok/Physics/hkpPhysicsContext.h"
#include "Platform/Havok/Physics/hkpTestControl.h"
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Physics/BroadphaseBorder.h"
#include "Tools/Engine/Physics/HavokWorldScopedWriteLock.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST_F(PhysicsTest, FramesSplitIntoFixedStepsAndOneRemainder)
{
    InitWorld();
    struct Case
    {
        bool m_PAL;
        float m_Delta;
        // Expected step lengths in order; an empty list means the frame makes no step. The
        // remainders are written as the same two subtractions in single precision, because the
        // lengths are compared exactly and a rounded literal such as 0.02f could differ in the
        // last bit.
        std::vector<float> m_Steps;
    } cases[] = {
        // One step plus less than 1/120 s is one longer step, never a full step and a sliver.
        {true, 0.04f, {0.04f}},
        {true, 0.045f, {0.045f}},
        {true, 0.08f, {0.04f, 0.04f}},
        {true, 0.1f, {0.04f, 0.04f, 0.1f - 0.04f - 0.04f}},
        {true, 0.0f, {}},
        {true, 1.0e-7f, {}},
        {false, 1.0f / 59.94f, {1.0f / 59.94f}},
        {false, 0.1f, {0.033366702f, 0.033366702f, 0.1f - 0.033366702f - 0.033366702f}},
    };
    // Clearing the recorded steps leaves the manager's own counter alone, so that counter is
    // compared with the sum over the whole table: 1 + 1 + 2 + 3 + 0 + 0 + 1 + 3 = 11.
    unsigned int steps = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Delta);
        SetRegistryBool("Renderer", "TVisPAL", c.m_PAL);
        hkpTestControl::clearSteps();
        PhysicsSystem::Instance()->StepWorld(c.m_Delta);
        // This has to stop the test on a mismatch, since the loop below asks for recorded steps by
        // index.
        ASSERT_EQ(static_cast<int>(c.m_Steps.size()), hkpTestControl::getStepCount());
        for (size_t i = 0; i < c.m_Steps.size(); ++i)
            EXPECT_EQ(c.m_Steps[i], hkpTestControl::getStepLength(static_cast<int>(i)));
        steps += static_cast<unsigned int>(c.m_Steps.size());
    }
    EXPECT_EQ(steps, GetManager()->GetNumSteps());
}

TEST_F(PhysicsTest, StepConstantsAreTheExactSingles)
{
    const float values[] = {PhysicsSystem::kStepPAL, PhysicsSystem::kStepNTSC, PhysicsSystem::kStepSlack,
                            PhysicsSystem::kMinStep};
    // Comparing bit patterns catches a constant that is off by one rounding step. The last one is
    // 2 to the power -23, about 1.19e-7, which lies just above the 1.0e-7 frame that makes no step
    // in the table above.
    const unsigned int bits[] = {0x3D23D70Au, 0x3D08AB86u, 0x3C088889u, 0x34000000u};
    for (int i = 0; i < 4; ++i)
    {
        unsigned int actual;
        std::memcpy(&actual, &values[i], sizeof(actual));
        EXPECT_EQ(bits[i], actual) << i;
    }
}

TEST_F(PhysicsTest, PausedFrameStepsAndFlushesNothing)
{
    InitWorld();
    hkpRigidBody* pBody = AddBox(0.0f, 0.0f, 0.0f);
    // Calling the callback by hand queues the body as out of bounds although it sits at the
    // origin, so no step is needed to fill the queue.
    GetManager()->GetBorder()->maxPositionExceededCallback(pBody);
    ResourceSystem::Instance()->Pause(true);
    hkpTestControl::clearSteps();
    PhysicsSystem::Instance()->StepWorld(0.04f);
    EXPECT_EQ(0, hkpTestControl::getStepCount());
    EXPECT_EQ(1, GetManager()->GetBorder()->GetNumOutOfBounds());
    EXPECT_EQ(hkpMotion::MOTION_DYNAMIC, pBody->getMotionType());
    ResourceSystem::Instance()->Pause(false);
    // A frame of zero length makes no step but still empties the queue and fixes the body. The
    // flush therefore depends on the pause, not on whether time passed.
    PhysicsSystem::Instance()->StepWorld(0.0f);
    EXPECT_EQ(0, GetManager()->GetBorder()->GetNumOutOfBounds());
    EXPECT_EQ(hkpMotion::MOTION_FIXED, pBody->getMotionType());
}

TEST_F(PhysicsTest, NoWorldNoStep)
{
    hkpTestControl::clearSteps();
    // InitWorld was not called, so both calls have to cope with a null world.
    PhysicsSystem::Instance()->StepWorld(0.04f);
    PhysicsSystem::Instance()->FinishPhysics();
    EXPECT_EQ(0, hkpTestControl::getStepCount());
    EXPECT_EQ(nullptr, GetWorld());
}

TEST_F(PhysicsTest, WorldSizeAboveTheLimitIsClampedWarnedAndWrittenBack)
{
    SetRegistryFloat("Game", "PhysicsWorldSize", 20000.0f);
    // The warning is printed while the world is being made, so the capture has to begin before
    // InitWorld.
    testing::internal::CaptureStdout();
    InitWorld();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("\nWarning: Physics World Size exceeded max size of 12000.0 meters\n\n"));
    // The size is the full edge of a cube centred on the origin: 20000 is cut to 12000, which
    // gives 6000 to each side.
    EXPECT_EQ(6000.0f, GetWorld()->getBroadPhaseAabbMax()(0));
    EXPECT_EQ(-6000.0f, GetWorld()->getBroadPhaseAabbMin()(1));
    float stored = 0.0f;
    Registry::Instance()->GetHandle("Game", "PhysicsWorldSize", true)->GetValue(&stored);
    EXPECT_EQ(12000.0f, stored);
}

TEST_F(PhysicsTest, SmallerWorldSizeIsUsedAsGiven)
{
    SetRegistryFloat("Game", "PhysicsWorldSize", 100.0f);
    InitWorld();
    EXPECT_EQ(50.0f, GetWorld()->getBroadPhaseAabbMax()(2));
    const hkVector4& gravity = GetWorld()->getGravity();
    EXPECT_EQ(-9.81f, gravity(1));
    EXPECT_EQ(4, GetWorld()->getCinfo().m_solverIterations);
    EXPECT_EQ(hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS, GetWorld()->getCinfo().m_simulationType);
}

TEST_F(PhysicsTest, MissingWorldSizeAssertsAndUsesTheLimit)
{
    // Every earlier SetUp of the program added a reference: drop them all.
    while (RegistryHandle* pHandle = Registry::Instance()->GetHandle("Game", "PhysicsWorldSize", false))
        Registry::Instance()->FreeHandle(pHandle);
    // The fixture's SetUp writes this value for each test, so the test means nothing unless the
    // removal really worked.
    ASSERT_EQ(nullptr, Registry::Instance()->GetHandle("Game", "PhysicsWorldSize", false));
    InitWorld();
    ExpectAssert("RegistryHandle does not exist 'Game\\PhysicsWorldSize'");
    EXPECT_EQ(6000.0f, GetWorld()->getBroadPhaseAabbMax()(0));
}

TEST_F(PhysicsTest, TenLeavingBodiesAreFrozenPerFrameAndTheEleventhLater)
{
    SetRegistryFloat("Game", "PhysicsWorldSize", 100.0f);
    SetRegistryBool("Renderer", "TVisPAL", true);
    InitWorld();
    GetWorld()->setGravity(hkVector4{});
    Component components[11];
    hkpRigidBody* bodies[11];
    for (int i = 0; i < 11; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "Body%d", i);
        components[i].Init(name, nullptr, true);
        // The world reaches 50 to each side and the boxes stand at x = 60 to 80, so they are
        // outside from the start. A spacing of 2 leaves a gap of 1 between unit boxes, which keeps
        // them from pushing each other.
        bodies[i] = AddBox(60.0f + 2.0f * static_cast<float>(i), 0.0f, 0.0f);
        bodies[i]->addProperty(PhysicsSystem::kComponentProperty, hkpPropertyValue(&components[i]));
    }
    PhysicsSystem::Instance()->StepWorld(0.04f);
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(hkpMotion::MOTION_FIXED, bodies[i]->getMotionType());
        // The closing parenthesis is part of the match: without it "/Body1" would also fit the
        // message for Body10.
        std::string text = "/Body" + std::to_string(i) + ") left broad phase border";
        ExpectAssert(text.c_str());
    }
    EXPECT_EQ(hkpMotion::MOTION_DYNAMIC, bodies[10]->getMotionType());
    // The ten messages have been consumed above, so one more here would mean the eleventh body was
    // reported a frame early.
    ExpectNoAssert();
    PhysicsSystem::Instance()->StepWorld(0.04f);
    EXPECT_EQ(hkpMotion::MOTION_FIXED, bodies[10]->getMotionType());
    ExpectAssert("/Body10) left broad phase border");
}

TEST_F(PhysicsTest, BodyWithoutComponentIsFrozenSilently)
{
    SetRegistryFloat("Game", "PhysicsWorldSize", 100.0f);
    InitWorld();
    hkpRigidBody* pBody = AddBox(0.0f, 49.0f, 0.0f);
    hkVector4 up;
    up.set(0.0f, 100.0f, 0.0f);
    pBody->setLinearVelocity(up);
    // At 100 units a second the body travels about 4 units in this frame, from y = 49 to roughly
    // 53, and so crosses the border at 50. Unlike the bodies in the test above it carries no
    // component property.
    PhysicsSystem::Instance()->StepWorld(0.04f);
    EXPECT_EQ(hkpMotion::MOTION_FIXED, pBody->getMotionType());
}

TEST_F(PhysicsTest, TeardownLogsStepsBodiesAndAwakeBodies)
{
    InitWorld();
    AddBox(0.0f, 0.0f, 0.0f);
    hkpRigidBody* pSleeper = AddBox(10.0f, 0.0f, 0.0f);
    hkpRigidBody* pFixed = AddBox(20.0f, 0.0f, 0.0f);
    pFixed->setMotionType(hkpMotion::MOTION_FIXED);
    PhysicsSystem::Instance()->StepWorld(1.0f / 60.0f);
    PhysicsSystem::Instance()->StepWorld(1.0f / 60.0f);
    // Of the three bodies one now sleeps and one is fixed, which leaves a single active body for
    // the log line. Each frame of 1/60 s was shorter than a full step and so counted as one step.
    pSleeper->requestDeactivation();
    testing::internal::CaptureStdout();
    PhysicsSystem::Instance()->UninitWorld();
    EXPECT_EQ("physics: steps=2 bodies=3 active=1\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, GetWorld());
    // The error handler instance goes away together with the world.
    EXPECT_EQ(nullptr, hkError::getInstancePtr());
}

TEST_F(PhysicsTest, VisualDebuggerIsOffUnlessSwitchedOn)
{
    InitWorld();
    EXPECT_EQ(nullptr, GetManager()->GetVisualDebugger());
    // The socket hooks are statics of the process. This holds after a debugger test has run
    // because the fixture's TearDown clears them.
    EXPECT_EQ(nullptr, hkSocket::s_create);
    EXPECT_EQ(nullptr, hkSocket::s_platformNetInit);
    PhysicsSystem::Instance()->StepWorld(0.04f);
    EXPECT_EQ(0, hkMonitorStream::getInstance().getResetCount());
}

TEST_F(PhysicsTest, VisualDebuggerServesTheWorldAndStepsInMilliseconds)
{
    SetRegistryBool("Debug", "EnableHavokDebugger", true);
    InitWorld();
    hkVisualDebugger* pDebugger = GetManager()->GetVisualDebugger();
    ASSERT_NE(nullptr, pDebugger);
    EXPECT_EQ(25001, pDebugger->getServePort());
    ASSERT_EQ(1, pDebugger->getNumContexts());
    EXPECT_EQ(GetManager()->GetPhysicsContext(), static_cast<hkpPhysicsContext*>(pDebugger->getContext(0)));
    ASSERT_EQ(1, GetManager()->GetPhysicsContext()->getNumWorlds());
    EXPECT_EQ(GetWorld(), GetManager()->GetPhysicsContext()->getWorld(0));
    EXPECT_TRUE(hkpPhysicsContext::arePhysicsProcessesRegistered());
    EXPECT_EQ(512000, hkMonitorStream::getInstance().getCapacity());
    // Making the debugger resets the timer stream once; the frame stepped below adds the second
    // reset.
    EXPECT_EQ(1, hkMonitorStream::getInstance().getResetCount());
    // The console socket layer is installed; its sockets have no handle (nothing is opened).
    ASSERT_NE(nullptr, hkSocket::s_create);
    EXPECT_EQ(&hkConsoleNetInit, hkSocket::s_platformNetInit);
    EXPECT_EQ(&hkConsoleNetQuit, hkSocket::s_platformNetQuit);
    hkSocket* pSocket = hkSocket::s_create();
    EXPECT_FALSE(pSocket->isOk());
    // The create hook hands over a reference, which the caller has to release.
    pSocket->removeReference();

    PhysicsSystem::Instance()->StepWorld(0.04f);
    EXPECT_EQ(1, pDebugger->getStepCount());
    // The system counts in seconds and the debugger in milliseconds: 0.04 s arrives as 40.
    EXPECT_FLOAT_EQ(40.0f, pDebugger->getLastStepTime());
    EXPECT_EQ(2, hkMonitorStream::getInstance().getResetCount());
    // A paused frame does not reach the debugger either.
    ResourceSystem::Instance()->Pause(true);
    PhysicsSystem::Instance()->StepWorld(0.04f);
    EXPECT_EQ(1, pDebugger->getStepCount());
    ResourceSystem::Instance()->Pause(false);
}

TEST_F(PhysicsTest, ScopedLockWithoutWorldOnlyTakesTheLock)
{
    HavokWorldScopedWriteLock lock;
    EXPECT_EQ(nullptr, lock.GetWorld());
}

TEST_F(PhysicsTest, NestedScopedLocksOnOneThreadDoNotBlock)
{
    InitWorld();
    HavokWorldScopedWriteLock outer;
    ASSERT_EQ(GetWorld(), outer.GetWorld());
    {
        HavokWorldScopedWriteLock inner;
        EXPECT_EQ(GetWorld(), inner.GetWorld());
        EXPECT_TRUE(GetWorld()->checkAccess("nested"));
    }
    // Leaving the inner scope must not take away the write access that the outer lock still relies
    // on.
    EXPECT_TRUE(GetWorld()->checkAccess("outer"));
}

TEST_F(PhysicsTest, LoaderThreadWaitsOutTheStep)
{
    InitWorld();
    AddBox(0.0f, 0.0f, 0.0f);
    // Both threads append to this without a mutex of its own. That works because each append
    // happens while its thread holds the world lock, and the reads come after the join.
    std::vector<std::string> order;
    std::atomic<bool> loaderStarted{false};
    // Declared outside the locked scope so that it can be joined after the lock is released.
    // Joining inside would deadlock, with the loader waiting for a lock its joiner holds.
    std::thread loader;
    {
        // The main thread's frame: the loader asks for the lock in the middle of it.
        HavokWorldScopedWriteLock step;
        loader = std::thread(
            [&]()
            {
                loaderStarted.store(true);
                HavokWorldScopedWriteLock load;
                // The world is this thread's to write now: the step released its mark.
                EXPECT_TRUE(load.GetWorld()->checkAccess("loader"));
                order.push_back("load");
            });
        while (!loaderStarted.load())
            std::this_thread::yield();
        // The flag is raised just before the loader asks for the lock, so this pause gives it time
        // to be really waiting. The expected order does not depend on the length of the pause.
        Thread::Sleep(20);
        step.GetWorld()->stepDeltaTime(0.04f);
        order.push_back("step");
    }
    loader.join();
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ("step", order[0]);
    EXPECT_EQ("load", order[1]);
}
} // namespace
