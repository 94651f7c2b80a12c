/*
 * Turns "$key" texts into localized UTF-8 strings for the UI. Translate looks the key up in the
 * bound tables, narrows the big-endian 16-bit text to Latin-1, widens that to UTF-8 and finally
 * fills in "<path>" placeholders from the registry. The result buffer and the scratch pad belong
 * to the single translator and are reused by each call, so a returned pointer holds its text only
 * until the next Translate. Both buffers grow and are freed only by the destructor.
 */
#include "Tools/Engine/UI/StringTranslator.h"

#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/UI/LocalizeAsset.h"

#include <cstring>

namespace
{
RegistryBool s_DebugLocalizedText("Scaleform\\SWF", "DebugLocalizedText", false);

const char kMarker[] = "$$ NEEDS LOCALIZATION $$";

// Reads the high byte first, whatever the host's byte order, and needs no alignment: bytes 0x00
// 0x41 give 0x41.
unsigned int ReadUnit(const unsigned char* pUnit)
{
    return (static_cast<unsigned int>(pUnit[0]) << 8) | pUnit[1];
}
} // namespace

StringTranslator* StringTranslator::Instance()
{
    static StringTranslator s_Translator;
    return &s_Translator;
}

StringTranslator::StringTranslator()
    : m_pLocalizedString(nullptr), m_MaxStringLength(0), m_pScratchPad(nullptr), m_MaxScratchPadLength(0)
{
    AllocationScope heap("Engine", "StringTranslator");
    m_Localizers.Init(32, -1, 0x7FFFFFFF);
}

StringTranslator::~StringTranslator()
{
    VQfree(m_pLocalizedString);
    VQfree(m_pScratchPad);
    m_Localizers.UnInit();
}

// Buffer and size change together or not at all: when the allocation fails both keep their old
// values, so callers must go by the stored size and not the one they asked for.
void StringTranslator::Grow(char** ppBuffer, int* pSize, int size)
{
    if (*pSize >= size)
        return;
    AllocationScope heap("Engine", "StringTranslator");
    char* pBuffer = static_cast<char*>(VQrealloc(*ppBuffer, static_cast<unsigned long>(size), __FILE__, __LINE__));
    if (!pBuffer)
        return;
    *ppBuffer = pBuffer;
    *pSize = size;
}

const char* StringTranslator::Translate(const char* pText)
{
    if (!pText)
        pText = "";
    const int length = static_cast<int>(std::strlen(pText));
    // A previous result passed back in already fits, so this call does not reallocate and `pText`
    // stays valid for the copy below.
    Grow(&m_pLocalizedString, &m_MaxStringLength, length + 1);
    if (!m_pLocalizedString)
        return "";
    // By default the result is the text itself; a caller may hand back the previous result.
    std::memmove(m_pLocalizedString, pText, static_cast<size_t>(length) + 1);

    // The key is copied out because the result buffer, which `pText` may point into, is
    // overwritten during the lookup. The zero fill also terminates a key that strncpy cuts.
    char key[MaxTextLength] = {};
    if (pText[0] == '$')
    {
        VQASSERT(length < MaxTextLength, "String to translate is too long: %s", pText);
        std::strncpy(key, pText + 1, sizeof(key) - 1);
    }
    // A text without '$', or a lone "$", has no key; it skips the tables and comes back unchanged
    // unless the debug marker is on.
    if (key[0])
    {
        // The first table that knows the key wins, so a table bound earlier hides the same key in
        // later ones.
        for (int i = 0; i < m_Localizers.GetSize(); ++i)
        {
            const void* pWide = m_Localizers[i]->GetString(key);
            if (!pWide)
                continue;
            // Every unit may become two UTF-8 bytes; short texts keep the larger margin of 64.
            const int units = GetWCSLen(pWide);
            // 10 units need 21 bytes but ask for 74; 100 units need 201, which is more than 164,
            // so 201 is asked for. The two sizes meet at 63 units, with 127 bytes.
            const int needed = 2 * units + 1;
            if (m_MaxStringLength < needed)
                Grow(&m_pLocalizedString, &m_MaxStringLength, units + 64 > needed ? units + 64 : needed);
            ConvertWCStoCS(m_pLocalizedString, pWide, m_MaxStringLength);
            FindAndReplaceVariables(m_pLocalizedString, static_cast<unsigned int>(m_MaxStringLength));
            return m_pLocalizedString;
        }
    }
    if (s_DebugLocalizedText)
    {
        // The buffer is not grown for the marker: short texts show only its first characters.
        std::strncpy(m_pLocalizedString, kMarker, static_cast<size_t>(m_MaxStringLength) - 1);
        m_pLocalizedString[m_MaxStringLength - 1] = '\0';
    }
    return m_pLocalizedString;
}

void StringTranslator::AddLocalizeAsset(LocalizeAsset* pAsset)
{
    m_Localizers.Add(pAsset);
}

void StringTranslator::RemoveLocalizeAsset(LocalizeAsset* pAsset)
{
    // Lookups serve tables in binding order, so the order of the others is kept.
    const int index = m_Localizers.GetIndex(pAsset);
    if (index >= 0)
        m_Localizers.RemoveSorted(index);
}

