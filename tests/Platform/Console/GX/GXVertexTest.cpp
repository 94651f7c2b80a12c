/*
 * Checks how a byte stream becomes a decoded vertex under different descriptors and formats. A
 * test clears the descriptor, describes its attributes in format slot 1, and then decodes bytes or
 * reads the settings back. Stream values are big-endian, while indexed arrays are read in host
 * order with the stride given for them. Misuse is expected to yield size 0, a reported warning or
 * both.
 */
#include "Platform/Console/GX/GXVertex.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <cstring>

namespace
{
class GXVertexTest : public GXStateFixture
{
protected:
    // Checks the size twice, once from the descriptor alone and once as the bytes the decoder
    // reports consuming, so both must agree with the test's count.
    GXDecodedVertex Decode(const std::vector<u8>& bytes, u32 expectSize)
    {
        EXPECT_EQ(GXGetVtxSize(GX_VTXFMT1), expectSize);
        GXDecodedVertex v;
        EXPECT_EQ(GXVertexDecode(GX_VTXFMT1, bytes.data(), (u32)bytes.size(), &v), expectSize);
        return v;
    }
};

TEST_F(GXVertexTest, ComponentTypesWithFractionBits)
{
    struct Case
    {
        GXCompType type;
        u8 frac;
        std::vector<u8> bytes;
        f32 expect[3];
    };
    // An integer is divided by 2 to the power of the fraction bits: U8 0x03 with 1 bit is 1.5, S8
    // 0xFE with 2 bits is -2/4 = -0.5, and U16 0x0180 with 8 bits is 384/256 = 1.5.
    const Case cases[] = {
        {GX_U8, 1, {0x03, 0xFF, 0x00}, {1.5f, 127.5f, 0.0f}},
        {GX_S8, 2, {0xFE, 0x7F, 0x04}, {-0.5f, 31.75f, 1.0f}},
        {GX_U16, 8, {0x01, 0x80, 0xFF, 0xFF, 0x00, 0x00}, {1.5f, 65535.0f / 256.0f, 0.0f}},
        {GX_S16, 4, {0xFF, 0xF8, 0x00, 0x10, 0x80, 0x00}, {-0.5f, 1.0f, -2048.0f}},
        {GX_F32, 0, {0x3F, 0xC0, 0, 0, 0xC0, 0x20, 0, 0, 0, 0, 0, 0}, {1.5f, -2.5f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, c.type, c.frac);
        GXDecodedVertex v = Decode(c.bytes, (u32)c.bytes.size());
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(v.pos[i], c.expect[i]);
    }
}

TEST_F(GXVertexTest, ColourFormats)
{
    struct Case
    {
        GXCompType type;
        std::vector<u8> bytes;
        GXColor expect;
    };
    // Narrow channels are widened to the full range, so 4-bit 0x1 becomes 0x11 and a field of ones
    // becomes 255. The fourth byte of RGBX8 is consumed but not used as alpha; formats without
    // alpha give 255.
    const Case cases[] = {
        {GX_RGB565, {0xF8, 0x1F}, {255, 0, 255, 255}},    {GX_RGB8, {1, 2, 3}, {1, 2, 3, 255}},
        {GX_RGBX8, {1, 2, 3, 4}, {1, 2, 3, 255}},         {GX_RGBA4, {0x12, 0x3F}, {0x11, 0x22, 0x33, 0xFF}},
        {GX_RGBA6, {0xFC, 0x00, 0x3F}, {255, 0, 0, 255}}, {GX_RGBA8, {9, 8, 7, 6}, {9, 8, 7, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_CLR1, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR1, GX_CLR_RGBA, c.type, 0);
        GXDecodedVertex v = Decode(c.bytes, (u32)c.bytes.size());
        EXPECT_EQ(v.clr[1], c.expect);
        // A colour absent from the descriptor decodes as opaque white.
        EXPECT_EQ(v.clr[0], (GXColor{255, 255, 255, 255}));
    }
}

TEST_F(GXVertexTest, IndexedArraysUseStrideAndHostOrder)
{
    // Positions as s16 with 8 fraction bits, 8-byte stride (two bytes of padding per element).
    s16 positions[3][4] = {{0, 0, 0, 0}, {256, 512, -256, 0x7777}, {1, 2, 3, 0}};
    f32 texcoords[4][2] = {{0, 0}, {0, 0}, {0.25f, 0.75f}, {0, 0}};
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
    GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
    GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_S16, 8);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetArray(GX_VA_POS, positions, 8);
    GXSetArray(GX_VA_TEX0, texcoords, 8);
    // Matrix index 6, position index 1, then texture index 0x0002 in two bytes: 1 + 1 + 2 = 4.
    // Position element 1 is (256, 512, -256) / 256, and its fourth value 0x7777 is padding that
    // the stride steps over.
    GXDecodedVertex v = Decode({6, 1, 0x00, 0x02}, 4);
    EXPECT_EQ(v.pnIdx, 6u);
    EXPECT_EQ(v.pos[0], 1.0f);
    EXPECT_EQ(v.pos[1], 2.0f);
    EXPECT_EQ(v.pos[2], -1.0f);
    EXPECT_EQ(v.tex[0][0], 0.25f);
    EXPECT_EQ(v.tex[0][1], 0.75f);
}

TEST_F(GXVertexTest, NormalBinormalTangentWithThreeIndices)
{
    s8 vectors[3][3] = {{64, 0, 0}, {0, 64, 0}, {0, 0, -64}};
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_NBT, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_NBT, GX_NRM_NBT3, GX_S8, 0);
    GXSetArray(GX_VA_NBT, vectors, 3);
    // One index per vector, so the normal is element 2, the binormal 0 and the tangent 1. An s8 of
    // 64 means 1.0 although the format gives no fraction bits.
    GXDecodedVertex v = Decode({2, 0, 1}, 3);
    EXPECT_EQ(v.nbt[0][2], -1.0f);
    EXPECT_EQ(v.nbt[1][0], 1.0f);
    EXPECT_EQ(v.nbt[2][1], 1.0f);
    EXPECT_TRUE(v.hasNormal);
}

TEST_F(GXVertexTest, ShortStreamAndBadArguments)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    u8 bytes[8] = {};
    GXDecodedVertex v;
    // Three floats need 12 bytes; with 8 the decoder returns 0.
    EXPECT_EQ(GXVertexDecode(GX_VTXFMT1, bytes, sizeof(bytes), &v), 0u);

