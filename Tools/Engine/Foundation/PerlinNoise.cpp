/*
 * Picks a slope for each of the two integers around x through a shuffled permutation, then blends
 * the two ramps into one smooth curve. The first noise1 call fills the tables that later calls
 * read.
 */
#include "Tools/Engine/Foundation/PerlinNoise.h"

#include "Tools/Engine/Foundation/VQMath.h"

namespace
{
const int B = 0x100;
const int BM = 0xFF;
const float N = 4096.0f;

int start = 1;
int p[B + B + 2];
float g1[B + B + 2];
int tempInt;

void init()
{
    PerlinNoiseBuildTables(&Math::VQRand, p, g1);
}
} // namespace

void PerlinNoiseBuildTables(Random* rng, int* perm, float* gradients)
{
    for (int i = 0; i < B; ++i)
    {
        perm[i] = i;
        gradients[i] = (float)((rng->rand() % (B + B)) - B) * 0.00390625f;
        // The reference build draws five more per lattice point for higher dimensions; the draws
        // still happen so that the generator advances the same way.
        for (int extra = 0; extra < 5; ++extra)
            rng->rand();
    }
    for (int i = B - 1; i > 0; --i)
    {
        int k = perm[i];
        int j = rng->rand() % B;
        perm[i] = perm[j];
        perm[j] = k;
    }
    for (int i = 0; i < B + 2; ++i)
    {
        perm[B + i] = perm[i];
        gradients[B + i] = gradients[i];
    }
}

float noise1(float x)
{
    if (start)
    {
        start = 0;
        init();
    }
    float t = x + N;
    tempInt = Math::FloatToInt(t);
    // The offset 4096 is 16 * 256, so it drops out here: x = 3 gives 4099 & 255 = 3.
    int bx0 = tempInt & BM;
    int bx1 = (bx0 + 1) & BM;
    float rx0 = t - (float)tempInt;
    float rx1 = rx0 - 1.0f;
    // The weight is 0, 0.5 and 1 at rx0 = 0, 0.5 and 1 and flat at both ends, so neighbouring
    // cells join without a kink.
    float sx = rx0 * rx0 * (3.0f - 2.0f * rx0);
    float u = rx0 * g1[p[bx0]];
    float v = rx1 * g1[p[bx1]];
    return u + sx * (v - u);
}
