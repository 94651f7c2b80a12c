/*
 * Checks the kit's memory and its small value types. The GSystemTest cases run on the shared
 * fixture, which starts kit memory on a counting allocator and, when a test ends, checks that all
 * of it was given back. A test may restart that memory with a limit, but must leave the system
 * started and its own blocks freed. The value, colour and matrix cases use plain TEST, as they
 * need no kit memory.
 */
#include "Platform/Scaleform/GFxValue.h"
#include "tests/Platform/Scaleform/ScaleformTestKit.h"

namespace
{
// Counts its own destruction in an int that it does not own, which must outlive the last
// reference. The payload makes the object larger than 100 bytes, which the test of the memory
// limit relies on.
class Counted : public GRefCountBase
{
public:
    explicit Counted(int* pDeaths) : m_pDeaths(pDeaths) {}
    ~Counted() override { ++*m_pDeaths; }
    char m_Payload[100] = {};
    int* m_pDeaths;
};
} // namespace

using GSystemTest = ScaleformTest;

TEST_F(GSystemTest, KitObjectsLiveInKitMemoryAndGoWithTheirLastReference)
{
    int deaths = 0;
    {
        GPtr<Counted> first = new Counted(&deaths);
        // Only a lower bound, since the heap may take more from the system allocator than the
        // object needs.
        EXPECT_GT(m_Alloc.m_Bytes.load(), sizeof(Counted));
        GPtr<Counted> second = first;
        EXPECT_EQ(2, first->GetRefCount());
        first = nullptr;
        // Clearing one of the two pointers leaves the object alive; the end of the scope drops the
        // other.
        EXPECT_EQ(0, deaths);
    }
    EXPECT_EQ(1, deaths);
    // The memory goes back to the system allocator with the object, without waiting for
    // GSystem::Destroy.
    EXPECT_EQ(0u, m_Alloc.m_Bytes.load());
}

TEST_F(GSystemTest, AllocationsPastTheLimitFailWithAKitError)
{
    // Restarts the memory that SetUp began without a limit. 3000 + 3000 bytes would pass 4096,
    // while 3000 + 1000 fits.
    Start(4096);
    void* pFirst = GMemory::Alloc(3000);
    ASSERT_NE(nullptr, pFirst);
    EXPECT_EQ(nullptr, GMemory::Alloc(3000));
    EXPECT_EQ(1u, TakeMessages(GDebug::Message_Error).size());
    // What failed holds nothing: the rest still fits.
    void* pSecond = GMemory::Alloc(1000);
    EXPECT_NE(nullptr, pSecond);
    // At most 96 bytes are left, too few for a Counted. The throw comes before the constructor, so
    // the null counter is not touched.
    EXPECT_THROW(new Counted(nullptr), std::bad_alloc);
    GMemory::Free(pFirst);
    GMemory::Free(pSecond);
}

TEST_F(GSystemTest, AlignmentsBeyondTheAllocatorsAreRefused)
{
    void* pBlock = GMemory::Alloc(10, 32);
    ASSERT_NE(nullptr, pBlock);
    EXPECT_EQ(0u, reinterpret_cast<UPInt>(pBlock) % 32);
    GMemory::Free(pBlock);
    // 64 is above the system allocator's 32, and 24 is no power of two. Both are turned down
    // before they reach that allocator, or the fixture's check of m_BadAlign would fail.
    EXPECT_EQ(nullptr, GMemory::Alloc(10, 64));
    EXPECT_EQ(nullptr, GMemory::Alloc(10, 24));
    EXPECT_EQ(2u, TakeMessages(GDebug::Message_Error).size());
}

TEST_F(GSystemTest, NoKitMemoryBeforeTheSystemStarts)
{
    GSystem::Destroy();
    EXPECT_FALSE(GSystem::IsStarted());
    EXPECT_EQ(nullptr, GMemory::Alloc(16));
    // The message handler set by Start still captures after Destroy.
    EXPECT_EQ(1u, TakeMessages(GDebug::Message_Error).size());
    // TearDown asks for the held bytes and destroys the system, so the test has to leave it
    // started.
    Start(0);
}

TEST(GFxValueTest, NumbersAreSinglePrecision)
{
    GFxValue value(16777217.0);
    EXPECT_EQ(GFxValue::VT_Number, value.GetType());
    // 2^24 + 1 has no float of its own and rounds to 2^24.
    EXPECT_EQ(16777216.0f, value.GetNumber());
    value.SetNumber(0.1);
    EXPECT_EQ(0.1f, value.GetNumber());
}

