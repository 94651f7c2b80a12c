/*
 * Chooses between engine time and a fixed test time on each read; the engine is not consulted
 * while the test time is active.
 */
#include "Tools/Engine/Input/InputClock.h"

#include "Tools/Engine/Core/Engine.h"

namespace
{
bool s_UseTestClock = false;
float s_TestTimestamp = 0.0f;
} // namespace

float GetInputTimestamp()
{
    return s_UseTestClock ? s_TestTimestamp : Engine::Instance()->GetTimestamp();
}

void InputTestSetTimestamp(float seconds)
{
    s_UseTestClock = true;
    s_TestTimestamp = seconds;
}

void InputTestUseEngineClock()
{
    s_UseTestClock = false;
}
