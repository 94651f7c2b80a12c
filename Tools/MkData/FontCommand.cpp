/*
 * Turns the text of a glyph table into the three stored files of a font. ParseGlyphTable checks
 * the text and hands MakeFont rows of cells; MakeFont lays these out sixteen to a row in one white
 * sheet whose alpha is the ink, and writes each glyph's texture coordinates into the record as it
 * goes. Record and sheet share the order of the glyph list, so a glyph must be in the list before
 * the sheet is sized. The material is composed as text and goes through MakeMaterial, so the rules
 * of that text bind the font's name too.
 */
#include "Tools/MkData/FontCommand.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/MkData/DataCommands.h"
#include "Tools/MkData/MaterialFile.h"
#include "Tools/MkData/TextureFile.h"
#include "Tools/MkData/XmlText.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace MkData
{
namespace
{
const int kColumns = 16;
const int kMaxTextureSize = 1024;

// Also drops the carriage return that getline leaves on files with CR LF line ends; a line of
// blanks alone gives an empty string.
std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/// A character: itself (one printable byte other than a blank), `space`, or a code `0xNN`.
int ParseCode(const std::string& word, const std::string& where)
{
    if (word == "space")
        return ' ';
    // The length test comes first, so '5' is the character five, code 53, and not the number. '#'
    // cannot be given this way, as the caller cuts the line there; it is written 0x23.
    if (word.size() == 1 && word[0] > ' ' && static_cast<unsigned char>(word[0]) < 0x7F)
        return static_cast<unsigned char>(word[0]);
    if (word.size() > 2 && word.compare(0, 2, "0x") == 0)
    {
        // The end pointer must reach the end of the word, so 0x4G fails while 0x41 gives 65. The
        // result fits an index into the callers' 256-entry tables.
        char* pEnd = nullptr;
        long code = std::strtol(word.c_str() + 2, &pEnd, 16);
        if (*pEnd == '\0' && code >= 0 && code <= 0xFF)
            return static_cast<int>(code);
    }
    throw Error(where + ": a character is one printable byte, 'space' or 0x00 to 0xFF, not '" + word + "'");
}

std::string Float(float value)
{
    // Nine significant digits are enough for a float to read back as the same value.
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}

// The value goes in unescaped, so it must hold no markup characters; the callers here pass
// numbers.
std::string Value(const char* pName, const char* pType, const std::string& value)
{
    return std::string("<_Object name=\"") + pName + "\" type=\"" + pType + "\">" + value + "</_Object>\n";
}
} // namespace

GlyphTable ParseGlyphTable(const std::string& text, const std::string& fileName)
{
    int cellWidth = 0, cellHeight = 0, spacing = 1, spaceWidth = -1;
    std::vector<Glyph> glyphs;
    bool seen[256] = {};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        std::string where = fileName + ":" + std::to_string(number);
        // Without a '#', find gives npos and substr takes the whole line. The words are a copy,
        // which leaves `line` free to be reused for the rows of a character.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string key;
        if (!(words >> key))
            continue;
        if (key == "cell")
        {
            if (!(words >> cellWidth >> cellHeight) || cellWidth < 1 || cellHeight < 1 || cellWidth > 64 ||
                cellHeight > 64)
                throw Error(where + ": cell takes a width and height from 1 to 64 pixels");
        }
        else if (key == "spacing")
        {
            if (!(words >> spacing) || spacing < -32768 || spacing > 32767)
                throw Error(where + ": spacing takes a whole number of pixels");
        }
        else if (key == "space")
        {
            if (!(words >> spaceWidth) || spaceWidth < 0)
                throw Error(where + ": space takes a width of 0 or more pixels");
        }
        else if (key == "char")
        {
            if (cellWidth == 0)
                throw Error(where + ": the cell line must come before the first character");
            std::string word;
            words >> word;
            Glyph glyph{ParseCode(word, where), {}, where};
            if (seen[glyph.code])
                throw Error(where + ": character '" + word + "' is drawn twice");
            seen[glyph.code] = true;
            // The rows follow verbatim: a '#' there is ink, not a comment.
            for (int row = 0; row < cellHeight; ++row)
            {
                if (!std::getline(lines, line))
                    throw Error(where + ": character '" + word + "' needs " + std::to_string(cellHeight) + " rows");
                // Rows count as lines too, so that later messages name the right line.
                ++number;
                std::string cells = Trim(line);
                if (static_cast<int>(cells.size()) != cellWidth ||
                    cells.find_first_not_of("#.") != std::string::npos)
                    throw Error(fileName + ":" + std::to_string(number) + ": a row is " + std::to_string(cellWidth) +
                                " characters of '#' and '.'");
                glyph.rows.push_back(cells);
            }
            glyphs.push_back(glyph);
        }
        else
            throw Error(where + ": unknown line '" + key + "' (cell, spacing, space, char)");
    }
    // A missing cell line ends up here as well, since no character is accepted without one.
    if (glyphs.empty())
        throw Error(fileName + ": a font needs a cell line and at least one character");
    // The default is half a cell, rounded up: 7 pixels give 4.
    if (spaceWidth < 0)
        spaceWidth = (cellWidth + 1) / 2;
    return GlyphTable{cellWidth, cellHeight, spacing, spaceWidth, glyphs};
}

