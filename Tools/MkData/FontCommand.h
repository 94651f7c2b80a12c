#pragma once
// MkData's `font` command: a bitmap font's record (object data), its texture and its material from
// a glyph table kept as text, one block of '#' and '.' rows per character. README.md in this folder
// gives the text form.
#include <string>
#include <vector>

namespace MkData
{
struct FontFiles
{
    std::string font;
    std::string texture;
    std::string material;
};

struct Glyph
{
    int code;
    /// `cellHeight` rows of `cellWidth` '#' (ink) and '.' (blank).
    std::vector<std::string> rows;
    std::string where;
};

/// A glyph table in its text form (README.md, "Fonts"), checked; widths in pixels.
struct GlyphTable
{
    int cellWidth, cellHeight, spacing, spaceWidth;
    std::vector<Glyph> glyphs;
};

GlyphTable ParseGlyphTable(const std::string& text, const std::string& fileName);

/// `name` is the font's name without extension: the material samples "<name>.texture".
FontFiles MakeFont(const std::string& text, const std::string& fileName, const std::string& name);
} // namespace MkData
