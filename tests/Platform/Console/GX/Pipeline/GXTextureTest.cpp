/*
 * Checks the GX texture code from single bytes up to filtered samples. The first tests write a few
 * known bytes into zeroed tiles and compare decoded texels, palette lookups, whole images, depths
 * and buffer sizes with values worked out by hand. The later ones sample through a GXTexObj,
 * covering wrap modes, filters, mip selection and reads after loading, mostly on a small ramp
 * texture whose values reveal which texel was picked. The last compares the RGBA8 bilinear path
 * with weights computed here from decoded texels, so it relies on the decoder the earlier tests
 * check.
 */
#include "Platform/Console/GX/Pipeline/GXTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// One row of the decoding table: the bytes that differ from zero, the texel to read and the colour
// it must give.
struct DecodeCase
{
    const char* name;
    GXTexFmt format;
    u32 width;
    // Pairs of byte offset and value. Offsets must stay below 64, the size of the buffer the test
    // fills.
    std::vector<std::pair<u32, u8>> bytes;
    u32 x, y;
    GXColor expected;
};

bool Same(GXColor a, GXColor b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The channels are u8, and std::to_string promotes them to int, so a failure prints numbers such
// as 255,0,136,109 and not characters.
std::string Describe(GXColor c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// Stores one palette entry high byte first, whatever the host's byte order. The index counts
// entries, not bytes: index 3 with 0xF800 puts 0xF8 in byte 6 and 0x00 in byte 7. The vector must
// already hold index * 2 + 2 bytes, as nothing is resized here.
void BigEndian16(std::vector<u8>& lut, u32 index, u16 value)
{
    lut[index * 2] = static_cast<u8>(value >> 8);
    lut[index * 2 + 1] = static_cast<u8>(value);
}
} // namespace

// Offsets in the table follow the tile layouts. RGB565 texel (2, 1) is entry 1 * 4 + 2 = 6, so its
// bytes are 12 and 13. RGBA8 splits a texel: alpha and red sit in the first 32 bytes, green and
// blue 32 bytes later, which is why texel (1, 0) uses 2, 3, 34 and 35. In CMPR a sub-block takes 8
// bytes, so the lower-right one starts at 24 and its last index row is byte 31.
TEST(GXTexture, EachFormatDecodesAKnownTile)
{
    // Narrow channels are widened to the full 0 to 255 range: I4 nibble 1 gives 17 and 0xA gives
    // 170. RGB5A3 0x3F08 has its top bit clear, so it holds alpha 3 of 7 (109), red 15 (255),
    // green 0 and blue 8 (136). CMPR index bytes are read from the top two bits down: 0x1B is 0,
    // 1, 2, 3 for the four texels of a row, and 0xAF is 2, 2, 3, 3, giving the half blend at x = 4
    // and transparency at x = 6.
    const DecodeCase cases[] = {
        {"I4 high nibble", GX_TF_I4, 8, {{0, 0x1F}}, 0, 0, {17, 17, 17, 17}},
        {"I4 low nibble", GX_TF_I4, 8, {{0, 0x1F}}, 1, 0, {255, 255, 255, 255}},
        {"I4 second row", GX_TF_I4, 8, {{4, 0xA0}}, 0, 1, {170, 170, 170, 170}},
        {"I8", GX_TF_I8, 8, {{9, 0x80}}, 1, 1, {0x80, 0x80, 0x80, 0x80}},
        {"IA4", GX_TF_IA4, 8, {{3, 0x5A}}, 3, 0, {0xAA, 0xAA, 0xAA, 0x55}},
        {"IA8", GX_TF_IA8, 4, {{2, 0x40}, {3, 0xC0}}, 1, 0, {0xC0, 0xC0, 0xC0, 0x40}},
        {"RGB565", GX_TF_RGB565, 4, {{12, 0xF8}, {13, 0x1F}}, 2, 1, {255, 0, 255, 255}},
        {"RGB565 green", GX_TF_RGB565, 4, {{0, 0x07}, {1, 0xE0}}, 0, 0, {0, 255, 0, 255}},
        {"RGB5A3 opaque", GX_TF_RGB5A3, 4, {{0, 0xFC}, {1, 0x00}}, 0, 0, {255, 0, 0, 255}},
        {"RGB5A3 translucent", GX_TF_RGB5A3, 4, {{0, 0x3F}, {1, 0x08}}, 0, 0, {255, 0, 136, 109}},
        {"RGBA8", GX_TF_RGBA8, 4, {{2, 0x11}, {3, 0x22}, {34, 0x33}, {35, 0x44}}, 1, 0, {0x22, 0x33, 0x44, 0x11}},
        {"Z8", GX_TF_Z8, 8, {{8, 0x7F}}, 0, 1, {0x7F, 0x7F, 0x7F, 0x7F}},
        {"Z16", GX_TF_Z16, 4, {{0, 0x12}, {1, 0x34}}, 0, 0, {0x12, 0x12, 0x12, 0x12}},
        {"Z24X8", GX_TF_Z24X8, 4, {{0, 0xFF}, {1, 0xAB}, {32, 0xCD}, {33, 0xEF}}, 0, 0, {0xAB, 0xCD, 0xEF, 0xFF}},
        // CMPR: sub-block 0 has red > blue (four colours), sub-block 1 blue < red (three colours and transparent).
        {"CMPR colour 0",
         GX_TF_CMPR,
         8,
         {{0, 0xF8}, {1, 0x00}, {2, 0x00}, {3, 0x1F}, {4, 0x1B}},
         0,
         0,
         {255, 0, 0, 255}},
        {"CMPR colour 1",
         GX_TF_CMPR,
         8,
         {{0, 0xF8}, {1, 0x00}, {2, 0x00}, {3, 0x1F}, {4, 0x1B}},
         1,
         0,
         {0, 0, 255, 255}},
        {"CMPR two thirds",
         GX_TF_CMPR,
         8,
         {{0, 0xF8}, {1, 0x00}, {2, 0x00}, {3, 0x1F}, {4, 0x1B}},
         2,
         0,
         {170, 0, 85, 255}},
        {"CMPR one third",
         GX_TF_CMPR,
         8,
         {{0, 0xF8}, {1, 0x00}, {2, 0x00}, {3, 0x1F}, {4, 0x1B}},
         3,
         0,
         {85, 0, 170, 255}},
        {"CMPR half",
         GX_TF_CMPR,
         8,
         {{8, 0x00}, {9, 0x1F}, {10, 0xF8}, {11, 0x00}, {12, 0xAF}},
         4,
         0,
         {127, 0, 127, 255}},
        {"CMPR transparent",
         GX_TF_CMPR,
         8,
         {{8, 0x00}, {9, 0x1F}, {10, 0xF8}, {11, 0x00}, {12, 0xAF}},
         6,
         0,
         {0, 0, 0, 0}},
        {"CMPR lower-right block",
         GX_TF_CMPR,
         8,
         {{24, 0xFF},
          {25, 0xFF},
          {
              26,
              0,
          },
          {27, 0},
          {31, 0x00}},
         4,
         7,
         {255, 255, 255, 255}},
    };
    for (const DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh zeroed buffer for each case keeps bytes of the previous one out. 64 bytes hold
        // one tile of the largest formats here, RGBA8 and Z24X8.
        std::vector<u8> data(64, 0);
        for (const auto& b : c.bytes)
            data[b.first] = b.second;
        // No format in this table is colour-indexed, so no palette is passed.
        GXColor got = GXTextureDecodeTexel(data.data(), c.format, c.width, c.x, c.y, nullptr);
        EXPECT_TRUE(Same(got, c.expected)) << Describe(got) << " expected " << Describe(c.expected);
    }
}

// One palette entry, 0xF800, is read through three palette formats, so a mix-up of formats changes
// the result. RGB565 sees red 31, which is 255. IA8 sees alpha 0xF8 and intensity 0. RGB5A3 sees
// the opaque bit set and red 30, which widens to 247.
TEST(GXTexture, ColorIndexFormatsReadEachPaletteFormat)
{
    // 32 bytes are 16 entries of two bytes, matching the count given to GXInitTlutObj below.
    std::vector<u8> lut(32, 0);
    BigEndian16(lut, 3, 0xF800);
    GXTlutObj rgb565{};
    GXInitTlutObj(&rgb565, lut.data(), GX_TL_RGB565, 16);
    GXTlutObj ia8{};
    GXInitTlutObj(&ia8, lut.data(), GX_TL_IA8, 16);
    GXTlutObj rgb5a3{};
    GXInitTlutObj(&rgb5a3, lut.data(), GX_TL_RGB5A3, 16);

    std::vector<u8> c4(32, 0), c8(32, 0), c14(32, 0);
    c4[1] = 0x03;                 // texel (3, 0)
    c8[10] = 3;                   // texel (2, 1)
    c14[6] = 0xC0, c14[7] = 0x03; // texel (3, 0); the top two bits are not part of the index
    EXPECT_TRUE(Same(GXTextureDecodeTexel(c4.data(), GX_TF_C4, 8, 3, 0, &rgb565), GXColor{255, 0, 0, 255}));
    EXPECT_TRUE(Same(GXTextureDecodeTexel(c8.data(), GX_TF_C8, 8, 2, 1, &ia8), GXColor{0, 0, 0, 0xF8}));
    EXPECT_TRUE(Same(GXTextureDecodeTexel(c14.data(), GX_TF_C14X2, 4, 3, 0, &rgb5a3), GXColor{247, 0, 0, 255}));

    // An index past the palette, or no palette, reads transparent black instead of reading past the entries.
    c8[0] = 200;
    EXPECT_TRUE(Same(GXTextureDecodeTexel(c8.data(), GX_TF_C8, 8, 0, 0, &ia8), GXColor{0, 0, 0, 0}));
    // Texel (2, 1) gave alpha 0xF8 with the IA8 palette above, so the zero here comes from the
    // missing palette and not from the index.
    EXPECT_TRUE(Same(GXTextureDecodeTexel(c8.data(), GX_TF_C8, 8, 2, 1, nullptr), GXColor{0, 0, 0, 0}));
}

TEST(GXTexture, TilesAreLaidOutRowByRow)
{
    // 16 x 8 texels of RGB565 and C8: the CPU-side addressing of painting must agree with the decoder.
    const u32 width = 16;
    // Sized by GXGetTexBufferSize, so the offsets computed below also depend on that function
    // covering the whole tiled image.
    std::vector<u8> rgb(GXGetTexBufferSize(width, 8, GX_TF_RGB565, 0, 0), 0);
    std::vector<u8> c8(GXGetTexBufferSize(width, 8, GX_TF_C8, 0, 0), 0);
    const u32 x = 13, y = 6;
    // RGB565 tiles are 4 x 4 texels. For (13, 6) this is 3 * 16 for the tile column, 1 * 4 * 16
    // for the tile row, 2 * 4 for the row in the tile and 1 for the column: texel 121, bytes 242
    // and 243.
    u32 index = (x / 4) * 16 + (y / 4) * (width / 4) * 16 + (y % 4) * 4 + (x % 4);
    rgb[index * 2] = 0x00;
    rgb[index * 2 + 1] = 0x1F;
    // C8 tiles are 8 x 4 texels of one byte, 32 bytes in all. For (13, 6) the sum is 32 + 16 + 64
    // + 5 = 117.
    u32 offset = (x / 8) * 32 + (y % 4) * 8 + (y / 4) * (width / 8) * 32 + (x % 8);
    c8[offset] = 0x42;

    // The decoded image is linear, row after row, so the marked texel must land at 6 * 16 + 13 =
    // 109 and the other texels must stay dark.
    std::vector<GXColor> image(width * 8);
    GXTextureDecodeImage(rgb.data(), GX_TF_RGB565, width, 8, nullptr, image.data());
    for (u32 i = 0; i < image.size(); ++i)
        EXPECT_EQ(image[i].b, i == y * width + x ? 255 : 0) << i;

    std::vector<u8> lut(512, 0);
    // As IA8 this entry is alpha 0 and intensity 255, so the marked texel shows up in red. The
    // unmarked texels use entry 0, which is zero.
    BigEndian16(lut, 0x42, 0x00FF);
    GXTlutObj tlut{};
    GXInitTlutObj(&tlut, lut.data(), GX_TL_IA8, 256);
    GXTextureDecodeImage(c8.data(), GX_TF_C8, width, 8, &tlut, image.data());
    for (u32 i = 0; i < image.size(); ++i)
        EXPECT_EQ(image[i].r, i == y * width + x ? 255 : 0) << i;
}

// Shallower depths are moved to the top of the 24 bits: Z8 0x12 becomes 0x120000 and Z16 0x1234
// becomes 0x123400. For Z24X8 byte 0 is not part of the depth; 0x34 comes from byte 1 and 0x5678
// from the second half of the tile. A format without depth gives 0.
TEST(GXTexture, DepthFormatsGiveTwentyFourBitDepths)
{
    std::vector<u8> data(64, 0);
    data[0] = 0x12, data[1] = 0x34;
    EXPECT_EQ(GXTextureDecodeDepth(data.data(), GX_TF_Z8, 8, 0, 0), 0x120000u);
    EXPECT_EQ(GXTextureDecodeDepth(data.data(), GX_TF_Z16, 4, 0, 0), 0x123400u);
    data[32] = 0x56, data[33] = 0x78;
    EXPECT_EQ(GXTextureDecodeDepth(data.data(), GX_TF_Z24X8, 4, 0, 0), 0x345678u);
    EXPECT_EQ(GXTextureDecodeDepth(data.data(), GX_TF_I8, 8, 0, 0), 0u);
}

TEST(GXTexture, BufferSizesRoundToWholeTiles)
{
    EXPECT_EQ(GXGetTexBufferSize(640, 456, GX_TF_RGBA8, 0, 0), 640u * 456u * 4u);
    EXPECT_EQ(GXGetTexBufferSize(320, 228, GX_TF_I8, 0, 0), 320u * 228u);
    EXPECT_EQ(GXGetTexBufferSize(1024, 4, GX_TF_I8, 0, 0), 4096u);
    // A 3 x 3 image still takes one whole 4 x 4 tile of 32 bytes. Below, 9 CMPR texels across need
    // two 8 x 8 tiles, 64 bytes.
    EXPECT_EQ(GXGetTexBufferSize(3, 3, GX_TF_RGB565, 0, 0), 32u);
    EXPECT_EQ(GXGetTexBufferSize(9, 1, GX_TF_CMPR, 0, 0), 64u);
    EXPECT_EQ(GXGetTexBufferSize(320, 240, GX_CTF_R8, 0, 0), 320u * 240u);
    EXPECT_EQ(GXGetTexBufferSize(640, 456, GX_TF_Z24X8, 0, 0), 640u * 456u * 4u);
    // The 4 x 4, 2 x 2 and 1 x 1 levels take a whole 32-byte tile each, 96 in total. Asking for up
    // to 10 levels adds nothing, because the chain ends at 1 x 1.
    EXPECT_EQ(GXGetTexBufferSize(4, 4, GX_TF_RGB565, 1, 3), 96u);
    EXPECT_EQ(GXGetTexBufferSize(4, 4, GX_TF_RGB565, 1, 10), 96u);
    // An unrecognised format value has size 0.
    EXPECT_EQ(GXGetTexBufferSize(4, 4, 0x7, 0, 0), 0u);
}

namespace
{
// A 4 x 4 I8 texture whose texel (x, y) is x + 4y.
struct Ramp
{
    // The object is set up with a pointer into this vector, so tests may overwrite bytes through
    // it but must not resize it.
    std::vector<u8> data = std::vector<u8>(32, 0);
    GXTexObj obj{};

    Ramp(GXTexWrapMode wrap)
    {
        // An I8 tile is 8 texels wide even though the texture is 4, hence the row step of 8.
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x)
                data[y * 8 + x] = static_cast<u8>(x + 4 * y);
        GXInitTexObj(&obj, data.data(), 4, 4, GX_TF_I8, wrap, wrap, 0);
        // Near filters and a level range of 0 make a sample return a single unblended texel of
        // level 0.
        GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    }
};
} // namespace

