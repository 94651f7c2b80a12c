#pragma once
// The skinning matrices of one surface of a model instance, as the vertex manager loads them into
// the graphics processor's matrix memory: one position, texture and normal matrix per GPU bone.
#include "Platform/Console/Types.h"

class Matrix;

/// The upper-left 3 x 3 of a `Matrix`, row by row.
struct NormalMatrix
{
    float m[3][3];
};

struct GpuSurfaceSkin
{
    /// Per sub-surface, the matrices it loads.
    u8* pGpuSubSurfaces;
    Matrix* pGpuPosMatrices;
    Matrix* pGpuTexMatrices;
    NormalMatrix* pGpuNrmMatrices;
    u16 numGpuBones;
};
