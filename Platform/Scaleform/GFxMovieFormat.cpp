/*
 * Turns a movie file into a GFxMovieData and back. The Io templates list the body's fields once,
 * in file order, and run over either a BodyReader or a BodyWriter. Reading checks the header,
 * inflates a packed body, runs IoBody and then Check, which tests references between the parts;
 * writing runs Check first, then IoBody, then compresses if asked. A reader fault is remembered
 * and turns the remaining reads into zeros, so the Io templates carry no error handling and Read
 * asks for the outcome once.
 */
#include "Platform/Scaleform/GFxMovieData.h"

#include <cmath>
#include <cstring>
#include <zlib.h>

namespace
{
// One description of the body serves both directions: the reader and the writer below each offer
// the same field operations, so the two cannot drift apart.
class BodyReader
{
public:
    BodyReader(const UByte* pBytes, UPInt size) : m_pPos(pBytes), m_pEnd(pBytes + size) {}
    bool Failed() const { return m_pError != nullptr; }
    const char* Error() const { return m_pError; }
    bool AtEnd() const { return m_pPos == m_pEnd; }
    // The first reason is kept, since later ones follow from it. Moving to the end makes later
    // reads fail too: numbers and counts come out as 0 and texts empty, so IoBody finishes without
    // touching more bytes.
    void Fail(const char* pError)
    {
        if (!m_pError)
            m_pError = pError;
        m_pPos = m_pEnd;
    }

    void U8(UByte& value) { value = UByte(Take(1)); }
    void U16(UInt16& value) { value = UInt16(Take(2)); }
    // Going through UInt16 restores the sign: bytes FF EC are 65516, which becomes -20, one pixel
    // to the left in twips.
    void S16(SInt16& value) { value = SInt16(UInt16(Take(2))); }
    void U32(UInt32& value) { value = UInt32(Take(4)); }
    void F32(float& value)
    {
        // The bits are copied, since a cast would convert the number. Infinity (7F800000) and NaN
        // are refused, so neither gets into a movie from a file.
        UInt32 bits = UInt32(Take(4));
        std::memcpy(&value, &bits, 4);
        if (!std::isfinite(value))
            Fail("a number is not finite");
    }
    void String(GString& text)
    {
        UInt16 length = UInt16(Take(2));
        if (UPInt(m_pEnd - m_pPos) < length)
            return Fail("a text runs past the end");
        // A NUL inside a name would cut it short wherever it is used through c_str, as the font
        // lookups do.
        if (std::memchr(m_pPos, 0, length))
            return Fail("a text holds a NUL");
        text.assign(reinterpret_cast<const char*>(m_pPos), length);
        m_pPos += length;
    }
    /// A count, then each element; each element takes at least `minBytes`, so a count the
    /// remaining bytes cannot hold is refused before anything is allocated.
    template <class T, class F> void Array(GArray<T>& elements, UPInt minBytes, F each)
    {
        UInt32 count = UInt32(Take(4));
        // Dividing the remaining bytes avoids a product that could overflow; minBytes must not be
        // 0. With 100 bytes left and 12-byte glyphs, a count of 8 passes and 9 is refused.
        if (count > UPInt(m_pEnd - m_pPos) / minBytes)
            return Fail("a count runs past the end");
        elements.resize(count);
        for (T& element : elements)
        {
            if (Failed())
                return;
            each(element);
        }
    }

private:
    UInt32 Take(int bytes)
    {
        if (m_pEnd - m_pPos < bytes)
        {
            Fail("the body is truncated");
            return 0;
        }
        // The most significant byte comes first: 01 02 gives 1 << 8 | 2 = 258. Four bytes are the
        // most that fit.
        UInt32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | m_pPos[i];
        m_pPos += bytes;
        return value;
    }
    const UByte* m_pPos;
    const UByte* m_pEnd;
    const char* m_pError = nullptr;
};

// Offers BodyReader's field methods with matching parameters, so one template can drive both. It
// does not stop on a fault, so Bytes is usable only after Write has looked at TextTooLong.
class BodyWriter
{
public:
    std::vector<UByte> Bytes;
    bool TextTooLong = false;

