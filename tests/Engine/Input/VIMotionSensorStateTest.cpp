/*
 * Feeds made-up acceleration readings into the motion sensor state and checks what it derives from
 * them: directions, direction items, repaired clipped axes and impulses. For the impulse tests,
 * Jitter and AppendSwing build a list of readings, Record stores them on the test clock, and
 * GetImpulses searches the part of the history that Span covers. The order matters: the range
 * limit is set first, then readings are recorded, then detection runs while the clock still stands
 * at the newest reading. The registry, the console hook and the start amplitudes are shared
 * between tests, so a change to them has to be undone.
 */
#include "Tools/Engine/Input/VIMotionSensorState.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "tests/Engine/Input/InputTestSupport.h"

#include <array>
#include <string>
#include <vector>

namespace
{
/// A reading with the given acceleration in g and a speed.
VIMotionSensorData Reading(float x, float y, float z, float speed = 0.0f)
{
    VIMotionSensorData sample;
    sample.m_AccVectorX = x;
    sample.m_AccVectorY = y;
    sample.m_AccVectorZ = z;
    sample.m_Speed = speed;
    // Acceleration in g is the vector times the magnitude, so a magnitude of 1 lets x, y and z be
    // given directly in g.
    sample.m_Magnitude = 1.0f;
    return sample;
}

using Readings = std::vector<std::array<float, 3>>;

/// Where each axis rests: the remote lying flat feels -1 g on y.
const float kRest[3] = {0.0f, -1.0f, 0.0f};

void AppendRest(Readings* pReadings, int count)
{
    for (int i = 0; i < count; ++i)
        pReadings->push_back({kRest[0], kRest[1], kRest[2]});
}

/// Every axis rises and falls once by a little (Y by `yJitter`), so that each has a small spread,
/// and comes to rest.
Readings Jitter(float yJitter = 0.01f)
{
    const float jitter[3] = {0.01f, yJitter, 0.01f};
    Readings readings;
    // Steps 0 and 2 lie above rest, steps 1 and 3 at rest. By default X reads 0.01, 0, 0.01, 0; a
    // yJitter of 0.8 makes Y read -0.2, -1, -0.2, -1.
    for (int step = 0; step < 4; ++step)
    {
        std::array<float, 3> reading;
        for (int axis = 0; axis < 3; ++axis)
            reading[axis] = kRest[axis] + (step % 2 ? 0.0f : jitter[axis]);
        readings.push_back(reading);
    }
    return readings;
}

/// One axis moves from `m_From` to `m_To` in `m_Samples` steps and drops back to rest, which
/// completes the swing; `m_Tail` readings at rest follow.
struct Swing
{
    int m_Axis = 0;
    float m_From = 1.0f;
    float m_To = -0.5f;
    int m_Samples = 10;
    int m_Tail = 3;
};

void AppendSwing(Readings* pReadings, const Swing& swing)
{
    std::array<float, 3> reading = {kRest[0], kRest[1], kRest[2]};
    // Both ends are included: 10 samples give 11 readings, whose first and last lie 10 apart.
    for (int i = 0; i <= swing.m_Samples; ++i)
    {
        float t = static_cast<float>(i) / static_cast<float>(swing.m_Samples);
        // The last step takes m_To itself, since an interpolated value may carry a rounding error
        // and the test of equal swings depends on two differences of exactly 1.5.
        reading[swing.m_Axis] = i == swing.m_Samples ? swing.m_To : swing.m_From + t * (swing.m_To - swing.m_From);
        pReadings->push_back(reading);
    }
    // The first rest reading turns the axis back, which makes m_To an extreme; the m_Tail readings
    // after it are the ones a held result can wait through.
    AppendRest(pReadings, 1 + swing.m_Tail);
}

std::vector<std::string> s_Lines;

class VIMotionSensorStateTest : public InputTest
{
protected:
    // The registry and the hooks outlast a single test. Putting back 1 and 3 matters because the
    // sensitivity test expects them as its starting values and the detection thresholds are
    // derived from them.
    void TearDown() override
    {
        SetRegistryFloat("Input\\MotionSensor", "ImpulseSensitivityMin", 1.0f);
        SetRegistryFloat("Input\\MotionSensor", "ImpulseSensitivityMax", 3.0f);
        Registry::Instance()->GetHandle("Input\\Debug", "ShowInputDebugInfo", true)->SetValue(false);
        g_DebugHooks.m_pSendConsoleMessage = nullptr;
        InputTest::TearDown();
    }

