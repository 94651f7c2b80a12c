#pragma once
// The clock every input time stamp is taken from: the engine clock (Engine::GetTimestamp). A sample
// of age a is stamped clock - a in single precision, so a sample of age 0 carries the clock's value
// exactly and can be compared with it by ==; whoever compares must read the clock here too.

/// The engine clock, in seconds; the test clock while one is set.
float GetInputTimestamp();

/// Test control: the clock reads `seconds` until the next call or InputTestUseEngineClock.
void InputTestSetTimestamp(float seconds);
void InputTestUseEngineClock();

/// The time stamp of a sample `age` seconds old.
inline float GetInputSampleTime(float age)
{
    return GetInputTimestamp() - age;
}
