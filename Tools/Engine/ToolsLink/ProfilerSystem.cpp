/*
 * Gathers counters, timers and memory use and sends them to the tools as three packets about every
 * five seconds while the profiler is enabled and the link connected. BeginFrame starts the frame
 * timer and EndFrame takes the measured time off a countdown, calling SendFrames when it runs out.
 * Each Build method refills its own long-lived message. The allocation frame first condenses the
 * allocations into preallocated tables under the memory manager's lock, and writes them out after
 * the unlock. Init creates the tables and messages; before it and after Uninit, BeginFrame and
 * EndFrame do nothing.
 */
#include "Tools/Engine/ToolsLink/ProfilerSystem.h"

#include "Platform/Console/WIIPROFILER.h"
#include "Tools/Engine/Core/Engine.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <cstring>
#include <new>

VQ_DEFINE_RESOURCE_TYPE(ProfilerSystem, "ProfilerSystem", "SystemResource", nullptr)

namespace
{
RegistryBool s_Enabled("Profiler", "Enabled", false);
// Works as a one-shot request: EndFrame sets it back to false as it prints.
RegistryBool s_PrintMemoryStats("Profiler", "PrintMemoryStats", false);

const float kSnapshotSeconds = 5.0f;

// The counter is found by name and may still have another type, so it is made unsigned before the
// value is stored.
void SetUIntCounter(const char* pName, unsigned int value)
{
    ProfilerCounter* pCounter = ProfilerCounter::GetCounter(pName);
    if (pCounter->GetDataType() != ProfilerCounter::DataType_UInt)
        pCounter->SetDataType(ProfilerCounter::DataType_UInt);
    pCounter->SetValue(value);
}

// Writes the bare value without a tag. The reader has to pick the layout from the type number that
// BuildCounterFrame writes just before, so a changed case here changes the packet format.
void AddCounterValue(NetworkMessage* pMessage, const ProfilerCounter* pCounter)
{
    switch (pCounter->GetDataType())
    {
    case ProfilerCounter::DataType_Bool:
    {
        bool value = false;
        pCounter->GetValue(&value);
        // Both arms are int, so the bool takes 4 bytes on the wire, not 1.
        pMessage->Add(value ? 1 : 0);
        break;
    }
    case ProfilerCounter::DataType_Float:
    {
        float value = 0.0f;
        pCounter->GetValue(&value);
        pMessage->Add(value);
        break;
    }
    case ProfilerCounter::DataType_Int:
    {
        int value = 0;
        pCounter->GetValue(&value);
        pMessage->Add(value);
        break;
    }
    case ProfilerCounter::DataType_UInt:
    {
        unsigned int value = 0;
        pCounter->GetValue(&value);
        pMessage->Add(value);
        break;
    }
    case ProfilerCounter::DataType_ResourceID:
    {
        ResourceID value;
        pCounter->GetValue(&value);
        // Goes out as text up to its NUL, not as the fixed 37-byte field that AddResourceID
        // writes.
        pMessage->AddString(value.ToString());
        break;
    }
    case ProfilerCounter::DataType_Matrix:
    {
        Matrix value;
        pCounter->GetValue(&value);
        pMessage->Add(value);
        break;
    }
    case ProfilerCounter::DataType_String:
    {
        const char* pValue = nullptr;
        pCounter->GetValue(&pValue);
        // A null string still sends its NUL, which keeps the values after it in step.
        pMessage->AddString(pValue ? pValue : "");
        break;
    }
    case ProfilerCounter::DataType_Vector:
    {
        Vector value;
        pCounter->GetValue(&value);
        const float xyzw[4] = {value.GetX(), value.GetY(), value.GetZ(), value.GetW()};
        pMessage->Add(xyzw, 4);
        break;
    }
    default:
        // An untyped counter has no value to send: its name and type say so.
        break;
    }
}
} // namespace

ProfilerSystem* ProfilerSystem::Instance()
{
    // Never destroyed: the engine never uninitialises it, and a test may after the end of main.
    alignas(ProfilerSystem) static unsigned char s_Storage[sizeof(ProfilerSystem)];
    // The static pointer is initialised on the first call only, and the raw storage has no
    // destructor to run at exit.
    static ProfilerSystem* s_pInstance = new (s_Storage) ProfilerSystem();
    return s_pInstance;
}

