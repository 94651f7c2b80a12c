/*
 * Makes, refills and frees the textures the kit draws with on the console. A texture is either a
 * view on an engine asset, a copy of a GX object, an empty run-time texture or a converted image;
 * the last two own pTexData, one block with the levels in tiled order, largest first. TexWidth,
 * TexHeight, m_Format and m_Levels describe that block, and GetLevel walks them to find a level
 * for Update, Map and Unmap. Each way of filling a texture releases the old contents before it
 * sets new ones. Drawing asks GetDrawTexture, which prefers the asset's object over Tex.
 */
#include "Tools/Engine/Wii/PlatformGFXTexture.h"

#include "Platform/Console/OSCache.h"
#include "Platform/Scaleform/GResample.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"

#include <algorithm>
#include <cstring>

namespace
{
const unsigned NoFence = ~0u;

// Rounds up to a multiple of step by integer division: 10 in steps of 8 gives 17 / 8 = 2, times 8
// = 16. A multiple stays as it is.
u32 RoundUp(u32 value, u32 step)
{
    return (value + step - 1) / step * step;
}

// Gives 128 for 100 and 1 for 0. The loop also ends once MaxSide is reached, so InitFromImage
// scales a larger image down instead of refusing it.
u32 NextPowerOfTwo(u32 value)
{
    u32 result = 1;
    while (result < value && result < TextureAsset::MaxSide)
        result <<= 1;
    return result;
}

/// Levels from the given size down to 1 x 1.
int FullChain(u32 width, u32 height)
{
    // The full-size level counts too, and the shorter side stays at 1 while the longer one goes on
    // halving: 8 x 2, 4 x 1, 2 x 1, 1 x 1 makes 4 levels.
    int levels = 1;
    while (width > 1 || height > 1)
    {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

// Small levels still take a whole tile, so the sum is more than a third above level 0: RGBA8 at 8
// x 8 with 4 levels is 256 + 64 + 64 + 64 = 448 bytes. The halving must match the one in GetLevel,
// or levels would be looked up at the wrong offset.
u32 ChainSize(GXTexFmt format, u32 width, u32 height, int levels)
{
    u32 total = 0;
    for (int i = 0; i < levels; ++i)
    {
        total += PlatformGFXTexture::GetLevelSize(format, width, height);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return total;
}

/// Maps a kit format for run-time textures; false for one the renderer cannot hold.
bool MapFormat(GImageBase::ImageFormat format, bool allowCompressed, GXTexFmt* pFormat, bool* pIsAlpha)
{
    *pIsAlpha = false;
    switch (format)
    {
    // RGB shares the four-byte tile format with ARGB, so its texels have to be widened before
    // TileLevel, which steps 4 bytes per texel.
    case GImageBase::Image_ARGB_8888:
    case GImageBase::Image_RGB_888:
        *pFormat = GX_TF_RGBA8;
        return true;
    case GImageBase::Image_A_8:
        *pFormat = GX_TF_I8;
        *pIsAlpha = true;
        return true;
    case GImageBase::Image_DXT1:
        *pFormat = GX_TF_CMPR;
        // Only InitFromImage allows this format. Run-time textures refuse it because Update writes
        // single texels, which a block of 4 x 4 does not have.
        return allowCompressed;
    default:
        return false;
    }
}

/// Tiles `width` x `height` linear texels (4 bytes r, g, b, a or 1 byte) into a level.
void TileLevel(u8* pLevel, GXTexFmt format, const u8* pSrc, u32 width, u32 height, u32 pitch)
{
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x)
        {
            // One byte per texel in and out. Only the place changes, so the source pitch may be
            // larger than the width.
            if (format == GX_TF_I8)
            {
                pLevel[PlatformGFXTexture::I8Offset(width, x, y)] = pSrc[y * pitch + x];
                continue;
            }
            const u8* pTexel = pSrc + y * pitch + x * 4;
            u8* pOut = pLevel + PlatformGFXTexture::RGBA8Offset(width, x, y);
            // Each 64-byte tile holds 16 pairs of alpha and red, then 16 pairs of green and blue,
            // so one texel is split over two places 32 bytes apart.
            pOut[0] = pTexel[3];
            pOut[1] = pTexel[0];
            pOut[32] = pTexel[1];
            pOut[33] = pTexel[2];
        }
}

/// Reorders a level of 4 x 4 colour-compressed blocks (little-endian colours, the first texel in
/// the low bits) into the console's 8 x 8 tiles of four blocks (big-endian, the first texel high).
void TileCompressed(u8* pLevel, const u8* pSrc, u32 width, u32 height)
{
    const u32 blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    const u32 tilesWide = (width + 7) / 8, tilesHigh = (height + 7) / 8;
    for (u32 ty = 0; ty < tilesHigh; ++ty)
        for (u32 tx = 0; tx < tilesWide; ++tx)
            for (u32 sub = 0; sub < 4; ++sub)
            {
                // A tile is 32 bytes: four blocks of 8, with sub 0 and 1 as the upper pair and 2
                // and 3 as the lower pair.
                u8* pOut = pLevel + ((ty * tilesWide + tx) * 4 + sub) * 8;
                const u32 bx = tx * 2 + (sub & 1), by = ty * 2 + (sub >> 1);
                // A level whose block count is odd, or that is smaller than a tile, has no source
                // for some blocks. A 4 x 4 level fills sub 0 and clears the other three, which
                // also keeps the read inside the source.
                if (bx >= blocksWide || by >= blocksHigh)
                {
                    std::memset(pOut, 0, 8);
                    continue;
                }
                const u8* pIn = pSrc + (by * blocksWide + bx) * 8;
                // The two 16-bit colours swap their bytes but keep their order, since which of
                // them is larger selects the block's mode.
                pOut[0] = pIn[1];
                pOut[1] = pIn[0];
                pOut[2] = pIn[3];
                pOut[3] = pIn[2];
                for (int row = 0; row < 4; ++row)
                {
                    // Each row is one byte of four 2-bit indices, and their order is reversed:
                    // 0x1B, whose first texel is 3 in the low bits, becomes 0xE4 with that 3 in
                    // the high bits.
                    u8 in = pIn[4 + row], out = 0;
                    for (int texel = 0; texel < 4; ++texel)
                        out |= static_cast<u8>(((in >> (2 * texel)) & 3) << (6 - 2 * texel));
                    pOut[4 + row] = out;
                }
            }
}

// Source blocks are 8 bytes each and are not padded to tiles. A 2 x 2 level is 8 bytes here but 32
// bytes in GetLevelSize, which is why InitFromImage keeps separate source and target offsets.
u32 CompressedSourceSize(u32 width, u32 height)
{
    return ((width + 3) / 4) * ((height + 3) / 4) * 8;
}
} // namespace

// Starts empty: with no texels and no levels GetLevel returns null, so Update and Map refuse until
// an Init call has made texels.
PlatformGFXTexture::PlatformGFXTexture(PlatformGFXRenderer* pOwner)
    : pRenderer(pOwner), Width(0), Height(0), m_pTextureAsset(nullptr), pTexData(nullptr), TexWidth(0), TexHeight(0),
      TexSize(0), LastUse(NoFence), IsAlpha(false), m_Format(GX_TF_RGBA8), m_Levels(0)
{
    std::memset(&Tex, 0, sizeof(Tex));
}

PlatformGFXTexture::~PlatformGFXTexture()
{
    ReleaseTexture();
    // After RemoveFromRenderer pRenderer is null and the node is already unlinked, so neither the
    // lock nor the list is touched again.
    if (pRenderer)
    {
        GLock::Locker lock(&pRenderer->TexturesLock);
        GRendererNode::Remove();
    }
}

u32 PlatformGFXTexture::GetLevelSize(GXTexFmt format, u32 width, u32 height)
{
    switch (format)
    {
    case GX_TF_I8:
        // Tiles of 8 x 4 bytes: 10 x 3 rounds to 16 x 4 = 64 bytes, two tiles.
        return RoundUp(width, 8) * RoundUp(height, 4);
    case GX_TF_CMPR:
        // Tiles of 8 x 8 texels in 32 bytes: 12 x 8 takes 2 x 1 tiles = 64 bytes.
        return (width + 7) / 8 * ((height + 7) / 8) * 32;
    default:
        // Tiles of 4 x 4 texels at 4 bytes: 5 x 5 rounds to 8 x 8 = 256 bytes. Formats other than
        // the two above are sized like this as well.
        return 4 * RoundUp(width, 4) * RoundUp(height, 4);
    }
}

u32 PlatformGFXTexture::RGBA8Offset(u32 width, u32 x, u32 y)
{
    // Tiles run left to right, then down, and the width is rounded up so that a partial tile
    // counts. For width 10 and texel (5, 6) the tile is 1 * 3 + 1 = 4, and the offset 4 * 64 + 2 *
    // 8 + 1 * 2 = 274, with green at 306.
    const u32 tile = (y / 4) * (RoundUp(width, 4) / 4) + x / 4;
    return tile * 64 + (y & 3) * 8 + (x & 3) * 2;
}

u32 PlatformGFXTexture::I8Offset(u32 width, u32 x, u32 y)
{
    // The same scheme with tiles 8 wide and 4 high: for width 10 and texel (9, 5) the tile is 1 *
    // 2 + 1 = 3, and the offset 3 * 32 + 1 * 8 + 1 = 105.
    const u32 tile = (y / 4) * (RoundUp(width, 8) / 8) + x / 8;
    return tile * 32 + (y & 3) * 8 + (x & 7);
}

GRenderer* PlatformGFXTexture::GetRenderer() const
{
    return pRenderer;
}

bool PlatformGFXTexture::InitTextureFromFile(const char*, int, int)
{
    return false;
}

bool PlatformGFXTexture::InitTexture(TextureAsset* pTextureAsset)
{
    // Releasing leaves pTexData null, which is what marks the asset set next as borrowed:
    // ReleaseTexture deletes an asset only together with texels of its own. Width is 0 afterwards,
    // so IsDataValid stays false until the caller sets it.
    ReleaseTexture();
    m_pTextureAsset = pTextureAsset;
    return true;
}

bool PlatformGFXTexture::InitTexture(GXTexObj* pTexObj, int width, int height, bool isAlpha)
{
    ReleaseTexture();
    // Only the object is copied and pTexData stays null. The caller's texels must outlive the
    // drawing, and Update and Map refuse this texture.
    Tex = *pTexObj;
    Width = width;
    Height = height;
    IsAlpha = isAlpha;
    CallHandlers(Change_DataLost);
    return true;
}

bool PlatformGFXTexture::InitTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps,
                                     int targetWidth, int targetHeight)
{
    // Sizes are checked before the release, so a refused size leaves the present contents in
    // place. A refused format or a failed allocation further down leaves the texture empty.
    if (width > TextureAsset::MaxSide || height > TextureAsset::MaxSide)
    {
        GDebug::Message(GDebug::Message_Error, "Max texture size 1024");
        return false;
    }
    if (width < 1 || height < 1)
        return false;
    ReleaseTexture();
    GXTexFmt gxFormat;
    bool isAlpha;
    if (!MapFormat(format, false, &gxFormat, &isAlpha))
    {
        VQASSERT(false, "Unsupported image format %d", static_cast<int>(format));
        return false;
    }
    // The count of extra levels is capped at what the size allows: 64 x 16 with 2 mipmaps gives
    // min(3, 7) = 3 levels.
    const int levels = mipmaps > 0 ? std::min(1 + mipmaps, FullChain(width, height)) : 1;
    const u32 size = ChainSize(gxFormat, width, height, levels);
    VQASSERT(size == GXGetTexBufferSize(static_cast<u16>(width), static_cast<u16>(height), gxFormat,
                                        levels > 1 ? TRUE : FALSE, static_cast<u8>(levels)),
             "Texture buffer size mismatch");
    // GX needs texel data on a 32-byte boundary, which is also the cache line size that
    // DCFlushRange works in.
    pTexData = GMemory::Alloc(size, 32);
    if (!pTexData)
        return false;
    // Cleared, so what is drawn before the kit fills it is the same on every run.
    std::memset(pTexData, 0, size);
    IsAlpha = isAlpha;
    m_Format = gxFormat;
    m_Levels = levels;
    // Width and Height are the size the kit is told, TexWidth and TexHeight that of the texels. A
    // target size changes only the first pair.
    Width = targetWidth ? targetWidth : width;
    Height = targetHeight ? targetHeight : height;
    TexWidth = width;
    TexHeight = height;
    TexSize = static_cast<int>(size);
    LastUse = NoFence;
    VQASSERT(mipmaps <= 0, "Mipmaps not supported");
    m_pTextureAsset = new TextureAsset;
    // The asset is built over pTexData, so both belong to this texture and ReleaseTexture drops
    // them together.
    m_pTextureAsset->Init(static_cast<u16>(width), static_cast<u16>(height), gxFormat, pTexData, false);
    CallHandlers(Change_DataLost);
    return true;
}

bool PlatformGFXTexture::InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps,
                                             int targetWidth, int targetHeight)
{
    // Run-time texels already lie in memory the processor can write, so a mappable texture needs
    // nothing extra.
    return InitTexture(width, height, format, mipmaps, targetWidth, targetHeight);
}

