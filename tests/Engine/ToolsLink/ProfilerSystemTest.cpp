/*
 * Checks the profiler's periodic snapshots by running engine frames on a hand-driven clock while a
 * loopback peer plays the tools. Connect joins the link to m_Peer on the host clock, Frame moves
 * the manual clock between BeginFrame and EndFrame, and a ToolsLinkTap or the peer then shows
 * which packets that frame caused. Payloads carry no field tags, so Reader and DecodeAllocFrame
 * must consume them in exactly the order the engine writes them. Lines the engine logs collect in
 * s_Log. The fixture at the end needs no link: it tests how allocation signatures behave as hash
 * keys.
 */
#include "Tools/Engine/ToolsLink/ProfilerSystem.h"

#include "Platform/Console/OS.h"
#include "Platform/Console/SO.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Network.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewResource.h"
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"
#include "tests/Engine/ToolsLink/ToolsLinkFixture.h"
#include "tests/Engine/ToolsLink/ToolsPeer.h"
#include "tests/Support/RegistrySnapshot.h"
#include "tests/Support/ResourceSystemReset.h"
#include "tests/Support/ToolsLinkTap.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// Global because the console hook is a plain function pointer and can carry no object; SetUp
// empties it before each test.
std::vector<std::string> s_Log;

// Stores the line and passes nothing to the link, so no console packet mixes with the frames that
// the ordering test compares exactly.
void RecordLine(const char* pText)
{
    s_Log.push_back(pText);
}

// The order matters: the ordering test compares the names arriving at the peer with this array
// element by element.
const char* const kFrames[] = {"Profiler_CounterFrame", "Profiler_AllocTrackerFrame", "Profiler_TimerFrame"};

/// Reads a payload of the tools' codec field by field.
struct Reader
{
    // Copies the payload, so a Reader may be built from a temporary vector and outlive it.
    explicit Reader(const std::vector<uint8_t>& payload) : m_Payload(payload) {}
    // With fewer than four bytes left the codec answers 0 and leaves m_Pos where it is, so a short
    // payload yields zeros and not a read past the end.
    int Int() { return PeerCodec::GetInt(m_Payload, &m_Pos); }
    unsigned int UInt() { return static_cast<unsigned int>(Int()); }
    float Float()
    {
        // The bits are moved, not converted: 1.5f travels as 0x3FC00000, and a plain cast of that
        // integer would give 1069547520.
        unsigned int bits = UInt();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // One signed byte; at the end of the payload it gives 0 and does not move.
    signed char Char() { return m_Pos < m_Payload.size() ? static_cast<signed char>(m_Payload[m_Pos++]) : 0; }
    std::string String() { return PeerCodec::GetString(m_Payload, &m_Pos); }
    // Exact on purpose. A string without its NUL pushes m_Pos one beyond the size, because
    // GetString steps over the terminator either way, and that counts as not at the end.
    bool AtEnd() const { return m_Pos == m_Payload.size(); }

    std::vector<uint8_t> m_Payload;
    size_t m_Pos = 0;
};

// One entry of the frame's signature list. m_Count tells how many live allocations share the
// values before it; m_File is 0 for an allocation made without a file name.
struct DecodedSig
{
    int m_Tracker;
    signed char m_RequestedHeap;
    signed char m_ActualHeap;
    int m_File;
    int m_Line;
    unsigned int m_RequestedSize;
    unsigned int m_ActualSize;
    int m_Count;
};

// Trackers and files keep their ids because signatures refer to them by id. For heaps only the
// names are kept, which is enough to compare their number.
struct AllocFrame
{
    std::vector<std::pair<int, std::string>> m_Trackers;
    std::vector<std::string> m_Heaps;
    std::vector<std::pair<int, std::string>> m_Files;
    std::vector<DecodedSig> m_Sigs;

