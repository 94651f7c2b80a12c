/*
 * Builds a graphics processor projection from a camera's own settings, choosing the orthographic
 * or the perspective form by the camera's kind.
 */
#include "Tools/Engine/Render/WiiCamera.h"

void WiiCamera::GetWiiGPUProjectionMatrix(const Camera& camera, Matrix4x4* pOut)
{
    float nearPlane = camera.GetNearClipPlane();
    float farPlane = camera.GetFarClipPlane();
    if (camera.IsOrthographic())
    {
        float width = 0.0f, height = 0.0f;
        camera.GetDimensions(&width, &height);
        // A width of 640 and a height of 480 give -320 to 320 across and 240 down to -240.
        Math::GPUOrtho(pOut, -width * 0.5f, width * 0.5f, height * 0.5f, -height * 0.5f, nearPlane, farPlane);
    }
    else
    {
        float fov = 0.0f, aspect = 1.0f;
        camera.GetFOV(&fov);
        camera.GetAspectRatio(&aspect);
        Math::GPUPerspective(pOut, fov, aspect, nearPlane, farPlane);
    }
}
