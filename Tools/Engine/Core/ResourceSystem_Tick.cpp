#include "Tools/Engine/Core/ResourceSystem.h"

#include "Tools/Engine/Core/PerfEvents.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <algorithm>

namespace
{
const u32 kTickState = ObjectState::State_CanTick | ObjectState::State_Enabled | ObjectState::State_Running;
const u32 kPauseTickState = ObjectState::State_CanPauseTick | ObjectState::State_Enabled | ObjectState::State_Running;
const u32 kRenderSafeState =
    ObjectState::State_WantsRenderSafeUpdate | ObjectState::State_Enabled | ObjectState::State_Running;

// Goes no further than the list reached when the pass began: resources a call adds wait for the next
// pass.
template <typename Call> void ForEachInState(ResourceTickList& list, u32 wanted, Call call)
{
    ResourceTickList::PassScope pass(list);
    const int count = list.GetSlotCount();
    for (int i = 0; i < count && i < list.GetSlotCount(); ++i)
    {
        Resource* pResource = list.GetSlot(i);
        if (pResource && pResource->GetState().Has(wanted))
            call(pResource);
    }
}
} // namespace

void ResourceSystem::ApplyTimeScale(float scale)
{
    m_TimeScale = scale;
    m_LastGlobalTimeScale = scale;
    m_pHost->SetEngineTimeScale(scale);
}

void ResourceSystem::Tick(float deltaSeconds)
{
    // The queue flush at the end belongs to the tick's event.
    PerfEventScope perf(PerfEvent_ResourceTick);
    ResourceTickList& list = m_ResourceManager.m_ResourceList;
    ResourceTickList::PassScope pass(list);
    const int count = list.GetSlotCount();

    // While a debug speed is held it owns the scale; a scale already at or beyond its target stays
    // (falling through to the registry value would flip the scale back every other frame).
    if (m_FastForward)
    {
        if (m_TimeScale < 4.0f)
            ApplyTimeScale(4.0f);
    }
    else if (m_SlowMotion)
    {
        if (m_TimeScale > 0.25f)
            ApplyTimeScale(0.25f);
    }
    else if (m_pHost->GetGlobalTimeScale() != m_LastGlobalTimeScale)
    {
        ApplyTimeScale(m_pHost->GetGlobalTimeScale());
    }

    const float timestamp = m_pHost->GetTimestamp();
    const float clamp = m_pHost->GetDeltaSecondsClamp();

    GetInputs();

    const bool normalPass = !IsPaused() || m_StepPaused;
    const u32 wanted = normalPass ? kTickState : kPauseTickState;
    for (int i = 0; i < count && i < list.GetSlotCount(); ++i)
    {
        Resource* pResource = list.GetSlot(i);
        if (!pResource || !pResource->GetState().Has(wanted))
            continue;
        const float scaled = deltaSeconds * m_TimeScale;
        // Equality ticks.
        if (scaled < pResource->GetTickInterval())
            continue;
        pResource->SetLastTickTimestamp(timestamp);
        // Allocations of the tick land in the heap the resource was made in, and its costs and
        // allocations are attributed to its type.
        AllocationScope heap(pResource->GetHeapID(), "Resources");
        const char* pTypeName = pResource->GetResourceType()->ToString();
        ProfilerAllocTracker_Scope resources("Resources");
        ProfilerAllocTracker_Scope type(pTypeName);
        char timerName[37];
        String::Format(timerName, sizeof(timerName), "Resource\\%s::Tick", pTypeName);
        ProfilerTimer_Scope timer(timerName);
        const float seconds = std::min(scaled, clamp);
        if (normalPass)
            pResource->Tick(seconds);
        else
            pResource->PauseTick(seconds);
    }

    FlushChannelQueue();
}

void ResourceSystem::GetInputs()
{
    TimingControlInputs inputs;
    m_pHost->ReadTimingControls(&inputs);
    if (!inputs.m_RemoteAttached)
        return;
    if (IsPaused() && !m_TimingControlsActive)
        return;

    if (inputs.m_ChordHeld || inputs.m_CheatEnabled)
    {
        m_TimingControlsActive = true;
        if (inputs.m_PauseTogglePressed)
            Pause(!IsPaused());
        if (inputs.m_StepPressed)
        {
            Pause(true);
            m_StepPaused = true;
        }
        m_SlowMotion = inputs.m_SlowMotionHeld;
        m_FastForward = inputs.m_FastForwardHeld;
    }
    else if (m_TimingControlsActive)
    {
        m_TimingControlsActive = false;
        // Turning the controls off without a pause in effect has nothing to undo.
        if (IsPaused())
            Pause(false);
        m_StepPaused = false;
        m_SlowMotion = false;
        m_FastForward = false;
    }
}

void ResourceSystem::PostTick(float deltaSeconds)
{
    PerfEventScope perf(PerfEvent_ResourcePostTick);
    if (IsPaused() && !m_StepPaused)
        return;
    ForEachInState(m_ResourceManager.m_ResourceList, kTickState,
                   [deltaSeconds](Resource* pResource) { pResource->PostTick(deltaSeconds); });
}

void ResourceSystem::Resolve()
{
    PerfEventScope perf(PerfEvent_ResourceResolve);
    if (IsPaused() && !m_StepPaused)
        return;
    ForEachInState(m_ResourceManager.m_ResourceList, ObjectState::State_Enabled,
                   [](Resource* pResource) { pResource->Resolve(); });
}

void ResourceSystem::PostResolve()
{
    PerfEventScope perf(PerfEvent_ResourcePostResolve);
    if (IsPaused() && !m_StepPaused)
        return;
    ForEachInState(m_ResourceManager.m_ResourceList, ObjectState::State_Enabled,
                   [](Resource* pResource) { pResource->PostResolve(); });
}

void ResourceSystem::RenderSafeUpdate()
{
    PerfEventScope perf(PerfEvent_ResourceRenderSafeUpdate);
    // Handles, not resources: an update may remove and delete resources collected after it.
    ResourceTickList& list = m_ResourceManager.m_ResourceList;
    for (int i = 0; i < list.GetSlotCount(); ++i)
    {
        Resource* pResource = list.GetSlot(i);
        if (!pResource || !pResource->GetState().Has(kRenderSafeState))
            continue;
        ScopeLock lock(m_Lock);
        m_RenderSafeHandles.Add(m_ResourceManager.GetHandle(pResource->GetResourceID()));
    }
    for (int i = 0; i < m_RenderSafeHandles.GetSize(); ++i)
    {
        ResourceHandle* pHandle = m_RenderSafeHandles[i];
        if (pHandle->m_pResource)
            pHandle->m_pResource->RenderSafeUpdate();
        ReleaseHandle(pHandle);
    }
    m_RenderSafeHandles.Clear();
}

void ResourceSystem::FlushChannelQueue()
{
    VQASSERT_MAIN_THREAD();
    FreeHandedOverChannels();
    m_ChannelTree.Flush();
}
