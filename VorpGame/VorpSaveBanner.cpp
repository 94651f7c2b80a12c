/*
 * Builds a complete banner image in memory and hands it to a stream in one write. SaveData
 * allocates a temporary block, lets NANDInitBanner lay down the header and texts, then copies one
 * texture and a row of icons from two TPL palettes over it before writing it out and freeing it.
 * Widen and CopyImage do the bounded copies. Loading reads nothing and reports success.
 */
#include "VorpGame/VorpSaveBanner.h"

#include "Platform/Console/NAND.h"
#include "Platform/Console/SC.h"
#include "Platform/Console/TPL.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstdint>
#include <cstring>

namespace
{
const char* const kBannerPicture = "/qnbanner.tpl";
const char* const kIconPictures = "/qnicon.tpl";

/// The ASCII text as the UTF-16 units NANDInitBanner takes (the titles are plain letters).
void Widen(const char* pText, u16* pOut)
{
    // Stops at NAND_BANNER_TITLE_MAX units, so `pOut` needs room for one more, the terminator. The
    // cast through u8 keeps a char of 0xE9 at 0x00E9 where a signed char would widen to 0xFFE9.
    u32 i = 0;
    for (; pText[i] && i < NAND_BANNER_TITLE_MAX; ++i)
        pOut[i] = static_cast<u8>(pText[i]);
    pOut[i] = 0;
}

/// Copies `bytes` of image `id` to `pOut`; a missing or smaller image asserts and copies nothing.
void CopyImage(TPLPalette* pPalette, const char* pFile, u32 id, u32 bytes, u8* pOut)
{
    u32 size = 0;
    const void* pData = pPalette ? TPLGetImageData(pPalette, id, &size) : nullptr;
    VQASSERT(pData && size >= bytes, "VorpSaveBanner: image %u of %s holds %u of the %u bytes the banner takes",
             unsigned(id), pFile, unsigned(size), unsigned(bytes));
    if (pData && size >= bytes)
        std::memcpy(pOut, pData, bytes);
}
} // namespace

VorpSaveBanner::VorpSaveBanner()
{
    AllocationScope heap("Overflow", "VorpSaveBanner");
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pBuffer = static_cast<char*>(VQmalloc(BannerSize, __FILE__, __LINE__));
    // The size follows the pointer, so a failed allocation leaves a null buffer of size 0.
    m_BufferSize = m_pBuffer ? BannerSize : 0;
}

VorpSaveBanner::~VorpSaveBanner()
{
    VQfree(m_pBuffer);
}

const char* VorpSaveBanner::GetTitle(u8 language)
{
    // The game's name is the same word in each of its languages.
    switch (language)
    {
    case SC_LANG_FRENCH:
        return "Quandrel";
    case SC_LANG_ITALIAN:
        return "Quandrel";
    case SC_LANG_GERMAN:
        return "Quandrel";
    case SC_LANG_SPANISH:
        return "Quandrel";
    case SC_LANG_DUTCH:
        return "Quandrel";
    default:
        return "Quandrel";
    }
}

int VorpSaveBanner::SaveData(ISeekableOutputStream* pStream)
{
    AllocationScope heap("Overflow", "VorpSaveBanner");
    VQSetMemoryInfo(__FILE__, __LINE__);
    u8* pBanner = static_cast<u8*>(VQmalloc(BannerSize, __FILE__, __LINE__));
    if (!pBanner)
        return 0;
    VQASSERT(reinterpret_cast<uintptr_t>(pBanner) % 32 == 0, "VorpSaveBanner: pBannerData must be 32 bytes aligned");

    u16 title[NAND_BANNER_TITLE_MAX + 1];
    u16 comment[NAND_BANNER_TITLE_MAX + 1];
    Widen(GetTitle(SCGetLanguage()), title);
    Widen(GetComment(), comment);
    // Has to come before the pictures and icon speeds, which are filled into the block it
    // initialises.
    NANDInitBanner(reinterpret_cast<NANDBanner*>(pBanner), 0, title, comment);

    TPLPalette* pPalette = nullptr;
    TPLGetPalette(&pPalette, kBannerPicture);
    CopyImage(pPalette, kBannerPicture, 0, NAND_BANNER_TEXTURE_SIZE, pBanner + NAND_BANNER_OFFSET_TEXTURE);
    TPLReleasePalette(&pPalette);

    TPLGetPalette(&pPalette, kIconPictures);
    u32 speeds = 0;
    for (u32 i = 0; i < NAND_BANNER_ICON_MAX; ++i)
    {
        CopyImage(pPalette, kIconPictures, i, NAND_BANNER_ICON_SIZE,
                  pBanner + NAND_BANNER_OFFSET_ICON + i * NAND_BANNER_ICON_SIZE);
        // Two bits per icon, each pair set to 1: icons 0, 1 and 2 give 1 + 4 + 16 = 0x15.
        speeds |= 1u << (i * 2);
    }
    TPLReleasePalette(&pPalette);
    // Stored high byte first, whatever the byte order of the machine that runs this.
    pBanner[NAND_BANNER_OFFSET_ICON_SPEED] = static_cast<u8>(speeds >> 8);
    pBanner[NAND_BANNER_OFFSET_ICON_SPEED + 1] = static_cast<u8>(speeds);

    // A null stream gives 0, and the block is still freed below.
    int written = pStream ? pStream->Write(pBanner, BannerSize) : 0;
    VQfree(pBanner);
    return written;
}

int VorpSaveBanner::LoadData(ISeekableInputStream*)
{
    return 1;
}
