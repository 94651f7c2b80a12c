/*
 * Checks the key, stick, pointer and gyro states and the global error states. A setter replaces
 * the current value and, as a rule, adds an item to a history, stamped with the test clock minus
 * the given age. PrepareForTick starts a tick by resetting current values, except the pointer's,
 * and leaves the histories in place, while Clear empties both. The count and time-span readers
 * copy items out newest first, so the tests set the clock before they send an event and check the
 * copies by their stamps.
 */
#include "Tools/Engine/Input/VIErrorStates.h"
#include "tests/Engine/Input/InputTestSupport.h"

namespace
{
using VIStatesTest = InputTest;

/// Key events, one per second of clock, oldest first; the clock stays at the newest.
void SendEvents(VIKeyState* pState, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The clock is set before the event, which takes its stamp from it. Event i is stamped 10
        // + i; even ones are presses and odd ones releases.
        InputTestSetTimestamp(10.0f + static_cast<float>(i));
        pState->SendKeyEvent(i % 2 ? VIEventType_Released : VIEventType_Pressed, 0.0f);
    }
}
} // namespace

TEST_F(VIStatesTest, RemoveDeadZoneZeroesInsideAndRescalesOutside)
{
    // The zone is a circle: (0.1, 0.1) has length 0.141, inside 0.15. Outside it, lengths from
    // 0.15 to 1 are stretched to 0 to 1, so 0.5 becomes (0.5 - 0.15) / 0.85 = 0.41176, with the
    // sign kept.
    const struct
    {
        float m_X, m_Y;
        bool m_Inside;
        float m_ExpectedX, m_ExpectedY;
    } cases[] = {
        {0.1f, 0.1f, true, 0.0f, 0.0f},
        {1.0f, 0.0f, false, 1.0f, 0.0f},
        {0.5f, 0.0f, false, 0.411764f, 0.0f},
        {0.0f, -0.5f, false, 0.0f, -0.411764f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.m_X << ", " << c.m_Y << ")");
        float x = c.m_X, y = c.m_Y;
        EXPECT_EQ(VIState::RemoveDeadZone(&x, &y, 0.15f), c.m_Inside);
        EXPECT_NEAR(x, c.m_ExpectedX, 1e-5f);
        EXPECT_NEAR(y, c.m_ExpectedY, 1e-5f);
    }
}

TEST_F(VIStatesTest, KeyEventsAreStampedWithTheClockMinusTheirAge)
{
    VIKeyState key;
    EXPECT_EQ(key.m_Type, VIStateType_Key);
    InputTestSetTimestamp(1234.567f);
    key.SendKeyEvent(VIEventType_Pressed, 0.0f);
    EXPECT_EQ(key.m_EventType, VIEventType_Pressed);
    // A device compares a fresh event's stamp with the clock by ==.
    EXPECT_EQ(key.GetLastKeyEvent().m_Timestamp, GetInputTimestamp());
    EXPECT_EQ(key.GetLastKeyEvent().m_Value, VIEventType_Pressed);

    // None changes the current value but adds no item, so the history still ends with the press.
    key.SendKeyEvent(VIEventType_None, 0.0f);
    EXPECT_EQ(key.m_EventType, VIEventType_None);
    EXPECT_EQ(key.m_EventTypeRingBuffer.GetSize(), 1);

    key.SetAnalogValue(0.5f, 0.25f);
    FloatRingBufferItem analog;
    ASSERT_TRUE(key.GetAnalogValues(&analog, 1, 1));
    EXPECT_EQ(analog.m_Value, 0.5f);
    EXPECT_EQ(analog.m_Timestamp, 1234.567f - 0.25f);
}

