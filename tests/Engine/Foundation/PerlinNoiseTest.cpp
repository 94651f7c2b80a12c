#include "Tools/Engine/Foundation/PerlinNoise.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "tests/Support/FreshProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(PerlinNoiseTest, ZeroAtEveryInteger)
{
    for (int x : {-4096, -300, -1, 0, 1, 2, 17, 255, 256, 1000, 65535})
        EXPECT_EQ(noise1((float)x), 0.0f) << x;
}

TEST(PerlinNoiseTest, RepeatsEvery256)
{
    // Fractions of 1/64 stay exact under the shifts, so the periodicity is exact too.
    for (int i = -64 * 300; i < 64 * 300; i += 37)
    {
        float x = (float)i / 64.0f;
        EXPECT_EQ(noise1(x + 256.0f), noise1(x)) << x;
        EXPECT_EQ(noise1(x + 512.0f), noise1(x)) << x;
    }
}

TEST(PerlinNoiseTest, SmoothAndWithinHalf)
{
    float lowest = 0.0f, highest = 0.0f, previous = noise1(0.0f);
    float biggestStep = 0.0f;
    for (int i = 1; i <= 256 * 128; ++i)
    {
        float value = noise1((float)i / 128.0f);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        biggestStep = std::max(biggestStep, std::fabs(value - previous));
        previous = value;
    }
    EXPECT_GE(lowest, -0.5f);
    EXPECT_LE(highest, 0.5f);
    // Not flat, and no jumps: gradients are at most 1 and the ease curve's slope at most 1.5, so the
    // slope stays below 2.5.
    EXPECT_GT(highest - lowest, 0.2f);
    EXPECT_LE(biggestStep, 2.5f / 128.0f);
}

// Needs the first noise call of the process.
TEST(PerlinNoiseTest, TablesAreBuiltOnceFromTheEngineGenerator)
{
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("PerlinNoiseTest.TablesAreBuiltOnceFromTheEngineGenerator"));
        return;
    }
    Math::VQRand.rand();
    unsigned int before = Math::VQRand.m_TimesCalled;
    noise1(0.5f);
    // A gradient and five unused draws per lattice point, then 255 swaps.
    EXPECT_EQ(Math::VQRand.m_TimesCalled - before, 256u * 6u + 255u);
    noise1(1.5f);
    EXPECT_EQ(Math::VQRand.m_TimesCalled - before, 256u * 6u + 255u);
}

TEST(PerlinNoiseTest, TableBuildIsAPermutationRepeatedForWrapFreeIndexing)
{
    Random first, second;
    first.rand();
    second.rand();
    int p1[514], p2[514];
    float g1[514], g2[514];
    PerlinNoiseBuildTables(&first, p1, g1);
    PerlinNoiseBuildTables(&second, p2, g2);
    EXPECT_TRUE(std::equal(p1, p1 + 514, p2));
    EXPECT_TRUE(std::equal(g1, g1 + 514, g2));

    bool seen[256] = {};
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_GE(p1[i], 0);
        ASSERT_LT(p1[i], 256);
        EXPECT_FALSE(seen[p1[i]]) << p1[i];
        seen[p1[i]] = true;
        EXPECT_GE(g1[i], -1.0f);
        EXPECT_LE(g1[i], 255.0f / 256.0f);
        EXPECT_EQ(g1[i] * 256.0f, std::floor(g1[i] * 256.0f));
    }
    for (int i = 0; i < 258; ++i)
    {
        EXPECT_EQ(p1[256 + i], p1[i]);
        EXPECT_EQ(g1[256 + i], g1[i]);
    }

    // A generator in another state gives other tables.
    Random other;
    int p3[514];
    float g3[514];
    PerlinNoiseBuildTables(&other, p3, g3);
    EXPECT_FALSE(std::equal(p1, p1 + 256, p3));
}
