#pragma once
// A movie of ours in memory, as the loader reads it and the player plays it. Everything lives in kit
// memory. Coordinates are signed twentieths of a pixel (twips), ready for the renderer's 16-bit
// vertex formats; colours are ARGB words. Characters are numbered by their place in `Characters`;
// a sprite or button places only characters defined before it, so no timeline contains itself.
// Actions are kept as their text lines: the player's action layer parses and runs them.
#include "Platform/Scaleform/GRenderer.h"

enum GFxFillType
{
    GFxFill_Solid = 0,
    GFxFill_VertexColor = 1,
    GFxFill_Bitmap = 2,
    GFxFill_LinearGradient = 3,
    GFxFill_RadialGradient = 4,
    GFxFill_Count,
};

enum GFxMeshKind
{
    /// Indexed triangles filled by the mesh's fill.
    GFxMesh_Triangles = 0,
    /// A line strip through the vertices in order, `LineWidth` wide, in `Color`.
    GFxMesh_Outline = 1,
    GFxMesh_Count,
};

enum GFxCharacterKind
{
    GFxCharacter_Shape = 0,
    GFxCharacter_Text = 1,
    GFxCharacter_Sprite = 2,
    GFxCharacter_Button = 3,
    GFxCharacter_Video = 4,
    GFxCharacter_Count,
};

enum GFxPlaceOp
{
    /// Puts a character at a free depth.
    GFxPlace_Add = 0,
    /// Changes the matrix, colour transform and blend of what is at the depth.
    GFxPlace_Move = 1,
    GFxPlace_Remove = 2,
    GFxPlace_Count,
};

enum GFxHandlerEvent
{
    GFxEvent_KeyDown = 0,
    GFxEvent_KeyUp,
    GFxEvent_MouseDown,
    GFxEvent_MouseUp,
    GFxEvent_MouseMove,
    GFxEvent_Press,
    GFxEvent_Release,
    GFxEvent_RollOver,
    GFxEvent_RollOut,
    GFxEvent_Count,
};

enum GFxButtonStateBits
{
    GFxButton_Up = 1,
    GFxButton_Over = 2,
    GFxButton_Down = 4,
    GFxButton_Hit = 8,
};

typedef GArray<GString> GFxActionList;

struct GFxImport
{
    GString Name;
    /// The size the movie shows the bitmap at (pixels).
    UInt16 TargetWidth = 0, TargetHeight = 0;
};

struct GFxGradientStop
{
    UByte Ratio = 0;
    UInt32 Color = 0;
};

struct GFxMesh
{
    UByte Kind = GFxMesh_Triangles;
    UByte Fill = GFxFill_Solid;
    UByte WrapClamp = 0;
    UInt32 Color = 0xFF000000u;
    UInt16 LineWidth = 0;
    /// Into the movie's imports, for bitmap fills.
    UInt16 Bitmap = 0;
    /// Bitmap fills: twips to bitmap pixels; gradients: twips to the gradient square -16384 to 16384.
    GMatrix2D FillMatrix;
    GArray<GFxGradientStop> Stops;
    /// x, y pairs in twips.
    GArray<SInt16> Coords;
    /// One per vertex, for vertex-coloured fills.
    GArray<UInt32> Colors;
    GArray<UInt16> Indices;
};

struct GFxShape
{
    GArray<GFxMesh> Meshes;
};

struct GFxTextField
{
    GString Font;
    /// Glyph height in twips.
    UInt16 Size = 0;
    UInt32 Color = 0xFF000000u;
    SInt16 Left = 0, Top = 0, Right = 0, Bottom = 0;
    GString Text;
};

struct GFxGlyph
{
    UInt16 Code = 0;
    /// The glyph's box in the atlas (pixels).
    UInt16 X = 0, Y = 0, Width = 0, Height = 0;
    /// Pen advance (pixels at the font's height).
    UInt16 Advance = 0;
};

struct GFxFontData
{
    GString Name;
    /// The import holding the atlas.
    UInt16 Atlas = 0;
    /// Cell height (pixels).
    UInt16 Height = 0;
    GArray<GFxGlyph> Glyphs;
};

struct GFxPlacement
{
    UByte Op = GFxPlace_Add;
    UInt16 Depth = 0;
    UInt16 Character = 0;
    GString Name;
    GMatrix2D Matrix;
    Cxform ColorTransform;
    UByte Blend = GRenderer::Blend_None;
    /// Nonzero: this is a mask over the depths above it up to this one.
    UInt16 MaskDepth = 0;
};

struct GFxFrame
{
    GArray<GFxPlacement> Placements;
    GFxActionList Actions;
};

struct GFxLabel
{
    GString Name;
    UInt16 Frame = 0;
};

struct GFxSprite
{
    GArray<GFxFrame> Frames;
    GArray<GFxLabel> Labels;
};

struct GFxHandler
{
    UByte Event = GFxEvent_KeyDown;
    /// The key code for key events.
    UInt16 Key = 0;
    GFxActionList Actions;
};

struct GFxButtonRecord
{
    /// GFxButtonStateBits this record shows in.
    UByte States = 0;
    GFxPlacement Placement;
};

struct GFxButton
{
    GArray<GFxButtonRecord> Records;
    GArray<GFxHandler> Handlers;
};

/// A video item: it opens its file through the file opener when first shown and draws nothing
/// (the kit decodes no video).
struct GFxVideoItem
{
    GString File;
    /// Pixels.
    UInt16 Width = 0, Height = 0;
};

struct GFxCharacter
{
    UByte Kind = GFxCharacter_Shape;
    /// Into the array of its kind.
    UInt16 Index = 0;
    GString Name;
};

struct GFxFunction
{
    GString Name;
    GArray<GString> Params;
    GFxActionList Actions;
};

struct GFxMovieData
{
    /// Pixels.
    UInt16 Width = 0, Height = 0;
    /// Frames per second.
    float FrameRate = 0.0f;
    UInt32 Background = 0xFF000000u;
    GArray<GFxImport> Imports;
    GArray<GFxFontData> Fonts;
    GArray<GFxShape> Shapes;
    GArray<GFxTextField> Texts;
    GArray<GFxSprite> Sprites;
    GArray<GFxButton> Buttons;
    GArray<GFxCharacter> Characters;
    GFxSprite Root;
    GArray<GFxHandler> Handlers;
    GArray<GFxFunction> Functions;
    GArray<GFxVideoItem> Videos;
};

/// The movie file: "VQFX", version, flags (bit 0: the body is zlib-compressed), the body's size,
/// for a compressed body its packed size, then the body. Big-endian throughout.
namespace GFxMovieFormat
{
const UInt32 Tag = 0x56514658u;
const UInt16 Version = 1;
const UInt16 Flag_Compressed = 1;
/// The largest body a movie may have (bytes).
const UInt32 MaxBodySize = 64u << 20;

/// Reads and checks a whole movie; on any fault returns false with the reason in `pError` (static
/// text) and `pMovie` holds nothing useful. Throws std::bad_alloc when kit memory runs out.
bool Read(const UByte* pBytes, UPInt size, GFxMovieData* pMovie, const char** pError);
/// The movie's file; `level` 0 stores the body plain, 1-9 compresses it. Empty when the movie does
/// not pass Read's checks (`pError` says why).
std::vector<UByte> Write(const GFxMovieData& movie, int level, const char** pError);
} // namespace GFxMovieFormat