    static void SetRegistryFloat(const char* pKey, const char* pName, float value)
    {
        Registry::Instance()->GetHandle(pKey, pName, true)->SetValue(value);
    }

    /// A state whose range limit leaves the test's readings unrepaired.
    static void Unclipped(VIMotionSensorState* pState) { pState->SetMaxResolution(100.0f); }

    /// One old reading outside every span (unless left out), then the readings (x, y, z) 5 ms apart; the clock stays
    /// at the newest. Detection over Span() covers exactly the readings.
    void Record(VIMotionSensorState* pState, const Readings& readings, bool withOldReading = true)
    {
        // The clock goes back to 0 so that the old reading is stamped well before the first of the
        // others, at 1.0. Stamps are taken from the clock, so it has to be set before each reading
        // is passed in.
        InputTestSetTimestamp(0.0f);
        if (withOldReading)
            pState->SetMotionSensorData(Reading(0.0f, 0.0f, 0.0f), 0.0f);
        for (size_t i = 0; i < readings.size(); ++i)
        {
            InputTestSetTimestamp(1.0f + 0.005f * static_cast<float>(i));
            pState->SetMotionSensorData(Reading(readings[i][0], readings[i][1], readings[i][2]), 0.0f);
        }
    }
    // Starts the span at time 0.5, between the old reading at 0 and the first at 1.0. It depends
    // on the current clock, so call it after Record and before the clock moves again.
    static float Span() { return GetInputTimestamp() - 0.5f; }

    /// Jitter (Y's by `yJitter`) and the swings, into a state with a high range limit.
    void RecordSwings(VIMotionSensorState* pState, std::initializer_list<Swing> swings, float yJitter = 0.01f)
    {
        // Has to come before recording: readings are repaired as they arrive, and a later change
        // of the limit empties the history. Even Y at rest, at -1 g, reaches the default limit of
        // 1 g.
        Unclipped(pState);
        Readings readings = Jitter(yJitter);
        for (const Swing& swing : swings)
            AppendSwing(&readings, swing);
        Record(pState, readings);
    }
};

void RecordLine(const char* pText)
{
    s_Lines.push_back(pText);
}
} // namespace

TEST_F(VIMotionSensorStateTest, AccelerationsGiveDirectionsBeyondFourTenths)
{
    // Each component is weighed against the vector's length: 0.3 beside 1.0 is about 0.29 and
    // gives nothing, while 1e-30 alone is the whole length and gives Out, though its square is too
    // small for a float. A positive y means Down.
    const struct
    {
        float m_X, m_Y, m_Z;
        VIDirection m_Expected;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, VIDirection_Center},    {0.0f, -1.0f, 0.0f, VIDirection_Up},
        {1.0f, 1.0f, 0.0f, VIDirection_DownRight}, {0.3f, 0.0f, 1.0f, VIDirection_Out},
        {-2.0f, 0.0f, -2.0f, VIDirection_InLeft},  {0.0f, 0.0f, 1e-30f, VIDirection_Out},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.m_X << ", " << c.m_Y << ", " << c.m_Z << ")");
        EXPECT_EQ(ConvertAccToDir(c.m_X, c.m_Y, c.m_Z), c.m_Expected);
    }
}

TEST_F(VIMotionSensorStateTest, GetIndexGivesTheHighestBit)
{
    // Left to Out take bits 0 to 5. Center has no bit and shares index 0 with Left, so the index
    // alone cannot tell them apart.
    const struct
    {
        int m_Direction;
        int m_Index;
        bool m_Asserts;
    } cases[] = {
        {VIDirection_Center, 0, false},  {VIDirection_Left, 0, false},   {VIDirection_Right, 1, false},
        {VIDirection_Up, 2, false},      {VIDirection_Down, 3, false},   {VIDirection_In, 4, false},
        {VIDirection_Out, 5, false},     {VIDirection_UpLeft, 2, false}, {VIDirection_OutRight, 5, true},
        {VIDirection_Invalid, 31, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Direction);
        EXPECT_EQ(VIImpulseData::GetIndex(static_cast<VIDirection>(c.m_Direction)), c.m_Index);
        if (c.m_Asserts)
            ExpectAssert("can't get index of non-cardinal directions");
        ExpectNoAssert();
    }
}

