/*
 * Checks the performance graph through a frame's life: the display is switched on in the registry,
 * PerfStartFrame begins sampling, events are opened and closed, PerfEndFrame records a display
 * list and PerfRender draws it and uses it up. The tests watch this through the event flags, the
 * list size and a trace of GX call names. The registry, the event hook and the trace outlive a
 * single test, so the fixture saves or clears them around each one. A last test pins the GX calls
 * and poke state that PerfResetGPU leaves behind.
 */
#include "Tools/Engine/Render/PerfGraph.h"

#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXPoke.h"
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/PERF.h"
#include "Tools/Engine/Core/PerfEvents.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "tests/Engine/Render/RenderTestSupport.h"
#include "tests/Support/RegistrySnapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class PerfGraphTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Registry and hook are saved before PerfInit, which overwrites the display values, so
        // TearDown can put back what stood there before the test.
        m_Registry.Take();
        m_SavedHook = PerfGetEventHook();
        PerfInit();
    }
    void TearDown() override
    {
        // Tracing is switched off before the trace is cleared, so the rest of the teardown adds no
        // calls to it. The base class goes last, in the reverse order of SetUp.
        GXTraceEnable(false);
        GXTraceClear();
        PerfSetEventHook(m_SavedHook);
        m_Registry.Restore();
        RenderTest::TearDown();
    }
    // PerfInit turns this value off, so a test that wants sampling calls Show after SetUp and
    // before PerfStartFrame.
    static void Show(bool on) { Registry::Instance()->AllocHandle("Perf", "PerfDisplayOn")->SetValue(on); }
    static std::vector<std::string> TakeTrace()
    {
        // The names are copied out before the trace is cleared. Tracing itself stays as it was, so
        // a second TakeTrace returns just the calls made since the first.
        std::vector<std::string> calls;
        for (u32 i = 0; i < GXTraceGetCount(); ++i)
            calls.push_back(GXTraceGetCall(i));
        GXTraceClear();
        return calls;
    }
    static int Count(const std::vector<std::string>& calls, const char* pName)
    {
        int count = 0;
        for (const std::string& call : calls)
            count += call == pName ? 1 : 0;
        return count;
    }

    RegistrySnapshot m_Registry;
    PerfEventHook m_SavedHook = nullptr;
};

TEST_F(PerfGraphTest, InitPutsTheDisplayValuesBackAndNamesTheNineEvents)
{
    Registry* pRegistry = Registry::Instance();
    pRegistry->AllocHandle("Perf", "PerfDisplayOn")->SetValue(true);
    pRegistry->AllocHandle("Perf", "PerfDisplayBar")->SetValue(true);
    pRegistry->AllocHandle("Perf", "PerfDisplayNumberOfBars")->SetValue(8);
    PerfInit();
    // The locals start out different from the expected values, so a GetValue that wrote nothing
    // would fail the checks.
    bool on = true;
    bool bar = true;
    int bars = 0;
    pRegistry->AllocHandle("Perf", "PerfDisplayOn")->GetValue(&on);
    pRegistry->AllocHandle("Perf", "PerfDisplayBar")->GetValue(&bar);
    pRegistry->AllocHandle("Perf", "PerfDisplayNumberOfBars")->GetValue(&bars);
    EXPECT_FALSE(on);
    EXPECT_FALSE(bar);
    EXPECT_EQ(3, bars);
    EXPECT_STREQ("PERF_EVENT_1", PerfGetEventName(0));
    EXPECT_STREQ("PERF_EVENT_9", PerfGetEventName(8));
}

