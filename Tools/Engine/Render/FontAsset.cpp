/*
 * Loads a font's character cells and measures text with them. The font owns its cells in a table
 * with one slot per byte value: plain text looks a cell up by slot, Unicode text by searching for
 * the cell's full code. Init fills the table and then works out the greatest height; the measuring
 * methods read the table without changing it. Missing characters assert, and measuring goes on
 * without them.
 */
#include "Tools/Engine/Render/FontAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>
#include <initializer_list>

static Resource::DefaultSerializer<FontAsset> s_FontSerializer("FontAsset");

VQ_DEFINE_RESOURCE_TYPE(FontAsset, "FontAsset", "Asset", &s_FontSerializer)

namespace
{
/// The kerning pair advance of `next` after the cell; pairs are sorted, so the search stops past it.
int KernAdvance(const KerningData& data, unsigned char next)
{
    // No pairs, or a null array, gives 0. That is the case for each cell ReadCell fills.
    for (int i = 0; i < data.m_NumKernPairs && data.m_pKernPairs; ++i)
    {
        const KernPair& pair = data.m_pKernPairs[i];
        if (pair.m_Second == next)
            return pair.m_KernAdvance;
        // Relies on ascending m_Second. With pairs for 65 and 86, a search for 66 stops at 86 and
        // returns 0.
        if (pair.m_Second > next)
            break;
    }
    return 0;
}

/// The full-width form of a printable ASCII character; four have their typographic forms instead.
unsigned int FullWidthFromAscii(unsigned int code)
{
    // Expects 0x21 to 0x7E, which GetCellUCS2 ensures before calling.
    switch (code)
    {
    case 0x22:
        return 0x201D;
    case 0x27:
        return 0x2019;
    case 0x5C:
        return 0xFFE5;
    case 0x60:
        return 0x2018;
    default:
        // The full-width forms run in ASCII order from 0xFF01, so 'A' (0x41) becomes 0xFF01 + 0x20
        // = 0xFF21.
        return 0xFF01 + (code - 0x21);
    }
}

// Gives callers defined numbers when a character has no cell.
void ZeroMetrics(float* pWidth, float* pHeight, float* pLeft, float* pRight, float* pTop, float* pBottom)
{
    *pWidth = *pHeight = *pLeft = *pRight = *pTop = *pBottom = 0.0f;
}

void ReadCell(ObjectSerializer* pSerializer, CharacterCell* pCell)
{
    unsigned int code = 0;
    pSerializer->ReadUInt("AsciiCode", &code);
    // The whole code is kept, because GetCellUCS2 compares all of it; the table slot uses just the
    // low byte.
    pCell->m_AsciiCode = static_cast<int>(code);
    pSerializer->ReadFloat("Left", &pCell->m_Left);
    pSerializer->ReadFloat("Right", &pCell->m_Right);
    pSerializer->ReadFloat("Top", &pCell->m_Top);
    pSerializer->ReadFloat("Bottom", &pCell->m_Bottom);

    KerningData& kerning = pCell->m_KerningData;
    // The reads up to PopScope are relative to this child object, so the two calls must stay
    // paired.
    pSerializer->PushScope("KerningData");
    int width = 0, before = 0, after = 0, height = 0;
    pSerializer->ReadInt("Width", &width);
    pSerializer->ReadInt("Before", &before);
    pSerializer->ReadInt("After", &after);
    pSerializer->ReadInt("Height", &height);
    // The reader fills ints but the cell stores 16 bits, so metrics have to fit that range.
    kerning.m_Width = static_cast<s16>(width);
    kerning.m_Before = static_cast<s16>(before);
    kerning.m_After = static_cast<s16>(after);
    kerning.m_Height = static_cast<s16>(height);
    // No exported font has had kerning pairs, so their record layout was never settled: a font that
    // brings some keeps none.
    if (pSerializer->GetNumChildren("KerningPairs") > 0)
        VQASSERT(FALSE, "this is untested, if this assert has been hit it means you can test the loading and remove "
                        "the assert");
    // A null array keeps KernAdvance at 0 and makes the delete in the destructor do nothing.
    kerning.m_NumKernPairs = 0;
    kerning.m_pKernPairs = nullptr;
    pSerializer->PopScope();
}
} // namespace

CharacterCell::~CharacterCell()
{
    // The cell owns its pair array, so the array must come from new[] or be null.
    delete[] m_KerningData.m_pKernPairs;
}

// The table starts with all slots null, which SetCell relies on when it deletes a slot's old cell.
FontAsset::FontAsset() : m_FontSpacing(0), m_MaxHeight(0.0f), m_Ucs(0), m_CharacterCell() {}

FontAsset::~FontAsset()
{
    // Does the work of Uninit for a font destroyed without it; after Uninit the slots are null and
    // nothing is freed twice.
    for (CharacterCell*& pCell : m_CharacterCell)
    {
        delete pCell;
        pCell = nullptr;
    }
}