TEST_F(VIStatesTest, PrepareForTickResetsTheValueAndKeepsTheHistories)
{
    VIKeyState key;
    key.SendKeyEvent(VIEventType_Pressed, 0.0f);
    key.SetAnalogValue(1.0f, 0.0f);
    // Set by hand, because the tick reset has to leave it alone and Clear has to zero it.
    key.m_TimeDown = 0.5f;
    key.PrepareForTick();
    EXPECT_EQ(key.m_EventType, VIEventType_None);
    EXPECT_EQ(key.GetAnalogValue(), 0.0f);
    EXPECT_EQ(key.m_TimeDown, 0.5f);
    EXPECT_EQ(key.GetLastKeyEvent().m_Value, VIEventType_Pressed);
    EXPECT_EQ(key.m_AnalogStateRingBuffer.GetSize(), 1);

    key.Clear();
    EXPECT_EQ(key.m_TimeDown, 0.0f);
    EXPECT_EQ(key.GetLastKeyEvent().m_Value, VIEventType_None);
    EXPECT_EQ(key.m_AnalogStateRingBuffer.GetSize(), 0);
}

TEST_F(VIStatesTest, CountReadersHoldAtTheirLimits)
{
    VIKeyState key;
    SendEvents(&key, 6);
    // Nine slots, so that the case asking for nine would stay inside the array even if the reader
    // accepted it.
    VIEventTypeRingBufferItem out[9];
    // Six events are stored. A count fails when it is negative, above maxCount (5 of 4) or above
    // the stored number (7 of 6), and then nothing is written; a count of 0 succeeds.
    const struct
    {
        int m_MaxCount;
        int m_Count;
        bool m_Expected;
    } cases[] = {
        {8, 0, true}, {8, 9, false}, {4, 5, false}, {8, 7, false}, {8, -1, false}, {6, 6, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "maxCount " << c.m_MaxCount << " count " << c.m_Count);
        // A stamp of -1 marks a slot the reader has not touched; real stamps here run from 10 to
        // 15.
        for (VIEventTypeRingBufferItem& item : out)
            item.m_Timestamp = -1.0f;
        EXPECT_EQ(key.GetEvents(out, c.m_MaxCount, c.m_Count), c.m_Expected);
        int copied = c.m_Expected ? c.m_Count : 0;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(out[i].m_Timestamp, i < copied ? 15.0f - static_cast<float>(i) : -1.0f) << i;
    }
}

TEST_F(VIStatesTest, TimeSpanReadersCountBackFromTheNewest)
{
    VIKeyState key;
    VIEventTypeRingBufferItem out[8];
    // An empty history gives false, whereas a filled one gives true even when no item lies in the
    // span, so the result does not say whether something was copied.
    EXPECT_FALSE(key.GetEventsFromTimeSpan(out, 8, 100.0f));

    SendEvents(&key, 6); // stamped 10 to 15, clock at 15
    // At 15.5 a span of 2.5 reaches back to 13.0, whose event still counts, and one of 0.25 to
    // 15.25, after the newest event. With room for four, the newest four are copied.
    InputTestSetTimestamp(15.5f);
    const struct
    {
        int m_MaxCount;
        float m_TimeSpan;
        int m_Copied;
    } cases[] = {
        {8, 100.0f, 6},
        {4, 100.0f, 4},
        {8, 2.5f, 3},  // 13, 14, 15
        {8, 0.25f, 0}, // shorter than the newest event's age
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "maxCount " << c.m_MaxCount << " span " << c.m_TimeSpan);
        for (VIEventTypeRingBufferItem& item : out)
            item.m_Timestamp = -1.0f;
        EXPECT_TRUE(key.GetEventsFromTimeSpan(out, c.m_MaxCount, c.m_TimeSpan));
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(out[i].m_Timestamp, i < c.m_Copied ? 15.0f - static_cast<float>(i) : -1.0f) << i;
    }
}

TEST_F(VIStatesTest, HistoriesDropTheirOldestItemsWhenFull)
{
    VIKeyState key;
    // The events stamped 10, 11 and 12 are dropped, and index 0 is the oldest that remains,
    // stamped 13.
    SendEvents(&key, InputConstants::RING_BUFFER_SIZE_EVENT_BASED + 3);
    EXPECT_EQ(key.m_EventTypeRingBuffer.GetSize(), InputConstants::RING_BUFFER_SIZE_EVENT_BASED);
    EXPECT_EQ(key.m_EventTypeRingBuffer[0].m_Timestamp, 13.0f);
}