// The t of 0.125 is the centre of row 0, so the result is the column number. With 4 texels across,
// s = -0.125 is position -0.5, column -1: clamp gives 0, repeat 3, mirror 0. s = 1.375 is column
// 5, which mirrors to 2, and s = 2.375 is column 9, which repeats to 1. The 1e30 case checks that
// a coordinate far beyond integer range still clamps to the last column.
TEST(GXTexture, WrapModesPickTheTexelOutsideTheTexture)
{
    struct Case
    {
        GXTexWrapMode wrap;
        f32 s;
        u8 expected;
    };
    const Case cases[] = {
        {GX_CLAMP, -0.125f, 0}, {GX_REPEAT, -0.125f, 3}, {GX_MIRROR, -0.125f, 0},
        {GX_CLAMP, 1.125f, 3},  {GX_REPEAT, 1.125f, 0},  {GX_MIRROR, 1.125f, 3},
        {GX_MIRROR, 1.375f, 2}, {GX_REPEAT, 2.375f, 1},  {GX_CLAMP, 1e30f, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.wrap) + " at " + std::to_string(c.s));
        Ramp ramp(c.wrap);
        EXPECT_EQ(GXTextureSample(ramp.obj, nullptr, c.s, 0.125f, 0.0f).r, c.expected);
    }
}