// Allocates nothing; that is left to Init. File ids start at 1 because FileID gives 0 for an
// allocation without a file. The signature limit starts at the largest value, so the array's
// capacity is what bounds a snapshot.
ProfilerSystem::ProfilerSystem()
    : m_PackedAllocSigs_Count(0), m_PackedAllocSigs_Used(0), m_pPackedAllocSigs(nullptr), m_SnapshotCountdown(0.0f),
      m_NextUniqueFileID(1), m_pMessage_AllocTrackerFrame(nullptr), m_pMessage_CounterFrame(nullptr),
      m_pMessage_TimerFrame(nullptr), m_HeapSnapshots(), m_HeapSnapshots_Count(0), m_FrameCount(0),
      m_SignatureLimit(0xFFFFFFFFu), m_Initialized(false)
{
}

void ProfilerSystem::Init()
{
    VQASSERT(!m_Initialized, "ProfilerSystem::Init - already initialised");
    if (m_Initialized)
        return;
    Resource::Init("ProfilerSystem", false);
    ResourceSystem::Instance()->AddResource(this);

    // From here to the end of Init, allocations are made under the heap "Debug".
    AllocationScope scope("Debug", "ProfilerSystem::Init");
    ProfilerProbes::Instance().Init();
    // File names are the allocations' own static texts, so the table keeps their pointers.
    // Neither table grows: the snapshot fills them under the memory manager's lock.
    m_Filenames.Init(FilenamesCapacity, 0, 1.0f);
    m_Filenames.ReserveNodes(MaxFilenames);
    // One count sizes both the array and the table's nodes, so each stored signature has a node
    // waiting for it.
    m_PackedAllocSigs_Count = MemoryManager::Instance().AllocSig_GetMaxSigs();
    m_PackedAllocSigsTable.Init(SignatureTableCapacity, 0, 1.0f);
    m_PackedAllocSigsTable.ReserveNodes(static_cast<int>(m_PackedAllocSigs_Count));
    // The signature table's keys point into this array, so it must stay in place while the table
    // holds entries.
    m_pPackedAllocSigs =
        static_cast<PackedAllocSig*>(VQmalloc(sizeof(PackedAllocSig) * m_PackedAllocSigs_Count, __FILE__, __LINE__));
    m_PackedAllocSigs_Used = 0;
    m_pMessage_AllocTrackerFrame = new NetworkMessage(MessagePayload);
    m_pMessage_CounterFrame = new NetworkMessage(MessagePayload);
    m_pMessage_TimerFrame = new NetworkMessage(MessagePayload);
    // With nothing left on the countdown, the first enabled EndFrame sends at once instead of
    // after five seconds.
    m_SnapshotCountdown = 0.0f;
    m_FrameCount = 0;
    // No host-communication profiler exists here, so it gets no buffer.
    WIIPROFILER_Init(nullptr, 0);
    ProfilerProbes::Instance().SetEnabled(IsEnabled());
    m_Initialized = true;
}

void ProfilerSystem::Uninit()
{
    if (!m_Initialized)
        return;
    ResourceSystem::Instance()->RemoveResource(this);
    Resource::Uninit();
    m_Filenames.UnInit();
    // Goes before the array is freed, since its keys are pointers into that array.
    m_PackedAllocSigsTable.UnInit();
    VQfree(m_pPackedAllocSigs);
    m_pPackedAllocSigs = nullptr;
    m_PackedAllocSigs_Count = 0;
    m_PackedAllocSigs_Used = 0;
    delete m_pMessage_AllocTrackerFrame;
    delete m_pMessage_CounterFrame;
    delete m_pMessage_TimerFrame;
    m_pMessage_AllocTrackerFrame = nullptr;
    m_pMessage_CounterFrame = nullptr;
    m_pMessage_TimerFrame = nullptr;
    // Makes a second Uninit return at once.
    m_Initialized = false;
}

bool ProfilerSystem::IsEnabled() const
{
    return s_Enabled.GetValue();
}

void ProfilerSystem::Enable(bool enabled)
{
    s_Enabled.SetValue(enabled);
    // Passed on at once, so the probes need not wait for the next BeginFrame to follow the new
    // setting.
    ProfilerProbes::Instance().SetEnabled(enabled);
}

