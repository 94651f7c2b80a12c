// Shake detection over a full remote history (2048 readings at 200 Hz, a span covering all but
// the oldest), against its peer, the time-span reader copying the same readings out; and the
// writer of one reading (clip check, history, direction item). The readings are a slow wobble on
// every axis, so no axis fires early and detection scans the whole window.
#include "Tools/Engine/Input/InputClock.h"
#include "Tools/Engine/Input/VIMotionSensorState.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const int kReadings = InputConstants::RING_BUFFER_SIZE_MOTION_SENSOR;

VIMotionSensorData Wobble(int i)
{
    VIMotionSensorData sample;
    float t = static_cast<float>(i) * 0.005f;
    sample.m_AccVectorX = 0.2f * std::sin(t * 3.0f);
    sample.m_AccVectorY = -1.0f + 0.2f * std::sin(t * 5.0f);
    sample.m_AccVectorZ = 0.2f * std::cos(t * 7.0f);
    sample.m_Speed = 0.05f;
    sample.m_Magnitude = 1.0f;
    return sample;
}

void Fill(VIMotionSensorState* pState)
{
    pState->SetMaxResolution(4.0f);
    for (int i = 0; i < kReadings; ++i)
    {
        InputTestSetTimestamp(static_cast<float>(i) * 0.005f);
        pState->SetMotionSensorData(Wobble(i), 0.0f);
    }
}

// Covers every reading but the oldest.
const float kSpan = static_cast<float>(kReadings - 2) * 0.005f + 0.001f;
} // namespace

static void BM_GetImpulsesFullHistory(benchmark::State& state)
{
    VIMotionSensorState sensor(kReadings);
    Fill(&sensor);
    for (auto _ : state)
        benchmark::DoNotOptimize(sensor.GetImpulses(kSpan, 0.5f));
    state.SetItemsProcessed(state.iterations() * (kReadings - 1));
}
BENCHMARK(BM_GetImpulsesFullHistory);

static void BM_ReadMotionHistoryFromTimeSpan(benchmark::State& state)
{
    VIMotionSensorState sensor(kReadings);
    Fill(&sensor);
    std::vector<VIMotionSensorDataRingBufferItem> out(kReadings);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sensor.GetMotionSensorDataFromTimeSpan(out.data(), kReadings, kSpan));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kReadings - 1));
}
BENCHMARK(BM_ReadMotionHistoryFromTimeSpan);

static void BM_SetMotionSensorData(benchmark::State& state)
{
    VIMotionSensorState sensor(kReadings);
    Fill(&sensor);
    int i = 0;
    for (auto _ : state)
        sensor.SetMotionSensorData(Wobble(i++ & 1023), 0.0f);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetMotionSensorData);
BENCHMARK_MAIN();