TEST_F(PerfGraphTest, WhileHiddenNothingIsSampledOrDrawn)
{
    // SetUp's PerfInit left the display off, so this frame is not sampled, its events don't
    // register, and PerfEndFrame records no list for PerfRender to draw.
    PerfStartFrame();
    EXPECT_FALSE(PerfTestIsSampling());
    PerfStartEvent(PerfEvent_Frame);
    EXPECT_FALSE(PerfTestIsEventOn(PerfEvent_Frame));
    // A second start while not sampling is no fault.
    PerfStartEvent(PerfEvent_Frame);
    PerfEndEvent(PerfEvent_Frame);
    PerfEndFrame();
    EXPECT_EQ(0u, PerfTestGetDisplayListSize());
    GXTraceEnable(true);
    PerfRender();
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(PerfGraphTest, ASecondStartAssertsOnceAndKeepsTheFirst)
{
    Show(true);
    PerfStartFrame();
    ASSERT_TRUE(PerfTestIsSampling());
    PerfStartEvent(PerfEvent_ResourceTick);
    PerfStartEvent(PerfEvent_ResourceTick);
    ExpectAssert("Perf: Cannot start the same event again without first ending it! (1)");
    EXPECT_TRUE(PerfTestIsEventOn(PerfEvent_ResourceTick));
    PerfEndEvent(PerfEvent_ResourceTick);
    EXPECT_FALSE(PerfTestIsEventOn(PerfEvent_ResourceTick));
    // An end without a start does nothing.
    PerfEndEvent(PerfEvent_ResourceTick);
    PerfEndFrame();
    // Two starts and two ends count as a single event: the repeated start and the unmatched end
    // leave nothing in the frame's record.
    EXPECT_EQ(1u, PERFTestGetLastFrameEventCount());
}

// PerfEndFrame closes whatever is still open and remembers it, and the next PerfStartFrame opens
// it again. An event spanning several frames thus shows up in each of them. SetupFrame was ended
// by its own call, so it is neither remembered nor reopened.
TEST_F(PerfGraphTest, AnEventOpenAcrossTheFrameEndIsClosedThenReopened)
{
    Show(true);
    PerfStartFrame();
    PerfStartEvent(PerfEvent_Frame);
    PerfStartEvent(PerfEvent_SetupFrame);
    PerfEndEvent(PerfEvent_SetupFrame);
    PerfEndFrame();
    EXPECT_FALSE(PerfTestIsEventOn(PerfEvent_Frame));
    EXPECT_TRUE(PerfTestWasEventOn(PerfEvent_Frame));
    EXPECT_FALSE(PerfTestWasEventOn(PerfEvent_SetupFrame));
    EXPECT_EQ(2u, PERFTestGetLastFrameEventCount());
    PerfStartFrame();
    EXPECT_TRUE(PerfTestIsEventOn(PerfEvent_Frame));
    EXPECT_FALSE(PerfTestIsEventOn(PerfEvent_SetupFrame));
    PerfEndEvent(PerfEvent_Frame);
    PerfEndFrame();
    // The event was ended before this frame's end, so the memory of it is gone and a third frame
    // would not reopen it.
    EXPECT_FALSE(PerfTestWasEventOn(PerfEvent_Frame));
}

TEST_F(PerfGraphTest, ARecordedGraphIsDrawnOnceInTheNextFrame)
{
    Show(true);
    PerfStartFrame();
    PerfStartEvent(PerfEvent_StartFrame);
    PerfEndEvent(PerfEvent_StartFrame);
    PerfEndFrame();
    const unsigned int size = PerfTestGetDisplayListSize();
    EXPECT_GT(size, 0u);
    // GX takes display lists in blocks of 32 bytes, so the recorded size must be a multiple of 32.
    EXPECT_EQ(0u, size % 32);
    EXPECT_EQ(size, PerfTestGetDisplayListSizeLargest());
    GXTraceEnable(true);
    PerfRender();
    EXPECT_EQ(1, Count(TakeTrace(), "GXCallDisplayList"));
    // Drawing uses the list up, so the second PerfRender finds size 0 and calls no display list. A
    // graph is not repeated when no new frame was recorded.
    EXPECT_EQ(0u, PerfTestGetDisplayListSize());
    PerfRender();
    EXPECT_EQ(0, Count(TakeTrace(), "GXCallDisplayList"));
}

// The expected names are built in call order and compared as a whole, so an added, missing or
// swapped GX call fails the test. The names say nothing of the arguments.
TEST_F(PerfGraphTest, ResetGPUSetsTheDefaultStateInItsOrder)
{
    GXTraceEnable(true);
    PerfResetGPU();
    const std::vector<std::string> calls = TakeTrace();
    std::vector<std::string> expected;
    auto add = [&](const char* pName, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            expected.push_back(pName);
    };
    add("GXSetTexCoordGen2", 8);
    add("GXSetNumTexGens");
    add("GXClearVtxDesc");
    add("GXInvalidateVtxCache");
    add("GXSetLineWidth");
    add("GXSetPointSize");
    add("GXEnableTexOffsets", 8);
    add("GXLoadPosMtxImm");
    add("GXLoadNrmMtxImm");
    add("GXLoadTexMtxImm");
    add("GXSetCurrentMtx");
    add("GXSetCoPlanar");
    add("GXSetCullMode");
    add("GXSetClipMode");
    add("GXSetNumChans");
    add("GXSetChanCtrl", 2);
    // Ambient and material colour alternate for each of the two channels, so two separate runs of
    // equal names would not match.
    for (int i = 0; i < 2; ++i)
    {
        add("GXSetChanAmbColor");
        add("GXSetChanMatColor");
    }
    add("GXInvalidateTexAll");
    add("GXSetTevOrder", 16);
    add("GXSetNumTevStages");
    add("GXSetTevOp");
    add("GXSetTevColorIn");
    add("GXSetTevAlphaIn");
    add("GXSetTevColorOp");
    add("GXSetTevAlphaOp");
    add("GXSetAlphaCompare");
    add("GXSetZTexture");
    // The three calls are made together for each of the 16 stages, 48 in all, before the swap
    // tables are set.
    for (int i = 0; i < 16; ++i)
    {
        add("GXSetTevKColorSel");
        add("GXSetTevKAlphaSel");
        add("GXSetTevSwapMode");
    }
    add("GXSetTevSwapModeTable", 4);
    add("GXSetTevDirect", 16);
    add("GXSetNumIndStages");
    add("GXSetIndTexCoordScale", 4);
    add("GXSetFog");
    add("GXSetFogRangeAdj");
    add("GXSetBlendMode");
    add("GXSetColorUpdate");
    add("GXSetAlphaUpdate");
    add("GXSetZMode");
    add("GXSetZCompLoc");
    add("GXSetDither");
    add("GXSetDstAlpha");
    // Pokes are writes by the CPU straight to the frame buffer and have a state of their own,
    // which the pipeline calls above don't touch.
    for (const char* pPoke : {"GXPokeColorUpdate", "GXPokeAlphaUpdate", "GXPokeDither", "GXPokeBlendMode",
                              "GXPokeAlphaMode", "GXPokeAlphaRead", "GXPokeDstAlpha", "GXPokeZMode"})
        add(pPoke);
    EXPECT_EQ(expected, calls);

    // The trace holds just names, so the values are checked here: pokes replace what is there
    // without blending, pass the alpha and depth tests, and update colour, alpha and depth.
    const GXPokeState& poke = GXTestGetPokeState();
    EXPECT_EQ(1, poke.m_ColorUpdate);
    EXPECT_EQ(1, poke.m_AlphaUpdate);
    EXPECT_EQ(0, poke.m_Dither);
    EXPECT_EQ(GX_BM_NONE, poke.m_BlendMode);
    EXPECT_EQ(GX_ALWAYS, poke.m_AlphaCompare);
    EXPECT_EQ(1u, poke.m_AlphaRead);
    EXPECT_EQ(0, poke.m_DstAlphaEnable);
    EXPECT_EQ(GX_ALWAYS, poke.m_ZFunc);
    EXPECT_EQ(1, poke.m_ZUpdate);
}
} // namespace
