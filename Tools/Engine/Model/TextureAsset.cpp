/*
 * Loads a texture from a stream, or wraps memory given by the caller, and lets the CPU read and
 * paint its texels in place. The whole payload sits in one block at m_pBlock; a C8 texture with
 * its own palette keeps that in the first 512 bytes, so m_Texture.pData starts after it, and
 * otherwise the two pointers are equal. After a stream load, Bind must run before the GX objects
 * describe the data, while wrapped memory gets its texture object at once. Texel writes stay in
 * the CPU cache until Flush. Undo copies belong to one texture, but the touch buffer and the 3-3-2
 * palette are shared by all of them.
 */
#include "Tools/Engine/Model/TextureAsset.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/Heap.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstdint>
#include <cstring>
#include <mutex>

static Resource::DefaultSerializer<TextureAsset> s_TextureSerializer("TextureAsset");

VQ_DEFINE_RESOURCE_TYPE(TextureAsset, "TextureAsset", "Asset", &s_TextureSerializer)

alignas(32) u8 TextureAsset::m_Global332Palette[TextureAsset::PaletteBytes];
bool TextureAsset::m_Global332PaletteInitialized = false;
u8* TextureAsset::m_pGlobalTouchBuffer = nullptr;

namespace
{
// Levels enough for the largest size a 16-bit width can hold; the buffer size stops after 1 x 1.
const u8 kAllLevels = 17;
} // namespace

// Zeroing leaves m_Texture.pData null, which is what InRange tests, so Read and Write do nothing
// until an Init succeeds.
TextureAsset::TextureAsset() : m_pBlock(nullptr), m_SelfAllocated(false)
{
    std::memset(&m_FileHeader, 0, sizeof(m_FileHeader));
    std::memset(&m_Texture, 0, sizeof(m_Texture));
    ClearCopies();
}

// Frees the block only when this object owns it. Uninit clears both the pointer and the flag, so
// destruction after Uninit does not free the block twice.
TextureAsset::~TextureAsset()
{
    DeleteCopiesOfTexture();
    if (m_SelfAllocated)
        VQfree(m_pBlock);
}

// Only forgets the pointers, so it must run while no copies are held; DeleteCopiesOfTexture is the
// one that frees them.
void TextureAsset::ClearCopies()
{
    for (int i = 0; i < MaxCopies; ++i)
        m_pCopyOfBuffer[i] = nullptr;
}

// Reads each field at its fixed offset in the packed 14-byte big-endian layout, so neither host
// byte order nor struct padding matters. It checks nothing: `p` must hold 14 bytes, and judging
// the values is left to CheckDataSize.
void TextureAsset::ParseHeader(const u8* p, TextureHeader* pHeader)
{
    pHeader->totalSize = Endian::ReadBigU32(p);
    pHeader->width = Endian::ReadBigU16(p + 4);
    pHeader->height = Endian::ReadBigU16(p + 6);
    pHeader->fileId = p[8];
    pHeader->version = p[9];
    pHeader->mySize = p[10];
    pHeader->compFormat = p[11];
    pHeader->tlutFormat = p[12];
    pHeader->flags = p[13];
}

// Mirror of ParseHeader: the offsets in both must change together, or a saved texture will not
// load again.
void TextureAsset::WriteHeader(const TextureHeader& header, u8* p)
{
    Endian::WriteBigU32(p, header.totalSize);
    Endian::WriteBigU16(p + 4, header.width);
    Endian::WriteBigU16(p + 6, header.height);
    p[8] = header.fileId;
    p[9] = header.version;
    p[10] = header.mySize;
    p[11] = header.compFormat;
    p[12] = header.tlutFormat;
    p[13] = header.flags;
}