TEST_F(VIMotionSensorStateTest, StrongFastReadingsMakeDirectionItemsAndOthersTheStillAcceleration)
{
    VIMotionSensorState state;
    EXPECT_EQ(state.m_Type, VIStateType_MotionSensor);
    Unclipped(&state);
    // A speed of 0.1 is too slow even at magnitude 2, so this reading becomes the still
    // acceleration: -0.6 * 2 = -1.2 and 0.8 * 2 = 1.6. The strong reading below, at speed 0.11,
    // becomes an item stamped 11.0 - 0.5 = 10.5 and leaves the still acceleration alone.
    VIMotionSensorData still = Reading(0.0f, -0.6f, 0.8f, 0.1f);
    still.m_Magnitude = 2.0f;
    state.SetMotionSensorData(still, 0.0f);
    EXPECT_EQ(state.m_DirectionRingBuffer.GetSize(), 0);
    EXPECT_EQ(state.m_StillAcc[1], -1.2f);
    EXPECT_EQ(state.m_StillAcc[2], 1.6f);

    VIMotionSensorData strong = Reading(1.0f, 0.0f, 0.0f, 0.11f);
    strong.m_Magnitude = 1.1f;
    InputTestSetTimestamp(11.0f);
    state.SetMotionSensorData(strong, 0.5f);
    ASSERT_EQ(state.m_DirectionRingBuffer.GetSize(), 1);
    VIDirectionRingBufferItem item;
    state.m_DirectionRingBuffer.Back(item);
    EXPECT_EQ(item.m_Value, VIDirection_Right);
    EXPECT_EQ(item.m_Speed, 0.11f);
    EXPECT_EQ(item.m_Magnitude, 1.1f);
    EXPECT_EQ(item.m_Timestamp, 10.5f);
    EXPECT_EQ(state.m_StillAcc[1], -1.2f);

    // Judged like a stored reading, but the item goes to the caller and the ring buffers do not
    // grow. A refused reading leaves the item untouched, which the speed of -1 shows.
    VIDirectionRingBufferItem diagnostic;
    EXPECT_TRUE(state.CreateDiagnosticDirItem(strong, 0.0f, diagnostic));
    EXPECT_EQ(diagnostic.m_Timestamp, 11.0f);
    diagnostic.m_Speed = -1.0f;
    EXPECT_FALSE(state.CreateDiagnosticDirItem(still, 0.0f, diagnostic));
    EXPECT_EQ(diagnostic.m_Speed, -1.0f);
    EXPECT_EQ(state.m_DirectionRingBuffer.GetSize(), 1);
    EXPECT_EQ(state.m_MotionSensorDataRingBuffer.GetSize(), 2);
}

TEST_F(VIMotionSensorStateTest, ReadersGiveTheStoredMembers)
{
    VIMotionSensorState state(4);
    Unclipped(&state);
    VIMotionSensorData sample = Reading(0.6f, 0.0f, -0.8f, 0.3f);
    sample.m_Magnitude = 2.0f;
    state.SetMotionSensorData(sample, 0.0f);
    float vector[3], speed, magnitude;
    state.GetMotionSensorData(vector, speed, magnitude);
    EXPECT_EQ(vector[0], 0.6f);
    EXPECT_EQ(vector[2], -0.8f);
    EXPECT_EQ(magnitude, 2.0f);
    float x, y, z;
    VIMotionSensorState::MapInputToBaseData(state.GetMotionSensorData(), x, y, z);
    EXPECT_EQ(x, 1.2f);
    EXPECT_EQ(z, -1.6f);

    state.PrepareForTick();
    EXPECT_EQ(state.GetMotionSensorData().m_Magnitude, 0.0f);
    VIMotionSensorDataRingBufferItem items[4];
    ASSERT_TRUE(state.GetMotionSensorDataFromTimeSpan(items, 4, 1.0f));
    EXPECT_EQ(items[0].m_Value.m_Speed, 0.3f);
    EXPECT_EQ(state.m_MotionSensorDataRingBuffer.GetCapacity(), 4);
    EXPECT_EQ(state.m_DirectionRingBuffer.GetCapacity(), 4);

    state.SetMaxResolution(2.0f);
    EXPECT_EQ(state.m_MaxResolution, 2.0f);
    // Changing the limit has emptied the history, so not even the one reading stored above is
    // returned.
    EXPECT_FALSE(state.GetMotionSensorData(items, 4, 1));
}

