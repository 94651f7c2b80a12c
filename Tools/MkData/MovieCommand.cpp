/*
 * Compiles a line-based movie text into the bytes of a Scaleform movie and draws its fonts into a
 * PNG atlas beside the output. MakeMovie starts the kit's memory system, then has a Builder parse
 * the text into a GFxMovieData, pack the atlas, and hand the result to the kit's writer and
 * reader. Parsing is a small state machine: a line goes to the open block, or to the movie itself
 * when none is open. The atlas must come after parsing, because it needs the complete font list
 * and fills in the fonts' glyphs. Errors are thrown as exceptions, those in the text with file
 * name and line number.
 */
#include "Tools/MkData/MovieCommand.h"

#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Scaleform/GFxMovieData.h"
#include "Tools/MkData/FontCommand.h"
#include "Tools/MkData/XmlText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace MkData
{
namespace
{
const float kPi = 3.14159265f;
const int kAtlasWidth = 256;
// The error message in WriteAtlas spells out both atlas sizes, so change it along with these
// constants.
const int kMaxAtlasSize = 1024;
const int kCircleSegments = 32;
const int kCornerSegments = 8;

// The tool's own kit memory: the movie's containers live there, as in the kit.
class HostSysAlloc : public GSysAlloc
{
public:
    void GetInfo(Info* pInfo) const override { *pInfo = Info{16, 32, 8192, 0, 0, false}; }
    void* Alloc(UPInt size, UPInt align) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes at 16
        // become 112. The mask works only for power-of-two alignments.
        return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
    }
    bool Free(void* pBlock, UPInt, UPInt) override
    {
        std::free(pBlock);
        return true;
    }
};

// Outlines stay in float pixels; AddFilled and AddStroke convert them to twips when they store
// them.
struct Point
{
    float x, y;
};

// Use one Builder for one movie: call Parse, then WriteAtlas once, then read m_Movie.
class Builder
{
public:
    Builder(const std::string& fileName, const std::string& folder) : m_FileName(fileName), m_Folder(folder) {}
    void Parse(const std::string& text);
    void WriteAtlas(const std::string& path, const std::string& name);
    GFxMovieData m_Movie;

private:
    // Being noreturn lets functions such as ImportIndex end in Fail without a return value.
    [[noreturn]] void Fail(const std::string& message) const { throw Error(m_Where + ": " + message); }
    float Number(const std::string& word) const;
    int Integer(const std::string& word, int low, int high) const;
    UInt32 Color(const std::string& word) const;
    SInt16 Twips(float pixels) const;
    UInt16 CharacterIndex(const std::string& name) const;
    UInt16 ImportIndex(const std::string& name) const;
    void AddCharacter(GFxCharacterKind kind, UInt16 index, const std::string& name);
    std::vector<std::string> Rest(std::istringstream& words) const;
    std::string RestOfLine(std::istringstream& words) const;

    void ShapeLine(const std::string& key, std::istringstream& words, GFxShape& shape);
    void FillLine(std::istringstream& words);
    void AddFilled(GFxShape& shape, const std::vector<Point>& outline, bool convex);
    void AddStroke(GFxShape& shape, std::vector<Point> points, bool closed);
    bool TimelineLine(const std::string& key, std::istringstream& words, GFxSprite& sprite);
    GFxPlacement Placement(std::istringstream& words, bool withCharacter);
    void ButtonLine(const std::string& key, std::istringstream& words, GFxButton& button);
    GFxHandler Handler(std::istringstream& words, bool button);
    void Font(const std::string& name, const std::string& file);
    std::string Block(const std::string& name);

    // m_Where is "file:line" while Parse reads lines and the plain file name afterwards.
    std::string m_FileName, m_Folder, m_Where;
    std::istringstream* m_pLines = nullptr;
    int m_Line = 0;
    bool m_HaveStage = false;
    // The current fill and stroke of a shape.
    GFxMesh m_Fill;
    // Repeats along an outline that has more points than colours.
    std::vector<UInt32> m_VertexColors;
    // In twips; 0 means no stroke.
    UInt16 m_StrokeWidth = 0;
    UInt32 m_StrokeColor = 0;
    // Gives the position in m_Movie.Characters, not the index within shapes, sprites or another
    // kind.
    std::map<std::string, UInt16> m_Characters;
    // pGlyph points into m_Tables, so that vector must not change once WriteAtlas has begun. first
    // and width give the columns of the glyph cell that hold ink; x and y are the place in the
    // atlas.
    struct AtlasGlyph
    {
        const Glyph* pGlyph;
        int first, width, x, y;
    };
    // Runs parallel to m_AtlasGlyphs and m_Movie.Fonts: the same index means the same font in the
    // three vectors.
    std::vector<GlyphTable> m_Tables;
    std::vector<std::vector<AtlasGlyph>> m_AtlasGlyphs;
};

// The whole word has to parse, so "1.5px" fails at the p. The finite check turns away "inf", "nan"
// and numbers too large for a float.
float Builder::Number(const std::string& word) const
{
    char* pEnd = nullptr;
    float value = std::strtof(word.c_str(), &pEnd);
    if (word.empty() || *pEnd || !std::isfinite(value))
        Fail("'" + word + "' is not a number");
    return value;
}

// Base 0 takes C notation: 0x1F is 31 and 010 is octal 8. Both limits are allowed values.
int Builder::Integer(const std::string& word, int low, int high) const
{
    char* pEnd = nullptr;
    long value = std::strtol(word.c_str(), &pEnd, 0);
    if (word.empty() || *pEnd || value < low || value > high)
        Fail("'" + word + "' is not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return int(value);
}

// The length check makes the alpha digits compulsory: 0xFF8000 has 8 characters instead of 10 and
// fails. Eight hex digits always fit 32 bits.
UInt32 Builder::Color(const std::string& word) const
{
    char* pEnd = nullptr;
    unsigned long value = std::strtoul(word.c_str(), &pEnd, 16);
    if (word.size() != 10 || word.compare(0, 2, "0x") || *pEnd)
        Fail("a colour is 0xAARRGGBB, not '" + word + "'");
    return UInt32(value);
}

// A twip is a twentieth of a pixel, so 1.02 pixels, 20.4 twips, is stored as 20. The range test is
// written as a negation so that NaN fails it too.
SInt16 Builder::Twips(float pixels) const
{
    float twips = std::round(pixels * 20.0f);
    if (!(twips >= -32768.0f && twips <= 32767.0f))
        Fail("a coordinate is beyond -1638.4 to 1638.35 pixels");
    return SInt16(twips);
}

// Blocks enter the map at their end line, so a sprite cannot place itself or anything defined
// further down.
UInt16 Builder::CharacterIndex(const std::string& name) const
{
    auto found = m_Characters.find(name);
    if (found == m_Characters.end())
        Fail("no character '" + name + "' is defined before this line");
    return found->second;
}

// The import must stand above the fill that uses it; if a name is imported twice, the first one is
// found.
UInt16 Builder::ImportIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_Movie.Imports.size(); ++i)
        if (m_Movie.Imports[i].Name == name.c_str())
            return UInt16(i);
    Fail("no import '" + name + "'");
}

