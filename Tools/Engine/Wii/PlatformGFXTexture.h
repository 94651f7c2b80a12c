#pragma once
// The engine's kit texture. Most are views on engine texture assets (the bitmaps of movie assets);
// the others are textures the kit fills itself at run time, whose texels are kept in the console's
// tiled layouts (RGBA8 for colour, I8 for alpha) in kit memory and wrapped in a texture asset of
// their own, so drawing always samples an engine texture. Textures made from a raw GX texture
// object or a whole kit image have no asset: drawing samples `Tex`.
#include "Platform/Scaleform/GRenderer.h"

class PlatformGFXRenderer;
class TextureAsset;

/// Created only by the renderer (CreateTexture), linked into its texture list under its texture
/// lock. Texel updates wait for the frame fence of the last draw that used the texture's own data,
/// so the graphics processor never reads half-written texels.
class PlatformGFXTexture : public GTextureWii, public GRendererNode
{
public:
    explicit PlatformGFXTexture(PlatformGFXRenderer* pRenderer);
    ~PlatformGFXTexture() override;

    /// Not supported (asserts); when continued, tiles the image into `Tex` with a mip chain when the
    /// image has levels. Sizes are the kit's: 0 takes the image's.
    bool InitTexture(GImageBase* pImage, int targetWidth = 0, int targetHeight = 0) override;
    /// Not supported: false.
    bool InitTextureFromFile(const char* pFileName, int targetWidth = 0, int targetHeight = 0) override;
    /// A run-time texture of at most 1024 texels a side, filled later by Update or Map.
    bool InitTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                     int targetHeight) override;
    void Update(int level, int count, const UpdateRect* pRects, const GImageBase* pImage) override;
    bool InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                             int targetHeight) override;
    /// The level's size, texels and pitch in pRects[0]; 1 on success, 0 when refused.
    int Map(int level, int count, MapRect* pRects, int flags = 0) override;
    bool Unmap(int level, int count, MapRect* pRects, int flags = 0) override;
    GRenderer* GetRenderer() const override;
    bool IsDataValid() const override { return Width != 0; }

    /// A view on an engine texture (not owned); the caller sets Width and Height.
    bool InitTexture(TextureAsset* pTextureAsset);
    /// A copy of a GX texture object; the texels stay the caller's.
    bool InitTexture(GXTexObj* pTexObj, int width, int height, bool isAlpha);

    /// Both wrap directions of the texture drawing samples.
    void SetWrapMode(GXTexWrapMode mode);
    /// Frees owned texels and the texture asset made over them.
    void ReleaseTexture();
    /// The renderer goes away: a texture the kit still holds loses its data and tells its handlers.
    void RemoveFromRenderer();

    /// What drawing samples: the texture asset's texture object, or `Tex` without an asset.
    GXTexObj* GetDrawTexture();
    /// The palette drawing loads, or null.
    GXTlutObj* GetDrawTlut();
    /// Bytes of one level of a tiled texture (RGBA8, I8 or CMPR).
    static u32 GetLevelSize(GXTexFmt format, u32 width, u32 height);
    /// Byte offset of texel (x, y) in a tiled RGBA8 level: alpha and red there, green and blue 32
    /// bytes later.
    static u32 RGBA8Offset(u32 width, u32 x, u32 y);
    /// Byte offset of texel (x, y) in a tiled I8 level.
    static u32 I8Offset(u32 width, u32 x, u32 y);

    PlatformGFXRenderer* pRenderer;
    int Width, Height;
    TextureAsset* m_pTextureAsset;
    void* pTexData;
    int TexWidth, TexHeight, TexSize;
    GXTexObj Tex;
    /// The fence after the last draw of the texture's own data; ~0u: none.
    unsigned LastUse;
    bool IsAlpha;

private:
    void WaitLastUse();
    /// The data of `level`, with its size; null when the texture has no such level.
    u8* GetLevel(int level, u32* pWidth, u32* pHeight, u32* pBytes) const;
    bool InitFromImage(GImageBase* pImage, int targetWidth, int targetHeight);

    GXTexFmt m_Format;
    int m_Levels;
};