TEST_F(VIMotionSensorStateTest, ClippedAxesAreCarriedOnFromTheLastUnclippedReadings)
{
    VIMotionSensorState state;
    for (float x : {0.2f, 0.4f, 0.6f, 0.9f})
        state.SetMotionSensorData(Reading(x, 0.0f, 0.0f), 0.0f);

    // Past the limit (1.0 g): d1 = 0.3, d2 = 0.2, step = 0.1 + sqrt(0.3), the peak a + step.
    const float step = 0.1f + 0.5477226f;
    // The newest unclipped readings are 0.9, 0.6 and 0.4, so step is 0.6477 and the estimate
    // 1.5477. Y lies below the limit and keeps its value.
    state.SetMotionSensorData(Reading(1.0f, 0.5f, 0.0f), 0.0f);
    EXPECT_NEAR(state.GetMotionSensorData().m_AccVectorX, 0.9f + step, 1e-5f);
    EXPECT_EQ(state.GetMotionSensorData().m_AccVectorY, 0.5f);

    // One clipped reading stored: the estimate moves a sixth of the way along the curve.
    state.SetMotionSensorData(Reading(1.0f, 0.0f, 0.0f), 0.0f);
    // 3 * 0.6477 * 1/6 * 5/6 is about 0.2699, which lifts the estimate to about 1.8176.
    const float s = 1.0f / 6.0f;
    EXPECT_NEAR(state.GetMotionSensorData().m_AccVectorX, 0.9f + step + 3.0f * step * s * (1.0f - s), 1e-5f);

    // Divided by the incoming magnitude, and the other way round below the limit.
    VIMotionSensorData negative;
    VIMotionSensorState falling;
    for (float x : {-0.2f, -0.4f, -0.6f, -0.9f})
        falling.SetMotionSensorData(Reading(x, 0.0f, 0.0f), 0.0f);
    negative = Reading(-0.5f, 0.0f, 0.0f);
    // The limit applies to vector times magnitude: -0.5 * 2 = -1.0 reaches it. The estimate of
    // -1.5477 g is stored as about -0.7739, so that multiplying by the magnitude gives it back.
    negative.m_Magnitude = 2.0f;
    falling.SetMotionSensorData(negative, 0.0f);
    EXPECT_NEAR(falling.GetMotionSensorData().m_AccVectorX, -(0.9f + step) / 2.0f, 1e-5f);
}