bool PlatformGFXTexture::InitTexture(GImageBase* pImage, int targetWidth, int targetHeight)
{
    VQASSERT(false, "This function is not supported");
    return InitFromImage(pImage, targetWidth, targetHeight);
}

bool PlatformGFXTexture::InitFromImage(GImageBase* pImage, int targetWidth, int targetHeight)
{
    ReleaseTexture();
    GXTexFmt format;
    bool isAlpha;
    if (!pImage || !pImage->pData || pImage->Width == 0 || pImage->Height == 0 ||
        !MapFormat(pImage->Format, true, &format, &isAlpha))
    {
        VQASSERT(false, "Unsupported image format %d", pImage ? static_cast<int>(pImage->Format) : 0);
        return false;
    }
    const u32 texWidth = NextPowerOfTwo(pImage->Width), texHeight = NextPowerOfTwo(pImage->Height);
    // An image with two or more levels always gets a full chain down to 1 x 1. The size is fixed
    // from that count, and the check after the copying refuses an image whose own levels stop
    // short of it.
    int levels = pImage->MipMapCount < 2 ? 1 : FullChain(texWidth, texHeight);
    const u32 size = ChainSize(format, texWidth, texHeight, levels);
    if (size != GXGetTexBufferSize(static_cast<u16>(texWidth), static_cast<u16>(texHeight), format,
                                   levels > 1 ? TRUE : FALSE, static_cast<u8>(levels)))
    {
        VQASSERT(false, "Texture buffer size mismatch");
        return false;
    }
    u8* pData = static_cast<u8*>(GMemory::Alloc(size, 32));
    if (!pData)
        return false;
    std::memset(pData, 0, size);
    const u32 srcBytes = GImageBase::GetBytesPerPixel(pImage->Format);
    const u32 texBytes = format == GX_TF_I8 ? 1 : 4;
    const bool compressed = format == GX_TF_CMPR;
    u32 written = 0;
    // The resize path takes uncompressed images whose sides are not powers of two or whose texels
    // are not as wide as the texture's, such as RGB. It uses level 0 only: the further levels are
    // made from the resized texels, not from the image's own.
    if (!compressed && (pImage->Width != texWidth || pImage->Height != texHeight || srcBytes != texBytes))
    {
        // Resized once into a linear buffer; each further level is made from it in place.
        u8* pLinear = static_cast<u8*>(GMemory::Alloc(texWidth * texHeight * texBytes, 32));
        if (!pLinear)
        {
            GMemory::Free(pData);
            return false;
        }
        const GResizeImageType type = texBytes == 1   ? GResize_Gray
                                      : srcBytes == 3 ? GResize_RGBToRGBA
                                                      : GResize_RGBAToRGBA;
        GRenderer_ResizeImage(pLinear, texWidth, texHeight, texWidth * texBytes, pImage->pData, pImage->Width,
                              pImage->Height, pImage->Pitch, type);
        u32 width = texWidth, height = texHeight;
        for (int level = 0; level < levels; ++level)
        {
            // MakeNextMiplevel overwrites pLinear and is given the sizes by address, so each level
            // must be tiled before the next one is made.
            if (level > 0)
                PlatformGFXRenderer::MakeNextMiplevel(&width, &height, pLinear, texBytes);
            TileLevel(pData + written, format, pLinear, width, height, width * texBytes);
            written += GetLevelSize(format, width, height);
        }
        GMemory::Free(pLinear);
    }
    else if (!compressed && pImage->MipMapCount < 2)
    {
        TileLevel(pData, format, pImage->pData, texWidth, texHeight, pImage->Pitch);
        written = GetLevelSize(format, texWidth, texHeight);
    }
    else
    {
        // The image's own levels follow each other in its data, level 0 at its pitch, the others
        // packed.
        levels = static_cast<int>(pImage->MipMapCount);
        u32 width = texWidth, height = texHeight, offset = 0;
        for (int level = 0; level < levels; ++level)
        {
            // Packed levels have no padding, so their pitch is just the width in bytes. Compressed
            // levels ignore the pitch, as their size is counted in blocks.
            const u32 pitch = level == 0 && !compressed ? pImage->Pitch : width * srcBytes;
            const u32 bytes = compressed ? CompressedSourceSize(width, height) : pitch * height;
            // Stops before reading past the image's data or writing past the buffer. An image with
            // more levels than the chain ends here with the buffer full and is still accepted; one
            // whose data runs out has written too little and is refused below.
            if (offset + bytes > pImage->DataSize || written + GetLevelSize(format, width, height) > size)
            {
                GDebug::Message(GDebug::Message_Warning, "GRendererWii: can't find mipmap level in texture");
                levels = level;
                break;
            }
            if (compressed)
                TileCompressed(pData + written, pImage->pData + offset, width, height);
            else
                TileLevel(pData + written, format, pImage->pData + offset, width, height, pitch);
            written += GetLevelSize(format, width, height);
            offset += bytes;
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
    }
    // Every path must fill the buffer exactly. A compressed image that counts 0 levels copies
    // nothing and also fails here.
    if (written != size || levels < 1)
    {
        VQASSERT(false, "Texture data size mismatch");
        GMemory::Free(pData);
        return false;
    }
    // The members are set only now that nothing can fail, so each refusal above leaves the empty
    // texture that ReleaseTexture made.
    pTexData = pData;
    IsAlpha = isAlpha;
    m_Format = format;
    m_Levels = levels;
    Width = targetWidth ? targetWidth : static_cast<int>(pImage->Width);
    Height = targetHeight ? targetHeight : static_cast<int>(pImage->Height);
    TexWidth = static_cast<int>(texWidth);
    TexHeight = static_cast<int>(texHeight);
    TexSize = static_cast<int>(size);
    LastUse = NoFence;
    GXInitTexObj(&Tex, pData, static_cast<u16>(texWidth), static_cast<u16>(texHeight), format, GX_CLAMP, GX_CLAMP,
                 levels > 1 ? TRUE : FALSE);
    if (levels > 1)
        GXInitTexObjLOD(&Tex, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, static_cast<f32>(levels - 1), -0.5f, FALSE, FALSE,
                        GX_ANISO_1);
    // The graphics processor reads main memory, not the processor's cache, so the tiled texels
    // must be written back before the first draw.
    DCFlushRange(pData, size);
    CallHandlers(Change_DataLost);
    return true;
}

void PlatformGFXTexture::WaitLastUse()
{
    // Returns at once for texels that were not drawn since they were made, and when the renderer
    // is gone and there is no fence to ask.
    if (LastUse != NoFence && pRenderer && pRenderer->pRenderSync)
        pRenderer->pRenderSync->WaitFence(LastUse);
}

u8* PlatformGFXTexture::GetLevel(int level, u32* pWidth, u32* pHeight, u32* pBytes) const
{
    // Views and copied GX objects have no pTexData, so this is also where Update, Map and Unmap
    // refuse them.
    if (!pTexData || level < 0 || level >= m_Levels)
        return nullptr;
    u32 width = static_cast<u32>(TexWidth), height = static_cast<u32>(TexHeight), offset = 0;
    for (int i = 0; i < level; ++i)
    {
        // Adds up the tiled sizes of the larger levels: level 2 of an 8 x 8 RGBA8 texture starts
        // at 256 + 64 = 320.
        offset += GetLevelSize(m_Format, width, height);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    *pWidth = width;
    *pHeight = height;
    *pBytes = GetLevelSize(m_Format, width, height);
    return static_cast<u8*>(pTexData) + offset;
}

void PlatformGFXTexture::Update(int level, int count, const UpdateRect* pRects, const GImageBase* pImage)
{
    const u32 srcBytes = pImage ? GImageBase::GetBytesPerPixel(pImage->Format) : 0;
    const bool known =
        pImage && (pImage->Format == GImageBase::Image_ARGB_8888 || pImage->Format == GImageBase::Image_RGB_888 ||
                   pImage->Format == GImageBase::Image_A_8);
    // Alpha images go only into alpha textures and colour images only into colour ones, since the
    // texels are copied without conversion.
    if (!known || (srcBytes == 1) != IsAlpha || m_Format == GX_TF_CMPR)
    {
        VQASSERT(false, "Unsupported image format %d", pImage ? static_cast<int>(pImage->Format) : 0);
        return;
    }
    u32 width, height, bytes;
    u8* pLevel = GetLevel(level, &width, &height, &bytes);
    if (!pLevel || count < 0 || (count > 0 && !pRects))
    {
        VQASSERT(false, "Texture update outside its levels");
        return;
    }
    WaitLastUse();
    for (int i = 0; i < count; ++i)
    {
        const UpdateRect& rect = pRects[i];
        // Right and bottom are exclusive: SrcLeft 2 and SrcRight 6 copy columns 2 to 5. An empty
        // rectangle passes the checks and copies nothing, and a bad one is skipped while the rest
        // go on.
        const int w = rect.SrcRight - rect.SrcLeft, h = rect.SrcBottom - rect.SrcTop;
        const bool inSource = rect.SrcLeft >= 0 && rect.SrcTop >= 0 && w >= 0 && h >= 0 &&
                              static_cast<u32>(rect.SrcRight) <= pImage->Width &&
                              static_cast<u32>(rect.SrcBottom) <= pImage->Height;
        const bool inLevel = rect.DestX >= 0 && rect.DestY >= 0 && static_cast<u32>(rect.DestX + w) <= width &&
                             static_cast<u32>(rect.DestY + h) <= height;
        if (!inSource || !inLevel)
        {
            VQASSERT(false, "Texture update outside the level");
            continue;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const u8* pSrc = pImage->pData + (rect.SrcTop + y) * pImage->Pitch + (rect.SrcLeft + x) * srcBytes;
                const u32 dx = static_cast<u32>(rect.DestX + x), dy = static_cast<u32>(rect.DestY + y);
                if (srcBytes == 1)
                {
                    pLevel[I8Offset(width, dx, dy)] = pSrc[0];
                    continue;
                }
                u8* pOut = pLevel + RGBA8Offset(width, dx, dy);
                pOut[1] = pSrc[0];
                pOut[32] = pSrc[1];
                pOut[33] = pSrc[2];
                // A three-byte source has no alpha, so the texel keeps the alpha it had.
                if (srcBytes == 4)
                    pOut[0] = pSrc[3];
            }
    }
    // Write back first, then invalidate, so that the texture cache fetches the new texels from
    // memory and not the old ones.
    DCFlushRange(pLevel, bytes);
    GXInvalidateTexAll();
    CallHandlers(Change_DataLost);
}

int PlatformGFXTexture::Map(int level, int count, MapRect* pRects, int)
{
    u32 width, height, bytes;
    u8* pLevel = GetLevel(level, &width, &height, &bytes);
    if (count < 1 || !pRects || !pLevel)
    {
        VQASSERT(false, "Texture map outside its levels");
        return 0;
    }
    // The caller gets the level's own memory, not a copy, so the last draw must be finished before
    // the pointer is handed out. What is written reaches the graphics processor through the flush
    // in Unmap.
    WaitLastUse();
    // Only the first rectangle is filled, whatever the count, as a level is mapped whole.
    pRects[0].Width = static_cast<int>(width);
    pRects[0].Height = static_cast<int>(height);
    pRects[0].pData = pLevel;
    pRects[0].Pitch = (IsAlpha ? 1 : 4) * width;
    return 1;
}

bool PlatformGFXTexture::Unmap(int level, int count, MapRect* pRects, int)
{
    // Finds the level again from its index. The contents of pRects are not read, so the index must
    // be the one given to Map.
    u32 width, height, bytes;
    u8* pLevel = GetLevel(level, &width, &height, &bytes);
    if (count < 1 || !pRects || !pLevel)
    {
        VQASSERT(false, "Texture map outside its levels");
        return false;
    }
    DCFlushRange(pLevel, bytes);
    GXInvalidateTexAll();
    return true;
}

void PlatformGFXTexture::SetWrapMode(GXTexWrapMode mode)
{
    // With an asset this changes the asset's own texture object, so for a view the new mode holds
    // for whatever else draws with that object.
    GXTexObj* pTexture = GetDrawTexture();
    GXInitTexObjWrapMode(pTexture, mode, mode);
}

GXTexObj* PlatformGFXTexture::GetDrawTexture()
{
    return m_pTextureAsset ? m_pTextureAsset->GetTexture() : &Tex;
}

GXTlutObj* PlatformGFXTexture::GetDrawTlut()
{
    // Palettes come only with an asset. Textures drawn from Tex have none.
    return m_pTextureAsset && m_pTextureAsset->HasTlut() ? m_pTextureAsset->GetTlut() : nullptr;
}

void PlatformGFXTexture::ReleaseTexture()
{
    // Owned texels mean an owned asset, if there is one. The asset goes first, because it was made
    // over the memory freed after it. A borrowed asset is only forgotten.
    if (pTexData)
    {
        if (m_pTextureAsset)
        {
            m_pTextureAsset->Uninit();
            delete m_pTextureAsset;
        }
        GMemory::Free(pTexData);
        std::memset(&Tex, 0, sizeof(Tex));
    }
    pTexData = nullptr;
    m_pTextureAsset = nullptr;
    Width = Height = 0;
    TexWidth = TexHeight = TexSize = 0;
    m_Levels = 0;
}

void PlatformGFXTexture::RemoveFromRenderer()
{
    // Held across the handlers, which may drop the kit's last reference.
    AddRef();
    // Cleared before the final Release, which may run the destructor: with a null renderer that
    // skips the lock and the second unlinking.
    pRenderer = nullptr;
    // The AddRef above accounts for one reference, so more than one means that the kit still holds
    // the texture and has to be told.
    if (GetRefCount() > 1)
    {
        ReleaseTexture();
        CallHandlers(Change_RendererReleased);
    }
    GRendererNode::Remove();
    Release();
}
