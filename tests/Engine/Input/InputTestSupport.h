#pragma once
// The input tests run on the test clock and start every test with the shake detector's first
// call still to come.
#include "Tools/Engine/Input/InputClock.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Input/VIMotionSensorState.h"
#include "tests/Support/AssertCapture.h"

class InputTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        InputTestSetTimestamp(10.0f);
        VIMotionSensorState::TestResetImpulseAmplitudes();
    }
    void TearDown() override
    {
        InputTestUseEngineClock();
        // The next test starts the remote libraries afresh, with no devices or callbacks left over.
        InputSystem::DestroyInstance();
        KeyMappings::Instance()->TestReset();
        AssertCaptureTest::TearDown();
    }
};