TEST_F(VIMotionSensorStateTest, AClippedAxisStaysWhenTheWalkStopsAtIndexTwo)
{
    // In the first two cases X's last unclipped reading is 0.6 at index 2, counted from the
    // oldest, which is too early to carry on from; in the repaired curve of the test above it is
    // 0.9 at index 3.
    const struct
    {
        const char* m_pName;
        std::vector<float> m_History;
    } cases[] = {
        {"three readings", {0.2f, 0.4f, 0.6f}},
        {"the newest two clipped", {0.2f, 0.4f, 0.6f, 1.0f, 1.0f}},
        {"one reading: no repair at all", {0.2f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        VIMotionSensorState state;
        for (float x : c.m_History)
            state.SetMotionSensorData(Reading(x, 0.0f, 0.0f), 0.0f);
        state.SetMotionSensorData(Reading(1.0f, -1.0f, 0.0f), 0.0f);
        EXPECT_EQ(state.GetMotionSensorData().m_AccVectorX, 1.0f);
        EXPECT_EQ(state.GetMotionSensorData().m_AccVectorY, -1.0f);
    }
}

TEST_F(VIMotionSensorStateTest, SensitivitiesHaveDefaultsAndFollowTheRegistry)
{
    EXPECT_EQ(GetImpulseSensitivity(0.0f), 1.0f);
    EXPECT_EQ(GetImpulseSensitivity(1.0f), 3.0f);
    // A linear blend from minimum to maximum: 1 + 0.5 * (3 - 1) = 2, and with the new limits below
    // 2 + 0.5 * (4 - 2) = 3. A registry change takes effect on the next call.
    EXPECT_EQ(GetImpulseSensitivity(0.5f), 2.0f);
    SetRegistryFloat("Input\\MotionSensor", "ImpulseSensitivityMin", 2.0f);
    SetRegistryFloat("Input\\MotionSensor", "ImpulseSensitivityMax", 4.0f);
    EXPECT_EQ(GetImpulseSensitivity(0.5f), 3.0f);
}

TEST_F(VIMotionSensorStateTest, AHistoryThatDoesNotReachBeyondTheSpanDetectsNothing)
{
    VIMotionSensorState state;
    Unclipped(&state);
    EXPECT_EQ(state.GetImpulses(1.0f, 0.0f).m_ImpulseDetected, 0);

    Readings readings = Jitter();
    AppendSwing(&readings, Swing());
    // Leaves out the reading at time 0, so the whole history lies inside the span that starts at
    // 0.5 and nothing reaches beyond it.
    Record(&state, readings, false);
    EXPECT_EQ(state.GetImpulses(Span(), 0.0f).m_ImpulseDetected, 0);
    // One reading older than the span makes the same readings a window.
    state.Clear();
    Record(&state, readings);
    EXPECT_EQ(state.GetImpulses(Span(), 0.0f).m_ImpulseDetected, 1);

    // The newest reading is older than the span; then a window of one reading.
    InputTestSetTimestamp(20.0f);
    EXPECT_EQ(state.GetImpulses(1.0f, 0.0f).m_ImpulseDetected, 0);
    state.SetMotionSensorData(Reading(2.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(state.GetImpulses(1.0f, 0.0f).m_ImpulseDetected, 0);
}

TEST_F(VIMotionSensorStateTest, ASwingCountsWhenItsExtremesLieAtMost25SamplesApart)
{
    const struct
    {
        int m_Samples;
        int m_ExpectedDirection;
    } cases[] = {{10, VIDirection_Right}, {25, VIDirection_Right}, {26, VIDirection_Center}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Samples);
        VIMotionSensorState state;
        Swing swing;
        swing.m_Samples = c.m_Samples;
        RecordSwings(&state, {swing});
        VIImpulseData impulse = state.GetImpulses(Span(), 0.0f);
        EXPECT_EQ(impulse.m_ImpulseDirection, c.m_ExpectedDirection);
        EXPECT_EQ(impulse.m_ImpulseDetected != 0, c.m_ExpectedDirection != VIDirection_Center);
    }
}

TEST_F(VIMotionSensorStateTest, EachAxisSwingSetsItsDirection)
{
    // The first step of each swing (from rest to its start) is a swing of the threshold too, but
    // one that starts at rest, below the start amplitude.
    const struct
    {
        int m_Axis;
        float m_From, m_To;
        int m_Expected;
    } cases[] = {
        {0, 1.0f, -0.5f, VIDirection_Right}, {0, -1.0f, 0.5f, VIDirection_Left}, {1, 0.0f, -1.5f, VIDirection_Down},
        {1, -2.0f, -0.5f, VIDirection_Up},   {2, 1.0f, -0.5f, VIDirection_Out},  {2, -1.0f, 0.5f, VIDirection_In},
    };
    // A swing is named after the side of rest it starts on. X from 1.0 to -0.5 is Right; Y rests
    // at -1, so a start at 0.0 lies 1 g to the positive side, which is Down.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "axis " << c.m_Axis << " from " << c.m_From << " to " << c.m_To);
        VIMotionSensorState state;
        Swing swing;
        swing.m_Axis = c.m_Axis;
        swing.m_From = c.m_From;
        swing.m_To = c.m_To;
        RecordSwings(&state, {swing});
        VIImpulseData impulse = state.GetImpulses(Span(), 0.0f);
        EXPECT_EQ(impulse.m_ImpulseDirection, c.m_Expected);
        EXPECT_EQ(impulse.m_ImpulseDetected, 1);
    }
}

TEST_F(VIMotionSensorStateTest, AWeakSwingWaitsWhenAnotherAxisNearlyMatched)
{
    // X swings 1.5 thresholds while Y's spread is 0.8: X holds its result for 8 more readings.
    const struct
    {
        int m_Tail;
        int m_Expected;
    } cases[] = {{7, VIDirection_Center}, {8, VIDirection_Right}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Tail);
        VIMotionSensorState state;
        Swing swing;
        // The rest reading that completes the swing is not counted, so a tail of 8 means nine rest
        // readings after the extreme.
        swing.m_Tail = c.m_Tail;
        RecordSwings(&state, {swing}, 0.8f);
        EXPECT_EQ(state.GetImpulses(Span(), 0.0f).m_ImpulseDirection, c.m_Expected);
    }
}

TEST_F(VIMotionSensorStateTest, AnAxisThatNeverMovedVetoesUnlessIgnored)
{
    // Z never rises and falls, so its spread stays unbounded and outweighs any swing.
    VIMotionSensorState state;
    Unclipped(&state);
    Readings readings = Jitter();
    AppendSwing(&readings, Swing());
    for (std::array<float, 3>& reading : readings)
        reading[2] = 0.5f;
    Record(&state, readings);
    EXPECT_EQ(state.GetImpulses(Span(), 0.0f).m_ImpulseDetected, 0);
    // The last three arguments leave out X, Y and Z. With X left out as well, Y alone remains, and
    // its jitter of 0.01 is far below the threshold.
    VIImpulseData impulse = state.GetImpulses(Span(), 0.0f, 0, 0, 1);
    EXPECT_EQ(impulse.m_ImpulseDetected, 1);
    EXPECT_EQ(impulse.m_ImpulseDirection, VIDirection_Right);
    EXPECT_EQ(state.GetImpulses(Span(), 0.0f, 1, 0, 1).m_ImpulseDetected, 0);
}

TEST_F(VIMotionSensorStateTest, TheLargestSwingDecidesAndEqualSwingsKeepBothAxes)
{
    // X swings by 1.5. Y from 0.0 to -1.5 equals that exactly, so both bits stay; to -1.6 it is
    // larger and replaces X.
    const struct
    {
        float m_YTo;
        int m_Expected;
    } cases[] = {{-1.5f, VIDirection_DownRight}, {-1.6f, VIDirection_Down}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_YTo);
        VIMotionSensorState state;
        Swing second;
        second.m_Axis = 1;
        second.m_From = 0.0f;
        second.m_To = c.m_YTo;
        RecordSwings(&state, {Swing(), second});
        EXPECT_EQ(state.GetImpulses(Span(), 0.0f).m_ImpulseDirection, c.m_Expected);
    }
}