    GXSetVtxAttrFmt((GXVtxFmt)9, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    EXPECT_TRUE(TakeWarning("format slot 9"));
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, (GXCompType)7, 0);
    EXPECT_TRUE(TakeWarning("bad count"));

    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetArray(GX_VA_POS, nullptr, 12);
    u8 index[2] = {0, 1};
    EXPECT_EQ(GXVertexDecode(GX_VTXFMT1, index, 2, &v), 0u);
    EXPECT_TRUE(TakeWarning("no array"));
}

TEST_F(GXVertexTest, AttributeFormatListsEndAtNull)
{
    // The colour entries after GX_VA_NULL must be ignored, so colour 0 stays undescribed. The size
    // is two s16 for the position plus one index byte.
    const GXVtxAttrFmtList list[] = {{GX_VA_POS, GX_POS_XY, GX_S16, 3},
                                     {GX_VA_TEX0, GX_TEX_ST, GX_U8, 7},
                                     {GX_VA_NULL, GX_POS_XY, GX_U8, 0},
                                     {GX_VA_CLR0, GX_CLR_RGB, GX_RGB565, 0}};
    const GXVtxDescList desc[] = {
        {GX_VA_POS, GX_DIRECT}, {GX_VA_TEX0, GX_INDEX8}, {GX_VA_NULL, GX_NONE}, {GX_VA_CLR0, GX_DIRECT}};
    GXClearVtxDesc();
    GXSetVtxDescv(desc);
    GXSetVtxAttrFmtv(GX_VTXFMT1, list);
    GXCompCnt cnt;
    GXCompType type;
    u8 frac;
    GXGetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, &cnt, &type, &frac);
    EXPECT_EQ(type, GX_U8);
    EXPECT_EQ(frac, 7);
    GXAttrType t;
    GXGetVtxDesc(GX_VA_CLR0, &t);
    EXPECT_EQ(t, GX_NONE);
    EXPECT_EQ(GXGetVtxSize(GX_VTXFMT1), 4u + 1u);
}
} // namespace