// index is the place within the kind's own array, while the map stores the place in Characters.
// That is taken from the size before the push, so the two steps must keep this order.
void Builder::AddCharacter(GFxCharacterKind kind, UInt16 index, const std::string& name)
{
    if (!m_Characters.emplace(name, UInt16(m_Movie.Characters.size())).second)
        Fail("character '" + name + "' is defined twice");
    m_Movie.Characters.push_back({UByte(kind), index, GString(name.c_str())});
}

std::vector<std::string> Builder::Rest(std::istringstream& words) const
{
    std::vector<std::string> rest;
    std::string word;
    while (words >> word)
        rest.push_back(word);
    return rest;
}

// Blanks inside the text survive, which actions, labels and text fields need. The end trim also
// drops the carriage return that a Windows line ending leaves after the last character.
std::string Builder::RestOfLine(std::istringstream& words) const
{
    std::string rest;
    std::getline(words, rest);
    size_t first = rest.find_first_not_of(" \t");
    size_t last = rest.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : rest.substr(first, last - first + 1);
}

void Builder::FillLine(std::istringstream& words)
{
    std::string kind;
    words >> kind;
    std::vector<std::string> args = Rest(words);
    // Start afresh so that no bitmap, gradient stop or colour of the previous fill carries over.
    // The new fill then serves each filled shape up to the next fill line.
    m_Fill = GFxMesh();
    m_VertexColors.clear();
    if (kind == "solid" && args.size() == 1)
        m_Fill.Color = Color(args[0]);
    else if (kind == "vertex" && !args.empty())
    {
        m_Fill.Fill = GFxFill_VertexColor;
        for (const std::string& arg : args)
            m_VertexColors.push_back(Color(arg));
    }
    else if (kind == "bitmap" && (args.size() == 1 || (args.size() == 2 && args[1] == "clamp")))
    {
        m_Fill.Fill = GFxFill_Bitmap;
        m_Fill.Bitmap = ImportIndex(args[0]);
        m_Fill.WrapClamp = args.size() == 2;
    }
    else if ((kind == "linear" || kind == "radial") && args.size() >= 2)
    {
        m_Fill.Fill = kind == "linear" ? GFxFill_LinearGradient : GFxFill_RadialGradient;
        // A stop such as 128:0xFFFF0000 is split at its first colon. Stops are kept in the order
        // written, and a gradient needs at least two.
        for (const std::string& arg : args)
        {
            size_t colon = arg.find(':');
            if (colon == std::string::npos)
                Fail("a gradient stop is RATIO:0xAARRGGBB");
            m_Fill.Stops.push_back({UByte(Integer(arg.substr(0, colon), 0, 255)), Color(arg.substr(colon + 1))});
        }
    }
    else
        Fail("fill is solid COLOR, vertex COLOR..., bitmap IMPORT [clamp], linear or radial RATIO:COLOR...");
}

// Twice the signed area of triangle abc: its sign tells on which side of line ab point c lies, and
// 0 means on the line. For (0,0), (1,0), (0,1) it is 1.
float Cross(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// True when two edges of the closed outline that share no corner touch or cross.
bool CrossesItself(const std::vector<Point>& points)
{
    size_t n = points.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j)
        {
            // The last edge ends at points[0], where the first edge starts, so these two are
            // neighbours as well.
            if (i == 0 && j == n - 1)
                continue;
            const Point &a = points[i], &b = points[(i + 1) % n], &c = points[j], &d = points[(j + 1) % n];
            float d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
            if (d1 == 0.0f && d2 == 0.0f)
            {
                // Edges on one line cross only where they overlap: compare them along that line.
                bool alongX = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
                float a0 = alongX ? a.x : a.y, a1 = alongX ? b.x : b.y;
                float c0 = alongX ? c.x : c.y, c1 = alongX ? d.x : d.y;
                // Two ranges overlap when the larger start is not past the smaller end: 0..4 and
                // 3..6 give 3 <= 4, while 0..2 and 3..5 give 3 <= 2 and stay apart.
                if (std::max(std::min(a0, a1), std::min(c0, c1)) <= std::min(std::max(a0, a1), std::max(c0, c1)))
                    return true;
                // The side test below would take four zeros for a crossing, so edges on one line
                // must not reach it.
                continue;
            }
            // The ends of each edge must lie on opposite sides of the other. Zero counts as either
            // side, so merely touching is also a crossing.
            if (((d1 <= 0.0f && d2 >= 0.0f) || (d1 >= 0.0f && d2 <= 0.0f)) &&
                ((d3 <= 0.0f && d4 >= 0.0f) || (d3 >= 0.0f && d4 <= 0.0f)))
                return true;
        }
    return false;
}

