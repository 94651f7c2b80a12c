/*
 * Debug actions are constructed as plain key maps; the history overrides exist only under
 * _OPTIMIZED, which must be set alike here and wherever the header is included.
 */
#include "Tools/Engine/Input/DebugKeyMap.h"

DebugKeyMap::DebugKeyMap(const char* pName) : KeyMap(pName) {}

#ifdef _OPTIMIZED
bool DebugKeyMap::GetMotionSensorDataFromTimeSpan(VIMotionSensorDataRingBufferItem*, int, float, VIDevice, int)
{
    return false;
}

bool DebugKeyMap::GetMotionSensorData(VIMotionSensorDataRingBufferItem*, int, int, VIDevice, int)
{
    return false;
}

bool DebugKeyMap::GetGyroDataFromTimeSpan(VIGyroDataRingBufferItem*, int, float, VIDevice, int)
{
    return false;
}

bool DebugKeyMap::GetGyroData(VIGyroDataRingBufferItem*, int, int, VIDevice, int)
{
    return false;
}
#endif
