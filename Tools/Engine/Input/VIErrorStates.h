#pragma once
// States of every kind that no device ever writes. The input system and key maps answer with them
// when no connected device does, so such a query reads zeros, VIDirection_Center and empty
// histories instead of failing. Nobody may write into them.
#include "Tools/Engine/Input/VIAnalogStickState.h"
#include "Tools/Engine/Input/VIGyroState.h"
#include "Tools/Engine/Input/VIKeyState.h"
#include "Tools/Engine/Input/VIMotionSensorState.h"
#include "Tools/Engine/Input/VIPointerState.h"

extern VIKeyState g_ErrorVIKeyState;
extern VIAnalogStickState g_ErrorVIAnalogStickState;
extern VIMotionSensorState g_ErrorVIMotionSensorState;
extern VIPointerState g_ErrorVIPointerState;
extern VIGyroState g_ErrorVIGyroState;
extern const VIMotionSensorData g_ErrorVIMotionSensorData;
extern const VIGyroData g_ErrorVIGyroData;