void ProfilerSystem::BeginFrame()
{
    if (!m_Initialized)
        return;
    // EndFrame reads this sample, so the snapshot interval adds up the time from here to there and
    // not the time between two frames.
    m_FrameTimer.StartSample();
    // The tools may have set the registry value directly; the probes follow it from this frame.
    ProfilerProbes::Instance().SetEnabled(IsEnabled());
    ProfilerProbes::Instance().ResetFrame();
    WIIPROFILER_MarkFrameBegin();
}

void ProfilerSystem::EndFrame()
{
    if (!m_Initialized)
        return;
    // Counts disabled frames too.
    ++m_FrameCount;
    // Stands before the enabled test, so memory stats can be printed while the profiler is off.
    if (s_PrintMemoryStats.GetValue())
    {
        s_PrintMemoryStats.SetValue(false);
        PrintMemoryStats();
    }
    if (!IsEnabled())
    {
        // The first frames then leave at the end of the first enabled frame.
        m_SnapshotCountdown = 0.0f;
        return;
    }

    // The three counts are read and then reset together, so in a run of enabled frames each value
    // covers one frame. Disabled frames return before this and leave the counts running.
    MemoryManager& memory = MemoryManager::Instance();
    SetUIntCounter("MemoryManager\\MallocCount", memory.Counter_GetMallocCount());
    SetUIntCounter("MemoryManager\\ReallocCount", memory.Counter_GetReallocCount());
    SetUIntCounter("MemoryManager\\FreeCount", memory.Counter_GetFreeCount());
    memory.Counter_Reset();

    // With frames of 16 ms, 312 of them take off 4.992 seconds and the 313th brings the countdown
    // below zero.
    m_SnapshotCountdown -= m_FrameTimer.TestSample();
    if (m_SnapshotCountdown <= 0.0f)
    {
        SendFrames();
        // Set anew rather than added to, so a very long frame causes one send and not several in a
        // row to catch up.
        m_SnapshotCountdown = kSnapshotSeconds;
    }
}

void ProfilerSystem::PrintMemoryStats()
{
    StatusPrintf(SU_Engine, SI_Info, "\n----------------------------\n");
    StatusPrintf(SU_Engine, SI_Info, "Profiler:  Memory Stats\n\n");
    MemoryManager& memory = MemoryManager::Instance();
    for (unsigned int i = 0; i < memory.GetNumHeaps(); ++i)
    {
        Heap* pHeap = memory.GetHeap(i);
        Heap::Stats stats;
        // The lock covers only the copy into stats; the printing below works from that copy and
        // does not hold up the heap's users.
        pHeap->Lock();
        pHeap->GetStats(&stats);
        pHeap->Unlock();
        StatusPrintf(SU_Engine, SI_Info, "Heap '%s'\n", pHeap->GetName());
        // The casts match %10d, which reads an int; a wider argument would upset the variadic
        // call.
        StatusPrintf(SU_Engine, SI_Info, "   Size Used:\t\t\t%10d\n", static_cast<int>(stats.m_SizeUsed));
        StatusPrintf(SU_Engine, SI_Info, "   Size Free:\t\t\t%10d\n", static_cast<int>(stats.m_SizeFree));
        StatusPrintf(SU_Engine, SI_Info, "   Blocks Used:\t\t\t%10d\n", static_cast<int>(stats.m_NumUsedBlocks));
        StatusPrintf(SU_Engine, SI_Info, "   Blocks Free:\t\t\t%10d\n", static_cast<int>(stats.m_NumFreeBlocks));
        StatusPrintf(SU_Engine, SI_Info, "   Largest FreeBlock:\t\t%10d\n",
                     static_cast<int>(stats.m_SizeLargestFreeBlock));
        for (int b = 0; b < stats.m_BlockAllocators_Count; ++b)
        {
            const Heap::Stats::BlockAllocator& block = stats.m_BlockAllocators[b];
            StatusPrintf(SU_Engine, SI_Info, "   %3d Block Allocator:\n", static_cast<int>(block.m_BlockSize));
            StatusPrintf(SU_Engine, SI_Info, "      Blocks Total:\t\t%10d\n", static_cast<int>(block.m_BlockCount));
            StatusPrintf(SU_Engine, SI_Info, "      Blocks Used:\t\t%10d\n", static_cast<int>(block.m_BlockAllocCount));
            StatusPrintf(SU_Engine, SI_Info, "      Blocks Overflowed:\t%10d\n",
                         static_cast<int>(block.m_BlockOverflowCount));
        }
    }
    StatusPrintf(SU_Engine, SI_Info, "----------------------------\n\n");
}