// Ear clipping of a simple polygon of either winding.
bool Triangulate(const std::vector<Point>& points, std::vector<UInt16>* pIndices)
{
    if (CrossesItself(points))
        return false;
    // The corners not yet clipped, in outline order, as indices into points.
    std::vector<UInt16> left;
    for (size_t i = 0; i < points.size(); ++i)
        left.push_back(UInt16(i));
    // The shoelace sum gives twice the signed area. A unit square (0,0), (1,0), (1,1), (0,1) sums
    // to 2, so its winding is 1; walked backwards it gives -2 and -1.
    float area = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    float winding = area >= 0.0f ? 1.0f : -1.0f;
    // Each round cuts off one ear, so n points end as n - 2 triangles.
    while (left.size() > 3)
    {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i)
        {
            // The size is added before subtracting 1 so that i = 0 wraps to the last corner
            // instead of underflowing.
            UInt16 ia = left[(i + left.size() - 1) % left.size()], ib = left[i], ic = left[(i + 1) % left.size()];
            const Point &a = points[ia], &b = points[ib], &c = points[ic];
            // Multiplying by the winding makes an outward corner positive in either direction.
            // Straight and inward corners cannot be ears.
            if (Cross(a, b, c) * winding <= 0.0f)
                continue;
            bool inside = false;
            // A corner on the candidate's border counts as inside too, since the tests include
            // zero.
            for (UInt16 other : left)
                if (other != ia && other != ib && other != ic && Cross(a, b, points[other]) * winding >= 0.0f &&
                    Cross(b, c, points[other]) * winding >= 0.0f && Cross(c, a, points[other]) * winding >= 0.0f)
                    inside = true;
            if (inside)
                continue;
            pIndices->insert(pIndices->end(), {ia, ib, ic});
            left.erase(left.begin() + long(i));
            // Ends the inner loop: left has just changed, so the search starts over from its first
            // corner.
            clipped = true;
        }
        // No ear was found, so the loop could never finish; AddFilled reports this as it does a
        // crossing.
        if (!clipped)
            return false;
    }
    if (left.size() == 3)
        pIndices->insert(pIndices->end(), {left[0], left[1], left[2]});
    return true;
}

// Appends one triangle mesh with a copy of the current fill. convex chooses a plain fan in place
// of ear clipping, so pass it only for outlines known to be convex.
void Builder::AddFilled(GFxShape& shape, const std::vector<Point>& outline, bool convex)
{
    // Indices are 16 bits wide, which sets the upper limit.
    if (outline.size() < 3 || outline.size() > 0xFFFF)
        Fail("a filled shape needs 3 to 65535 points");
    GFxMesh mesh = m_Fill;
    float minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        mesh.Coords.push_back(Twips(outline[i].x));
        mesh.Coords.push_back(Twips(outline[i].y));
        // Two colours on a four-point outline alternate A, B, A, B. FillLine guarantees at least
        // one colour for this kind, so the remainder never divides by zero.
        if (mesh.Fill == GFxFill_VertexColor)
            mesh.Colors.push_back(m_VertexColors[i % m_VertexColors.size()]);
        minX = std::fmin(minX, outline[i].x);
        maxX = std::fmax(maxX, outline[i].x);
        minY = std::fmin(minY, outline[i].y);
        maxY = std::fmax(maxY, outline[i].y);
    }
    // The fan joins each later edge to point 0: a rectangle becomes 0 1 2 and 0 2 3.
    std::vector<UInt16> indices;
    if (convex)
        for (size_t i = 1; i + 1 < outline.size(); ++i)
            indices.insert(indices.end(), {0, UInt16(i), UInt16(i + 1)});
    else if (!Triangulate(outline, &indices))
        Fail("the polygon crosses itself");
    mesh.Indices.assign(indices.begin(), indices.end());
    // Bitmaps stretch over the shape's box at their target size; gradients span it.
    float width = std::fmax(maxX - minX, 0.05f) * 20.0f, height = std::fmax(maxY - minY, 0.05f) * 20.0f;
    // width and height are at least 0.05 pixels, one twip, so a flat outline cannot cause a
    // division by zero below.
    float left = minX * 20.0f, top = minY * 20.0f;
    if (mesh.Fill == GFxFill_Bitmap)
    {
        const GFxImport& import = m_Movie.Imports[mesh.Bitmap];
        // Maps twips in the shape to pixels of the import: for a shape 100 pixels wide and a
        // 64-pixel target the factor is 64 / 2000 = 0.032. The offsets bring the left and top
        // edges to 0.
        mesh.FillMatrix.M_[0][0] = import.TargetWidth / width;
        mesh.FillMatrix.M_[1][1] = import.TargetHeight / height;
        mesh.FillMatrix.M_[0][2] = -left * mesh.FillMatrix.M_[0][0];
        mesh.FillMatrix.M_[1][2] = -top * mesh.FillMatrix.M_[1][1];
    }
    else if (mesh.Fill == GFxFill_LinearGradient || mesh.Fill == GFxFill_RadialGradient)
    {
        // The gradient square runs from -16384 to 16384. A shape from 0 to 100 pixels gets the
        // factor 16.384, so its left edge lands on -16384 and its right edge, 2000 twips, on
        // 16384.
        mesh.FillMatrix.M_[0][0] = 32768.0f / width;
        mesh.FillMatrix.M_[1][1] = 32768.0f / height;
        mesh.FillMatrix.M_[0][2] = -16384.0f - left * mesh.FillMatrix.M_[0][0];
        mesh.FillMatrix.M_[1][2] = -16384.0f - top * mesh.FillMatrix.M_[1][1];
    }
    shape.Meshes.push_back(std::move(mesh));
}

