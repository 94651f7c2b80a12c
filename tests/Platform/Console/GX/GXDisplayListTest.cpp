/*
 * Checks that a display list and the equivalent immediate-mode calls draw identical pixels, that
 * damaged input ends in a warning, and that indexed colours are read in the console's byte order.
 * The helpers turn one vertex table into either form, so a difference in the picture can only come
 * from the path taken through the library. Camera and vertex format are set first, and the EFB is
 * cleared before each picture that is compared, so nothing from an earlier draw remains.
 */
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <cstring>

namespace
{
struct Vertex
{
    f32 x, y, z;
    u8 r, g, b, a;
};

class GXDisplayListTest : public GXStateFixture
{
protected:
    // Writes the highest byte first, as display lists store numbers whatever the host's byte
    // order. The shift count is signed because the loop ends when it drops to -8.
    static void Put32(std::vector<u8>& out, u32 v)
    {
        for (s32 s = 24; s >= 0; s -= 8)
            out.push_back((u8)(v >> s));
    }

    static void PutVertex(std::vector<u8>& out, const Vertex& v)
    {
        // Floats are sent as their bit pattern: 4.0f is 0x40800000 and becomes 40 80 00 00.
        for (f32 f : {v.x, v.y, v.z})
        {
            u32 bits;
            std::memcpy(&bits, &f, 4);
            Put32(out, bits);
        }
        out.insert(out.end(), {v.r, v.g, v.b, v.a});
    }

    // The header is the command byte, with the vertex format in its low bits, and a 16-bit count.
    // Each vertex adds 16 bytes, 12 for the position and 4 for the colour, so a triangle makes a
    // list of 51. The order must match the descriptor set by SetColorFormat.
    static std::vector<u8> List(u8 prim, const std::vector<Vertex>& verts)
    {
        std::vector<u8> out = {(u8)(prim | GX_VTXFMT0), (u8)(verts.size() >> 8), (u8)verts.size()};
        for (const Vertex& v : verts)
            PutVertex(out, v);
        return out;
    }

    static void Immediate(GXPrimitive prim, const std::vector<Vertex>& verts)
    {
        GXBegin(prim, GX_VTXFMT0, (u16)verts.size());
        for (const Vertex& v : verts)
        {
            GXPosition3f32(v.x, v.y, v.z);
            GXColor4u8(v.r, v.g, v.b, v.a);
        }
        GXEnd();
    }
};

const std::vector<Vertex> kFan = {
    {4, 3, 0, 255, 0, 0, 255}, {28, 5, 0, 0, 255, 0, 255}, {30, 20, 0, 0, 0, 255, 255}, {6, 22, 0, 255, 255, 0, 255}};
const std::vector<Vertex> kLines = {
    {1, 1, 0, 255, 255, 255, 255}, {30, 12, 0, 10, 20, 30, 255}, {2, 23, 0, 200, 100, 0, 255}};

TEST_F(GXDisplayListTest, DisplayListAndImmediateModeDrawTheSamePicture)
{
    SetPixelCamera(32, 24);
    SetColorFormat();
    struct Case
    {
        GXPrimitive prim;
        const std::vector<Vertex>* verts;
    };
    const Case cases[] = {{GX_QUADS, &kFan},       {GX_TRIANGLEFAN, &kFan}, {GX_TRIANGLESTRIP, &kFan},
                          {GX_LINESTRIP, &kLines}, {GX_LINES, &kFan},       {GX_POINTS, &kLines}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "primitive " << std::hex << c.prim);
        ClearEfb(GXColor{0, 0, 0, 255});
        Immediate(c.prim, *c.verts);
        std::vector<u8> immediate = Efb(32, 24);
        ClearEfb(GXColor{0, 0, 0, 255});
        std::vector<u8> list = List((u8)c.prim, *c.verts);
        // Zero bytes pad lists to 32 bytes; they are skipped.
        list.resize((list.size() + 31) & ~31u, 0);
        GXCallDisplayList(list.data(), (u32)list.size());
        EXPECT_EQ(Efb(32, 24), immediate);
        u32 lit = 0;
        // Counts pixels with any colour, leaving out alpha because the clear already sets it to
        // 255. Without this check two blank pictures would pass as equal.
        for (size_t i = 0; i < immediate.size(); i += 4)
            lit += immediate[i] | immediate[i + 1] | immediate[i + 2] ? 1 : 0;
        EXPECT_GT(lit, 0u);
    }
}