void ProfilerSystem::SendFrames()
{
    RealtimePreviewSystem* pLink = RealtimePreviewSystem::Instance();
    // Each frame is built only while connected: a frame is never queued for a later connection.
    if (pLink->IsConnected())
        pLink->Send(BuildCounterFrame());
    // Asked again before each frame because the link may have dropped since the last one. This
    // also saves walking the allocations for nobody.
    if (pLink->IsConnected())
        pLink->Send(BuildAllocTrackerFrame());
    if (pLink->IsConnected())
        pLink->Send(BuildTimerFrame());
}

// Layout: frame number, number of counters, then name, type and value of each counter. The number
// is written before the walk, so it has to match what EnumNext then delivers.
NetworkMessage* ProfilerSystem::BuildCounterFrame()
{
    // A message that outgrows its buffer allocates from the thread's current heap, and the scope
    // makes that "Debug".
    AllocationScope scope("Debug", "ProfilerSystem::CounterFrame");
    NetworkMessage* pMessage = m_pMessage_CounterFrame;
    // Keeps the capacity reached earlier, so a frame no larger than a previous one needs no
    // allocation.
    pMessage->Clear();
    pMessage->SetName("Profiler_CounterFrame");
    // Sends frame number 0 when there is no engine.
    pMessage->Add(Engine::Instance() ? Engine::Instance()->GetCurrentFrame() : 0u);
    pMessage->Add(ProfilerCounter::GetNumCounters());
    ProfilerCounter::EnumReset();
    while (ProfilerCounter* pCounter = ProfilerCounter::EnumNext())
    {
        pMessage->AddString(pCounter->GetName());
        pMessage->Add(static_cast<int>(pCounter->GetDataType()));
        AddCounterValue(pMessage, pCounter);
    }
    return pMessage;
}

// Layout: frame number, number of timers, then for each timer its name, sample count and total,
// minimum and maximum sample time. As with the counters, the number written first must match the
// walk.
NetworkMessage* ProfilerSystem::BuildTimerFrame()
{
    AllocationScope scope("Debug", "ProfilerSystem::TimerFrame");
    NetworkMessage* pMessage = m_pMessage_TimerFrame;
    pMessage->Clear();
    pMessage->SetName("Profiler_TimerFrame");
    pMessage->Add(Engine::Instance() ? Engine::Instance()->GetCurrentFrame() : 0u);
    pMessage->Add(ProfilerTimer::GetNumTimers());
    ProfilerTimer::EnumReset();
    while (ProfilerTimer* pTimer = ProfilerTimer::EnumNext())
    {
        pMessage->AddString(pTimer->GetName());
        pMessage->Add(static_cast<unsigned int>(pTimer->GetSampleCount()));
        pMessage->Add(pTimer->GetTotalSampleTime());
        pMessage->Add(pTimer->GetMinSampleTime());
        pMessage->Add(pTimer->GetMaxSampleTime());
    }
    return pMessage;
}

// Gives 0 for no file, a number from 1 up for a file, and -1 when a new file finds the table full.
// Files a, b, a in that order get 1, 2, 1. A file already in the table is still found when it is
// full.
int ProfilerSystem::FileID(const char* pFile)
{
    if (!pFile)
        return 0;
    int* pID = nullptr;
    if (m_Filenames.GetAsPointer(pFile, &pID))
        return *pID;
    // Nodes were reserved for this many names; one more could make the table allocate during the
    // walk over the allocations.
    if (m_Filenames.GetSize() >= MaxFilenames)
        return -1;
    m_Filenames.Add(pFile, m_NextUniqueFileID);
    return m_NextUniqueFileID++;
}