// Takes the points by value because a closed outline is extended here. Without a stroke width it
// adds nothing, so ShapeLine can call it after each filled shape.
void Builder::AddStroke(GFxShape& shape, std::vector<Point> points, bool closed)
{
    if (!m_StrokeWidth)
        return;
    // Repeating the first point draws the last side: a rectangle's four corners become five
    // points.
    if (closed)
        points.push_back(points.front());
    GFxMesh mesh;
    mesh.Kind = GFxMesh_Outline;
    mesh.Color = m_StrokeColor;
    mesh.LineWidth = m_StrokeWidth;
    for (const Point& point : points)
    {
        mesh.Coords.push_back(Twips(point.x));
        mesh.Coords.push_back(Twips(point.y));
    }
    shape.Meshes.push_back(std::move(mesh));
}

void Builder::ShapeLine(const std::string& key, std::istringstream& words, GFxShape& shape)
{
    if (key == "fill")
        return FillLine(words);
    std::vector<std::string> args = Rest(words);
    if (key == "stroke")
    {
        if (args.size() == 1 && args[0] == "none")
            m_StrokeWidth = 0;
        else if (args.size() == 2)
        {
            // A width of 1.5 pixels is stored as 30 twips. 0.02 rounds to 0, which has the same
            // effect as none.
            m_StrokeWidth = UInt16(Twips(Number(args[0])));
            m_StrokeColor = Color(args[1]);
        }
        else
            Fail("stroke is WIDTH COLOR or none");
        return;
    }
    // Fill and stroke lines have returned by now, so each remaining word must be a number.
    std::vector<float> n;
    for (const std::string& arg : args)
        n.push_back(Number(arg));
    std::vector<Point> points;
    bool convex = true;
    if (key == "rect" && n.size() == 4)
        points = {{n[0], n[1]}, {n[0] + n[2], n[1]}, {n[0] + n[2], n[1] + n[3]}, {n[0], n[1] + n[3]}};
    else if (key == "roundrect" && n.size() == 5)
    {
        // At most half the shorter side, so that the corner arcs do not overlap: a 40 by 20 box
        // with radius 15 gets 10.
        float r = std::fmin(n[4], std::fmin(n[2], n[3]) / 2.0f);
        // Clockwise on screen, where y grows downward, from the top right corner. The loop's
        // angles depend on this order.
        const Point centres[4] = {{n[0] + n[2] - r, n[1] + r},
                                  {n[0] + n[2] - r, n[1] + n[3] - r},
                                  {n[0] + r, n[1] + n[3] - r},
                                  {n[0] + r, n[1] + r}};
        for (int corner = 0; corner < 4; ++corner)
            for (int step = 0; step <= kCornerSegments; ++step)
            {
                // Corner 0 sweeps from -90 to 0 degrees, corner 1 from 0 to 90, and so on; corner
                // 1 at step 4 is at 45. Both ends are included, so the outline has 4 * 9 = 36
                // points.
                float angle = (float(corner) - 1.0f + float(step) / kCornerSegments) * kPi / 2.0f;
                points.push_back({centres[corner].x + r * std::cos(angle), centres[corner].y + r * std::sin(angle)});
            }
    }
    else if (key == "ellipse" && n.size() == 4)
        for (int step = 0; step < kCircleSegments; ++step)
        {
            // The step stops short of a full turn: the outline closes by itself, and a repeated
            // first point would add an empty edge.
            float angle = 2.0f * kPi * float(step) / kCircleSegments;
            points.push_back({n[0] + n[2] * std::cos(angle), n[1] + n[3] * std::sin(angle)});
        }
    else if ((key == "polygon" || key == "line") && n.size() >= 4 && n.size() % 2 == 0)
    {
        for (size_t i = 0; i < n.size(); i += 2)
            points.push_back({n[i], n[i + 1]});
        // A polygon may have inward corners, so it goes through Triangulate.
        convex = false;
    }
    else
        Fail("a shape line is fill, stroke, rect X Y W H, roundrect X Y W H R, ellipse CX CY RX RY, polygon X Y "
             "X Y X Y..., line X Y X Y...");
    if (key == "line")
    {
        // AddStroke would quietly add nothing, so a line without a stroke is reported here.
        if (!m_StrokeWidth)
            Fail("a line needs a stroke");
        return AddStroke(shape, points, false);
    }
    // The fill mesh goes in ahead of the stroke mesh.
    AddFilled(shape, points, convex);
    AddStroke(shape, points, true);
}