TEST_F(GXDisplayListTest, BadStreamsStopWithAWarning)
{
    SetPixelCamera(32, 24);
    SetColorFormat();
    std::vector<u8> list = List(GX_TRIANGLES, {kFan[0], kFan[1], kFan[2]});
    // One byte short leaves 47 of the 48 bytes that three vertices need. The picture must stay
    // blank, so the size has to be checked before any vertex of the primitive is drawn.
    std::vector<u8> cut(list.begin(), list.end() - 1);
    ClearEfb(GXColor{0, 0, 0, 255});
    std::vector<u8> blank = Efb(32, 24);
    GXCallDisplayList(cut.data(), (u32)cut.size());
    EXPECT_TRUE(TakeWarning("3 vertices need 48 bytes"));
    EXPECT_EQ(Efb(32, 24), blank);

    // The first primitive draws, the unknown command ends the list.
    std::vector<u8> two = list;
    two.push_back(0x61);
    two.insert(two.end(), list.begin(), list.end());
    ClearEfb(GXColor{0, 0, 0, 255});
    GXCallDisplayList(two.data(), (u32)two.size());
    EXPECT_TRUE(TakeWarning("unknown command 0x61"));
    std::vector<u8> once = Efb(32, 24);
    ClearEfb(GXColor{0, 0, 0, 255});
    GXCallDisplayList(list.data(), (u32)list.size());
    EXPECT_EQ(Efb(32, 24), once);

    // One position is 12 bytes where three full vertices need 48. The first GXEnd warns but still
    // closes the primitive, so the second finds none open.
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    GXPosition3f32(0, 0, 0);
    GXEnd();
    EXPECT_TRUE(TakeWarning("GXEnd: 12 bytes of vertex data for 3 vertices"));
    GXEnd();
    EXPECT_TRUE(TakeWarning("GXEnd without GXBegin"));
}
} // namespace

namespace
{
TEST_F(GXDisplayListTest, IndexedColourArraysDrawTheirOwnChannels)
{
    SetPixelCamera(32, 24);
    SetColorFormat();
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    // Colour arrays hold the console's bytes: RGBA8 as r, g, b, a and RGB565 big-endian.
    alignas(32) static const GXColor kRgba[2] = {{255, 0, 0, 128}, {0, 0, 255, 255}};
    // The bytes 07 E0 form 0x07E0, pure green. Read in little-endian order they would form 0xE007,
    // red with some blue and no green, so a swapped read fails the check.
    alignas(32) static const u8 kRgb565[2] = {0x07, 0xE0};
    const struct
    {
        const char* name;
        GXCompCnt cnt;
        GXCompType type;
        const void* array;
        u8 stride;
        GXColor expected;
    } cases[] = {{"RGBA8", GX_CLR_RGBA, GX_RGBA8, kRgba, 4, {255, 0, 0, 255}},
                 {"RGB565", GX_CLR_RGB, GX_RGB565, kRgb565, 2, {0, 255, 0, 255}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearEfb(GXColor{0, 0, 0, 255});
        GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, c.cnt, c.type, 0);
        GXSetArray(GX_VA_CLR0, c.array, c.stride);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        // All four vertices send colour index 0, the only entry kRgb565 has, so the quad has one
        // flat colour and a single pixel is enough to test it.
        for (const Vertex& v : kFan)
        {
            GXPosition3f32(v.x, v.y, v.z);
            GXColor1x8(0);
        }
        GXEnd();
        std::vector<u8> efb = Efb(32, 24);
        // Pixel (16, 12) lies well inside the quad, away from its edges; its bytes start at offset
        // 1600.
        size_t centre = (12 * 32 + 16) * 4;
        EXPECT_EQ(c.expected.r, efb[centre]);
        EXPECT_EQ(c.expected.g, efb[centre + 1]);
        EXPECT_EQ(c.expected.b, efb[centre + 2]);
    }
}
} // namespace
