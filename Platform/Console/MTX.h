#pragma once
// The matrix library's C forms used by the renderer. Matrices are row-major: Mtx is 3 x 4
// (translation in column 3), Mtx44 is 4 x 4.
#include "Platform/Console/Types.h"

typedef f32 Mtx[3][4];
typedef f32 Mtx44[4][4];
typedef f32 (*MtxPtr)[4];

void C_MTXIdentity(Mtx m);
/// Orthographic projection in the graphics processor's convention: x and y map to -1..1, view-space
/// z = -n maps to clip z = -1 and z = -f to 0 (depth grows away from the eye).
void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f);
/// Perspective projection (fovY in degrees), same depth convention as C_MTXOrtho with w = -z.
void C_MTXPerspective(Mtx44 m, f32 fovY, f32 aspect, f32 n, f32 f);