    // Ignores case because the frame names a file as the walk met it first, which may be any
    // spelling in use. A missing name gives -1, which no listed file carries since their ids count
    // from 1.
    int FileID(const char* pName) const
    {
        for (const auto& file : m_Files)
            if (strcasecmp(file.second.c_str(), pName) == 0)
                return file.first;
        return -1;
    }
    // Returns every match so that a test can demand exactly one: two entries for the same file and
    // line would show that equal allocations were not merged.
    std::vector<DecodedSig> AtLine(int fileID, int line) const
    {
        std::vector<DecodedSig> found;
        for (const DecodedSig& sig : m_Sigs)
            if (sig.m_File == fileID && sig.m_Line == line)
                found.push_back(sig);
        return found;
    }
};

// GetPacketSize counts the header too, so the payload runs from HeaderSize up to the packet size,
// not for that many bytes after the header.
std::vector<uint8_t> Payload(const NetworkMessage* pMessage)
{
    const uint8_t* pBytes = pMessage->GetStream().GetBytes();
    return std::vector<uint8_t>(pBytes + NetworkMessage::HeaderSize, pBytes + pMessage->GetPacketSize());
}

// Reads one leading value, then four lists, each with its count in front: trackers, heaps, files,
// signatures. Values the tests don't use are still read, since skipping one would shift every
// field after it.
AllocFrame DecodeAllocFrame(const std::vector<uint8_t>& payload)
{
    AllocFrame frame;
    Reader reader(payload);
    reader.UInt();
    const int trackers = reader.Int();
    for (int i = 0; i < trackers; ++i)
    {
        const int id = reader.Int();
        reader.Int();
        frame.m_Trackers.emplace_back(id, reader.String());
    }
    const int heaps = reader.Int();
    for (int i = 0; i < heaps; ++i)
    {
        reader.Char();
        frame.m_Heaps.push_back(reader.String());
        // Eight four-byte values follow each heap's name. They are read just to reach the next
        // heap; one too few here would make the next name start four bytes early.
        for (int v = 0; v < 8; ++v)
            reader.UInt();
    }
    const int files = reader.Int();
    for (int i = 0; i < files; ++i)
    {
        const int id = reader.Int();
        frame.m_Files.emplace_back(id, reader.String());
    }
    const int sigs = reader.Int();
    for (int i = 0; i < sigs; ++i)
    {
        DecodedSig sig;
        sig.m_Tracker = reader.Int();
        sig.m_RequestedHeap = reader.Char();
        sig.m_ActualHeap = reader.Char();
        sig.m_File = reader.Int();
        sig.m_Line = reader.Int();
        sig.m_RequestedSize = reader.UInt();
        sig.m_ActualSize = reader.UInt();
        sig.m_Count = reader.Int();
        frame.m_Sigs.push_back(sig);
    }
    // Bytes left over mean that the engine's layout and this reader disagree, even if the fields a
    // test looks at happened to decode well.
    EXPECT_TRUE(reader.AtEnd());
    return frame;
}

class ProfilerSystemTest : public ToolsLinkFixture
{
protected:
    // The registry snapshot comes before the first write to a "Debug" value, so that TearDown can
    // put the old values back. m_Peer is a member and already exists here, which is how its port
    // can go into the registry. The manual clock is on before the profiler's Init, so the profiler
    // starts on the time that Frame will advance.
    void SetUp() override
    {
        ToolsLinkFixture::SetUp();
        m_Registry.Take();
        StartLinkSystems();
        ProfilerSystem::Register();
        Network::Instance().Init();
        s_Log.clear();
        m_SavedHook = g_DebugHooks.m_pSendConsoleMessage;
        g_DebugHooks.m_pSendConsoleMessage = &RecordLine;
        Debug("EnableRealtimePreview")->SetValue(true);
        Debug("ToolsHostname")->SetValue("127.0.0.1");
        Debug("ToolsPort")->SetValue(static_cast<int>(m_Peer.GetPort()));
        OSTestSetManualClock(TRUE);
        Profiler()->Init();
    }
    void TearDown() override
    {
        Profiler()->Enable(false);
        // Lifts the limit again, so that the 1 set by the full-array test does not outlast it.
        Profiler()->SetSignatureLimitForTest(0xFFFFFFFFu);
        Profiler()->Uninit();
        // The clock is process-wide; left in manual mode it would stand still for whatever runs
        // next and waits on time.
        OSTestSetManualClock(FALSE);
        Link()->Uninit();
        g_DebugHooks.m_pSendConsoleMessage = m_SavedHook;
        StopLinkSystems();
        m_Registry.Restore();
    }

