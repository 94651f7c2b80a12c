#pragma once
// One-dimensional gradient noise. Its lattice tables are built at the first call from the engine-wide
// generator `Math::VQRand`, so their contents depend on how many numbers were drawn before that call.
// Main thread only: the build is lazy and the state is file-level.

class Random;

/// Smooth noise in [-0.5, 0.5]: 0 at every integer, period 256, for x >= -4096.
float noise1(float x);

/// The table build: permutation p[514] and gradients g1[514] (entries 256 to 513 repeat 0 to 257),
/// drawing from rng. The noise builds its own tables from `Math::VQRand`.
void PerlinNoiseBuildTables(Random* rng, int* p, float* g1);
