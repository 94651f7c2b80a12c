/*
 * Answers the kit's requests for files, images, translated text and log output. The file opener
 * and the image creator work on state set beforehand, the input stream and the active asset, so
 * both must be in place before the kit starts loading a movie. The translator instead keeps two
 * growing buffers between calls, and turns a wide key into big-endian units, then into 8-bit text,
 * then into a table lookup if a '$' leads.
 */
#include "Tools/Engine/UI/SWFKitAdapters.h"

#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/UI/SWFAsset.h"
#include "Tools/Engine/UI/SWFFileReader.h"
#include "Tools/Engine/UI/StringTranslator.h"
#include "Tools/Engine/Wii/PlatformGFXTexture.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <cstring>
#include <cwchar>

RegistryBool g_Scaleform_ShowDebugOutput("Scaleform\\SWF", "ShowDebugOutput", false);

namespace
{

// The translator's process-wide buffers: the key as big-endian UTF-16 (the tables' form) and its
// 8-bit conversion. Main thread only.
char* s_pKeyUnits = nullptr;
int s_KeyUnitsSize = 0;
char* s_pConversion = nullptr;
int s_ConversionSize = 0;

/// Grows the buffer to `size` bytes in the heap "Engine" when it is smaller; a failed allocation
/// keeps the old one.
void Grow(char** ppBuffer, int* pSize, int size)
{
    if (*pSize >= size)
        return;
    AllocationScope heap("Engine", "SWFTranslator");
    char* pBuffer = static_cast<char*>(VQrealloc(*ppBuffer, static_cast<unsigned long>(size), __FILE__, __LINE__));
    // Pointer and size change together and only on success, so the size never claims more than the
    // block holds.
    if (!pBuffer)
        return;
    *ppBuffer = pBuffer;
    *pSize = size;
}
} // namespace

GFile* SWFFileOpener::OpenFile(const char* pPath, SInt, SInt)
{
    if (!pPath)
        return nullptr;
    // The match may fall anywhere in the path and is case-sensitive. A path holding both
    // extensions counts as a movie, since this test comes first.
    if (std::strstr(pPath, ".gfx"))
    {
        VQASSERT(m_pGFXInputStream, "SWFFileOpener::OpenFile - No bounded input stream exists");
        SWFFileReader* pReader = new SWFFileReader(m_pGFXInputStream, false);
        pReader->SetFilePath(pPath);
        return pReader;
    }
    if (std::strstr(pPath, ".usm"))
    {
        // The disc stand-in refuses paths that leave the disc root.
        FileInputStream* pStream;
        {
            // The inner braces end the heap scope right after the stream object is made, so
            // opening the file and making the kit's reader happen outside it.
            AllocationScope heap("Overflow", "SWFFileOpener::OpenFile");
            pStream = new FileInputStream;
        }
        if (!pStream->Open(pPath))
        {
            // No reader owns the stream yet, so a failed open has to delete it here.
            delete pStream;
            return nullptr;
        }
        SWFFileReader* pReader = new SWFFileReader(pStream, true);
        pReader->SetFilePath(pPath);
        return pReader;
    }
    return nullptr;
}