// Works out the smallest and largest payload the header can describe. A 64 x 64 C8 texture with
// its own palette needs 512 + 4096 = 4608 bytes for the first level alone, and 512 + 5536 = 6048
// with every level down to 1 x 1. Both outputs stay 0 when the format, sides or palette format are
// refused.
bool TextureAsset::CheckDataSize(const TextureHeader& header, u32* pMin, u32* pMax)
{
    *pMin = 0;
    *pMax = 0;
    // The graphics processor samples at most 1024 texels a side, which also keeps the sizes below
    // from overflowing.
    if (!GXIsTexFileFormat(header.compFormat) || header.width == 0 || header.height == 0 || header.width > MaxSide ||
        header.height > MaxSide)
        return false;
    // The palette format matters only to C8; for other formats its value is not checked.
    if (header.compFormat == GX_TF_C8 && header.tlutFormat > GX_TL_RGB5A3)
        return false;
    // A 3-3-2 texture takes its colours from the shared palette, so its file carries no palette
    // bytes.
    u32 palette = header.compFormat == GX_TF_C8 && !(header.flags & Flag_Use332) ? PaletteBytes : 0;
    *pMin = palette + GXGetTexBufferSize(header.width, header.height, header.compFormat, 0, 0);
    *pMax = palette + GXGetTexBufferSize(header.width, header.height, header.compFormat, 1, kAllLevels);
    // Sizes between the two limits pass as well, which lets a file stop its mip chain early. The
    // mip flag is not consulted.
    return header.totalSize >= *pMin && header.totalSize <= *pMax;
}

void TextureAsset::BuildGlobal332Palette()
{
    // Loader threads may reach this together; the entries are written once.
    static std::once_flag s_Once;
    std::call_once(s_Once,
                   []()
                   {
                       for (int i = 0; i < 256; ++i)
                       {
                           // The index holds red in its top three bits, green in the next three
                           // and blue in the low two.
                           u32 r = (i >> 5) & 7, g = (i >> 2) & 7, b = i & 3;
                           // Repeating the high bits in the low ones stretches each component over
                           // the full five bits, so the largest value becomes 31 and not 28 or 24.
                           // Red 7 gives 28 | 3 = 31, red 5 gives 20 | 2 = 22, and blue 3 gives 24
                           // | 6 | 1 = 31.
                           u32 r5 = (r << 2) | (r >> 1), g5 = (g << 2) | (g >> 1), b5 = (b << 3) | (b << 1) | (b >> 1);
                           // The top bit marks an opaque 5-5-5 entry, the same test Read makes.
                           // Index 0xE3 (red 7, green 0, blue 3) becomes 0xFC1F.
                           Endian::WriteBigU16(m_Global332Palette + i * 2,
                                               static_cast<u16>(0x8000u | (r5 << 10) | (g5 << 5) | b5));
                       }
                       // The graphics processor reads main memory and not the CPU cache, so the
                       // entries are stored before the palette is announced as ready.
                       DCStoreRange(m_Global332Palette, PaletteBytes);
                       // Set last and with release order, so the flag cannot become visible ahead
                       // of the entries.
                       __atomic_store_n(&m_Global332PaletteInitialized, true, __ATOMIC_RELEASE);
                   });
}

void TextureAsset::Init(ObjectSerializer* pSerializer)
{
    Init("TextureAsset", pSerializer->GetInputStream());
}