TEST(GFxValueTest, TypesReadBackOnlyAsThemselves)
{
    const wchar_t* pWide = L"wide";
    struct Case
    {
        GFxValue Value;
        GFxValue::ValueType Type;
    } cases[] = {
        {GFxValue(), GFxValue::VT_Undefined},    {GFxValue(GFxValue::VT_Null), GFxValue::VT_Null},
        {GFxValue(true), GFxValue::VT_Boolean},  {GFxValue("text"), GFxValue::VT_String},
        {GFxValue(pWide), GFxValue::VT_StringW}, {GFxValue(static_cast<const char*>(nullptr)), GFxValue::VT_Null}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(c.Type, c.Value.GetType());
        EXPECT_EQ(c.Type == GFxValue::VT_Boolean, c.Value.GetBool());
        EXPECT_EQ(c.Type == GFxValue::VT_String, c.Value.GetString() != nullptr);
        // Compares pointers and not text: a wide value hands back the very pointer it was given.
        EXPECT_EQ(c.Type == GFxValue::VT_StringW, c.Value.GetStringW() == pWide);
        // None of the cases is a number, so each reads as 0, even the one holding true.
        EXPECT_EQ(0.0f, c.Value.GetNumber());
    }
}

TEST(CxformTest, TransformClampsEachChannel)
{
    // Column 0 multiplies and column 1 adds. Red is 200 + 100 = 300, cut to 255; green is 100 * 2
    // = 200; alpha is 255 * -0.5, raised to 0. Blue keeps 7 through the default row.
    Cxform cxform;
    cxform.M_[Cxform::R][1] = 100.0f;
    cxform.M_[Cxform::G][0] = 2.0f;
    cxform.M_[Cxform::A][0] = -0.5f;
    GColor out = cxform.Transform(GColor(200, 100, 7, 255));
    EXPECT_EQ(255, out.GetRed());
    EXPECT_EQ(200, out.GetGreen());
    EXPECT_EQ(7, out.GetBlue());
    EXPECT_EQ(0, out.GetAlpha());
}

TEST(GMatrix2DTest, PrependAppliesTheOtherFirst)
{
    GMatrix2D scale, move;
    scale.M_[0][0] = 2.0f;
    scale.M_[1][1] = 3.0f;
    move.M_[0][2] = 10.0f;
    move.M_[1][2] = 20.0f;
    GMatrix2D both = scale;
    // Moving first gives (1 + 10) * 2 = 22 and (1 + 20) * 3 = 63. The other order would give 12
    // and 23.
    both.Prepend(move);
    float x = 1.0f, y = 1.0f;
    both.Transform(&x, &y);
    EXPECT_EQ(22.0f, x);
    EXPECT_EQ(63.0f, y);
}

TEST_F(GSystemTest, SoundObjectsKeepWhatTheyWereGiven)
{
    GPtr<GSoundRendererFMOD> pRenderer = GSoundRendererFMOD::CreateSoundRenderer();
    EXPECT_FALSE(pRenderer->Initialize(nullptr, true, true));
    EXPECT_EQ(1u, TakeMessages(GDebug::Message_Error).size());
    int system = 0;
    FMOD::System* pSystem = reinterpret_cast<FMOD::System*>(&system);
    // The two flags differ, so getters that mixed them up would fail below.
    ASSERT_TRUE(pRenderer->Initialize(pSystem, true, false));
    EXPECT_EQ(pSystem, pRenderer->GetSystem());
    EXPECT_TRUE(pRenderer->GetCallUpdate());
    EXPECT_FALSE(pRenderer->GetThreaded());
    GPtr<GFxAudio> pAudio = new GFxAudio(pRenderer, 0.1f, 15, GFxAudio::AudioMaster);
    EXPECT_EQ(pRenderer.GetPtr(), pAudio->GetSoundRenderer());
    EXPECT_EQ(0.1f, pAudio->GetMaxTimeDifference());
    EXPECT_EQ(15u, pAudio->GetCheckFrameInterval());
    EXPECT_EQ(GFxAudio::AudioMaster, pAudio->GetSyncType());
    GPtr<GFxVideo> pVideo = new GFxVideo(true);
    pVideo->SetSoundSystem(pRenderer);
    EXPECT_EQ(pRenderer.GetPtr(), pVideo->GetSoundSystem());
    // One reference each from this test's pointer, the audio object and the video object.
    EXPECT_EQ(3, pRenderer->GetRefCount());
}
