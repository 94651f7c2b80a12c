// The engine's square root against the C library's, and the hot matrix and vector paths.
#include "Tools/Engine/Foundation/VQMath.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Each loop carries its operand over from the previous pass and hands the result to DoNotOptimize,
// so the measured call is not dropped as unused.
static void BM_EngineSqrt(benchmark::State& state)
{
    float x = 1.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Math::Sqrt(x));
        x += 0.37f;
    }
}
BENCHMARK(BM_EngineSqrt);

static void BM_LibrarySqrtf(benchmark::State& state)
{
    float x = 1.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(std::sqrt(x));
        // Same start and step as the engine's loop, so both functions see the same inputs.
        x += 0.37f;
    }
}
BENCHMARK(BM_LibrarySqrtf);

static void BM_VectorNormalize(benchmark::State& state)
{
    Vector v(1.0f, 2.0f, 3.0f, 0.0f);
    for (auto _ : state)
    {
        Math::Normalize(&v, v);
        // Keeps v from staying at unit length: the first pass turns x from 1 into about 0.267, and
        // this makes it 1.267.
        v.SetX(v.GetX() + 1.0f);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_VectorNormalize);

static void BM_MatrixMultiply(benchmark::State& state)
{
    Matrix a(Vector(0.0f, 1.0f, 1.0f), 0.3f);
    Matrix b(Vector(1.0f, 0.0f, 1.0f), 0.2f);
    for (auto _ : state)
    {
        Math::Multiply(&a, a, b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_MatrixMultiply);