void FontAsset::Init(ObjectSerializer* pSerializer)
{
    pSerializer->LoadBXML();
    int spacing = 0;
    pSerializer->ReadInt("FontSpacing", &spacing);
    m_FontSpacing = static_cast<s16>(spacing);
    pSerializer->ReadInt("Unicode", &m_Ucs);

    pSerializer->EnumChildren("CharacterCells");
    while (pSerializer->EnumNext())
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        CharacterCell* pCell = new CharacterCell;
        ReadCell(pSerializer, pCell);
        // Hands the cell over to the table. The slot is the low byte of the code, so 'A' goes to
        // slot 65.
        SetCell(static_cast<unsigned char>(pCell->m_AsciiCode & 0xFF), pCell);
    }
    pSerializer->EnumEnd();
    // Runs after the loop because SetCell does not update the height.
    UpdateMaximumHeight();
}

void FontAsset::Uninit()
{
    for (CharacterCell*& pCell : m_CharacterCell)
    {
        delete pCell;
        pCell = nullptr;
    }
    // Matches the emptied table, as the height describes cells that are now gone.
    m_MaxHeight = 0.0f;
    Resource::Uninit();
}

void FontAsset::SetCell(unsigned char index, CharacterCell* pCell)
{
    // Storing the cell a slot already holds must not delete it. Any other cell, or null, replaces
    // and frees the old one, so pointers got from the slot earlier become invalid.
    if (m_CharacterCell[index] != pCell)
        delete m_CharacterCell[index];
    m_CharacterCell[index] = pCell;
}

void FontAsset::UpdateMaximumHeight()
{
    // Starting again from zero lets the height shrink when tall cells are replaced. A font without
    // cells gets 0.
    m_MaxHeight = 0.0f;
    for (const CharacterCell* pCell : m_CharacterCell)
        if (pCell && static_cast<float>(pCell->m_KerningData.m_Height) > m_MaxHeight)
            m_MaxHeight = static_cast<float>(pCell->m_KerningData.m_Height);
}

bool FontAsset::isUNICODE(const unsigned char* pText)
{
    // Looks for the byte order mark FF FE. The second byte is read only after a first byte of
    // 0xFF, so an empty string is not read past its terminator.
    return pText && pText[0] == 0xFF && pText[1] == 0xFE;
}

float FontAsset::GetWidthOfSpan(const char* pText, int length) const
{
    if (!pText || length <= 0)
        return 0.0f;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
    float width = 0.0f;
    // Both the font and the text must be Unicode; otherwise the span is measured byte by byte. The
    // length test comes first because the mark takes two bytes.
    if (m_Ucs && length >= 2 && isUNICODE(p))
    {
        // Skips the mark and takes the first byte of each pair as the high one: 21 FF gives
        // 0x21FF, the swapped order in which Unicode fonts store U+FF21. An odd last byte is
        // ignored, and no spacing or kerning is added.
        for (int i = 2; i + 1 < length; i += 2)
            if (const CharacterCell* pCell = GetCellUCS2(p[i] * 256u + p[i + 1]))
                width += pCell->GetWidth();
        return width;
    }
    for (int i = 0; i < length; ++i)
    {
        unsigned char c = p[i];
        // The last character sees 0 here and so adds its width but no gap after it.
        unsigned char next = i + 1 < length ? p[i + 1] : 0;
        const CharacterCell* pCellA = GetCell(c);
        if (!pCellA)
        {
            VQASSERT(pCellA != NULL, "Font '%s' missing requested character %d.", GetFontName(), c);
            // A missing character adds nothing, but the rest of the span is still measured.
            continue;
        }
        const KerningData& a = pCellA->m_KerningData;
        width += static_cast<float>(a.m_Width);
        if (!next)
            continue;
        const CharacterCell* pCellB = GetCell(next);
        if (!pCellB)
        {
            VQASSERT(pCellB != NULL, "Font '%s' missing requested character %d.", GetFontName(), next);
            continue;
        }
        // The gap between two cells. For widths 10 and 8, with After 1, spacing 2, Before -1 and
        // no kerning pair, the span is 10 + (1 + 2 - 1) + 8 = 20. The first cell's Before and the
        // last one's After are left out.
        width += static_cast<float>(a.m_After + m_FontSpacing + pCellB->m_KerningData.m_Before + KernAdvance(a, next));
    }
    return width;
}

float FontAsset::GetWidth(const char* pText) const
{
    if (!pText)
        return 0.0f;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pText);
    // A Unicode text holds zero bytes: it ends at the first pair of them.
    if (m_Ucs && isUNICODE(p))
    {
        // Starts past the mark and moves in pairs, so the text must end in two zero bytes at an
        // even offset. FF FE 21 FF 00 00 gives a length of 4, mark included.
        int length = 2;
        while (p[length] || p[length + 1])
            length += 2;
        return GetWidthOfSpan(pText, length);
    }
    return GetWidthOfSpan(pText, static_cast<int>(std::strlen(pText)));
}