// Reads DEPTH, a character if asked for, then KEY=VALUE options up to the end of the line. The
// result starts from defaults each time and does not look at earlier placements. Setting Op is
// left to the caller.
GFxPlacement Builder::Placement(std::istringstream& words, bool withCharacter)
{
    GFxPlacement p;
    std::string word;
    words >> word;
    p.Depth = UInt16(Integer(word, 1, 0xFFFF));
    if (withCharacter)
    {
        words >> word;
        p.Character = CharacterIndex(word);
    }
    float scaleX = 1.0f, scaleY = 1.0f, rotation = 0.0f, x = 0.0f, y = 0.0f;
    // The position of a name is the number stored in Blend, so this list must follow the order of
    // GRenderer's blend modes.
    static const char* const kBlends[] = {"none",    "normal", "layer",      "multiply", "screen",
                                          "lighten", "darken", "difference", "add",      "subtract",
                                          "invert",  "alpha",  "erase",      "overlay",  "hardlight"};
    for (const std::string& option : Rest(words))
    {
        size_t equals = option.find('=');
        std::string name = option.substr(0, equals),
                    value = equals == std::string::npos ? "" : option.substr(equals + 1);
        std::vector<float> list;
        std::istringstream parts(value);
        // The values of name and blend are words, so they get a dummy 0 in place of Number, which
        // would fail on them.
        for (std::string part; std::getline(parts, part, ',');)
            list.push_back(name == "name" || name == "blend" ? 0.0f : Number(part));
        // Each numeric option also checks how many numbers it got, so a wrong count ends in the
        // failure at the bottom. A single scale serves both axes, since back() is then list[0].
        // mul fills column 0 of the colour transform and add column 1, because the comparison with
        // "add" is the column index. Options apply from left to right, so a mul after alpha
        // replaces it. A mask depth must lie above the placement's own depth.
        if (name == "name" && !value.empty())
            p.Name = value.c_str();
        else if (name == "x" && list.size() == 1)
            x = list[0];
        else if (name == "y" && list.size() == 1)
            y = list[0];
        else if (name == "scale" && (list.size() == 1 || list.size() == 2))
            scaleX = list[0], scaleY = list.back();
        else if (name == "rotate" && list.size() == 1)
            rotation = list[0] * kPi / 180.0f;
        else if (name == "alpha" && list.size() == 1)
            p.ColorTransform.M_[Cxform::A][0] = list[0];
        else if ((name == "mul" || name == "add") && list.size() == 4)
            for (int i = 0; i < 4; ++i)
                p.ColorTransform.M_[i][name == "add"] = list[size_t(i)];
        else if (name == "mask" && list.size() == 1)
            p.MaskDepth = UInt16(Integer(value, p.Depth + 1, 0xFFFF));
        else if (name == "blend")
        {
            int found = -1;
            for (int i = 0; i < GRenderer::Blend_Count; ++i)
                if (value == kBlends[i])
                    found = i;
            if (found < 0)
                Fail("unknown blend mode '" + value + "'");
            p.Blend = UByte(found);
        }
        else
            Fail("unknown placement option '" + option +
                 "' (name= x= y= scale= rotate= alpha= mul= add= blend= mask=)");
    }
    // Scaling comes first, then rotation: scale 2 with rotate 90 gives about 0, -2, 2, 0. Building
    // it after the loop makes the order of the scale and rotate options irrelevant.
    p.Matrix.M_[0][0] = scaleX * std::cos(rotation);
    p.Matrix.M_[0][1] = -scaleY * std::sin(rotation);
    p.Matrix.M_[1][0] = scaleX * std::sin(rotation);
    p.Matrix.M_[1][1] = scaleY * std::cos(rotation);
    // The offsets are whole twips, so x=10 is stored as 200, while the other four entries are
    // plain factors.
    p.Matrix.M_[0][2] = float(Twips(x));
    p.Matrix.M_[1][2] = float(Twips(y));
    return p;
}

// Shared by sprites and the main timeline. An unknown key returns false instead of failing, so
// that the caller can give the message that fits its block.
bool Builder::TimelineLine(const std::string& key, std::istringstream& words, GFxSprite& sprite)
{
    if (key == "frame")
    {
        sprite.Frames.emplace_back();
        std::string label = RestOfLine(words);
        // Labels count frames from 0, hence the size minus 1 after the new frame is added.
        if (!label.empty())
            sprite.Labels.push_back({GString(label.c_str()), UInt16(sprite.Frames.size() - 1)});
        return true;
    }
    // Checked ahead of the empty timeline, so that a misspelt key is not reported as coming before
    // the first frame.
    if (key != "place" && key != "move" && key != "remove" && key != "action")
        return false;
    if (sprite.Frames.empty())
        Fail("'" + key + "' before the first frame line");
    GFxFrame& frame = sprite.Frames.back();
    if (key == "action")
        frame.Actions.push_back(GString(RestOfLine(words).c_str()));
    else if (key == "remove")
    {
        GFxPlacement p;
        p.Op = GFxPlace_Remove;
        std::string word;
        words >> word;
        p.Depth = UInt16(Integer(word, 1, 0xFFFF));
        frame.Placements.push_back(p);
    }
    else
    {
        // A move names only the depth, not a character. Options it leaves out are stored with
        // their defaults, not with the values of the earlier place line.
        frame.Placements.push_back(Placement(words, key == "place"));
        frame.Placements.back().Op = key == "place" ? GFxPlace_Add : GFxPlace_Move;
    }
    return true;
}

