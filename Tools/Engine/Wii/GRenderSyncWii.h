#pragma once
// The UI renderer's frame fences: how the renderer learns that the graphics processor has finished
// with what it drew (a kit texture's texels may be rewritten only then).
#include "Platform/Console/OS.h"
#include "Platform/Scaleform/GRenderer.h"

#include <cstddef>

/// Fence objects come from the engine's allocator, not kit memory.
#define VQ_RENDER_SYNC_ALLOCATOR()                                                                                     \
    static void* operator new(size_t size);                                                                            \
    static void operator delete(void* pBlock);

/// Waits for the whole command stream: every fence is 0 and waiting is GXDrawDone.
class GRenderSyncWii_DrawDone : public GRenderSyncWii
{
public:
    VQ_RENDER_SYNC_ALLOCATOR()
    UInt SetFence() override { return 0; }
    void WaitFence(UInt fence) override;
};

/// Fences on the console's 16-bit draw-sync tokens, widened to 32 bits by counting wraps (wraps in
/// the high 16 bits). The token state is process-wide, since the graphics processor has one token
/// register and one callback: a second live instance shares it and warns. Waiting sleeps on a
/// thread queue that the draw-sync callback wakes; any thread may wait.
class GRenderSyncWii_DrawSync : public GRenderSyncWii
{
public:
    VQ_RENDER_SYNC_ALLOCATOR()
    GRenderSyncWii_DrawSync();
    ~GRenderSyncWii_DrawSync() override;
    /// Restarts the fence values at 0 once a wrap was seen (after the work queued so far is done).
    void BeginFrame() override;
    /// Issues the current fence value as a token and returns it; the next fence is one more.
    UInt SetFence() override;
    /// Returns once the token of `fence` was reached. A fence not issued since the last restart (a
    /// value kept from before it) is done: the restart waited for all earlier work.
    void WaitFence(UInt fence) override;

    /// The last token combined with the wrap count.
    static UInt GetReached();
    /// Threads asleep in WaitFence, for tests that must know a waiter went to sleep.
    static u32 GetSleepingCount();

    UInt fence;

private:
    static void DrawSyncCallback(u16 token);
};
