#pragma once
// Per-vertex lighting of the two colour channels (equation in GX.h).
#include "Platform/Console/GX/GXState.h"

/// Lights one vertex: eye-space position and normal, vertex colours in, channel colours out.
void GXLightVertex(const f32 eyePos[3], const f32 eyeNormal[3], const GXColor vertexColor[2], GXColor out[2]);
