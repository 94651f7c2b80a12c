#pragma once
// Static helpers on the graphics library: hardware light objects filled from the frame's lights,
// colour conversion, a screen rectangle and the frame's debug lines drawn with their own complete
// state (none of the previous draw's state leaks in, and the next material sends all of its own),
// and screenshots sent to the PC tools as 32-bit bitmap files. Main thread only, while rendering.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Render/Renderer.h"

class Matrix;
class ResourceHandle;
class TextureAsset;
class Vector;
struct FrameLight;

class GXUtility
{
public:
    enum
    {
        BitmapFileHeaderSize = 14,
        BitmapInfoHeaderSize = 40,
        BitmapHeadersSize = BitmapFileHeaderSize + BitmapInfoHeaderSize,
    };

    /// Components times 255, saturated: x, y, z, w to red, green, blue, alpha.
    static void GXColorFromVector(GXColor* pOut, const Vector& in);

    // Light objects, in the view space of `view` (negated z). A point light's distance factor is a
    // constant per object: 1 - clamp((distance to the object's near side) / radius, 0, 1).
    static void InitPointLight(GXLightObj* pLight, const FrameLight* pFrameLight, const Vector& objectCenter,
                               float objectRadius, const Matrix& view);
    static void InitPointLightSpecular(GXLightObj* pLight, const FrameLight* pFrameLight, const Vector& objectCenter,
                                       float objectRadius, const Matrix& view, float shininess);
    static void InitDirectionalLight(GXLightObj* pLight, const FrameLight* pFrameLight, const Matrix& view);
    static void InitDirectionalLightSpecular(GXLightObj* pLight, const FrameLight* pFrameLight, const Matrix& view,
                                             float shininess);
    /// Angular attenuation 0 at the falloff cone, 1 at the hotspot cone; distance attenuation
    /// from the light camera's clip planes.
    static void InitSpotLight(GXLightObj* pLight, const FrameLight* pFrameLight, const Matrix& view);
    static void InitSpotLightSpecular(GXLightObj* pLight, const FrameLight* pFrameLight, const Matrix& view,
                                      float shininess);

    /// One rectangle in frame-buffer pixels. `zMode` 1 tests depth (less or equal) at the far
    /// value without writing, so it fills only what nothing covered; `depthWrite` resets depth to
    /// the far value; `alphaOnly` writes only destination alpha (the colour's alpha). A texture
    /// (null: the colour) is drawn blended by its own alpha when `blend` is set, else opaque.
    static void RenderQuad(int x, int y, int width, int height, const GXColor& color, int zMode,
                           ResourceHandle* pTexture, int blend, int depthWrite, int alphaOnly);
    /// Draws the lines with the frame camera and empties the list; an empty list changes nothing.
    static void RenderLines(ContainerList<Renderer::Line>* pLines);

    /// Copies the whole frame buffer and sends it as a bitmap (heap "Debug").
    static void TakeScreenShot();
    static void TakeScreenShotFromTextureAsset(TextureAsset* pTexture);
    /// `pPixels`: blue, green, red, alpha per pixel, rows top to bottom. One tools-link message: the
    /// file size (32-bit), then the bitmap file.
    static void SendBitmapToComputer(const unsigned char* pPixels, int width, int height);
    /// Writes the bitmap file headers (little-endian, height negative for top-down rows) into
    /// `pOut`, which holds BitmapHeadersSize bytes.
    static void WriteBitmapHeaders(unsigned char* pOut, int width, int height);
    /// The tiled RGBA8 copy of the frame buffer as linear rows of blue, green, red, alpha.
    static void UnbuildRgba32(unsigned char* pDestination, const unsigned char* pSource, int width, int height);
    /// One 4 x 4 tile (32 bytes of alpha-red pairs, then 32 of green-blue) into rows of `rowWidth`.
    static void UnbuildTile(unsigned char* pDestination, const unsigned char* pTile, int rowWidth);

    /// Byte-order reversal (the console's route to the bitmap's little-endian fields).
    static u16 EndianSwap(u16 value) { return static_cast<u16>((value >> 8) | (value << 8)); }
    static u32 EndianSwap(u32 value)
    {
        return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
    }
};
