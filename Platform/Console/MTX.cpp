/*
 * Fills caller-owned matrices, clearing each one first so that only the nonzero terms are set.
 */
#include "Platform/Console/MTX.h"

#include <cmath>
#include <cstring>

void C_MTXIdentity(Mtx m)
{
    std::memset(m, 0, sizeof(Mtx));
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f)
{
    std::memset(m, 0, sizeof(Mtx44));
    f32 w = 1.0f / (r - l);
    f32 h = 1.0f / (t - b);
    f32 d = 1.0f / (f - n);
    m[0][0] = 2.0f * w;
    // With l = 0 and r = 640 this is -1, so x = 640 maps to 2 - 1 = 1.
    m[0][3] = -(r + l) * w;
    m[1][1] = 2.0f * h;
    m[1][3] = -(t + b) * h;
    m[2][2] = -1.0f * d;
    m[2][3] = -f * d;
    m[3][3] = 1.0f;
}

void C_MTXPerspective(Mtx44 m, f32 fovY, f32 aspect, f32 n, f32 f)
{
    std::memset(m, 0, sizeof(Mtx44));
    f32 angle = fovY * 0.5f * 3.14159265f / 180.0f;
    f32 cot = 1.0f / std::tan(angle);
    f32 d = 1.0f / (f - n);
    m[0][0] = cot / aspect;
    m[1][1] = cot;
    m[2][2] = -n * d;
    m[2][3] = -(f * n) * d;
    // Makes w = -z: at z = -n, depth is -n / n = -1.
    m[3][2] = -1.0f;
}