TEST_F(VIStatesTest, AHeldStickAddsOneDirectionItemAndReleaseOneCenter)
{
    VIAnalogStickState stick;
    EXPECT_EQ(stick.m_Type, VIStateType_AnalogStick);
    for (int i = 0; i < 100; ++i)
    {
        // The reset puts the current direction back to Center, but an item is added only when a
        // sample's direction differs from the last stored one. So 100 equal samples leave one
        // Right, while the X history takes all 100 and the release.
        stick.PrepareForTick();
        EXPECT_EQ(stick.GetCurrentStickDirection(), VIDirection_Center);
        stick.SetAnalogValue(0.9f, 0.1f, 0.0f);
    }
    EXPECT_EQ(stick.GetCurrentStickDirection(), VIDirection_Right);
    stick.SetAnalogValue(0.0f, 0.0f, 0.0f);

    VIDirectionRingBufferItem directions[4];
    EXPECT_TRUE(stick.GetStickDirectionsFromTimeSpan(directions, 4, 1.0f));
    EXPECT_EQ(stick.m_StickDirectionRingBuffer.GetSize(), 2);
    EXPECT_EQ(directions[0].m_Value, VIDirection_Center);
    EXPECT_EQ(directions[1].m_Value, VIDirection_Right);
    EXPECT_EQ(stick.m_AnalogStateXRingBuffer.GetSize(), 101);
}

TEST_F(VIStatesTest, StickAxesReadTheirOwnHistories)
{
    VIAnalogStickState stick;
    stick.SetAnalogValue(-0.5f, 0.75f, 0.0f);
    EXPECT_EQ(stick.GetAnalogValue(VIAxis_X), -0.5f);
    EXPECT_EQ(stick.GetAnalogValue(VIAxis_Y), 0.75f);
    // An unknown axis reads as Y here, but the history readers below refuse it.
    EXPECT_EQ(stick.GetAnalogValue(static_cast<VIAxis>(7)), 0.75f);

    FloatRingBufferItem value;
    ASSERT_TRUE(stick.GetAnalogValues(&value, 1, 1, VIAxis_X));
    EXPECT_EQ(value.m_Value, -0.5f);
    ASSERT_TRUE(stick.GetAnalogValuesFromTimeSpan(&value, 1, 1.0f, VIAxis_Y));
    EXPECT_EQ(value.m_Value, 0.75f);
    EXPECT_FALSE(stick.GetAnalogValues(&value, 1, 1, static_cast<VIAxis>(2)));
    EXPECT_FALSE(stick.GetAnalogValuesFromTimeSpan(&value, 1, 1.0f, static_cast<VIAxis>(-1)));
}