GFxHandler Builder::Handler(std::istringstream& words, bool button)
{
    // Positions must match the GFxEvent numbers: the two key events first and the button events
    // last, as the range tests below depend on that.
    static const char* const kEvents[] = {"keydown", "keyup",   "mousedown", "mouseup", "mousemove",
                                          "press",   "release", "rollover",  "rollout"};
    std::string name;
    words >> name;
    GFxHandler handler;
    int found = -1;
    // The comparison with button lets a button take only the events from press on and a movie only
    // those before it.
    for (int i = 0; i < GFxEvent_Count; ++i)
        if (name == kEvents[i] && (i >= GFxEvent_Press) == button)
            found = i;
    if (found < 0)
        Fail(button ? "a button handles press, release, rollover or rollout"
                    : "a movie handles keydown CODE, keyup CODE, mousedown, mouseup or mousemove");
    handler.Event = UByte(found);
    // Key events also need a key code; if it is missing, the empty word fails in Integer.
    if (found <= GFxEvent_KeyUp)
    {
        std::string code;
        words >> code;
        handler.Key = UInt16(Integer(code, 0, 0xFFFF));
    }
    return handler;
}

// An action belongs to the latest on line of the button, so one that comes before any on line
// fails. States need no such order.
void Builder::ButtonLine(const std::string& key, std::istringstream& words, GFxButton& button)
{
    if (key == "state")
    {
        std::string states;
        words >> states;
        UByte bits = 0;
        std::istringstream parts(states);
        // The names are joined as bits, so "up,over" makes one record that serves both states.
        for (std::string part; std::getline(parts, part, ',');)
            bits |= part == "up"     ? GFxButton_Up
                    : part == "over" ? GFxButton_Over
                    : part == "down" ? GFxButton_Down
                    : part == "hit"  ? GFxButton_Hit
                                     : 0;
        if (!bits)
            Fail("state takes up, over, down and hit, joined by commas");
        button.Records.push_back({bits, Placement(words, true)});
    }
    else if (key == "on")
        button.Handlers.push_back(Handler(words, true));
    else if (key == "action" && !button.Handlers.empty())
        button.Handlers.back().Actions.push_back(GString(RestOfLine(words).c_str()));
    else
        Fail("a button line is state STATES DEPTH CHARACTER [OPTIONS], on EVENT or action (after an on line)");
}

// Reads the glyph table relative to the folder and adds an entry to each of the three parallel
// vectors. The font's glyphs and atlas number stay unset until WriteAtlas.
void Builder::Font(const std::string& name, const std::string& file)
{
    GlyphTable table = ParseGlyphTable(ReadFile(m_Folder + "/" + file), file);
    GFxFontData font;
    font.Name = name.c_str();
    font.Height = UInt16(table.cellHeight);
    m_Tables.push_back(table);
    m_AtlasGlyphs.emplace_back();
    m_Movie.Fonts.push_back(std::move(font));
}

std::string Builder::Block(const std::string& name)
{
    if (name.empty())
        Fail("the block needs a name");
    return name;
}