// Counts 16-bit units up to a zero unit, so the text must end in two zero bytes; null counts as
// empty.
int StringTranslator::GetWCSLen(const void* pText)
{
    if (!pText)
        return 0;
    const unsigned char* pUnit = static_cast<const unsigned char*>(pText);
    int units = 0;
    while (ReadUnit(pUnit + 2 * units) != 0)
        ++units;
    return units;
}

void StringTranslator::ConvertWCStoCS(char* pOut, const void* pText, int outSize)
{
    if (!pOut || outSize <= 0)
        return;
    // Null text gives 0 units, so the loop below never reads it and the output becomes an empty
    // string.
    const int units = GetWCSLen(pText);
    VQASSERT(units < outSize,
             "StringTranslator::ConvertWCStoCS - Character String not large enough for translated Wide Character "
             "String\n");
    // The Latin-1 text goes through the scratch pad, which holds it whole; the UTF-8 conversion
    // then keeps to `outSize`.
    Grow(&m_pScratchPad, &m_MaxScratchPadLength, units + 1);
    if (!m_pScratchPad)
    {
        pOut[0] = '\0';
        return;
    }
    const unsigned char* pUnits = static_cast<const unsigned char*>(pText);
    for (int i = 0; i < units; ++i)
    {
        const unsigned int unit = ReadUnit(pUnits + 2 * i);
        VQASSERT(unit <= 255,
                 "StringTranslator::ConvertWCStoCS - Can't translate wide character to character.  Overflow.\n");
        // Only the low byte is kept: past the assert, 0x20AC would be stored as 0xAC.
        m_pScratchPad[i] = static_cast<char>(unit & 0xFF);
    }
    m_pScratchPad[units] = '\0';
    ConvertCStoMBCS(pOut, m_pScratchPad, outSize);
}

int StringTranslator::ConvertCStoMBCS(char* pOut, const char* pText, int outSize)
{
    if (!pOut || outSize <= 0)
        return 0;
    if (!pText)
        pText = "";
    VQASSERT(std::strlen(pText) <= static_cast<size_t>(outSize), "String to convert is longer than %d characters",
             outSize);
    int written = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pText); *p; ++p)
    {
        const int bytes = *p < 0x80 ? 1 : 2;
        // Room is kept for the terminator; a character that does not fit whole is left out.
        if (written + bytes >= outSize)
        {
            VQASSERT(FALSE, "String to convert is longer than %d characters", outSize);
            break;
        }
        if (bytes == 1)
            pOut[written++] = static_cast<char>(*p);
        else
        {
            // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes
            // 0xC3 0xA9.
            pOut[written++] = static_cast<char>(0xC0 | (*p >> 6));
            pOut[written++] = static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    pOut[written] = '\0';
    return written;
}

// Replaces one placeholder per round, leftmost first, and rescans the text. The first one that
// cannot be resolved ends the whole pass, so it and those after it stay as written.
void StringTranslator::FindAndReplaceVariables(char* pText, unsigned int size)
{
    if (!pText || size == 0)
        return;
    for (;;)
    {
        char* pOpen = std::strchr(pText, '<');
        char* pClose = pOpen ? std::strchr(pOpen, '>') : nullptr;
        if (!pClose)
            return;
        const int length = static_cast<int>(std::strlen(pText));
        // Checked only once a placeholder is found, so longer plain text passes through. The limit
        // also makes `path` large enough for whatever stands between the brackets.
        if (length > MaxTextLength)
        {
            VQASSERT(FALSE, "ERROR: Attempting to replace variables in a string of length %d", length);
            return;
        }
        char path[MaxTextLength + 1];
        const int pathLength = static_cast<int>(pClose - pOpen - 1);
        std::memcpy(path, pOpen + 1, static_cast<size_t>(pathLength));
        path[pathLength] = '\0';
        RegistryHandle* pHandle = Registry::Instance()->GetHandle(path, false);
        if (!pHandle)
            return;
        const char* pValue = nullptr;
        pHandle->GetValue(&pValue);
        if (!pValue)
            return;
        const int valueLength = static_cast<int>(std::strlen(pValue));
        // The value may not be longer than the path between the brackets. With the brackets gone
        // too, each round shortens the text by at least two characters, so the loop ends and the
        // new text fits `built`. For example, "<UI\Name> wins" with the value "Ann" has 3 against
        // 7 and becomes "Ann wins".
        if (valueLength > pathLength)
        {
            VQASSERT(FALSE, "ERROR: Attempting to replace a %d length registry key with a %d length string!",
                     pathLength, valueLength);
            return;
        }
        char built[MaxTextLength];
        const int prefixLength = static_cast<int>(pOpen - pText);
        std::memcpy(built, pText, static_cast<size_t>(prefixLength));
        std::memcpy(built + prefixLength, pValue, static_cast<size_t>(valueLength));
        built[prefixLength + valueLength] = '\0';
        const size_t used = static_cast<size_t>(prefixLength + valueLength);
        // The limit is the room left after prefix and value, less one byte for the terminator that
        // strncat adds.
        std::strncat(built, pClose + 1, sizeof(built) - 1 - used);
        std::strncpy(pText, built, size - 1);
        pText[size - 1] = '\0';
    }
}
