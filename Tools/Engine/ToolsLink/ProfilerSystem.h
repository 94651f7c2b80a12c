#pragma once
// Turns the engine's profiler probes into frames for the PC tools: each frame it resets the
// per-frame probes, on request logs a memory report once, and while profiling is enabled and the
// tools link is connected sends, every 5 seconds of frame time, the counters, a snapshot of the
// heaps and of every live allocation grouped by signature, and the timers. Main thread only.
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Timer.h"

#include <cstdint>

class NetworkMessage;
class StringRef;

/// One allocation signature of the snapshot. Tables key such records by pointer but hash and
/// compare their contents.
struct PackedAllocSig
{
    int m_AllocTrackerID;
    signed char m_RequestedHeapID;
    signed char m_ActualHeapID;
    int m_FileID;
    int m_Line;
    /// 32 bits, as on the console, so sizes go out as they were held.
    uint32_t m_RequestedSize;
    uint32_t m_ActualSize;

    bool operator==(const PackedAllocSig& other) const
    {
        return m_AllocTrackerID == other.m_AllocTrackerID && m_RequestedHeapID == other.m_RequestedHeapID &&
               m_ActualHeapID == other.m_ActualHeapID && m_FileID == other.m_FileID && m_Line == other.m_Line &&
               m_RequestedSize == other.m_RequestedSize && m_ActualSize == other.m_ActualSize;
    }
};

/// The integer mix of the 32-bit sum of line, tracker id, requested size and file id; equal
/// records (not equal pointers) are the same key.
template <> struct StandardHash<PackedAllocSig*>
{
    static unsigned int Hash(const PackedAllocSig* pSig)
    {
        uint32_t sum = static_cast<uint32_t>(pSig->m_Line) + static_cast<uint32_t>(pSig->m_AllocTrackerID) +
                       pSig->m_RequestedSize + static_cast<uint32_t>(pSig->m_FileID);
        return HashPolicy::MixInt<false>(sum);
    }
    static int Compare(const PackedAllocSig* pA, const PackedAllocSig* pB) { return *pA == *pB; }
};

class ProfilerSystem : public SystemResource
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    enum
    {
        MessagePayload = 0x4000,
        FilenamesCapacity = 1024,
        /// Distinct source files one snapshot names; allocations from further files are left out,
        /// since the walk under the memory manager's lock may not allocate.
        MaxFilenames = 4096,
        SignatureTableCapacity = 100000,
        /// Allocations made under no tracker.
        UntrackedID = 2,
    };

    /// Made on first use in static storage; never destroyed.
    static ProfilerSystem* Instance();

    /// Adds the resource "ProfilerSystem" to the resource system and, in the heap "Debug", makes
    /// the probes' registries, the tables, the signature array and the three messages.
    void Init();
    /// Removes the resource and releases what Init made.
    void Uninit();
    /// First in every engine frame: starts the frame timer and resets the per-frame probes.
    void BeginFrame();
    /// Last in every engine frame: the memory report, the memory counters and the countdown.
    void EndFrame();

    /// The registry value `Enabled` under `Profiler`.
    bool IsEnabled() const;
    void Enable(bool enabled);

    /// Frames closed since Init.
    unsigned int GetFrameCount() const { return m_FrameCount; }
    /// Seconds left before the next three frames.
    float GetSnapshotCountdown() const { return m_SnapshotCountdown; }

    /// Builds the three frames into the messages without sending them; for the benchmark and tests.
    NetworkMessage* BuildCounterFrame();
    NetworkMessage* BuildAllocTrackerFrame();
    NetworkMessage* BuildTimerFrame();

    /// Test control: stores at most `count` signatures per snapshot (never more than the array).
    void SetSignatureLimitForTest(unsigned int count) { m_SignatureLimit = count; }

private:
    ProfilerSystem();

    struct HeapSnapshot
    {
        signed char m_ID;
        char m_Name[Heap::MAX_NAME];
        uint32_t m_Size;
        uint32_t m_HeaderSize;
        uint32_t m_SizeUsed;
        uint32_t m_SizeFree;
        uint32_t m_PeakSizeUsed;
        uint32_t m_NumUsedBlocks;
        uint32_t m_NumFreeBlocks;
        uint32_t m_SizeLargestFreeBlock;
    };

    void PrintMemoryStats();
    void SendFrames();
    /// Under the memory manager's lock: fills the signature array and table, the file table and the
    /// heap snapshots, allocating nothing.
    void TakeSnapshot();
    int FileID(const char* pFile);

    ContainerHashTable<const char*, int, NoCaseHash<const char*>> m_Filenames;
    ContainerHashTable<PackedAllocSig*, int> m_PackedAllocSigsTable;
    unsigned int m_PackedAllocSigs_Count;
    unsigned int m_PackedAllocSigs_Used;
    PackedAllocSig* m_pPackedAllocSigs;
    float m_SnapshotCountdown;
    int m_NextUniqueFileID;
    NetworkMessage* m_pMessage_AllocTrackerFrame;
    NetworkMessage* m_pMessage_CounterFrame;
    NetworkMessage* m_pMessage_TimerFrame;
    Timer m_FrameTimer;
    HeapSnapshot m_HeapSnapshots[MemoryManager::MAX_HEAPS];
    unsigned int m_HeapSnapshots_Count;
    unsigned int m_FrameCount;
    unsigned int m_SignatureLimit;
    bool m_Initialized;
};