    void U8(const UByte& value) { Put(value, 1); }
    void U16(const UInt16& value) { Put(value, 2); }
    void S16(const SInt16& value) { Put(UInt16(value), 2); }
    void U32(const UInt32& value) { Put(value, 4); }
    void F32(const float& value)
    {
        UInt32 bits;
        std::memcpy(&bits, &value, 4);
        Put(bits, 4);
    }
    void String(const GString& text)
    {
        // The length field has two bytes, so 65535 is the longest text; a longer one would get a
        // cut-off length. The flag is or-ed so a later short text cannot clear it.
        TextTooLong |= text.size() > 0xFFFF;
        Put(UInt32(text.size()), 2);
        Bytes.insert(Bytes.end(), text.begin(), text.end());
    }
    template <class T, class F> void Array(const GArray<T>& elements, UPInt, F each)
    {
        Put(UInt32(elements.size()), 4);
        for (const T& element : elements)
            each(element);
    }

private:
    void Put(UInt32 value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            Bytes.push_back(UByte(value >> (8 * i)));
    }
};

// Minimum encoded sizes, so a count is checked against what its elements need at least.
const UPInt kStringMin = 2;
// An empty array is just its four-byte count, as an empty text is just its two-byte length.
const UPInt kArrayMin = 4;
const UPInt kMatrixBytes = 24;
const UPInt kCxformBytes = 32;
// Comes to 66. A minimum may be below the real smallest encoding, but one above it would refuse
// valid files, so a field removed from IoPlacement must come off here too.
const UPInt kPlacementMin = 1 + 2 + 2 + kStringMin + kMatrixBytes + kCxformBytes + 1 + 2;

template <class A, class M> void IoMatrix(A& a, M& matrix)
{
    for (auto& row : matrix.M_)
        for (auto& value : row)
            a.F32(value);
}

template <class A, class L> void IoActions(A& a, L& actions)
{
    a.Array(actions, kStringMin, [&](auto& line) { a.String(line); });
}

template <class A, class P> void IoPlacement(A& a, P& p)
{
    a.U8(p.Op);
    a.U16(p.Depth);
    a.U16(p.Character);
    a.String(p.Name);
    IoMatrix(a, p.Matrix);
    IoMatrix(a, p.ColorTransform);
    a.U8(p.Blend);
    a.U16(p.MaskDepth);
}

template <class A, class H> void IoHandler(A& a, H& h)
{
    a.U8(h.Event);
    a.U16(h.Key);
    IoActions(a, h.Actions);
}

template <class A, class S> void IoSprite(A& a, S& sprite)
{
    a.Array(sprite.Frames, 2 * kArrayMin,
            [&](auto& frame)
            {
                a.Array(frame.Placements, kPlacementMin, [&](auto& p) { IoPlacement(a, p); });
                IoActions(a, frame.Actions);
            });
    a.Array(sprite.Labels, kStringMin + 2,
            [&](auto& label)
            {
                a.String(label.Name);
                a.U16(label.Frame);
            });
}

template <class A, class M> void IoMesh(A& a, M& mesh)
{
    a.U8(mesh.Kind);
    a.U8(mesh.Fill);
    a.U8(mesh.WrapClamp);
    a.U32(mesh.Color);
    a.U16(mesh.LineWidth);
    a.U16(mesh.Bitmap);
    IoMatrix(a, mesh.FillMatrix);
    a.Array(mesh.Stops, 5,
            [&](auto& stop)
            {
                a.U8(stop.Ratio);
                a.U32(stop.Color);
            });
    a.Array(mesh.Coords, 2, [&](auto& value) { a.S16(value); });
    a.Array(mesh.Colors, 4, [&](auto& value) { a.U32(value); });
    a.Array(mesh.Indices, 2, [&](auto& value) { a.U16(value); });
}

// The order and width of these calls are the file format, so changing them makes existing files
// unreadable and calls for a new Version. A movie without content takes 60 bytes: 12 for the four
// fixed fields and 4 for each of twelve empty counts.
template <class A, class D> void IoBody(A& a, D& m)
{
    a.U16(m.Width);
    a.U16(m.Height);
    a.F32(m.FrameRate);
    a.U32(m.Background);
    a.Array(m.Imports, kStringMin + 4,
            [&](auto& import)
            {
                a.String(import.Name);
                a.U16(import.TargetWidth);
                a.U16(import.TargetHeight);
            });
    a.Array(m.Fonts, kStringMin + 4 + kArrayMin,
            [&](auto& font)
            {
                a.String(font.Name);
                a.U16(font.Atlas);
                a.U16(font.Height);
                a.Array(font.Glyphs, 12,
                        [&](auto& g)
                        {
                            a.U16(g.Code);
                            a.U16(g.X);
                            a.U16(g.Y);
                            a.U16(g.Width);
                            a.U16(g.Height);
                            a.U16(g.Advance);
                        });
            });
    a.Array(m.Shapes, kArrayMin,
            [&](auto& shape)
            { a.Array(shape.Meshes, 10 + kMatrixBytes + 4 * kArrayMin, [&](auto& mesh) { IoMesh(a, mesh); }); });
    // The 14 is the fixed part: 2 for the size, 4 for the colour and 2 for each of the four edges.
    a.Array(m.Texts, 2 * kStringMin + 14,
            [&](auto& text)
            {
                a.String(text.Font);
                a.U16(text.Size);
                a.U32(text.Color);
                a.S16(text.Left);
                a.S16(text.Top);
                a.S16(text.Right);
                a.S16(text.Bottom);
                a.String(text.Text);
            });
    a.Array(m.Sprites, 2 * kArrayMin, [&](auto& sprite) { IoSprite(a, sprite); });
    a.Array(m.Buttons, 2 * kArrayMin,
            [&](auto& button)
            {
                a.Array(button.Records, 1 + kPlacementMin,
                        [&](auto& record)
                        {
                            a.U8(record.States);
                            IoPlacement(a, record.Placement);
                        });
                a.Array(button.Handlers, 3 + kArrayMin, [&](auto& h) { IoHandler(a, h); });
            });
    a.Array(m.Characters, 3 + kStringMin,
            [&](auto& c)
            {
                a.U8(c.Kind);
                a.U16(c.Index);
                a.String(c.Name);
            });
    IoSprite(a, m.Root);
    a.Array(m.Handlers, 3 + kArrayMin, [&](auto& h) { IoHandler(a, h); });
    a.Array(m.Functions, kStringMin + 2 * kArrayMin,
            [&](auto& f)
            {
                a.String(f.Name);
                a.Array(f.Params, kStringMin, [&](auto& param) { a.String(param); });
                IoActions(a, f.Actions);
            });
    a.Array(m.Videos, kStringMin + 4,
            [&](auto& video)
            {
                a.String(video.File);
                a.U16(video.Width);
                a.U16(video.Height);
            });
}

// characterLimit is how many characters, counted from 0, the placement may use. Character 5 is
// checked with a limit of 5, so it can place 0 to 4 but not itself, which rules out cycles. Move
// and Remove act on what is at the depth, so their Character is not tested.
bool CheckPlacement(const GFxPlacement& p, UPInt characterLimit, const char** pError)
{
    // MaskDepth 0 means no mask; a mask at depth 5 needs 6 or more.
    if (p.Op >= GFxPlace_Count)
        *pError = "a placement has an unknown operation";
    else if (p.Op == GFxPlace_Add && p.Character >= characterLimit)
        *pError = "a placement names a character not defined before it";
    else if (p.Blend >= GRenderer::Blend_Count)
        *pError = "a placement has an unknown blend mode";
    else if (p.MaskDepth && p.MaskDepth <= p.Depth)
        *pError = "a mask ends below its own depth";
    else
        return true;
    return false;
}

bool CheckHandlers(const GArray<GFxHandler>& handlers, const char** pError)
{
    for (const GFxHandler& h : handlers)
        if (h.Event >= GFxEvent_Count)
        {
            *pError = "a handler has an unknown event";
            return false;
        }
    return true;
}

bool CheckSprite(const GFxSprite& sprite, UPInt characterLimit, const char** pError)
{
    for (const GFxFrame& frame : sprite.Frames)
        for (const GFxPlacement& p : frame.Placements)
            if (!CheckPlacement(p, characterLimit, pError))
                return false;
    for (const GFxLabel& label : sprite.Labels)
        if (label.Frame >= sprite.Frames.size())
        {
            *pError = "a label names a frame past the end";
            return false;
        }
    return true;
}

bool CheckMesh(const GFxMesh& mesh, UPInt importCount, const char** pError)
{
    // Halving drops an odd coordinate, but the second test below refuses an odd count before
    // vertices is used.
    UPInt vertices = mesh.Coords.size() / 2;
    // A vertex-coloured fill needs one colour per vertex, and other fills must have none. An
    // outline may be empty or have at least two vertices, as a single one makes no line. Bitmap
    // and Stops are tested only for the fills that use them.
    if (mesh.Kind >= GFxMesh_Count || mesh.Fill >= GFxFill_Count)
        *pError = "a mesh has an unknown kind or fill";
    else if (mesh.Coords.size() % 2)
        *pError = "a mesh has an odd number of coordinates";
    else if (mesh.Fill == GFxFill_VertexColor ? mesh.Colors.size() != vertices : !mesh.Colors.empty())
        *pError = "a mesh's colours do not match its vertices";
    else if (mesh.Kind == GFxMesh_Triangles && mesh.Indices.size() % 3)
        *pError = "a mesh's indices are not whole triangles";
    else if (mesh.Kind == GFxMesh_Outline && (!mesh.Indices.empty() || vertices == 1))
        *pError = "an outline is not a line strip";
    else if (mesh.Fill == GFxFill_Bitmap && mesh.Bitmap >= importCount)
        *pError = "a bitmap fill names an import past the end";
    else if ((mesh.Fill == GFxFill_LinearGradient || mesh.Fill == GFxFill_RadialGradient) && mesh.Stops.size() < 2)
        *pError = "a gradient has fewer than two stops";
    else
    {
        for (UInt16 index : mesh.Indices)
            if (index >= vertices)
            {
                *pError = "a mesh index is past its vertices";
                return false;
            }
        return true;
    }
    return false;
}

// What the reader alone cannot see: references between the parts.
bool Check(const GFxMovieData& m, const char** pError)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. Write
    // can pass in a movie that did not come through BodyReader.
    if (!(m.FrameRate > 0.0f && m.FrameRate <= 1000.0f))
    {
        *pError = "the frame rate is not positive";
        return false;
    }
    for (const GFxFontData& font : m.Fonts)
    {
        if (font.Atlas >= m.Imports.size())
        {
            *pError = "a font's atlas is past the imports";
            return false;
        }
        const GFxImport& atlas = m.Imports[font.Atlas];
        // Boxes are held against the size the import declares, as no image is loaded here. The
        // sums use UInt: X 65000 plus width 1000 is 66000, which 16 bits would turn into 464.
        for (const GFxGlyph& g : font.Glyphs)
            if (UInt(g.X) + g.Width > atlas.TargetWidth || UInt(g.Y) + g.Height > atlas.TargetHeight)
            {
                *pError = "a glyph lies outside its atlas";
                return false;
            }
    }
    for (const GFxShape& shape : m.Shapes)
        for (const GFxMesh& mesh : shape.Meshes)
            if (!CheckMesh(mesh, m.Imports.size(), pError))
                return false;
    // The order must follow GFxCharacterKind, because a character's Kind indexes both counts and
    // owner.
    UPInt counts[GFxCharacter_Count] = {m.Shapes.size(), m.Texts.size(), m.Sprites.size(), m.Buttons.size(),
                                        m.Videos.size()};
    // Each sprite and button must be one character exactly, so each is checked once, against the
    // characters before it.
    std::vector<int> owner[GFxCharacter_Count];
    for (int kind = 0; kind < GFxCharacter_Count; ++kind)
        owner[kind].assign(counts[kind], -1);
    for (UPInt i = 0; i < m.Characters.size(); ++i)
    {
        const GFxCharacter& c = m.Characters[i];
        // Kind is tested first because it indexes the arrays in the next two tests. A definition
        // already claimed has an owner of 0 or more.
        if (c.Kind >= GFxCharacter_Count || c.Index >= counts[c.Kind] || owner[c.Kind][c.Index] >= 0)
        {
            *pError = "a character names no definition, or one used twice";
            return false;
        }
        owner[c.Kind][c.Index] = int(i);
        if (c.Kind == GFxCharacter_Sprite && !CheckSprite(m.Sprites[c.Index], i, pError))
            return false;
        if (c.Kind == GFxCharacter_Button)
        {
            for (const GFxButtonRecord& record : m.Buttons[c.Index].Records)
                if (!CheckPlacement(record.Placement, i, pError))
                    return false;
            if (!CheckHandlers(m.Buttons[c.Index].Handlers, pError))
                return false;
        }
    }
    // A sprite or button that no character claims was not checked in the loop above, so it is
    // refused. Shapes, texts and videos may go unclaimed.
    for (int kind = GFxCharacter_Sprite; kind <= GFxCharacter_Button; ++kind)
        for (int index : owner[kind])
            if (index < 0)
            {
                *pError = "a sprite or button is not a character";
                return false;
            }
    // The root is not a character itself and may place every one of them, so its limit is the full
    // count.
    return CheckSprite(m.Root, m.Characters.size(), pError) && CheckHandlers(m.Handlers, pError);
}