TEST_F(VIMotionSensorStateTest, TheStartAmplitudesAreFixedOnTheFirstCall)
{
    VIMotionSensorState state;
    RecordSwings(&state, {Swing()});
    // Sensitivity 1 is a threshold of 3 g and start amplitudes of 1.05 g, which the 1 g start of
    // the swing stays below even once the threshold is lowered.
    EXPECT_EQ(state.GetImpulses(Span(), 1.0f).m_ImpulseDetected, 0);
    EXPECT_EQ(state.GetImpulses(Span(), 0.0f).m_ImpulseDetected, 0);
    // The amplitudes belong to the class, not to one state, and stay as first computed. After the
    // reset the next call derives them for sensitivity 0, and the 1 g start is then enough.
    VIMotionSensorState::TestResetImpulseAmplitudes();
    EXPECT_EQ(state.GetImpulses(Span(), 0.0f).m_ImpulseDetected, 1);
}

TEST_F(VIMotionSensorStateTest, DebugInfoPrintsEveryCountedSwing)
{
    VIMotionSensorState state;
    Swing swing;
    swing.m_Axis = 2;
    swing.m_From = -1.0f;
    swing.m_To = 0.5f;
    RecordSwings(&state, {swing});

    s_Lines.clear();
    g_DebugHooks.m_pSendConsoleMessage = &RecordLine;
    state.GetImpulses(Span(), 0.0f);
    EXPECT_TRUE(s_Lines.empty());
    // The hook alone prints nothing; this flag has to be set as well.
    Registry::Instance()->GetHandle("Input\\Debug", "ShowInputDebugInfo", true)->SetValue(true);
    state.GetImpulses(Span(), 0.0f);
    ASSERT_EQ(s_Lines.size(), 1u);
    // The maximum 0.5 less the minimum -1.0 gives 1.5, and the X and Y differences are the spread
    // of the jitter. Z's earlier fall from rest to -1.0 is large enough too but starts below the
    // start amplitude, so it gives no line.
    EXPECT_EQ(
        s_Lines[0],
        "Hit local max on Z - 0.500000, diff from last min = 1.500000 - IN! (x Diff = 0.010000, yDiff = 0.010000)\n");
}