// Reads the text line by line and throws on the first error. Blocks do not nest: at most one is
// open, and its contents gather in the local objects below until its end line moves them into the
// movie.
void Builder::Parse(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    enum
    {
        Top,
        InShape,
        InSprite,
        InButton,
        InHandler,
        InFunction
    } block = Top;
    std::string blockName;
    GFxShape shape;
    GFxSprite sprite;
    GFxButton button;
    GFxHandler handler;
    GFxFunction function;
    while (std::getline(lines, line))
    {
        // Set before the line is looked at, so any failure in it names the right place. Blank and
        // comment lines are counted too.
        m_Where = m_FileName + ":" + std::to_string(++m_Line);
        std::string key;
        if (!(std::istringstream(line) >> key) || key[0] == '#')
            continue;
        // Actions and texts keep every character; elsewhere a '#' starts a comment.
        std::istringstream words(key == "action" || key == "text" ? line : line.substr(0, line.find('#')));
        // Reads the key again, both to move the new stream past it and to drop a comment stuck to
        // it: "end#x" becomes "end".
        words >> key;
        // Outside a block, end is not special and is reported as an unknown line.
        if (key == "end" && block != Top)
        {
            // For shapes, sprites and buttons this is the array size before the push, which is the
            // new element's index. Handlers and functions are not characters and have no use for
            // it.
            UInt16 index = 0;
            if (block == InShape)
            {
                index = UInt16(m_Movie.Shapes.size());
                m_Movie.Shapes.push_back(std::move(shape));
                AddCharacter(GFxCharacter_Shape, index, blockName);
            }
            else if (block == InSprite)
            {
                index = UInt16(m_Movie.Sprites.size());
                m_Movie.Sprites.push_back(std::move(sprite));
                AddCharacter(GFxCharacter_Sprite, index, blockName);
            }
            else if (block == InButton)
            {
                index = UInt16(m_Movie.Buttons.size());
                m_Movie.Buttons.push_back(std::move(button));
                AddCharacter(GFxCharacter_Button, index, blockName);
            }
            else if (block == InHandler)
                m_Movie.Handlers.push_back(std::move(handler));
            else
                m_Movie.Functions.push_back(std::move(function));
            // The finished object has been moved from, so fresh ones are needed before the next
            // block starts.
            shape = GFxShape();
            sprite = GFxSprite();
            button = GFxButton();
            handler = GFxHandler();
            function = GFxFunction();
            block = Top;
            continue;
        }
        if (block == InShape)
            ShapeLine(key, words, shape);
        else if (block == InSprite)
        {
            if (!TimelineLine(key, words, sprite))
                Fail("a sprite line is frame, place, move, remove, action or end");
        }
        else if (block == InButton)
            ButtonLine(key, words, button);
        else if (block == InHandler || block == InFunction)
        {
            if (key != "action")
                Fail("only action lines and end go in a handler or function");
            (block == InHandler ? handler.Actions : function.Actions).push_back(GString(RestOfLine(words).c_str()));
        }
        else if (key == "stage")
        {
            std::vector<std::string> args = Rest(words);
            if (args.size() != 3 && args.size() != 4)
                Fail("stage is WIDTH HEIGHT FPS [BACKGROUND]");
            m_Movie.Width = UInt16(Integer(args[0], 1, 4096));
            m_Movie.Height = UInt16(Integer(args[1], 1, 4096));
            m_Movie.FrameRate = Number(args[2]);
            // Zero and negative rates are refused here, since Number lets them through.
            if (!(m_Movie.FrameRate > 0.0f && m_Movie.FrameRate <= 1000.0f))
                Fail("the frame rate is above 0 and at most 1000");
            if (args.size() == 4)
                m_Movie.Background = Color(args[3]);
            m_HaveStage = true;
        }
        else if (key == "import")
        {
            std::vector<std::string> args = Rest(words);
            if (args.size() != 3)
                Fail("import is NAME WIDTH HEIGHT");
            GFxImport import;
            import.Name = args[0].c_str();
            import.TargetWidth = UInt16(Integer(args[1], 1, 1024));
            import.TargetHeight = UInt16(Integer(args[2], 1, 1024));
            m_Movie.Imports.push_back(import);
        }
        else if (key == "font")
        {
            std::vector<std::string> args = Rest(words);
            if (args.size() != 2)
                Fail("font is NAME GLYPHTABLE");
            Font(args[0], args[1]);
        }
        else if (key == "text")
        {
            std::string name, font, size, color, x, y, w, h;
            if (!(words >> name >> font >> size >> color >> x >> y >> w >> h))
                Fail("text is NAME FONT SIZE COLOR X Y WIDTH HEIGHT TEXT");
            GFxTextField field;
            field.Font = font.c_str();
            field.Size = UInt16(Twips(Number(size)));
            field.Color = Color(color);
            field.Left = Twips(Number(x));
            field.Top = Twips(Number(y));
            // Adding in pixels first means the edge is rounded only once: 0.03 + 0.03 pixels is
            // 1.2 twips, stored as 1, while two separate roundings would give 2.
            field.Right = Twips(Number(x) + Number(w));
            field.Bottom = Twips(Number(y) + Number(h));
            field.Text = RestOfLine(words).c_str();
            m_Movie.Texts.push_back(field);
            // The field is already in the array here, hence the size minus 1.
            AddCharacter(GFxCharacter_Text, UInt16(m_Movie.Texts.size() - 1), name);
        }
        else if (key == "video")
        {
            std::vector<std::string> args = Rest(words);
            if (args.size() != 4)
                Fail("video is NAME FILE WIDTH HEIGHT");
            GFxVideoItem video;
            // Only the file name is recorded; the video is not opened here.
            video.File = args[1].c_str();
            video.Width = UInt16(Integer(args[2], 1, 4096));
            video.Height = UInt16(Integer(args[3], 1, 4096));
            m_Movie.Videos.push_back(video);
            AddCharacter(GFxCharacter_Video, UInt16(m_Movie.Videos.size() - 1), args[0]);
        }
        else if (key == "shape" || key == "sprite" || key == "button")
        {
            words >> blockName;
            Block(blockName);
            block = key == "shape" ? InShape : key == "sprite" ? InSprite : InButton;
            // Each block starts without the fill and stroke of the one before.
            m_Fill = GFxMesh();
            m_StrokeWidth = 0;
        }
        else if (key == "on")
        {
            // These handlers belong to the movie; those of a button are read by ButtonLine inside
            // its block.
            handler = Handler(words, false);
            block = InHandler;
        }
        else if (key == "function")
        {
            std::vector<std::string> args = Rest(words);
            if (args.empty())
                Fail("function is NAME [PARAMETER...]");
            function.Name = args[0].c_str();
            for (size_t i = 1; i < args.size(); ++i)
                function.Params.push_back(GString(args[i].c_str()));
            block = InFunction;
        }
        else if (!TimelineLine(key, words, m_Movie.Root))
            Fail("unknown line '" + key + "'");
    }
    // What can fail from here on, including in WriteAtlas, concerns no single line.
    m_Where = m_FileName;
    if (block != Top)
        Fail("the last block has no end line");
    if (!m_HaveStage)
        Fail("a movie needs a stage line");
    // A text without frame lines still gives a main timeline of one empty frame.
    if (m_Movie.Root.Frames.empty())
        m_Movie.Root.Frames.emplace_back();
}