UInt32 ReadU32(const UByte* p)
{
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
}
} // namespace

bool GFxMovieFormat::Read(const UByte* pBytes, UPInt size, GFxMovieData* pMovie, const char** pError)
{
    // Four bytes of tag, two of version, two of flags and four of body size. The length test runs
    // before the tag is read, so short or empty input is not dereferenced.
    const UPInt headerSize = 12;
    if (size < headerSize || ReadU32(pBytes) != Tag)
    {
        *pError = "not a movie (wrong tag)";
        return false;
    }
    UInt16 version = UInt16(pBytes[4] << 8 | pBytes[5]);
    UInt16 flags = UInt16(pBytes[6] << 8 | pBytes[7]);
    UInt32 bodySize = ReadU32(pBytes + 8);
    if (version != Version || (flags & ~Flag_Compressed))
    {
        *pError = "unknown movie version or flags";
        return false;
    }
    // Checked before the inflate buffer is sized, so a header cannot ask for more than 64 MiB.
    if (bodySize > MaxBodySize)
    {
        *pError = "the body is too large";
        return false;
    }
    const UByte* pBody = pBytes + headerSize;
    GArray<UByte> inflated;
    if (flags & Flag_Compressed)
    {
        // A packed body starts with its own four-byte size, so its data begins at offset 16.
        // Testing for 16 bytes first keeps the subtraction from wrapping. A 116-byte file must
        // state 100.
        if (size < headerSize + 4 || ReadU32(pBody) != size - headerSize - 4)
        {
            *pError = "the packed body's size does not match the file";
            return false;
        }
        inflated.resize(bodySize);
        // Goes in as the buffer's room and comes back as the bytes written. A stream holding more
        // than bodySize makes uncompress fail; one holding less fails the length comparison.
        uLongf length = bodySize;
        // An empty buffer still needs a valid pointer for zlib.
        UByte spare = 0;
        UByte* pOut = bodySize ? inflated.data() : &spare;
        if (uncompress(pOut, &length, pBody + 4, uLong(size - headerSize - 4)) != Z_OK || length != bodySize)
        {
            *pError = "the packed body is damaged";
            return false;
        }
        pBody = pOut;
    }
    else if (size - headerSize != bodySize)
    {
        *pError = "the body's size does not match the file";
        return false;
    }
    BodyReader reader(pBody, bodySize);
    IoBody(reader, *pMovie);
    if (reader.Failed())
    {
        *pError = reader.Error();
        return false;
    }
    if (!reader.AtEnd())
    {
        *pError = "bytes follow the body";
        return false;
    }
    // Comes last because Check follows indices between the arrays and needs them complete.
    return Check(*pMovie, pError);
}