// Call with the memory manager locked. Nothing in here may allocate or free, since that would
// change the list being walked, so the results go into storage that is already there.
void ProfilerSystem::TakeSnapshot()
{
    m_Filenames.Clear();
    // Emptied before the array is refilled, because the old keys point at entries that are about
    // to be overwritten.
    m_PackedAllocSigsTable.Clear();
    m_NextUniqueFileID = 1;
    m_PackedAllocSigs_Used = 0;
    m_HeapSnapshots_Count = 0;

    MemoryManager& memory = MemoryManager::Instance();
    memory.AllocSig_EnumReset();
    while (AllocSig* pSig = memory.AllocSig_EnumNext())
    {
        const int fileID = FileID(pSig->m_pFile);
        // Without a file id the allocation cannot be described, so it is left out of the frame
        // altogether.
        if (fileID < 0)
            continue;
        const ProfilerAllocTracker* pTracker = static_cast<const ProfilerAllocTracker*>(pSig->m_pUserData);
        PackedAllocSig packed;
        packed.m_AllocTrackerID = pTracker ? pTracker->GetID() : UntrackedID;
        // -1 stands for "no heap", here and for the actual heap.
        packed.m_RequestedHeapID = pSig->m_pRequestedHeap ? pSig->m_pRequestedHeap->GetHeapID() : -1;
        packed.m_ActualHeapID = pSig->m_pActualHeap ? pSig->m_pActualHeap->GetHeapID() : -1;
        packed.m_FileID = fileID;
        packed.m_Line = pSig->m_Line;
        packed.m_RequestedSize = static_cast<uint32_t>(pSig->m_RequestedSize);
        packed.m_ActualSize = static_cast<uint32_t>(pSig->m_ActualSize);

        int* pCount = nullptr;
        // The key is the address of a local, so a hit depends on the table comparing what the keys
        // point to. Three allocations with equal values and one different give two entries, with
        // counts 3 and 1.
        if (m_PackedAllocSigsTable.GetAsPointer(&packed, &pCount))
        {
            ++*pCount;
            continue;
        }
        // A full array leaves the allocation out; the stored signatures keep exact counts.
        if (m_PackedAllocSigs_Used >= m_PackedAllocSigs_Count || m_PackedAllocSigs_Used >= m_SignatureLimit)
            continue;
        // The table keeps the pointer, so the key must be the array's copy: packed is gone after
        // this pass.
        PackedAllocSig* pStored = &m_pPackedAllocSigs[m_PackedAllocSigs_Used++];
        *pStored = packed;
        m_PackedAllocSigsTable.Add(pStored, 1);
    }

    for (unsigned int i = 0; i < memory.GetNumHeaps() && i < MemoryManager::MAX_HEAPS; ++i)
    {
        Heap* pHeap = memory.GetHeap(i);
        HeapSnapshot& snapshot = m_HeapSnapshots[m_HeapSnapshots_Count++];
        Heap::Stats stats;
        // Held across the stats and the sizes so that the figures of one heap belong to the same
        // moment.
        pHeap->Lock();
        pHeap->GetStats(&stats);
        snapshot.m_ID = pHeap->GetHeapID();
        std::strncpy(snapshot.m_Name, pHeap->GetName(), sizeof(snapshot.m_Name) - 1);
        // strncpy writes no NUL when the name fills the field, so the last byte is set by hand and
        // a long name is cut.
        snapshot.m_Name[sizeof(snapshot.m_Name) - 1] = '\0';
        snapshot.m_Size = static_cast<uint32_t>(pHeap->GetSize());
        snapshot.m_HeaderSize = static_cast<uint32_t>(pHeap->GetSizeHeader());
        pHeap->Unlock();
        snapshot.m_SizeUsed = static_cast<uint32_t>(stats.m_SizeUsed);
        snapshot.m_SizeFree = static_cast<uint32_t>(stats.m_SizeFree);
        snapshot.m_PeakSizeUsed = static_cast<uint32_t>(stats.m_PeakSizeUsed);
        snapshot.m_NumUsedBlocks = stats.m_NumUsedBlocks;
        snapshot.m_NumFreeBlocks = stats.m_NumFreeBlocks;
        snapshot.m_SizeLargestFreeBlock = static_cast<uint32_t>(stats.m_SizeLargestFreeBlock);
    }
}