    static ProfilerSystem* Profiler() { return ProfilerSystem::Instance(); }
    static RealtimePreviewSystem* Link() { return RealtimePreviewSystem::Instance(); }
    static RegistryHandle* Debug(const char* pName) { return Registry::Instance()->AllocHandle("Debug", pName); }

    /// On the host clock: the link's connection attempts wait on it.
    void Connect()
    {
        OSTestSetManualClock(FALSE);
        Link()->Init();
        // Waiting for a first packet, not just for the accept, proves that the link has finished
        // connecting and can send. The packets taken here are thrown away.
        ASSERT_TRUE(PollUntil(
            [&]
            {
                Link()->Tick(0.016f);
                return m_Peer.TryAccept() && !m_Peer.TakePackets().empty();
            }));
        OSTestSetManualClock(TRUE);
        ASSERT_TRUE(Link()->IsConnected());
    }

    /// One engine frame of the given length on the manual clock.
    void Frame(float seconds)
    {
        // Time has to pass between the two calls: the snapshot countdown is worked off by frame
        // length, and a frame of no length would not move it. Frame(0.25f) advances OS_TIMER_CLOCK
        // / 4 ticks.
        Profiler()->BeginFrame();
        OSTestAdvanceTime(static_cast<OSTime>(static_cast<double>(seconds) * OS_TIMER_CLOCK));
        Profiler()->EndFrame();
    }

    // Names come out grouped in the order of kFrames, not in the order of sending, so the result
    // serves for "none" and "how many"; the order itself is checked at the peer.
    std::vector<std::string> SentFrames(const ToolsLinkTap& tap) const
    {
        std::vector<std::string> names;
        for (const char* pName : kFrames)
            for (int i = 0; i < tap.GetSentCount(pName); ++i)
                names.push_back(pName);
        return names;
    }