GImageInfoBase* SWFImageCreator::CreateImage(const GFxImageCreateInfo& info)
{
    VQASSERT(info.Type == GFxImageCreateInfo::Input_File, "SWFImageCreator::CreateImage - Unexpected ImageCreate type");
    VQASSERT(m_pActiveAsset, "SWFImageCreator::CreateImage - No valid asset assigned");
    // Repeats the asserted conditions, so that the kit gets a null image where execution goes on
    // past an assert.
    if (info.Type != GFxImageCreateInfo::Input_File || !m_pActiveAsset || !info.pFileInfo)
        return nullptr;
    const char* pName = info.pFileInfo->pFileName ? info.pFileInfo->pFileName : "";
    SWFAsset::SWFAsset_TextureAsset* pRecord = m_pActiveAsset->GetTextureAsset(pName);
    VQASSERT(pRecord, "SWFImageCreator::CreateImage - No texture named %s in the movie asset", pName);
    GRenderer* pRenderer = info.pRenderConfig ? info.pRenderConfig->GetRenderer() : nullptr;
    if (!pRecord || !pRenderer)
        return nullptr;
    // The cast is unchecked: the renderer in the configuration must be one whose textures are
    // PlatformGFXTexture objects.
    PlatformGFXTexture* pTexture = static_cast<PlatformGFXTexture*>(pRenderer->CreateTexture());
    if (!pTexture)
        return nullptr;
    pTexture->InitTexture(pRecord->m_pTextureAsset);
    pTexture->Width = static_cast<int>(info.pFileInfo->TargetWidth);
    pTexture->Height = static_cast<int>(info.pFileInfo->TargetHeight);
    // A bitmap asked for twice keeps the texture of the last request.
    if (pRecord->m_pGFXTexture)
        pRecord->m_pGFXTexture->Release();
    // This reference belongs to the asset's record. The one that came with CreateTexture is given
    // up at the end, after the image has been built on the texture.
    pTexture->AddRef();
    pRecord->m_pGFXTexture = pTexture;
    GImageInfo* pImage = new GImageInfo(pTexture, info.pFileInfo->TargetWidth, info.pFileInfo->TargetHeight);
    pTexture->Release();
    return pImage;
}

void SWFTranslator::Translate(TranslateInfo* pInfo)
{
    if (!pInfo)
        return;
    const wchar_t* pKey = pInfo->GetKey() ? pInfo->GetKey() : L"";
    const char* pInstanceName = pInfo->GetInstanceName() ? pInfo->GetInstanceName() : "";
    // Sizes both buffers. A 10-character key asks for 75 conversion bytes (10 + 65) although 21
    // would do, which saves regrowing for slightly longer keys; a 100-character key asks for 201.
    const int length = static_cast<int>(std::wcslen(pKey));

    // Each character may take two bytes of UTF-8, so the buffer holds twice the key and its end.
    if (s_ConversionSize < 2 * length + 1)
        Grow(&s_pConversion, &s_ConversionSize, length + 65 > 2 * length + 1 ? length + 65 : 2 * length + 1);
    // Two bytes a unit and a two-byte terminator: 22 bytes for 10 characters.
    Grow(&s_pKeyUnits, &s_KeyUnitsSize, 2 * length + 2);
    // Grow reports no failure, so a size that is still too small is the sign of one; the call then
    // ends without setting a result.
    if (!s_pConversion || !s_pKeyUnits || s_ConversionSize < 2 * length + 1 || s_KeyUnitsSize < 2 * length + 2)
        return;
    for (int i = 0; i < length; ++i)
    {
        // Units past 16 bits are none the tables hold; the conversion asserts on them as on any unit
        // past Latin-1.
        const unsigned int unit = static_cast<unsigned int>(pKey[i]) > 0xFFFFu ? 0xFFFFu : unsigned(pKey[i]);
        // High byte first whatever the machine's byte order: 0x20AC is stored as 0x20, 0xAC.
        s_pKeyUnits[2 * i] = static_cast<char>(unit >> 8);
        s_pKeyUnits[2 * i + 1] = static_cast<char>(unit & 0xFF);
    }
    s_pKeyUnits[2 * length] = s_pKeyUnits[2 * length + 1] = '\0';
    StringTranslator* pTranslator = StringTranslator::Instance();
    pTranslator->ConvertWCStoCS(s_pConversion, s_pKeyUnits, s_ConversionSize);

    // An instance name with a leading '$' wins over the key. When neither has one, the field gets
    // its own key back in converted form.
    const char* pResult = s_pConversion;
    if (pInstanceName[0] == '$')
        pResult = pTranslator->Translate(pInstanceName);
    else if (s_pConversion[0] == '$')
        pResult = pTranslator->Translate(s_pConversion);
    pInfo->SetResult(pResult, std::strlen(pResult));
}

int SWFTranslator::GetBufferSize()
{
    return s_ConversionSize;
}

void SWFLog::LogMessageVarg(LogMessageType, const char* pFormat, va_list args)
{
    if (!g_Scaleform_ShowDebugOutput)
        return;
    // The prefix is printed separately because the message's format must be used with the kit's
    // argument list as it stands.
    StatusPrintf(SU_Engine, SI_Info, "SWF:  ");
    StatusPrintfV(SU_Engine, SI_Info, pFormat, args);
}