FontFiles MakeFont(const std::string& text, const std::string& fileName, const std::string& name)
{
    GlyphTable table = ParseGlyphTable(text, fileName);
    const int cellWidth = table.cellWidth, cellHeight = table.cellHeight, spacing = table.spacing;
    const int spaceWidth = table.spaceWidth;
    std::vector<Glyph>& glyphs = table.glyphs;
    // Marks the codes drawn in the table, so that only a missing line break gets an empty cell and
    // no code appears twice.
    bool seen[256] = {};
    for (const Glyph& glyph : glyphs)
        seen[glyph.code] = true;
    // Text icons break lines on these: they need cells, which draw nothing.
    for (int code : {'\n', '\r'})
        if (!seen[code])
            glyphs.push_back(Glyph{code, std::vector<std::string>(cellHeight, std::string(cellWidth, '.')), ""});

    // Rounded up to whole rows: 97 glyphs give (97 + 15) / 16 = 7. At most 256 codes make at most
    // 16 rows, and cells of at most 64 pixels then give up to 1024 texels either way.
    int rows = (static_cast<int>(glyphs.size()) + kColumns - 1) / kColumns;
    int textureWidth = kColumns * cellWidth;
    int textureHeight = rows * cellHeight;
    if (textureWidth > kMaxTextureSize || textureHeight > kMaxTextureSize)
        throw Error(fileName + ": the glyphs do not fit a texture of 1024 x 1024 texels");

    std::vector<Rgba> pixels(static_cast<size_t>(textureWidth * textureHeight), Rgba{255, 255, 255, 0});
    std::string cells;
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const Glyph& glyph = glyphs[i];
        int originX = static_cast<int>(i % kColumns) * cellWidth;
        int originY = static_cast<int>(i / kColumns) * cellHeight;
        // Starting outside the cell on both sides lets the first ink pixel set both ends; `last`
        // stays -1 when there is no ink.
        int first = cellWidth, last = -1;
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x)
                if (glyph.rows[y][x] == '#')
                {
                    pixels[static_cast<size_t>((originY + y) * textureWidth + originX + x)].a = 255;
                    first = x < first ? x : first;
                    last = x > last ? x : last;
                }
        // A glyph is as wide as its ink; one without ink is a blank of the space width (line breaks
        // take no room).
        int width = last - first + 1;
        if (last < 0)
        {
            first = 0;
            width = glyph.code == '\n' || glyph.code == '\r' ? 0 : spaceWidth;
            // A space wider than the cell is cut to it, as its coordinates would otherwise reach
            // into the next cell.
            width = width < cellWidth ? width : cellWidth;
        }
        // Sideways the rectangle hugs the ink; downwards it spans the whole cell, which keeps the
        // glyphs at one height. With 8-pixel cells the sheet is 128 wide: glyph 17, in column 1,
        // with ink in its columns 2 to 5 runs from 10 / 128 to 14 / 128.
        float left = static_cast<float>(originX + first) / static_cast<float>(textureWidth);
        float right = static_cast<float>(originX + first + width) / static_cast<float>(textureWidth);
        float top = static_cast<float>(originY) / static_cast<float>(textureHeight);
        float bottom = static_cast<float>(originY + cellHeight) / static_cast<float>(textureHeight);
        cells += "<_Object name=\"Item\" type=\"QN.Data.Asset.CharacterCellData\">\n" +
                 Value("AsciiCode", "System.UInt32", std::to_string(glyph.code)) +
                 Value("Left", "System.Single", Float(left)) + Value("Right", "System.Single", Float(right)) +
                 Value("Top", "System.Single", Float(top)) + Value("Bottom", "System.Single", Float(bottom)) +
                 "<_Object name=\"KerningData\" type=\"QN.Data.Asset.KerningData\">\n" +
                 Value("Width", "System.Int32", std::to_string(width)) + Value("Before", "System.Int32", "0") +
                 Value("After", "System.Int32", "0") + Value("Height", "System.Int32", std::to_string(cellHeight)) +
                 "<_Object name=\"KerningPairs\" type=\"System.Collections.ArrayList\"/>\n</_Object>\n</_Object>\n";
    }

    FontFiles files;
    std::string record = "<_Object name=\"Font\" type=\"QN.Data.Asset.FontAssetData\">\n" +
                         Value("FontSpacing", "System.Int32", std::to_string(spacing)) +
                         Value("Unicode", "System.Int32", "0") +
                         "<_Object name=\"CharacterCells\" type=\"System.Collections.ArrayList\">\n" + cells +
                         "</_Object>\n</_Object>\n";
    files.font = MakeObjectData(record, fileName, ICompression::COMPLEVEL_NONE);

    // This call and the next must be given the same size and format, since the second describes
    // the texels the first laid out.
    std::vector<uint8_t> texels = EncodeTextureLevel(pixels.data(), nullptr, static_cast<uint32_t>(textureWidth),
                                                     static_cast<uint32_t>(textureHeight), GX_TF_IA8);
    files.texture = TextureFileBytes(static_cast<uint32_t>(textureWidth), static_cast<uint32_t>(textureHeight),
                                     GX_TF_IA8, 0, 0, texels);

    // The icon shader puts the icon's colour in the material colour register: the glyph's alpha
    // times it, blended over the picture.
    std::string material = "shader DefaultIcon\n"
                           "alphaBlend GX_BM_BLEND\n"
                           "sourceBlend GX_BL_SRCALPHA\n"
                           "destinationBlend GX_BL_INVSRCALPHA\n"
                           "cullMode GX_CULL_NONE\n"
                           "zEnable 0\n"
                           "zWriteEnable 0\n"
                           "globalTextureLightingSamplerId 255\n"
                           "color0 matSrc=GX_SRC_REG\n"
                           "alpha0 matSrc=GX_SRC_REG\n"
                           "texgen texCoord=GX_TEXCOORD0 sourceTexCoord=GX_TG_TEX0\n"
                           "sampler texture=" +
                           name +
                           " addressU=GX_CLAMP addressV=GX_CLAMP magFilter=GX_NEAR minFilter=GX_NEAR "
                           "texMap=GX_TEXMAP0\n"
                           "stage texMap=GX_TEXMAP0 texCoord=GX_TEXCOORD0 colorA=GX_CC_ZERO colorB=GX_CC_TEXC "
                           "colorC=GX_CC_RASC colorD=GX_CC_ZERO alphaA=GX_CA_ZERO alphaB=GX_CA_TEXA "
                           "alphaC=GX_CA_RASA alphaD=GX_CA_ZERO\n";
    // The name is one word of the sampler line, so it must hold no blank or '#', and CopyName
    // there limits it to 63 characters. An error names the font's file but counts lines in this
    // composed text.
    files.material = MakeMaterial(material, fileName);
    return files;
}
} // namespace MkData