// After the frame number come four lists, each led by its count: trackers, heaps, file names and
// signatures. Signatures refer to the other three by id, so a reader that takes the packet in
// order already knows those when it gets to them.
NetworkMessage* ProfilerSystem::BuildAllocTrackerFrame()
{
    AllocationScope scope("Debug", "ProfilerSystem::AllocTrackerFrame");
    NetworkMessage* pMessage = m_pMessage_AllocTrackerFrame;
    pMessage->Clear();
    pMessage->SetName("Profiler_AllocTrackerFrame");
    pMessage->Add(Engine::Instance() ? Engine::Instance()->GetCurrentFrame() : 0u);
    pMessage->Add(ProfilerAllocTracker::GetNumAllocTrackers());
    ProfilerAllocTracker::EnumReset();
    while (ProfilerAllocTracker* pTracker = ProfilerAllocTracker::EnumNext())
    {
        pMessage->Add(pTracker->GetID());
        pMessage->Add(pTracker->GetParentID());
        pMessage->AddString(pTracker->GetName());
    }

    // Only the walk holds the lock: growing the message inside it would allocate while the live
    // list is read.
    MemoryManager& memory = MemoryManager::Instance();
    memory.Lock();
    TakeSnapshot();
    memory.Unlock();

    // From here on only the snapshot's own copies are read, so allocations made by growing the
    // message cannot alter the figures being sent.
    pMessage->Add(static_cast<int>(m_HeapSnapshots_Count));
    for (unsigned int i = 0; i < m_HeapSnapshots_Count; ++i)
    {
        const HeapSnapshot& heap = m_HeapSnapshots[i];
        // The id is cut to one byte by the cast.
        pMessage->Add(static_cast<char>(heap.m_ID));
        pMessage->AddString(heap.m_Name);
        // The order in this array is the order on the wire, 32 bytes in all. A field added here
        // also needs the count in the Add below raised.
        const unsigned int values[] = {heap.m_Size,          heap.m_HeaderSize,          heap.m_SizeUsed,
                                       heap.m_SizeFree,      heap.m_PeakSizeUsed,        heap.m_NumUsedBlocks,
                                       heap.m_NumFreeBlocks, heap.m_SizeLargestFreeBlock};
        pMessage->Add(values, 8);
    }

    // The loop below must write exactly this many names, so it runs to the same GetSize.
    pMessage->Add(m_Filenames.GetSize());
    // Ids were handed out in walk order; the frame lists them in that order.
    const char* pNames[MaxFilenames] = {};
    const char* pName = nullptr;
    int id = 0;
    m_Filenames.EnumReset();
    while (m_Filenames.EnumNext(&pName, &id))
    {
        // Id 1 goes to slot 0 and id 3 to slot 2; the range test keeps a stray id from writing
        // outside pNames.
        if (id >= 1 && id <= MaxFilenames)
            pNames[id - 1] = pName;
    }
    for (int i = 0; i < m_Filenames.GetSize(); ++i)
    {
        // Turns the slot back into its id. An empty slot still sends an empty name, so the number
        // of entries agrees with the count.
        pMessage->Add(i + 1);
        pMessage->AddString(pNames[i] ? pNames[i] : "");
    }

    pMessage->Add(static_cast<int>(m_PackedAllocSigs_Used));
    for (unsigned int i = 0; i < m_PackedAllocSigs_Used; ++i)
    {
        PackedAllocSig* pSig = &m_pPackedAllocSigs[i];
        int count = 0;
        // The array holds only the signature; how often it occurred is kept in the table under
        // that entry's address.
        m_PackedAllocSigsTable.Get(pSig, &count);
        pMessage->Add(pSig->m_AllocTrackerID);
        // The heap ids take one byte each, and the -1 for "no heap" becomes 0xFF. From here the
        // record is 22 bytes: two heap ids, then file id, line, two sizes and the count at 4 bytes
        // each.
        pMessage->Add(static_cast<char>(pSig->m_RequestedHeapID));
        pMessage->Add(static_cast<char>(pSig->m_ActualHeapID));
        const int ints[] = {pSig->m_FileID, pSig->m_Line};
        pMessage->Add(ints, 2);
        const unsigned int sizes[] = {pSig->m_RequestedSize, pSig->m_ActualSize};
        pMessage->Add(sizes, 2);
        pMessage->Add(count);
    }
    return pMessage;
}