// Packs the glyphs of the fonts into one image, writes it as a PNG and gives the fonts their glyph
// boxes. Appending the atlas as the last import keeps the import numbers already stored in bitmap
// fills valid.
void Builder::WriteAtlas(const std::string& path, const std::string& name)
{
    // Without fonts there is neither a PNG nor an extra import.
    if (m_Tables.empty())
        return;
    // Shelves of glyph ink boxes, one pixel apart so linear sampling does not bleed.
    int x = 0, y = 0, shelf = 0;
    for (size_t f = 0; f < m_Tables.size(); ++f)
        for (const Glyph& glyph : m_Tables[f].glyphs)
        {
            // These starting values mean no ink, which gives width 0 for a blank glyph. A row
            // "..##." gives first 2, last 3 and width 2.
            int first = m_Tables[f].cellWidth, last = -1;
            for (const std::string& row : glyph.rows)
                for (int column = 0; column < int(row.size()); ++column)
                    if (row[size_t(column)] == '#')
                        first = std::min(first, column), last = std::max(last, column);
            int width = last < first ? 0 : last - first + 1;
            // A glyph that would pass the right edge starts a new shelf, one pixel below the
            // tallest cell of the current one.
            if (x + width > kAtlasWidth)
                x = 0, y += shelf + 1, shelf = 0;
            m_AtlasGlyphs[f].push_back({&glyph, first, width, x, y});
            // Glyphs keep their full cell height and are trimmed only at the sides, so fonts of
            // different heights can share a shelf.
            shelf = std::max(shelf, m_Tables[f].cellHeight);
            x += width + 1;
        }
    int height = y + shelf;
    if (height > kMaxAtlasSize)
        Fail("the fonts do not fit an atlas of 256 x 1024 pixels");
    std::vector<u8> pixels(size_t(kAtlasWidth * height) * 4, 0);
    // Every pixel is white and ink shows only in alpha, so filtering at a glyph's edge blends
    // opacity without darkening the colour.
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
    GFxImport import;
    import.Name = name.c_str();
    import.TargetWidth = UInt16(kAtlasWidth);
    import.TargetHeight = UInt16(height);
    UInt16 atlas = UInt16(m_Movie.Imports.size());
    m_Movie.Imports.push_back(import);
    for (size_t f = 0; f < m_Tables.size(); ++f)
    {
        m_Movie.Fonts[f].Atlas = atlas;
        for (const AtlasGlyph& g : m_AtlasGlyphs[f])
        {
            // Sets the alpha byte of each ink pixel: atlas pixel (2, 1) is byte (256 + 2) * 4 + 3
            // = 1035. This needs glyph rows as many as the cell height, each reaching to the last
            // ink column.
            for (int row = 0; row < m_Tables[f].cellHeight; ++row)
                for (int column = 0; column < g.width; ++column)
                    if (g.pGlyph->rows[size_t(row)][size_t(g.first + column)] == '#')
                        pixels[(size_t(g.y + row) * kAtlasWidth + size_t(g.x + column)) * 4 + 3] = 255;
            // A glyph without ink advances by the font's space width. Spacing may bring the sum
            // below 0, which would wrap in 16 bits, hence the clamp on the next lines.
            int advance = (g.width ? g.width : m_Tables[f].spaceWidth) + m_Tables[f].spacing;
            m_Movie.Fonts[f].Glyphs.push_back({UInt16(g.pGlyph->code), UInt16(g.x), UInt16(g.y), UInt16(g.width),
                                               UInt16(m_Tables[f].cellHeight), UInt16(std::max(advance, 0))});
        }
    }
    if (!GXCaptureWritePng(path.c_str(), pixels.data(), kAtlasWidth, u32(height), 4))
        throw Error(path + ": cannot write the font atlas");
}
} // namespace

// Levels 0 to 4 become zlib's 0, 1, 3, 6 and 9, and a value outside that range gets 6.
int ZlibLevel(ICompression::CompressionLevelID level)
{
    static const int kLevels[] = {0, 1, 3, 6, 9};
    return level >= 0 && level < 5 ? kLevels[level] : 6;
}

// Returns the movie's bytes and leaves saving them to the caller, but writes the font PNG itself.
// That happens before the movie is encoded, so a failure there can leave the PNG behind.
std::string MakeMovie(const std::string& text, const std::string& fileName, const std::string& folder,
                      const std::string& outPath, int level)
{
    // Static, because the kit stays started after this call and goes on using the allocator. If it
    // is already running, its present memory setup is kept.
    static HostSysAlloc s_Alloc;
    if (!GSystem::IsStarted())
        GSystem::Init(GMemoryHeap::HeapDesc{0, 16, 8192, 0, 0, 0, 0}, &s_Alloc);
    // Cuts the extension only when the last dot comes after the last slash: "out/movie.gfx" gives
    // "out/movie", while "out.d/movie" stays whole.
    std::string stem = outPath.substr(0, outPath.find_last_of('.') == std::string::npos ||
                                                 outPath.find_last_of('.') < outPath.find_last_of('/') + 1
                                             ? outPath.size()
                                             : outPath.find_last_of('.'));
    std::string atlasPath = stem + "_fonts.png";
    size_t slash = atlasPath.find_last_of('/');
    // The movie refers to the atlas by file name alone, without the folder it is written to.
    std::string atlasName = slash == std::string::npos ? atlasPath : atlasPath.substr(slash + 1);
    // Declared outside the block so that it outlives the builder and the check movie, whose kit
    // containers are released at the closing brace.
    std::string result;
    {
        Builder builder(fileName, folder);
        builder.Parse(text);
        builder.WriteAtlas(atlasPath, atlasName);
        const char* pError = nullptr;
        std::vector<UByte> file = GFxMovieFormat::Write(builder.m_Movie, level, &pError);
        // An empty result is how the writer reports failure, with the reason in pError.
        if (file.empty())
            throw Error(fileName + ": " + pError);
        // The kit's own reader is the last check.
        GFxMovieData check;
        if (!GFxMovieFormat::Read(file.data(), file.size(), &check, &pError))
            throw Error(fileName + ": the movie does not read back: " + pError);
        result.assign(file.begin(), file.end());
    }
    return result;
}
} // namespace MkData