    ToolsPeer m_Peer;
    RegistrySnapshot m_Registry;
    void (*m_SavedHook)(const char*) = nullptr;
};

TEST_F(ProfilerSystemTest, WhileDisabledNoFrameLeavesAndTheCountdownStaysAtZero)
{
    Connect();
    ToolsLinkTap tap;
    // 400 frames of 0.05 s make 20 s, four times the interval at which an enabled profiler sends.
    for (int i = 0; i < 400; ++i)
        Frame(0.05f);
    EXPECT_TRUE(SentFrames(tap).empty());
    EXPECT_EQ(0.0f, Profiler()->GetSnapshotCountdown());
}

TEST_F(ProfilerSystemTest, EnablingSendsTheThreeFramesInOrderAtTheEndOfThatFrameThenEveryFiveSeconds)
{
    Connect();
    // Clears what followed the connection, because the names collected below must equal the three
    // frames and nothing more.
    m_Peer.TakePackets();
    Frame(0.1f);
    // Enabled between two frames with the countdown at 0, so the snapshot is due at the end of the
    // very next frame, which then sets the countdown to 5.
    Profiler()->Enable(true);
    EXPECT_TRUE(ProfilerProbes::Instance().IsEnabled());
    ToolsLinkTap tap;
    Frame(0.1f);
    EXPECT_EQ(1, tap.GetSentCount("Profiler_CounterFrame"));
    EXPECT_EQ(1, tap.GetSentCount("Profiler_AllocTrackerFrame"));
    EXPECT_EQ(1, tap.GetSentCount("Profiler_TimerFrame"));
    EXPECT_EQ(5.0f, Profiler()->GetSnapshotCountdown());

    // They reach the tools in that order.
    std::vector<std::string> names;
    ASSERT_TRUE(PollUntil(
        [&]
        {
            Link()->Tick(0.016f);
            for (const PeerCodec::Packet& packet : m_Peer.TakePackets())
                names.push_back(packet.m_Name);
            return names.size() >= 3;
        }));
    EXPECT_EQ(std::vector<std::string>(kFrames, kFrames + 3), names);

    // 4.75 s of frames send nothing; the frame that reaches 5 s sends all three again.
    tap.Clear();
    // A quarter is exact in binary, so nineteen frames add up to 4.75 without the rounding drift
    // that steps of 0.1 would bring so close to the limit.
    for (int i = 0; i < 19; ++i)
        Frame(0.25f);
    EXPECT_TRUE(SentFrames(tap).empty());
    Frame(0.25f);
    EXPECT_EQ(3u, SentFrames(tap).size());
}

TEST_F(ProfilerSystemTest, WhileDisconnectedTheCountdownRestartsWithoutSending)
{
    ToolsLinkTap tap;
    Profiler()->Enable(true);
    Frame(0.1f);
    EXPECT_EQ(5.0f, Profiler()->GetSnapshotCountdown());
    // Twenty frames of 0.25 s use up the 5 s exactly. Reading 5 again afterwards shows that the
    // countdown ran out and restarted though there was no peer to send to.
    for (int i = 0; i < 20; ++i)
        Frame(0.25f);
    EXPECT_EQ(5.0f, Profiler()->GetSnapshotCountdown());
    EXPECT_TRUE(SentFrames(tap).empty());
}

TEST_F(ProfilerSystemTest, TheCounterFrameCarriesEveryTypeAndTheMemoryCounts)
{
    // Each counter gets its type before its value. The bool and the vector are given no value, so
    // the frame must show them as zeros.
    ProfilerCounter* pInt = ProfilerCounter::GetCounter("Test\\Int");
    pInt->SetDataType(ProfilerCounter::DataType_Int);
    pInt->SetValue(-7);
    ProfilerCounter* pFloat = ProfilerCounter::GetCounter("Test\\Float");
    pFloat->SetDataType(ProfilerCounter::DataType_Float);
    pFloat->SetValue(1.5f);
    ProfilerCounter* pBool = ProfilerCounter::GetCounter("Test\\Bool");
    pBool->SetDataType(ProfilerCounter::DataType_Bool);
    ProfilerCounter* pVector = ProfilerCounter::GetCounter("Test\\Vector");
    pVector->SetDataType(ProfilerCounter::DataType_Vector);
    ProfilerCounter* pMatrix = ProfilerCounter::GetCounter("Test\\Matrix");
    pMatrix->SetDataType(ProfilerCounter::DataType_Matrix);
    pMatrix->SetValue(Math::IdentityMatrix);

    Connect();
    Profiler()->Enable(true);
    ToolsLinkTap tap;
    Frame(0.1f);
    Reader reader(tap.GetLastPayload("Profiler_CounterFrame"));
    reader.UInt();
    const int count = reader.Int();
    EXPECT_EQ(ProfilerCounter::GetNumCounters(), count);
    int seen = 0;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = reader.String();
        const int type = reader.Int();
        SCOPED_TRACE(name);
        // The type decides how many bytes follow the name: one int, one float, four floats, twelve
        // floats or a string. Reading the wrong amount for one counter would garble all names
        // behind it.
        switch (type)
        {
        case ProfilerCounter::DataType_Bool:
        case ProfilerCounter::DataType_Int:
        case ProfilerCounter::DataType_UInt:
        {
            const int value = reader.Int();
            if (name == "Test\\Int")
            {
                EXPECT_EQ(-7, value);
                ++seen;
            }
            if (name == "Test\\Bool")
            {
                EXPECT_EQ(0, value);
                ++seen;
            }
            // Counted since the last frame's reset: this frame at least made the frames' messages.
            if (name == "MemoryManager\\MallocCount")
            {
                EXPECT_EQ(ProfilerCounter::DataType_UInt, type);
                ++seen;
            }
            break;
        }
        case ProfilerCounter::DataType_Float:
        {
            const float value = reader.Float();
            if (name == "Test\\Float")
            {
                EXPECT_EQ(1.5f, value);
                ++seen;
            }
            break;
        }
        case ProfilerCounter::DataType_Vector:
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(0.0f, reader.Float());
            seen += name == "Test\\Vector" ? 1 : 0;
            break;
        case ProfilerCounter::DataType_Matrix:
        {
            // A matrix travels as twelve floats. The identity reads as four groups of three: 1 0
            // 0, 0 1 0, 0 0 1, and a last group of zeros.
            float values[12];
            for (float& value : values)
                value = reader.Float();
            if (name == "Test\\Matrix")
            {
                const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
                for (int c = 0; c < 12; ++c)
                    EXPECT_EQ(identity[c], values[c]) << c;
                ++seen;
            }
            break;
        }
        case ProfilerCounter::DataType_ResourceID:
        case ProfilerCounter::DataType_String:
            reader.String();
            break;
        default:
            break;
        }
    }
    // Int, Bool, Float, Vector, Matrix and the malloc count make six; without this a counter
    // missing from the frame would go unnoticed, as its checks would simply not run.
    EXPECT_EQ(6, seen);
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(ProfilerSystemTest, EqualAllocationsShareOneSignatureAndFileLessOrUntrackedOnesGetZeroAndTwo)
{
    Connect();
    std::vector<void*> blocks;
    {
        AllocationScope heap("Debug", "test");
        ProfilerAllocTracker_Scope tracker("ProfilerSystemTest");
        for (int i = 0; i < 2; ++i)
            blocks.push_back(VQmalloc(200, "SnapshotFile.cpp", 42));
        // Another case of the same file name is the same file (named as the walk met it first).
        blocks.push_back(VQmalloc(200, "snapshotfile.CPP", 43));
        // No file name, so the signature must carry file id 0 while keeping its line, 44.
        blocks.push_back(VQmalloc(200, nullptr, 44));
    }
    Profiler()->Enable(true);
    ToolsLinkTap tap;
    // Made outside every scope of this thread's tracker stack: the main thread's stack has its root.
    Frame(0.1f);
    const AllocFrame frame = DecodeAllocFrame(tap.GetLastPayload("Profiler_AllocTrackerFrame"));
    const int file = frame.FileID("SnapshotFile.cpp");
    ASSERT_GE(file, 1);
    std::vector<DecodedSig> same = frame.AtLine(file, 42);
    ASSERT_EQ(1u, same.size());
    // The two blocks of the loop agree in tracker, heap, file, line and size, so they fold into
    // one signature with a count of 2.
    EXPECT_EQ(2, same[0].m_Count);
    EXPECT_EQ(200u, same[0].m_RequestedSize);
    const signed char debugHeap = MemoryManager::Instance().GetHeap("Debug")->GetHeapID();
    EXPECT_EQ(debugHeap, same[0].m_ActualHeap);
    EXPECT_EQ(debugHeap, same[0].m_RequestedHeap);
    int trackerID = 0;
    for (const auto& tracker : frame.m_Trackers)
        if (tracker.second == "ProfilerSystemTest")
            trackerID = tracker.first;
    EXPECT_EQ(trackerID, same[0].m_Tracker);
    EXPECT_EQ(1u, frame.AtLine(file, 43).size());
    const std::vector<DecodedSig> fileLess = frame.AtLine(0, 44);
    ASSERT_EQ(1u, fileLess.size());
    // Ids count from 1: id 0 only ever means "no file".
    for (const auto& entry : frame.m_Files)
        EXPECT_GE(entry.first, 1);
    // The list is dense and in id order: entry 0 has id 1, entry 1 has id 2, and so on.
    for (size_t i = 0; i < frame.m_Files.size(); ++i)
        EXPECT_EQ(static_cast<int>(i) + 1, frame.m_Files[i].first);
    EXPECT_EQ(frame.m_Heaps.size(), MemoryManager::Instance().GetNumHeaps());

    for (void* pBlock : blocks)
        VQfree(pBlock);
}

TEST_F(ProfilerSystemTest, AnAllocationUnderNoTrackerCountsUnderTrackerTwo)
{
    MemoryManager& memory = MemoryManager::Instance();
    void* pBlock = nullptr;
    {
        AllocationScope heap("Debug", "test");
        // A signature stamped with no tracker: as from a thread that never opened a scope.
        memory.AllocSig_SetUserData(nullptr);
        pBlock = VQmalloc(96, "Untracked.cpp", 7);
        // Closing a scope stamps the thread's tracker again.
        ProfilerAllocTracker_Scope restore("Restore");
    }
    // Enabling before the connection is harmless to the test: snapshots leave at the end of a
    // frame and Connect only ticks the link, so the first one falls under the tap.
    Profiler()->Enable(true);
    Connect();
    ToolsLinkTap tap;
    Frame(0.1f);
    const AllocFrame frame = DecodeAllocFrame(tap.GetLastPayload("Profiler_AllocTrackerFrame"));
    const std::vector<DecodedSig> sigs = frame.AtLine(frame.FileID("Untracked.cpp"), 7);
    ASSERT_EQ(1u, sigs.size());
    EXPECT_EQ(ProfilerSystem::UntrackedID, sigs[0].m_Tracker);
    VQfree(pBlock);
}

TEST_F(ProfilerSystemTest, AFullSignatureArrayLeavesTheRestOutAndKeepsTheStoredCountsExact)
{
    Connect();
    Profiler()->Enable(true);
    // The first snapshot makes the counters and grows the messages, so the next walk meets the
    // test's blocks first (the walk goes newest first).
    Frame(0.1f);
    std::vector<void*> blocks;
    {
        AllocationScope heap("Debug", "test");
        for (int i = 0; i < 3; ++i)
            blocks.push_back(VQmalloc(64, "Newest.cpp", 5));
    }
    // With room for one signature, the first block takes the slot and the two equal ones still
    // raise its count, giving 3. Allocations with any other signature find no room and are left
    // out.
    Profiler()->SetSignatureLimitForTest(1);
    const AllocFrame frame = DecodeAllocFrame(Payload(Profiler()->BuildAllocTrackerFrame()));
    ASSERT_EQ(1u, frame.m_Sigs.size());
    EXPECT_EQ(5, frame.m_Sigs[0].m_Line);
    EXPECT_EQ(3, frame.m_Sigs[0].m_Count);
    for (void* pBlock : blocks)
        VQfree(pBlock);
}

// Needs no connection, since the frame is built directly. Equal packet sizes before and after show
// that the second build covered the same allocations, so the unchanged malloc and realloc counts
// mean something.
TEST_F(ProfilerSystemTest, TheSnapshotAllocatesNothingOnceItsMessageHasRoom)
{
    // The first build grows the message to the frame's size; the walk itself never allocates.
    const unsigned int size = Profiler()->BuildAllocTrackerFrame()->GetPacketSize();
    MemoryManager& memory = MemoryManager::Instance();
    const unsigned int mallocs = memory.Counter_GetMallocCount();
    const unsigned int reallocs = memory.Counter_GetReallocCount();
    EXPECT_EQ(size, Profiler()->BuildAllocTrackerFrame()->GetPacketSize());
    EXPECT_EQ(mallocs, memory.Counter_GetMallocCount());
    EXPECT_EQ(reallocs, memory.Counter_GetReallocCount());
}

TEST_F(ProfilerSystemTest, TheMemoryReportIsPrintedOnceAndTheSwitchGoesBackToFalse)
{
    RegistryHandle* pPrint = Registry::Instance()->AllocHandle("Profiler", "PrintMemoryStats");
    pPrint->SetValue(true);
    // Two frames, so that a switch which stayed on would print a second report and make the header
    // count 2.
    Frame(0.1f);
    Frame(0.1f);
    int headers = 0;
    int heaps = 0;
    for (const std::string& line : s_Log)
    {
        headers += line == "Profiler:  Memory Stats\n\n" ? 1 : 0;
        heaps += line.compare(0, 6, "Heap '") == 0 ? 1 : 0;
    }
    EXPECT_EQ(1, headers);
    EXPECT_EQ(static_cast<int>(MemoryManager::Instance().GetNumHeaps()), heaps);
    bool value = true;
    pPrint->GetValue(&value);
    EXPECT_FALSE(value);
}

TEST_F(ProfilerSystemTest, TheTimerFrameGivesCountTotalMinimumAndMaximum)
{
    Connect();
    Profiler()->Enable(true);
    ToolsLinkTap tap;
    Profiler()->BeginFrame();
    ProfilerTimer* pTimer = ProfilerTimer::GetTimer("Test\\Timed");
    ProfilerTimer* pIdle = ProfilerTimer::GetTimer("Test\\Idle");
    pTimer->StartSample();
    // StartSample only sets the starting point. Each MarkSample closes a sample at the time since
    // the mark before it: first 0.25 s, then 0.5 s, hence 2 samples, total 0.75, minimum 0.25 and
    // maximum 0.5.
    OSTestAdvanceTime(OS_TIMER_CLOCK / 4);
    pTimer->MarkSample();
    OSTestAdvanceTime(OS_TIMER_CLOCK / 2);
    pTimer->MarkSample();
    Profiler()->EndFrame();
    (void)pIdle;
    Reader reader(tap.GetLastPayload("Profiler_TimerFrame"));
    reader.UInt();
    const int count = reader.Int();
    bool sawTimed = false;
    bool sawIdle = false;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = reader.String();
        const unsigned int samples = reader.UInt();
        const float total = reader.Float();
        const float minimum = reader.Float();
        const float maximum = reader.Float();
        if (name == "Test\\Timed")
        {
            sawTimed = true;
            EXPECT_EQ(2u, samples);
            EXPECT_NEAR(0.75f, total, 1e-5f);
            EXPECT_NEAR(0.25f, minimum, 1e-5f);
            EXPECT_NEAR(0.5f, maximum, 1e-5f);
        }
        if (name == "Test\\Idle")
        {
            sawIdle = true;
            // A timer that exists but took no sample is still listed, and its minimum must read 0,
            // not some large starting value.
            EXPECT_EQ(0u, samples);
            EXPECT_EQ(0.0f, minimum);
            EXPECT_EQ(0.0f, maximum);
        }
    }
    EXPECT_TRUE(sawTimed);
    EXPECT_TRUE(sawIdle);
    EXPECT_TRUE(reader.AtEnd());
}
} // namespace