std::vector<UByte> GFxMovieFormat::Write(const GFxMovieData& movie, int level, const char** pError)
{
    if (!Check(movie, pError))
        return {};
    BodyWriter writer;
    IoBody(writer, movie);
    std::vector<UByte> body = std::move(writer.Bytes);
    // Both faults show only after encoding, since the body's size and TextTooLong are known once
    // IoBody has run.
    if (body.size() > MaxBodySize || writer.TextTooLong)
    {
        *pError = "the body or one of its texts is too large";
        return {};
    }
    // The high bytes of version and flags are written as 0, so both values must stay below 256
    // unless this list changes.
    std::vector<UByte> file = {UByte(Tag >> 24),
                               UByte(Tag >> 16),
                               UByte(Tag >> 8),
                               UByte(Tag),
                               0,
                               UByte(Version),
                               0,
                               UByte(level > 0 ? Flag_Compressed : 0)};
    auto put32 = [&](UPInt value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(UByte(value >> shift));
    };
    // This is the unpacked size even for a compressed body, because Read sizes its inflate buffer
    // from it.
    put32(body.size());
    if (level > 0)
    {
        // compressBound gives room for the worst case, and compress2 then sets packedSize to the
        // bytes it used. Those alone are copied, since Read expects the stated size to reach
        // exactly to the end of the file.
        uLongf packedSize = compressBound(uLong(body.size()));
        std::vector<UByte> packed(packedSize);
        if (compress2(packed.data(), &packedSize, body.data(), uLong(body.size()), level > 9 ? 9 : level) != Z_OK)
        {
            *pError = "the body did not compress";
            return {};
        }
        put32(packedSize);
        file.insert(file.end(), packed.begin(), packed.begin() + packedSize);
    }
    else
        file.insert(file.end(), body.begin(), body.end());
    return file;
}
