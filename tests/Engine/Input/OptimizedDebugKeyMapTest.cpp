// Linked against the optimised configuration of the input library.
#include "Tools/Engine/Input/DebugKeyMap.h"

#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Input/VIErrorStates.h"
#include "Tools/Engine/Input/VIRingBufferItems.h"

#include <gtest/gtest.h>

#include <cstring>

#ifndef _OPTIMIZED
#error "This test checks the optimised configuration"
#endif

// With _OPTIMIZED defined, a DebugKeyMap refuses the history queries for motion and gyro data,
// whether asked by sample count or by time span, while the queries for a single current value work
// as in a plain KeyMap.
TEST(OptimizedDebugKeyMapTest, HistoriesAreEmptyAndTheBufferUntouchedWhileCurrentValuesStay)
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    DebugKeyMap debugMap("OptimizedDebugAction");
    KeyMap plainMap("OptimizedPlainAction");
    // Calls through the base pointer reach the debug versions only if the methods are virtual.
    KeyMap* pMap = &debugMap;

    VIMotionSensorDataRingBufferItem motion[2];
    // A mark that any write to the first sample would destroy; the gyro buffer gets its own below.
    motion[0].m_Timestamp = 7.0f;
    VIGyroDataRingBufferItem gyro[2];
    gyro[0].m_Timestamp = 9.0f;
    EXPECT_FALSE(pMap->GetMotionSensorData(motion, 2, 2, VIDevice_Any, 0));
    EXPECT_FALSE(pMap->GetMotionSensorDataFromTimeSpan(motion, 2, 1.0f, VIDevice_Any, 0));
    EXPECT_FALSE(pMap->GetGyroData(gyro, 2, 2, VIDevice_Any, 0));
    EXPECT_FALSE(pMap->GetGyroDataFromTimeSpan(gyro, 2, 1.0f, VIDevice_Any, 0));
    EXPECT_EQ(7.0f, motion[0].m_Timestamp);
    EXPECT_EQ(9.0f, gyro[0].m_Timestamp);

    // The current values answer as a plain action's do.
    const VIMotionSensorData current = pMap->GetMotionSensorData(VIDevice_Any, 0);
    const VIMotionSensorData plain = plainMap.GetMotionSensorData(VIDevice_Any, 0);
    EXPECT_EQ(plain.m_AccVectorX, current.m_AccVectorX);
    EXPECT_EQ(plain.m_Speed, current.m_Speed);
    const VIGyroData currentGyro = pMap->GetGyroData(VIDevice_Any, 0);
    const VIGyroData plainGyro = plainMap.GetGyroData(VIDevice_Any, 0);
    // Compares the whole record byte by byte, so fields added later are covered too.
    EXPECT_EQ(0, std::memcmp(&plainGyro, &currentGyro, sizeof(VIGyroData)));
}