// s = 0.25 is position 1.0, half a texel from both centres, so 0 and 255 average to 127.5 and
// round up to 128. The t of 0.125 is a row centre, which keeps row 1 out of the blend.
TEST(GXTexture, LinearFilterBlendsNeighbours)
{
    Ramp ramp(GX_CLAMP);
    GXInitTexObjFilter(&ramp.obj, GX_LINEAR, GX_LINEAR);
    ramp.data[0] = 0;
    ramp.data[1] = 255;
    // Halfway between the centres of texels 0 and 1 of the top row.
    EXPECT_EQ(GXTextureSample(ramp.obj, nullptr, 0.25f, 0.125f, 0.0f).r, 128);
    // On a texel centre the neighbour has no weight.
    EXPECT_EQ(GXTextureSample(ramp.obj, nullptr, 0.375f, 0.125f, 0.0f).r, 255);
}

TEST(GXTexture, MipFiltersFollowTheLevelOfDetail)
{
    // 2 x 2 I8 level 0 (one 32-byte tile) of 40, then the 1 x 1 level 1 of 200.
    std::vector<u8> data(64, 0);
    data[0] = data[1] = data[8] = data[9] = 40;
    data[32] = 200;
    GXTexObj obj{};
    GXInitTexObj(&obj, data.data(), 2, 2, GX_TF_I8, GX_CLAMP, GX_CLAMP, 1);
    struct Case
    {
        GXTexFilter minFilter;
        f32 lod, bias, maxLod;
        u8 expected;
    };
    // Near mip filters round the level: 0.25 stays on level 0 and 0.75 goes to level 1. Linear
    // ones blend, so 0.5 gives (40 + 200) / 2 = 120. The bias is added to the level, maxLod caps
    // it, and level 5 ends at the last level present. GX_NEAR stays on level 0 even at 3.
    const Case cases[] = {
        {GX_NEAR_MIP_NEAR, 1.0f, 0.0f, 10.0f, 200}, {GX_NEAR_MIP_NEAR, 0.25f, 0.0f, 10.0f, 40},
        {GX_LIN_MIP_NEAR, 0.75f, 0.0f, 10.0f, 200}, {GX_NEAR_MIP_LIN, 0.5f, 0.0f, 10.0f, 120},
        {GX_LIN_MIP_LIN, 0.5f, 0.0f, 10.0f, 120},   {GX_NEAR_MIP_NEAR, 0.0f, 1.0f, 10.0f, 200},
        {GX_NEAR_MIP_NEAR, 1.0f, 0.0f, 0.0f, 40},   {GX_NEAR, 3.0f, 0.0f, 10.0f, 40},
        {GX_NEAR_MIP_NEAR, 5.0f, 0.0f, 10.0f, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.minFilter) + " lod " + std::to_string(c.lod));
        GXInitTexObjLOD(&obj, c.minFilter, GX_NEAR, 0.0f, c.maxLod, c.bias, 0, 0, GX_ANISO_1);
        EXPECT_EQ(GXTextureSample(obj, nullptr, 0.5f, 0.5f, c.lod).r, c.expected);
    }
    // A step of one whole texture per pixel crosses 2 texels of this 2 x 2 texture, and log2(2) is
    // 1.
    EXPECT_NEAR(GXTextureComputeLod(obj, 1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 1e-6f);

    // Without mipmaps, minification uses the minification filter on level 0 and magnification the other.
    Ramp ramp(GX_CLAMP);
    ramp.data[0] = 0;
    ramp.data[1] = 255;
    GXInitTexObjLOD(&ramp.obj, GX_LINEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    // Level 2 means minification, so the linear filter blends to 128. At -1 the near magnification
    // filter takes over, and position 1.0 falls in texel 1, which holds 255.
    EXPECT_EQ(GXTextureSample(ramp.obj, nullptr, 0.25f, 0.125f, 2.0f).r, 128);
    EXPECT_EQ(GXTextureSample(ramp.obj, nullptr, 0.25f, 0.125f, -1.0f).r, 255);
}

TEST(GXTexture, SamplingReadsMemoryAtDrawTime)
{
    Ramp ramp(GX_CLAMP);
    GXTextureResetUnits();
    GXLoadTexObj(&ramp.obj, GX_TEXMAP3);
    const GXTexObj& loaded = GXTextureGetUnits().maps[GX_TEXMAP3];
    EXPECT_EQ(GXTextureSample(loaded, nullptr, 0.125f, 0.125f, 0.0f).r, 0);
    ramp.data[0] = 99; // a CPU write after loading, as painting does
    EXPECT_EQ(GXTextureSample(loaded, nullptr, 0.125f, 0.125f, 0.0f).r, 99);
}

// Positions are in 1/256 of a texel. The odd steps 29 and 37 make the fractions vary from one
// position to the next.
TEST(GXTexture, BilinearRgba8InsideTheTextureWeighsItsFourTexels)
{
    // The direct RGBA8 path against the bilinear weights worked out from decoded texels, for positions
    // all over the texture (those whose neighbours wrap take the general path and are skipped).
    const u32 w = 12, h = 8;
    std::vector<u8> image(GXGetTexBufferSize(w, h, GX_TF_RGBA8, 0, 0));
    // A pattern that differs between neighbouring bytes, so that swapped texels or channels change
    // the result.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 97 + (i >> 3) * 13);
    GXTexObj obj{};
    GXInitTexObj(&obj, image.data(), w, h, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
    u32 checked = 0;
    for (s64 v = 0; v < s64(h) * 256; v += 37)
    {
        for (s64 u = 0; u < s64(w) * 256; u += 29)
        {
            GXColor got{};
            if (!GXTextureBilinearRgba8Inside(obj, u, v, &got))
                continue;
            ++checked;
            // Texel centres lie at 128, so half a texel is taken off before splitting into texel
            // and fraction. u = 435 gives 307, which is texel 1 with fraction 51.
            u32 x = static_cast<u32>((u - 128) >> 8), y = static_cast<u32>((v - 128) >> 8);
            u32 fx = static_cast<u32>((u - 128) & 255), fy = static_cast<u32>((v - 128) & 255);
            GXColor c[4] = {GXTextureDecodeTexel(image.data(), GX_TF_RGBA8, w, x, y, nullptr),
                            GXTextureDecodeTexel(image.data(), GX_TF_RGBA8, w, x + 1, y, nullptr),
                            GXTextureDecodeTexel(image.data(), GX_TF_RGBA8, w, x, y + 1, nullptr),
                            GXTextureDecodeTexel(image.data(), GX_TF_RGBA8, w, x + 1, y + 1, nullptr)};
            u8 expected[4];
            for (u32 ch = 0; ch < 4; ++ch)
            {
                auto at = [&](u32 i) { return static_cast<u32>((&c[i].r)[ch]); };
                // The weights of each row add up to 256 and those of both rows to 65536. Adding
                // 32768 before the shift by 16 therefore rounds to nearest, and the sums fit in 32
                // bits.
                u32 top = at(0) * (256 - fx) + at(1) * fx, bottom = at(2) * (256 - fx) + at(3) * fx;
                expected[ch] = static_cast<u8>((top * (256 - fy) + bottom * fy + 32768) >> 16);
            }
            GXColor want{expected[0], expected[1], expected[2], expected[3]};
            ASSERT_TRUE(Same(got, want)) << u << "," << v << ": " << Describe(got) << " for " << Describe(want);
            // The level 0 sampler must agree exactly with the direct path for the same position.
            ASSERT_TRUE(Same(GXTextureSampleLevel0(obj, nullptr, u, v, true), want));
        }
    }
    // Without this the test would pass even if the direct path refused every position.
    EXPECT_GT(checked, 50u);
}