namespace
{
class PackedAllocSigTest : public AssertCaptureTest
{
};

// The table's keys are pointers, so hashing and comparing must look through them. The heap is not
// part of the hash, which makes a and otherHeap collide on purpose here; only the comparison can
// tell them apart.
TEST_F(PackedAllocSigTest, RecordsAreKeyedByTheirContentsNotTheirAddress)
{
    PackedAllocSig a = {3, 1, 1, 7, 120, 64u, 64u};
    PackedAllocSig sameAsA = a;
    PackedAllocSig otherHeap = a;
    otherHeap.m_ActualHeapID = 2;
    // Hashes the sum 3 + 7 + 120 + 64 with the unsigned integer mix.
    EXPECT_EQ(StandardHash<unsigned int>::Hash(194u), StandardHash<PackedAllocSig*>::Hash(&a));
    EXPECT_EQ(StandardHash<PackedAllocSig*>::Hash(&a), StandardHash<PackedAllocSig*>::Hash(&otherHeap));

    ContainerHashTable<PackedAllocSig*, int> table(16, -1, 1.0f);
    table.Add(&a, 1);
    table.Add(&sameAsA, 2);
    table.Add(&otherHeap, 3);
    // Three Adds leave two entries: sameAsA equals a and overwrites its value with 2, while
    // otherHeap gets its own.
    EXPECT_EQ(2, table.GetSize());
    PackedAllocSig* pStored = nullptr;
    int count = 0;
    EXPECT_TRUE(table.Get(&sameAsA, &pStored, &count));
    // The first key pointer stays in the table when an equal one is added, so a record used as a
    // key must live as long as its entry.
    EXPECT_EQ(&a, pStored);
    EXPECT_EQ(2, count);
}
} // namespace
