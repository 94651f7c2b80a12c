#pragma once
// An off-screen image: the top-left rectangle of the embedded frame buffer, drawn into between
// SetRenderTarget and Resolve and copied into a texture that is registered under the target's name,
// so materials and screen passes sample it like any loaded texture. Inert before Init and after
// Uninit. Main thread only, inside frame rendering.
#include "Platform/Console/GX/GX.h"

class ResourceHandle;
class TextureAsset;

class RenderTarget
{
public:
    enum Format
    {
        Alpha8Bit = 0,
        Depth8Bit = 1,
        Depth16Bit = 2,
        Depth24Bit = 3,
        Intensity8Bit = 4,
        Rgb16Bit = 5,
        Rgba32Bit = 6,
    };

    RenderTarget();
    ~RenderTarget();

    /// Allocates the texture memory in the current heap and adds the texture resource "pName". A
    /// format outside the seven asserts and leaves the target without a buffer (every later call
    /// then does nothing).
    void Init(u16 viewportWidth, u16 viewportHeight, u16 textureWidth, u16 textureHeight, u16 borderX, u16 borderY,
              Format format, int useBoxFilter, const char* pName);
    /// Removes and frees the texture and its memory.
    void Uninit();
    /// Viewport and scissor (less the border) on the top-left EFB rectangle.
    void SetRenderTarget();
    /// The renderer's own viewport again.
    void RestoreRenderTarget(bool isFirstCamera);
    /// Copies the rectangle into the texture (`clear`: clears it after), leaving depth compare off
    /// with updates on and alpha updates off; `sync` 1 waits for the copy.
    void Resolve(int clear, int sync);
    ResourceHandle* GetTextureResourceHandle() const { return m_pResourceHandle; }
    TextureAsset* GetTexture() const { return m_pTexture; }
    GXTexFmt GetFormat() const { return m_Format; }
    GXTexFmt GetCopyFormat() const { return m_CopyFormat; }
    const unsigned char* GetBuffer() const { return m_pShadowBuffer; }

private:
    ResourceHandle* m_pResourceHandle;
    unsigned char* m_pShadowBuffer;
    GXTexFmt m_Format;
    GXTexFmt m_CopyFormat;
    u16 m_ViewportWidth;
    u16 m_ViewportHeight;
    u16 m_TextureWidth;
    u16 m_TextureHeight;
    u16 m_PixelBorderX;
    u16 m_PixelBorderY;
    int m_UseBoxFilter;
    TextureAsset* m_pTexture;
};
