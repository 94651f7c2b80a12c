/*
 * Checks the two kinds of fence that let the CPU wait for the GPU. The draw-done kind is judged by
 * the GX call its wait makes. The draw-sync kind is judged by `fence`, the number SetFence hands
 * out next, and by the reached value that follows as the GPU passes the tokens. The reached value
 * and the sleeping count are static, so they belong to the class and not to one sync object.
 */
#include "Tools/Engine/Wii/GRenderSyncWii.h"

#include "tests/Engine/UI/UIRendererTestSupport.h"

#include <atomic>
#include <thread>

namespace
{
using GRenderSyncWiiTest = UIRendererTest;

TEST_F(GRenderSyncWiiTest, DrawDoneFencesWaitForTheWholeCommandStream)
{
    GPtr<GRenderSyncWii> pSync = m_pRenderer->CreateRenderSync_DrawDone();
    EXPECT_EQ(0u, pSync->SetFence());
    GXTraceEnable(true);
    pSync->WaitFence(0);
    GXTraceEnable(false);
    EXPECT_EQ(std::vector<std::string>{"GXDrawDone"}, TraceCalls());
}

TEST_F(GRenderSyncWiiTest, DrawSyncTokensWrapIntoTheHighBitsAndRestartAtTheNextFrame)
{
    GPtr<GRenderSyncWii_DrawSync> pSync =
        static_cast<GRenderSyncWii_DrawSync*>(m_pRenderer->CreateRenderSync_DrawSync());
    EXPECT_EQ(0u, pSync->SetFence());
    EXPECT_EQ(0u, GRenderSyncWii_DrawSync::GetReached());
    // Moves the counter near the 16-bit limit: the next three fences are 0xFFFE, 0xFFFF and
    // 0x10000, so the wrap falls on the third.
    pSync->fence = 0xFFFE;
    EXPECT_EQ(0xFFFEu, pSync->SetFence());
    EXPECT_EQ(0xFFFFu, pSync->SetFence());
    EXPECT_EQ(0xFFFFu, GRenderSyncWii_DrawSync::GetReached());
    EXPECT_EQ(0x10000u, pSync->SetFence());
    EXPECT_EQ(0x10000u, GRenderSyncWii_DrawSync::GetReached());
    // The token register is 16 bits wide and reads 0 for fence 0x10000; the reached value checked
    // above has to supply the high bit itself.
    EXPECT_EQ(0u, GXReadDrawSync());
    pSync->WaitFence(0x10000);
    // The next frame restarts at 0, after the work queued so far; a fence kept from before the
    // restart is done.
    pSync->BeginFrame();
    EXPECT_EQ(0u, pSync->fence);
    EXPECT_EQ(0u, GRenderSyncWii_DrawSync::GetReached());
    pSync->WaitFence(0xFFFF);
    EXPECT_EQ(0u, pSync->SetFence());
    // Without a wrap the fences go on.
    pSync->BeginFrame();
    EXPECT_EQ(1u, pSync->fence);
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(GRenderSyncWiiTest, ASecondLiveDrawSyncWarns)
{
    GPtr<GRenderSyncWii> pFirst = m_pRenderer->CreateRenderSync_DrawSync();
    EXPECT_TRUE(TakeMessages().empty());
    {
        GPtr<GRenderSyncWii> pSecond = m_pRenderer->CreateRenderSync_DrawSync();
        EXPECT_EQ(std::vector<std::string>{"warning:multiple use of GRenderSyncWii_DrawSync"}, TakeMessages());
    }
    // The warning depends on how many are alive at once. pSecond died with its block, so releasing
    // pFirst leaves none.
    pFirst = nullptr;
    GPtr<GRenderSyncWii> pAgain = m_pRenderer->CreateRenderSync_DrawSync();
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(GRenderSyncWiiTest, ThreadedWaiterSleepsUntilTheGpuReachesItsFence)
{
    GPtr<GRenderSyncWii_DrawSync> pSync =
        static_cast<GRenderSyncWii_DrawSync*>(m_pRenderer->CreateRenderSync_DrawSync());
    // While the GPU is held, fences 0 to 3 queue up unreached, so WaitFence(2) has to block.
    GXTestHoldGpu(true);
    for (UInt i = 0; i < 4; ++i)
        EXPECT_EQ(i, pSync->SetFence());
    std::atomic<bool> done{false};
    std::thread waiter(
        [&]
        {
            pSync->WaitFence(2);
            done.store(true);
        });
    // Tokens are released only once the waiter is asleep; otherwise it might find its fence
    // reached and never sleep.
    while (GRenderSyncWii_DrawSync::GetSleepingCount() == 0)
        std::this_thread::yield();
    // Tokens 0 and 1 are not enough: the waiter stays asleep.
    EXPECT_EQ(2u, GXTestReleaseGpu(2));
    EXPECT_EQ(1u, GRenderSyncWii_DrawSync::GetReached());
    EXPECT_FALSE(done.load());
    EXPECT_EQ(1u, GRenderSyncWii_DrawSync::GetSleepingCount());
    // The third token is fence 2. Without the wake-up it brings, the join would never return.
    EXPECT_EQ(1u, GXTestReleaseGpu(1));
    waiter.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(2u, GRenderSyncWii_DrawSync::GetReached());
    GXTestHoldGpu(false);
}
} // namespace
