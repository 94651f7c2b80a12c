#include "Tools/Engine/Wii/GRenderSyncWii.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <new>

namespace
{
// Shared by every instance and the callback; the callback and the waiters change them with
// interrupts disabled, the token count only with interrupts disabled too.
struct DrawSyncState
{
    UInt LastToken = 0;
    UInt WrapCount = 0;
    /// The fence a sleeping thread waits for; 0 when none waits.
    UInt WaitValue = 0;
    bool Waiting = false;
    /// Fences issued since the last restart, of the instance that issued last.
    UInt Issued = 0;
    OSThreadQueue Queue;
    int Instances = 0;
};

DrawSyncState s_State;

UInt Combined()
{
    return (s_State.WrapCount << 16) | s_State.LastToken;
}
} // namespace

#define VQ_RENDER_SYNC_ALLOCATOR_BODY(Class)                                                                           \
    void* Class::operator new(size_t size)                                                                             \
    {                                                                                                                  \
        void* pBlock = VQmalloc(static_cast<unsigned long>(size), __FILE__, __LINE__);                                 \
        if (!pBlock)                                                                                                   \
            throw std::bad_alloc();                                                                                    \
        return pBlock;                                                                                                 \
    }                                                                                                                  \
    void Class::operator delete(void* pBlock)                                                                          \
    {                                                                                                                  \
        VQfree(pBlock);                                                                                                \
    }

VQ_RENDER_SYNC_ALLOCATOR_BODY(GRenderSyncWii_DrawDone)
VQ_RENDER_SYNC_ALLOCATOR_BODY(GRenderSyncWii_DrawSync)

void GRenderSyncWii_DrawDone::WaitFence(UInt)
{
    GXDrawDone();
}

GRenderSyncWii_DrawSync::GRenderSyncWii_DrawSync() : fence(0)
{
    BOOL level = OSDisableInterrupts();
    const bool first = s_State.Instances++ == 0;
    if (first)
    {
        OSInitThreadQueue(&s_State.Queue);
        s_State.LastToken = GXReadDrawSync();
        s_State.WrapCount = 0;
        s_State.Waiting = false;
        s_State.Issued = 0;
    }
    OSRestoreInterrupts(level);
    if (first)
        GXSetDrawSyncCallback(DrawSyncCallback);
    else
        GDebug::Message(GDebug::Message_Warning, "multiple use of GRenderSyncWii_DrawSync");
}

GRenderSyncWii_DrawSync::~GRenderSyncWii_DrawSync()
{
    BOOL level = OSDisableInterrupts();
    const bool last = --s_State.Instances == 0;
    OSRestoreInterrupts(level);
    if (last)
        GXSetDrawSyncCallback(nullptr);
}

void GRenderSyncWii_DrawSync::BeginFrame()
{
    BOOL level = OSDisableInterrupts();
    const bool wrapped = s_State.WrapCount != 0;
    OSRestoreInterrupts(level);
    if (!wrapped)
        return;
    // Textures keep fences from before the restart: once everything queued is done they are all
    // reached, and WaitFence treats values not issued since as done.
    GXDrawDone();
    level = OSDisableInterrupts();
    fence = 0;
    s_State.WrapCount = 0;
    s_State.LastToken = 0;
    s_State.Issued = 0;
    OSRestoreInterrupts(level);
}

UInt GRenderSyncWii_DrawSync::SetFence()
{
    const UInt issued = fence++;
    BOOL level = OSDisableInterrupts();
    s_State.Issued = fence;
    OSRestoreInterrupts(level);
    GXSetDrawSync(static_cast<u16>(issued));
    return issued;
}

void GRenderSyncWii_DrawSync::WaitFence(UInt wanted)
{
    for (;;)
    {
        BOOL level = OSDisableInterrupts();
        const bool done = wanted >= s_State.Issued || Combined() >= wanted;
        OSRestoreInterrupts(level);
        if (done)
            return;
        GXFlush();
        level = OSDisableInterrupts();
        // Checked again with interrupts disabled: the callback cannot run between this test and
        // the sleep, so its wake-up is not missed.
        if (Combined() < wanted)
        {
            s_State.WaitValue = wanted;
            s_State.Waiting = true;
            OSSleepThread(&s_State.Queue);
            s_State.Waiting = false;
        }
        OSRestoreInterrupts(level);
    }
}

UInt GRenderSyncWii_DrawSync::GetReached()
{
    BOOL level = OSDisableInterrupts();
    UInt reached = Combined();
    OSRestoreInterrupts(level);
    return reached;
}

u32 GRenderSyncWii_DrawSync::GetSleepingCount()
{
    return OSTestGetSleepingThreadCount(&s_State.Queue);
}

void GRenderSyncWii_DrawSync::DrawSyncCallback(u16 token)
{
    // On the console the callback runs as an interrupt handler; here it runs on the thread that let
    // the graphics processor reach the token, so it takes the same lock the waiters hold.
    BOOL level = OSDisableInterrupts();
    if (token < s_State.LastToken)
        ++s_State.WrapCount;
    s_State.LastToken = token;
    if (s_State.Waiting && Combined() >= s_State.WaitValue)
        OSWakeupThread(&s_State.Queue);
    OSRestoreInterrupts(level);
}
