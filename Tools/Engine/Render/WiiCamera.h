#pragma once
// The camera as the graphics processor takes it: the projection in the processor's form (view z
// negated, depth mapped to -1..0).
#include "Tools/Engine/Camera/Camera.h"

class WiiCamera : public Camera
{
public:
    void GetWiiGPUProjectionMatrix(Matrix4x4* pOut) const { GetWiiGPUProjectionMatrix(*this, pOut); }
    /// The same for any camera: perspective from its field of view, aspect ratio and clip planes;
    /// orthographic over its width and height centred on the view axis (top at +h/2).
    static void GetWiiGPUProjectionMatrix(const Camera& camera, Matrix4x4* pOut);
};
