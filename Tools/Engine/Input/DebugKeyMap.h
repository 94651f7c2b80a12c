#pragma once
// An action of the debug tools. It answers exactly as KeyMap does, except that the optimised
// configuration gives it no motion-sensor or gyro history: those four queries then return no
// items and leave the caller's buffer untouched. The current values are unchanged.
#include "Tools/Engine/Input/KeyMap.h"

class DebugKeyMap : public KeyMap
{
public:
    explicit DebugKeyMap(const char* pName);

#ifdef _OPTIMIZED
    bool GetMotionSensorDataFromTimeSpan(VIMotionSensorDataRingBufferItem* pOut, int maxCount, float timeSpan,
                                         VIDevice devices, int index) override;
    bool GetMotionSensorData(VIMotionSensorDataRingBufferItem* pOut, int maxCount, int count, VIDevice devices,
                             int index) override;
    bool GetGyroDataFromTimeSpan(VIGyroDataRingBufferItem* pOut, int maxCount, float timeSpan, VIDevice devices,
                                 int index) override;
    bool GetGyroData(VIGyroDataRingBufferItem* pOut, int maxCount, int count, VIDevice devices, int index) override;
    // The overloads without a buffer stay KeyMap's.
    using KeyMap::GetGyroData;
    using KeyMap::GetMotionSensorData;
#endif
};