float FontAsset::CalculateNextLineWidth(const char* pText, int* pLength) const
{
    int length = 0;
    // Stops at a line break without counting it. Null, an empty text or one that begins with a
    // break gives length 0 and width 0.
    while (pText && pText[length] && pText[length] != '\n' && pText[length] != '\r')
        ++length;
    if (pLength)
        *pLength = length;
    return GetWidthOfSpan(pText, length);
}

float FontAsset::CalculateWidthOfNewlinedString(const char* pText) const
{
    float widest = 0.0f;
    const char* p = pText;
    while (p && *p)
    {
        int length = 0;
        float width = CalculateNextLineWidth(p, &length);
        if (length == 0)
            break;
        if (width > widest)
            widest = width;
        p += length;
    }
    return widest;
}

void FontAsset::GetKerningData(char c, float* pWidth, float* pHeight, float* pLeft, float* pRight, float* pTop,
                               float* pBottom) const
{
    // char may be signed: without the cast, 0xE9 could become -23 instead of slot 233.
    unsigned char index = static_cast<unsigned char>(c);
    const CharacterCell* pCell = GetCell(index);
    if (!pCell)
    {
        VQASSERT(FALSE, "FontAsset::GetKerningData() - Font %s missing requested character '%c', ASCII Value = %d'\n",
                 GetFontName(), c, index);
        // All six outputs are written without a test, here and below, so none may be null.
        ZeroMetrics(pWidth, pHeight, pLeft, pRight, pTop, pBottom);
        return;
    }
    *pWidth = static_cast<float>(pCell->m_KerningData.m_Width);
    *pHeight = static_cast<float>(pCell->m_KerningData.m_Height);
    *pLeft = pCell->m_Left;
    *pRight = pCell->m_Right;
    *pTop = pCell->m_Top;
    *pBottom = pCell->m_Bottom;
}

void FontAsset::GetKerningDataEx(char c, char next, float* pWidth, float* pHeight, float* pAdvance, float* pLeft,
                                 float* pRight, float* pTop, float* pBottom) const
{
    *pAdvance = 0.0f;
    // With no following character there is no gap to work out, so the advance stays 0.
    if (!next)
    {
        GetKerningData(c, pWidth, pHeight, pLeft, pRight, pTop, pBottom);
        return;
    }
    // Both cells are checked before either is used, since the code below dereferences them without
    // a test. If just `next` is missing, the metrics of `c` are zeroed too.
    for (char wanted : {c, next})
    {
        unsigned char index = static_cast<unsigned char>(wanted);
        if (!GetCell(index))
        {
            VQASSERT(FALSE,
                     "FontAsset::GetKerningDataEx() - Font %s missing requested character '%c', ASCII Value = %d'\n",
                     GetFontName(), wanted, index);
            ZeroMetrics(pWidth, pHeight, pLeft, pRight, pTop, pBottom);
            return;
        }
    }
    const CharacterCell* pCell = GetCell(static_cast<unsigned char>(c));
    // The advance is the same gap GetWidthOfSpan adds and leaves out the width: with width 10 and
    // gap 2, the next character starts 12 further on.
    const KerningData& a = pCell->m_KerningData;
    const KerningData& b = GetCell(static_cast<unsigned char>(next))->m_KerningData;
    *pWidth = static_cast<float>(a.m_Width);
    *pHeight = static_cast<float>(a.m_Height);
    *pAdvance =
        static_cast<float>(a.m_After + m_FontSpacing + b.m_Before + KernAdvance(a, static_cast<unsigned char>(next)));
    *pLeft = pCell->m_Left;
    *pRight = pCell->m_Right;
    *pTop = pCell->m_Top;
    *pBottom = pCell->m_Bottom;
}

CharacterCell* FontAsset::GetCellUCS2(unsigned int code) const
{
    // A code below 0x100 is taken as ASCII and looked up in its full-width form.
    if (code < 0x100)
    {
        if (code < 0x21 || code > 0x7E)
        {
            VQASSERT(FALSE, "Couldn't find as ASCII character set: code=%x\n", code);
            // Characters outside the printable range, the space included, are looked up as '!'
            // after the assert.
            code = 0x21;
        }
        // For 'A' this gives 0xFF21, which the swap below turns into 0x21FF.
        unsigned int wide = FullWidthFromAscii(code);
        // Unicode fonts store their codes with the two bytes swapped.
        code = ((wide & 0xFF) << 8) | (wide >> 8);
    }
    // Searches the whole table, because a slot number holds just one byte of the code.
    for (CharacterCell* pCell : m_CharacterCell)
        if (pCell && static_cast<unsigned int>(pCell->m_AsciiCode) == code)
            return pCell;
    VQASSERT(FALSE, "Couldn't find as UCS2 character set: code=%x\n", code);
    // Callers must expect null; GetWidthOfSpan skips such a character.
    return nullptr;
}
