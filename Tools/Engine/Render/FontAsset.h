#pragma once
// A bitmap font: up to 256 character cells, each a box on the font's texture with pixel metrics and
// optional kerning pairs, plus a font-wide extra spacing. Text icons lay text out with it; the
// font's texture and material are separate assets named like the font ("Console.font",
// "Console.material", "Console.texture"). Text is single bytes; a Unicode font keys its cells by
// 16-bit codes stored byte-swapped.
#include "Tools/Engine/Core/Asset.h"

struct KernPair
{
    /// The following character.
    s16 m_Second;
    /// Pixels added when that character follows.
    s16 m_KernAdvance;
};

struct KerningData
{
    KerningData() : m_Ascii(0), m_Width(0), m_Before(0), m_After(0), m_Height(0), m_NumKernPairs(0), m_pKernPairs(nullptr)
    {
    }

    u32 m_Ascii;
    /// Glyph width in pixels.
    s16 m_Width;
    /// Pixels added before the glyph when it follows another.
    s16 m_Before;
    /// Pixels added after the glyph when another follows.
    s16 m_After;
    /// Glyph height in pixels.
    s16 m_Height;
    s16 m_NumKernPairs;
    /// Sorted by `m_Second`; owned by the cell.
    KernPair* m_pKernPairs;
};

class CharacterCell
{
public:
    CharacterCell() : m_AsciiCode(0), m_Left(0.0f), m_Right(0.0f), m_Top(0.0f), m_Bottom(0.0f) {}
    ~CharacterCell();
    CharacterCell(const CharacterCell&) = delete;
    CharacterCell& operator=(const CharacterCell&) = delete;

    /// Texture units.
    float GetWidth() const { return m_Right - m_Left; }
    KerningData* GetKerningData() { return &m_KerningData; }
    const KerningData* GetKerningData() const { return &m_KerningData; }

    /// The whole code: 0 to 255 for byte fonts, the byte-swapped 16-bit code for Unicode fonts.
    int m_AsciiCode;
    // The glyph's box on the font texture, in texture coordinates.
    float m_Left;
    float m_Right;
    float m_Top;
    float m_Bottom;
    KerningData m_KerningData;
};

class FontAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum
    {
        NumCells = 256,
    };

    FontAsset();
    ~FontAsset() override;

    /// Reads the font record from the serializer's stream.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Deletes every cell with its kerning pairs.
    void Uninit() override;

    /// Null where the font has no cell.
    CharacterCell* GetCell(unsigned char index) const { return m_CharacterCell[index]; }
    /// Takes ownership; a cell already at the index is deleted.
    void SetCell(unsigned char index, CharacterCell* pCell);
    float GetMaximumHeight() const { return m_MaxHeight; }
    s16 GetFontSpacing() const { return m_FontSpacing; }
    void SetFontSpacing(s16 spacing) { m_FontSpacing = spacing; }
    bool IsUnicodeFont() const { return m_Ucs != 0; }

    /// Pixel width of a single line; a missing character asserts and adds nothing. In a Unicode font a
    /// text starting with 0xFF 0xFE is 16-bit codes up to a 16-bit zero, measured in texture units.
    float GetWidth(const char* pText) const;
    /// Width of the text up to the first line feed, carriage return or end; its length in
    /// characters into `pLength` when given.
    float CalculateNextLineWidth(const char* pText, int* pLength) const;
    /// The widest line, walking from the start. The walk stops at the first line break, so only the
    /// first line is measured: text icons call it from the start of each line.
    float CalculateWidthOfNewlinedString(const char* pText) const;
    /// Width, height and texture box of one character; zeros after an assert when it has no cell.
    void GetKerningData(char c, float* pWidth, float* pHeight, float* pLeft, float* pRight, float* pTop,
                        float* pBottom) const;
    /// As GetKerningData, with the advance to the next character (0 at the end of the text).
    void GetKerningDataEx(char c, char next, float* pWidth, float* pHeight, float* pAdvance, float* pLeft,
                          float* pRight, float* pTop, float* pBottom) const;
    /// A Unicode font's cell by 16-bit code; a code below 0x100 is first mapped to its full-width
    /// form. Null after an assert when there is none.
    CharacterCell* GetCellUCS2(unsigned int code) const;
    /// True when the text starts with the two bytes 0xFF 0xFE.
    static bool isUNICODE(const unsigned char* pText);

    /// Recomputes the largest cell height (after SetCell).
    void UpdateMaximumHeight();

private:
    /// Width of the first `length` bytes of the text.
    float GetWidthOfSpan(const char* pText, int length) const;
    const char* GetFontName() const { return m_ResourceID.ToString(); }

    s16 m_FontSpacing;
    float m_MaxHeight;
    int m_Ucs;
    CharacterCell* m_CharacterCell[NumCells];
};