TEST_F(VIStatesTest, AStickGestureIsRecognisedFromItsDirectionChanges)
{
    VIAnalogStickState stick;
    // A y of 0.1 is below the 0.2 threshold, so the second sample is still Left and adds no item.
    // The path ends at the centre because the newest item is not examined; without that sample
    // Right would not be seen.
    const float path[][2] = {{-1.0f, 0.0f}, {-1.0f, 0.1f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (const auto& sample : path)
        stick.SetAnalogValue(sample[0], sample[1], 0.0f);
    EXPECT_TRUE(stick.RecognizePattern("L,C,R", 1.0f, 1, 1));
    EXPECT_FALSE(stick.RecognizePattern("R,L", 1.0f, 1, 1));
}

TEST_F(VIStatesTest, ThePointerKeepsItsValuesFromTickToTick)
{
    VIPointerState pointer;
    EXPECT_EQ(pointer.m_Type, VIStateType_Pointer);
    const float screen[2] = {0.25f, 0.75f};
    const float horizon[2] = {1.0f, 0.0f};
    pointer.SetPointerScreenPos(screen, 0.0f);
    pointer.SetPointerHorizon(horizon, 0.0f);
    pointer.SetPointerDistance(2.5f, 0.0f);
    pointer.PrepareForTick();

    float x = 0.0f, y = 0.0f;
    pointer.GetPointerScreenPos(x, y);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, 0.75f);
    pointer.GetPointerHorizon(x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(pointer.GetPointerDistance(), 2.5f);

    Vector2RingBufferItem position;
    ASSERT_TRUE(pointer.GetPointerScreenPosFromTimeSpan(&position, 1, 1.0f));
    EXPECT_EQ(position.m_Value[1], 0.75f);
    ASSERT_TRUE(pointer.GetPointerHorizons(&position, 1, 1));
    EXPECT_EQ(position.m_Value[0], 1.0f);
    FloatRingBufferItem distance;
    ASSERT_TRUE(pointer.GetPointerDistancesFromTimeSpan(&distance, 1, 1.0f));
    EXPECT_EQ(distance.m_Value, 2.5f);

    pointer.Clear();
    pointer.GetPointerScreenPos(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_FALSE(pointer.GetPointerScreenPos(&position, 1, 1));
}

TEST_F(VIStatesTest, GyroSamplesAreCopiedWhole)
{
    VIGyroState gyro;
    EXPECT_EQ(gyro.m_Type, VIStateType_Gyro);
    VIGyroData data;
    data.m_AngVelocityX = 1.0f;
    data.m_AttitudeLookZ = -1.0f;
    gyro.SetGyroData(data, 0.0f);
    EXPECT_EQ(gyro.GetGyroData().m_AttitudeLookZ, -1.0f);
    gyro.PrepareForTick();
    EXPECT_EQ(gyro.GetGyroData().m_AngVelocityX, 0.0f);

    VIGyroDataRingBufferItem item;
    ASSERT_TRUE(gyro.GetGyroDataFromTimeSpan(&item, 1, 1.0f));
    EXPECT_EQ(item.m_Value.m_AngVelocityX, 1.0f);
    EXPECT_EQ(item.m_Value.m_AttitudeLookZ, -1.0f);
}

TEST_F(VIStatesTest, TheErrorStatesReadAsIfNothingHappened)
{
    EXPECT_EQ(g_ErrorVIKeyState.GetLastKeyEvent().m_Value, VIEventType_None);
    EXPECT_EQ(g_ErrorVIKeyState.GetAnalogValue(), 0.0f);
    VIEventTypeRingBufferItem event;
    EXPECT_FALSE(g_ErrorVIKeyState.GetEventsFromTimeSpan(&event, 1, 1.0f));
    EXPECT_EQ(g_ErrorVIAnalogStickState.GetCurrentStickDirection(), VIDirection_Center);
    // A minimum of zero samples asks for no match at all, but the empty history still makes the
    // call fail.
    EXPECT_FALSE(g_ErrorVIAnalogStickState.RecognizePattern("C", 1.0f, 0, 0));
    EXPECT_EQ(g_ErrorVIMotionSensorState.GetImpulses(1.0f, 0.5f).m_ImpulseDetected, 0);
    EXPECT_EQ(g_ErrorVIMotionSensorState.GetMotionSensorData().m_Magnitude, 0.0f);
    // Start values other than 0 show that the reader writes its outputs even with nothing
    // recorded.
    float x = 1.0f, y = 1.0f;
    g_ErrorVIPointerState.GetPointerScreenPos(x, y);
    EXPECT_EQ(x + y, 0.0f);
    EXPECT_EQ(g_ErrorVIGyroState.GetGyroData().m_AngVelocityY, 0.0f);
    EXPECT_EQ(g_ErrorVIMotionSensorData.m_Speed, 0.0f);
    EXPECT_EQ(g_ErrorVIGyroData.m_AttitudeUpY, 0.0f);
    EXPECT_EQ(g_ErrorVIMotionSensorState.m_MotionSensorDataRingBuffer.GetCapacity(),
              InputConstants::RING_BUFFER_SIZE_CONTINUOUS);
}