// Validates first, allocates second and sets the data pointers last, so a refused header or a
// short read never leaves pointers to partial data. It does not release an earlier block, so a
// texture that already has one needs Uninit first.
void TextureAsset::Init(const char* pAllocationTag, IInputStream* pStream)
{
    // The data goes to the caller's current heap; the tag only names the allocation.
    (void)pAllocationTag;
    ClearCopies();
    u8 bytes[HeaderSize] = {};
    // A null stream counts as zero bytes read and leaves through the short-header path, so the
    // code after that return can rely on `pStream`.
    int got = pStream ? pStream->Read(bytes, HeaderSize) : 0;
    ParseHeader(bytes, &m_FileHeader);
    VQASSERT(got == HeaderSize, "Texture header needs %d bytes but the stream holds %d", int(HeaderSize), got);
    if (got != HeaderSize)
    {
        // A zeroed header reports a size of 0 x 0 and no data, in step with the null block.
        std::memset(&m_FileHeader, 0, sizeof(m_FileHeader));
        return;
    }
    VQASSERT(m_FileHeader.fileId == FileId, "Invalid texture file");
    VQASSERT(m_FileHeader.version == FileVersion, "Invalid texture version: %u when %u was expected (%s)",
             unsigned(m_FileHeader.version), unsigned(FileVersion), GetName());
    VQASSERT(m_FileHeader.mySize == HeaderSize,
             "TextureHeader struct size (%d) does not match what was written in the converter (%d)", int(HeaderSize),
             int(m_FileHeader.mySize));

    // Saved drawings come back from NAND as files a user can alter: the size must fit the format and
    // the stream before anything is allocated.
    u32 minSize = 0, maxSize = 0;
    bool sizeFits = CheckDataSize(m_FileHeader, &minSize, &maxSize);
    VQASSERT(GXIsTexFileFormat(m_FileHeader.compFormat), "Texture format %u is not a texture format (%s)",
             unsigned(m_FileHeader.compFormat), GetName());
    // The side and palette checks repeat parts of CheckDataSize so that each failure gets its own
    // message; the size assert further down then fires only when none of these explains the
    // refusal.
    bool sidesFit = m_FileHeader.width >= 1 && m_FileHeader.width <= MaxSide && m_FileHeader.height >= 1 &&
                    m_FileHeader.height <= MaxSide;
    VQASSERT(sidesFit, "Texture size %u x %u is not 1 to %u texels a side (%s)", unsigned(m_FileHeader.width),
             unsigned(m_FileHeader.height), unsigned(MaxSide), GetName());
    bool knownPalette = m_FileHeader.compFormat != GX_TF_C8 || m_FileHeader.tlutFormat <= GX_TL_RGB5A3;
    VQASSERT(knownPalette, "Texture palette format %u is not a palette format (%s)", unsigned(m_FileHeader.tlutFormat),
             GetName());
    VQASSERT(!GXIsTexFileFormat(m_FileHeader.compFormat) || !knownPalette || !sidesFit || sizeFits,
             "Texture data size %u does not lie between %u and %u for its size and format (%s)",
             unsigned(m_FileHeader.totalSize), unsigned(minSize), unsigned(maxSize), GetName());
    int length = pStream->GetLength();
    // A negative length skips this check. The sum is made in 64 bits because a total of 0xFFFFFFFF
    // plus 14 would wrap to 13 in 32 bits and appear to fit.
    bool inStream = length < 0 || static_cast<u64>(m_FileHeader.totalSize) + HeaderSize <= static_cast<u64>(length);
    VQASSERT(!sizeFits || inStream, "Texture data size %u is more than the %d bytes of its stream (%s)",
             unsigned(m_FileHeader.totalSize), length - int(HeaderSize), GetName());
    if (!sizeFits || !inStream)
    {
        std::memset(&m_FileHeader, 0, sizeof(m_FileHeader));
        return;
    }

    m_SelfAllocated = true;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pBlock = static_cast<u8*>(VQmalloc(m_FileHeader.totalSize, __FILE__, __LINE__));
    VQASSERT(m_pBlock, "Texture of %u bytes could not be allocated (%s)", unsigned(m_FileHeader.totalSize), GetName());
    if (!m_pBlock)
    {
        std::memset(&m_FileHeader, 0, sizeof(m_FileHeader));
        return;
    }
    // GX takes texture addresses in 32-byte units, so a block at any other address could not be
    // drawn from.
    VQASSERT(reinterpret_cast<uintptr_t>(m_pBlock) % 32 == 0, "Texture must be allocated on a 32 byte boundary");
    int read = pStream->Read(m_pBlock, static_cast<int>(m_FileHeader.totalSize));
    VQASSERT(read == static_cast<int>(m_FileHeader.totalSize), "Texture data needs %u bytes but only %d were read (%s)",
             unsigned(m_FileHeader.totalSize), read, GetName());
    // Gives the block back and clears the ownership flag, so that neither Uninit nor the
    // destructor frees it again and Bind returns early.
    if (read != static_cast<int>(m_FileHeader.totalSize))
    {
        VQfree(m_pBlock);
        m_pBlock = nullptr;
        m_SelfAllocated = false;
        std::memset(&m_FileHeader, 0, sizeof(m_FileHeader));
        return;
    }
    // Moves the loaded bytes from the CPU cache to main memory, where the graphics processor will
    // fetch them.
    DCStoreRange(m_pBlock, m_FileHeader.totalSize);
    WiiVertexManager::Instance()->NeedsPPCSync();
    // Built at load time because Bind points the palette object at the shared table without
    // building it.
    if (Uses332Palette())
    {
        AllocationScope paletteScope("Engine", "TextureAsset");
        BuildGlobal332Palette();
    }
    // Bind points these at the block; until then reads see the data at its start.
    m_Texture.pData = m_pBlock;
    m_Texture.pPalette = nullptr;
    if (IsC8() && !Uses332Palette())
    {
        // The file's palette of 256 two-byte entries comes first, and the texels follow at byte
        // 512.
        m_Texture.pPalette = m_pBlock;
        m_Texture.pData = m_pBlock + PaletteBytes;
    }
}

