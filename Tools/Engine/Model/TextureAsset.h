#pragma once
// One texture in the graphics processor's own tiled texel layout, loaded whole and used in place.
// Texels and palettes stay big-endian in memory as in the file, so a texture saved back (a player's
// drawing) is byte-identical. Besides drawing it is the surface painting writes into: texel reads
// and writes for RGB565 and C8, five whole-texture undo copies and a shared touch buffer.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Core/Asset.h"

class IInputStream;
class IOutputStream;

class TextureAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum
    {
        MaxCopies = 5,
        HeaderSize = 14,
        FileId = 0xCD,
        FileVersion = 4,
        PaletteBytes = 512,
        TouchBufferSize = 0x40000,
        /// Texels a side the graphics processor samples.
        MaxSide = 1024,
    };
    enum : u8
    {
        Flag_HasMips = 0x01,
        Flag_Use332 = 0x02,
    };

    /// The 14-byte file header, in host order.
    struct TextureHeader
    {
        u32 totalSize;
        u16 width;
        u16 height;
        u8 fileId;
        u8 version;
        u8 mySize;
        u8 compFormat;
        u8 tlutFormat;
        u8 flags;
    };

    struct TextureStruct
    {
        GXTexObj gxTexture;
        GXTlutObj gxTlut;
        u8* pData;
        /// The file's own palette (big-endian entries), or null.
        u8* pPalette;
    };

    TextureAsset();
    ~TextureAsset() override;

    void Init(ObjectSerializer* pSerializer) override;
    /// Reads a header and its data from the stream. A header whose format or sizes do not fit the
    /// stream asserts and leaves the texture without data (Bind, Read and Write then do nothing).
    void Init(const char* pAllocationTag, IInputStream* pStream);
    /// Wraps memory as a texture; `ownsData`: Uninit frees it. `pName` null: a new run-time id;
    /// else the name is the id and the resource's name (render targets are found by it).
    void Init(u16 width, u16 height, GXTexFmt format, void* pData, bool ownsData, const char* pName = nullptr);
    using Asset::Init;
    void Uninit() override;
    void Bind() override;

    /// Header then data; true only when both writes succeed.
    bool Save(IOutputStream* pStream) const;
    /// What Save writes.
    u32 GetAssetSize() const { return m_FileHeader.totalSize + HeaderSize; }

    GXTexObj* GetTexture() { return &m_Texture.gxTexture; }
    GXTlutObj* GetTlut() { return &m_Texture.gxTlut; }
    bool HasTlut() const { return m_FileHeader.tlutFormat != 0; }
    u16 GetWidth() const { return m_FileHeader.width; }
    u16 GetHeight() const { return m_FileHeader.height; }
    u8* GetPalette() const { return m_Texture.pPalette; }
    u8* GetData() const { return m_Texture.pData; }
    u8* GetBlock() const { return m_pBlock; }
    const TextureHeader& GetHeader() const { return m_FileHeader; }
    bool IsHicolorTexture() const { return m_FileHeader.compFormat == GX_TF_RGB565; }
    bool Uses332Palette() const { return (m_FileHeader.flags & Flag_Use332) != 0; }
    bool HasMips() const { return (m_FileHeader.flags & Flag_HasMips) != 0; }

    /// Colour of texel (x, y), components 0 to 1 (RGB565 and C8 only). A texel outside the texture,
    /// another format or no data leaves the outputs untouched.
    void Read(int x, int y, float* pRed, float* pGreen, float* pBlue, float* pAlpha) const;
    /// RGB565: the 5-6-5 colour; every other format: the 3-3-2 index at the C8 address. No flush.
    void Write(int x, int y, float red, float green, float blue);
    /// C8 only: the index byte.
    void Write(int x, int y, u8 index);
    void Clear(u8 value);
    /// Makes CPU writes visible to the graphics processor.
    void Flush();
    /// Requires the same format and size; otherwise asserts and copies nothing.
    void CopyBitsFrom(const TextureAsset* pOther);

    void AllocateCopiesOfTexture();
    void DeleteCopiesOfTexture();
    void StoreCopyOfTexture(unsigned int copyIndex);
    void RetrieveCopyOfTexture(unsigned int copyIndex);
    u8* GetCopyOfTexture(unsigned int copyIndex) const
    {
        return copyIndex < MaxCopies ? m_pCopyOfBuffer[copyIndex] : nullptr;
    }

    static void AllocateTouchBuffer();
    static void ClearTouchBuffer();
    static void FlagTouchBuffer(unsigned int index);
    static u8 CheckTouchBuffer(unsigned int index);
    static void DeallocateTouchBuffer();

    /// Big-endian RGB5A3 entries of the fixed 3-3-2 palette, built once by the first 3-3-2 texture.
    static const u8* GetGlobal332Palette() { return m_Global332Palette; }
    static bool IsGlobal332PaletteInitialized() { return m_Global332PaletteInitialized; }
    /// Builds it now if no texture has yet; safe from several threads at once.
    static void BuildGlobal332Palette();

    /// Byte offset of texel (x, y) in a C8 image, and texel index in an RGB565 image.
    static u32 C8Offset(u32 width, u32 x, u32 y);
    static u32 RGB565Index(u32 width, u32 x, u32 y);
    /// Whether a header describes data this reader accepts: a known format and a size from the
    /// first level to the whole mip chain (plus a file palette), with a known palette format for C8
    /// and 1 to 1024 texels a side. Fills `pMin` and `pMax`.
    static bool CheckDataSize(const TextureHeader& header, u32* pMin, u32* pMax);
    static void ParseHeader(const u8* pBytes, TextureHeader* pHeader);
    static void WriteHeader(const TextureHeader& header, u8* pBytes);

private:
    bool InRange(int x, int y) const
    {
        return m_Texture.pData && x >= 0 && y >= 0 && x < m_FileHeader.width && y < m_FileHeader.height;
    }
    bool IsC8() const { return m_FileHeader.compFormat == GX_TF_C8; }
    void ClearCopies();

    TextureHeader m_FileHeader;
    TextureStruct m_Texture;
    u8* m_pBlock;
    u8* m_pCopyOfBuffer[MaxCopies];
    bool m_SelfAllocated;

    static u8 m_Global332Palette[PaletteBytes];
    static bool m_Global332PaletteInitialized;
    static u8* m_pGlobalTouchBuffer;
};