// Describes a single level: the total covers the first level only and the flags stay 0, so there
// are no mips and no 3-3-2 palette. With `ownsData` the memory must be something VQfree accepts,
// since it is released that way; without it the memory must outlive the texture.
void TextureAsset::Init(u16 width, u16 height, GXTexFmt format, void* pData, bool ownsData, const char* pName)
{
    std::memset(&m_FileHeader, 0, sizeof(m_FileHeader));
    m_FileHeader.compFormat = static_cast<u8>(format);
    m_FileHeader.width = width;
    m_FileHeader.height = height;
    m_FileHeader.totalSize = GXGetTexBufferSize(width, height, format, 0, 0);
    m_pBlock = static_cast<u8*>(pData);
    m_Texture.pData = m_pBlock;
    m_Texture.pPalette = nullptr;
    m_SelfAllocated = ownsData;
    // The texture object is ready here without a Bind.
    GXInitTexObj(&m_Texture.gxTexture, m_Texture.pData, width, height, format, GX_CLAMP, GX_CLAMP, FALSE);
    // Nearest filtering with the level range held at 0 means texels are sampled unblended and only
    // from the one level that exists.
    GXInitTexObjLOD(&m_Texture.gxTexture, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    ClearCopies();
    if (pName)
        Resource::Init(ResourceID(pName), pName, false);
    else
        Resource::Init(ResourceID::Create(), "TextureAsset", false);
}

// Clears the pointers after freeing, so a later Bind, Read, Write or Flush finds no data and
// returns. The header keeps its old values.
void TextureAsset::Uninit()
{
    DeleteCopiesOfTexture();
    if (m_SelfAllocated)
        VQfree(m_pBlock);
    m_pBlock = nullptr;
    m_Texture.pData = nullptr;
    m_Texture.pPalette = nullptr;
    m_SelfAllocated = false;
    Resource::Uninit();
}

// Only fills in the GX objects; loading them into the hardware is left to the caller. It also sets
// the data and palette pointers again from the block, so it can be repeated.
void TextureAsset::Bind()
{
    if (!m_pBlock)
        return;
    u8 mips = HasMips() ? TRUE : FALSE;
    GXTexFmt format = static_cast<GXTexFmt>(m_FileHeader.compFormat);
    GXTlutFmt tlutFormat = static_cast<GXTlutFmt>(m_FileHeader.tlutFormat);
    if (IsC8())
    {
        if (Uses332Palette())
        {
            m_Texture.pPalette = nullptr;
            m_Texture.pData = m_pBlock;
            // With the shared palette the whole block is texels, so the data starts at the block
            // itself.
            GXInitTlutObj(&m_Texture.gxTlut, m_Global332Palette, tlutFormat, 256);
        }
        else
        {
            m_Texture.pPalette = m_pBlock;
            m_Texture.pData = m_pBlock + PaletteBytes;
            GXInitTlutObj(&m_Texture.gxTlut, m_Texture.pPalette, tlutFormat, 256);
        }
        // The final 0 names the hardware palette slot the texture looks its colours up in, so the
        // palette object has to be loaded into that slot before drawing.
        GXInitTexObjCI(&m_Texture.gxTexture, m_Texture.pData, m_FileHeader.width, m_FileHeader.height, format, GX_CLAMP,
                       GX_CLAMP, mips, 0);
    }
    else
    {
        m_Texture.pPalette = nullptr;
        m_Texture.pData = m_pBlock;
        GXInitTexObj(&m_Texture.gxTexture, m_Texture.pData, m_FileHeader.width, m_FileHeader.height, format, GX_CLAMP,
                     GX_CLAMP, mips);
    }
}

// Writes the block as it lies in memory, with any file palette and mips, since it is already in
// file byte order.
bool TextureAsset::Save(IOutputStream* pStream) const
{
    u8 bytes[HeaderSize];
    WriteHeader(m_FileHeader, bytes);
    bool ok = pStream->Write(bytes, HeaderSize) == 1;
    // The write stands before `&& ok`, so the data is still attempted when the header write
    // failed, and the result is false either way.
    ok = pStream->Write(m_pBlock, static_cast<int>(m_FileHeader.totalSize)) == 1 && ok;
    return ok;
}

// C8 texels lie in tiles 8 wide and 4 high, 32 bytes each, stored row by row. For width 64, texel
// (10, 5) is 32 for the tile column, 8 for the row in the tile, 256 for the tile row and 2 for the
// column, so 298. `width / 8` rounds down, so the width should be a multiple of 8.
u32 TextureAsset::C8Offset(u32 width, u32 x, u32 y)
{
    return (x / 8) * 32 + (y % 4) * 8 + (y / 4) * (width / 8) * 32 + (x % 8);
}

// RGB565 tiles are 4 x 4 texels. For width 64, texel (5, 6) gives 16 + 256 + 8 + 1 = 281; callers
// double that for the byte offset, here 562.
u32 TextureAsset::RGB565Index(u32 width, u32 x, u32 y)
{
    return (x / 4) * 16 + (y / 4) * (width / 4) * 16 + (y % 4) * 4 + (x % 4);
}

// Reads the first level only. A C8 texture with neither the 3-3-2 flag nor a palette, such as
// wrapped memory, reads as white with the index as alpha, so index 255 is opaque.
void TextureAsset::Read(int x, int y, float* pRed, float* pGreen, float* pBlue, float* pAlpha) const
{
    if (!InRange(x, y))
        return;
    if (IsHicolorTexture())
    {
        u32 t = Endian::ReadBigU16(m_Texture.pData + RGB565Index(m_FileHeader.width, x, y) * 2);
        *pRed = static_cast<float>(t >> 11) / 31.0f;
        *pGreen = static_cast<float>((t & 0x7E0) >> 5) / 63.0f;
        *pBlue = static_cast<float>(t & 0x1F) / 31.0f;
        *pAlpha = 1.0f;
        return;
    }
    if (!IsC8())
        return;
    u32 i = m_Texture.pData[C8Offset(m_FileHeader.width, x, y)];
    // The colour comes straight from the index bits without the palette: 0xE3 gives red 7/7, green
    // 0 and blue 3/3.
    if (Uses332Palette())
    {
        *pRed = static_cast<float>((i & 0xE0) >> 5) / 7.0f;
        *pGreen = static_cast<float>((i & 0x1C) >> 2) / 7.0f;
        *pBlue = static_cast<float>(i & 3) / 3.0f;
        *pAlpha = 1.0f;
    }
    else if (m_Texture.pPalette)
    {
        u32 e = Endian::ReadBigU16(m_Texture.pPalette + i * 2);
        // With the top bit set the entry is opaque 5-5-5; clear, it holds 3 bits of alpha and
        // 4-4-4 colour. 0x3F00 gives alpha 3/7, red 1, green 0 and blue 0.
        if (e & 0x8000)
        {
            *pAlpha = 1.0f;
            *pRed = static_cast<float>((e >> 10) & 0x1F) / 31.0f;
            *pGreen = static_cast<float>((e >> 5) & 0x1F) / 31.0f;
            *pBlue = static_cast<float>(e & 0x1F) / 31.0f;
        }
        else
        {
            *pAlpha = static_cast<float>((e >> 12) & 7) / 7.0f;
            *pRed = static_cast<float>((e >> 8) & 0xF) / 15.0f;
            *pGreen = static_cast<float>((e >> 4) & 0xF) / 15.0f;
            *pBlue = static_cast<float>(e & 0xF) / 15.0f;
        }
    }
    else
    {
        *pRed = *pGreen = *pBlue = 1.0f;
        *pAlpha = static_cast<float>(i) / 255.0f;
    }
}

void TextureAsset::Write(int x, int y, float red, float green, float blue)
{
    if (!InRange(x, y))
        return;
    if (IsHicolorTexture())
    {
        // Components must lie between 0 and 1: nothing clamps them, and a larger value would spill
        // into the neighbouring field. Pure red gives 31 << 11 = 0xF800.
        u32 t = (static_cast<u32>(Math::RoundFloatToInt(31.0f * red)) << 11) |
                (static_cast<u32>(Math::RoundFloatToInt(63.0f * green)) << 5) |
                static_cast<u32>(Math::RoundFloatToInt(31.0f * blue));
        Endian::WriteBigU16(m_Texture.pData + RGB565Index(m_FileHeader.width, x, y) * 2, static_cast<u16>(t));
        return;
    }
    // Packs the colour as Read unpacks it: red 1, green 1 and blue 0 give 224 + 28 = 252. The same
    // 0 to 1 range applies.
    u32 index = (static_cast<u32>(Math::RoundFloatToInt(7.0f * red)) << 5) |
                (static_cast<u32>(Math::RoundFloatToInt(7.0f * green)) << 2) |
                static_cast<u32>(Math::RoundFloatToInt(3.0f * blue));
    Write(x, y, static_cast<u8>(index));
}

void TextureAsset::Write(int x, int y, u8 index)
{
    // Only C8 textures are painted; the C8 address of a texture of fewer bits a texel (I4, C4,
    // CMPR) can lie past its data, so it is held to the data.
    if (!InRange(x, y))
        return;
    u32 offset = C8Offset(m_FileHeader.width, x, y);
    // The limit is what remains after a file palette: a block of 4608 bytes with a 512-byte
    // palette leaves offsets 0 to 4095.
    if (offset < m_FileHeader.totalSize - static_cast<u32>(m_Texture.pData - m_pBlock))
        m_Texture.pData[offset] = index;
}

// Fills from the start of the block, so a file palette is overwritten along with the texels and
// mips. Flush must follow before the graphics processor can see it.
void TextureAsset::Clear(u8 value)
{
    if (m_pBlock)
        std::memset(m_pBlock, value, m_FileHeader.totalSize);
}

void TextureAsset::Flush()
{
    if (m_pBlock)
        DCStoreRange(m_pBlock, m_FileHeader.totalSize);
}

void TextureAsset::CopyBitsFrom(const TextureAsset* pOther)
{
    // Copying by either texture's size alone would overrun the other when they differ.
    bool same =
        pOther && pOther->m_Texture.pData && m_Texture.pData &&
        pOther->m_FileHeader.compFormat == m_FileHeader.compFormat &&
        pOther->m_FileHeader.width == m_FileHeader.width && pOther->m_FileHeader.height == m_FileHeader.height &&
        pOther->m_FileHeader.totalSize == m_FileHeader.totalSize && pOther->m_FileHeader.flags == m_FileHeader.flags;
    VQASSERT(same, "CopyBitsFrom needs a texture of the same format and size (%s)", GetName());
    if (!same)
        return;
    // Leaves out the palette, so this texture keeps its own; mips are included. There is no flush
    // here, so the caller follows with Flush.
    u32 bytes = m_FileHeader.totalSize - static_cast<u32>(m_Texture.pData - m_pBlock);
    std::memcpy(m_Texture.pData, pOther->m_Texture.pData, bytes);
}

// Allocates every undo slot at the full block size, which is enough for the texels with or without
// a palette. A slot whose allocation fails stays null, and storing to or retrieving from it
// asserts and does nothing.
void TextureAsset::AllocateCopiesOfTexture()
{
    // Painting's undo copies live in the physics kit's heap; a memory layout without it (the unit
    // tests') keeps them in the current heap.
    Heap* pHeap = MemoryManager::Instance().GetHeap("Havok");
    AllocationScope scope(pHeap ? pHeap->GetHeapID() : MemoryManager::Instance().GetCurrentHeap()->GetHeapID(),
                          "TextureAsset");
    for (int i = 0; i < MaxCopies; ++i)
    {
        // Slots already held keep their contents, so a second call only fills gaps.
        if (m_pCopyOfBuffer[i])
            continue;
        m_pCopyOfBuffer[i] = static_cast<u8*>(VQmalloc(m_FileHeader.totalSize, __FILE__, __LINE__));
        if (m_pCopyOfBuffer[i])
            std::memset(m_pCopyOfBuffer[i], 0, m_FileHeader.totalSize);
    }
}

void TextureAsset::DeleteCopiesOfTexture()
{
    for (int i = 0; i < MaxCopies; ++i)
    {
        VQfree(m_pCopyOfBuffer[i]);
        m_pCopyOfBuffer[i] = nullptr;
    }
}

// Saves the texels and mips but not the palette. AllocateCopiesOfTexture must have run first.
void TextureAsset::StoreCopyOfTexture(unsigned int copyIndex)
{
    VQASSERT(copyIndex < MaxCopies, "copyIndex is greater than MaxCopies");
    if (copyIndex >= MaxCopies)
        return;
    VQASSERT(m_pCopyOfBuffer[copyIndex], "Storing a copy of a texture but the buffer is null");
    if (!m_pCopyOfBuffer[copyIndex] || !m_Texture.pData)
        return;
    std::memcpy(m_pCopyOfBuffer[copyIndex], m_Texture.pData, m_FileHeader.totalSize - (m_Texture.pData - m_pBlock));
}

void TextureAsset::RetrieveCopyOfTexture(unsigned int copyIndex)
{
    VQASSERT(copyIndex < MaxCopies, "copyIndex is greater than MaxCopies");
    if (copyIndex >= MaxCopies)
        return;
    VQASSERT(m_pCopyOfBuffer[copyIndex], "Retrieving a copy of a texture but the buffer is null");
    if (!m_pCopyOfBuffer[copyIndex] || !m_Texture.pData)
        return;
    std::memcpy(m_Texture.pData, m_pCopyOfBuffer[copyIndex], m_FileHeader.totalSize - (m_Texture.pData - m_pBlock));
    // The restored texels are to be drawn, so they are flushed here; storing a copy needs no flush
    // because only the CPU uses it.
    Flush();
}

// One buffer serves all textures, so a second call keeps the existing one. New memory is not
// zeroed here, so ClearTouchBuffer belongs before the first use.
void TextureAsset::AllocateTouchBuffer()
{
    if (m_pGlobalTouchBuffer)
        return;
    m_pGlobalTouchBuffer = static_cast<u8*>(VQmalloc(TouchBufferSize, __FILE__, __LINE__));
}

void TextureAsset::ClearTouchBuffer()
{
    if (m_pGlobalTouchBuffer)
        std::memset(m_pGlobalTouchBuffer, 0, TouchBufferSize);
}

// Indices from 0x40000 up, or a missing buffer, are ignored; CheckTouchBuffer answers 0 for the
// same cases.
void TextureAsset::FlagTouchBuffer(unsigned int index)
{
    if (m_pGlobalTouchBuffer && index < TouchBufferSize)
        m_pGlobalTouchBuffer[index] = 1;
}

u8 TextureAsset::CheckTouchBuffer(unsigned int index)
{
    return m_pGlobalTouchBuffer && index < TouchBufferSize ? m_pGlobalTouchBuffer[index] : 0;
}

// The null pointer turns the other touch calls into no-ops and lets AllocateTouchBuffer start
// afresh.
void TextureAsset::DeallocateTouchBuffer()
{
    VQfree(m_pGlobalTouchBuffer);
    m_pGlobalTouchBuffer = nullptr;
}
