// MkData's texture, model and material files walked with plain big-endian reads at the offsets the
// formats fix, without the engine's readers: a field moved in both the writer and a reader would
// pass the engine's own tests, but not these. Each walk must use the file up exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A file that cannot be opened gives an empty vector. The size check at the start of each case
// then stops that case.
std::vector<uint8_t> Fixture(const std::string& name)
{
    std::ifstream in(std::string(VQ_FIXTURES) + "/Layout/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

/// Big-endian fields at absolute offsets, and a cursor that walks whole blocks.
class Walk
{
public:
    // Takes the bytes over. Reads by offset do not move the cursor; only Take does, so a test can
    // look at fields before or after stepping over their block.
    explicit Walk(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    // A read past the end gives 0 instead of touching memory outside the vector, so a short file
    // shows up as failed expectations and not as a crash.
    uint32_t U8(size_t at) const { return Fits(at, 1) ? m_Bytes[at] : 0; }
    // The first byte is the high one: 0x01 0x60 reads as 1 * 256 + 96 = 352.
    uint32_t U16(size_t at) const { return Fits(at, 2) ? uint32_t(m_Bytes[at]) << 8 | m_Bytes[at + 1] : 0; }
    uint32_t U32(size_t at) const { return Fits(at, 4) ? U16(at) << 16 | U16(at + 2) : 0; }
    // The bits are assembled as an integer first and then copied, which gives the right float
    // whatever the host's byte order: 3F C0 00 00 reads as 1.5.
    float F32(size_t at) const
    {
        const uint32_t bits = U32(at);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    /// Steps over `size` bytes and returns where they began.
    size_t Take(uint64_t size, const char* pWhat)
    {
        size_t at = m_At;
        // The check does not stop the test, and the cursor moves on even when the block does not
        // fit. Later blocks then fail too and UsedUp stays false, so the first failure reported is
        // the one to look at.
        EXPECT_TRUE(Fits(m_At, size)) << pWhat << " of " << size << " bytes at " << m_At << " runs past the "
                                      << m_Bytes.size() << "-byte file";
        m_At += size_t(size);
        return at;
    }
    bool UsedUp() const { return m_At == m_Bytes.size(); }
    size_t GetSize() const { return m_Bytes.size(); }
    size_t GetAt() const { return m_At; }

private:
    // The offset is compared first, so the subtraction cannot wrap. For 4 bytes at 10 in a 12-byte
    // file, 4 <= 2 is false; adding offset and size instead could overflow for a huge size.
    bool Fits(size_t at, uint64_t size) const { return at <= m_Bytes.size() && size <= m_Bytes.size() - at; }

    std::vector<uint8_t> m_Bytes;
    size_t m_At = 0;
};

/// Bytes of one level of `format` in the graphics processor's tiles (width and height in texels).
uint64_t LevelBytes(uint32_t format, uint32_t width, uint32_t height)
{
    // Width and height of a tile are in texels, and bytes is what one whole tile takes in the
    // file.
    struct Tile
    {
        uint32_t format, width, height, bytes;
    };
    // I4, I8, IA4, IA8, RGB565, RGB5A3, RGBA8 (two 32-byte halves), C4, C8, C14X2, CMPR.
    const Tile tiles[] = {{0x0, 8, 8, 32}, {0x1, 8, 4, 32}, {0x2, 8, 4, 32}, {0x3, 4, 4, 32},
                          {0x4, 4, 4, 32}, {0x5, 4, 4, 32}, {0x6, 4, 4, 64}, {0x8, 8, 8, 32},
                          {0x9, 8, 4, 32}, {0xA, 4, 4, 32}, {0xE, 8, 8, 32}};
    // Both dimensions are rounded up to whole tiles. RGB565 at 16 x 16 is 4 * 4 tiles of 32 bytes,
    // 512 in all; I8 at 2 x 2 still takes one full tile of 32 bytes.
    for (const Tile& t : tiles)
        if (t.format == format)
            return uint64_t((width + t.width - 1) / t.width) * ((height + t.height - 1) / t.height) * t.bytes;
    // The 0 returned after this failure lets the walk go on, so the caller's remaining checks
    // still run.
    ADD_FAILURE() << "texture format " << format << " is not one MkData writes";
    return 0;
}

TEST(MkDataLayoutTest, TexturesHoldTheirHeaderPaletteAndEveryLevel)
{
    const struct
    {
        const char* pName;
        uint32_t format, width, height;
        bool palette, mips;
    } cases[] = {
        {"C8.texture", 0x9, 8, 4, false, false},         {"C8Palette.texture", 0x9, 16, 8, true, false},
        {"RGB565.texture", 0x4, 16, 16, false, true},    {"Barrel.texture", 0x4, 16, 16, false, false},
        {"Falloff2x2.texture", 0x1, 2, 2, false, false}, {"SampleSparks.texture", 0x3, 32, 32, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Walk file(Fixture(c.pName));
        // The fixed offsets below need a whole header. Stopping here gives one clear failure in
        // place of many zero reads.
        ASSERT_GE(file.GetSize(), 14u);
        EXPECT_EQ(0xCDu, file.U8(8)) << "fileId";
        EXPECT_EQ(4u, file.U8(9)) << "version";
        EXPECT_EQ(14u, file.U8(10)) << "mySize";
        EXPECT_EQ(c.width, file.U16(4));
        EXPECT_EQ(c.height, file.U16(6));
        EXPECT_EQ(c.format, file.U8(11)) << "compFormat";
        const uint32_t flags = file.U8(13);
        EXPECT_EQ(0u, flags & ~3u) << "the upper six flag bits";
        EXPECT_EQ(c.mips, (flags & 1u) != 0) << "hasMips";
        // A palette in the file: a colour-index format, not on the 3-3-2 palette, with a palette format.
        const bool palette = c.format == 0x9 && (flags & 2u) == 0;
        EXPECT_EQ(c.palette, palette);
        // Stated in both directions: a C8 texture must have a palette format or the 3-3-2 flag,
        // and every other format must have neither.
        EXPECT_EQ(c.format == 0x9, file.U8(12) != 0 || (flags & 2u) != 0) << "tlutFormat";
        const uint32_t totalSize = file.U32(0);
        file.Take(14, "header");
        // 256 entries of 16 bits each. Taking 0 bytes leaves the cursor where it is.
        file.Take(palette ? 512 : 0, "palette");
        // Mipmaps halve down to 1 x 1.
        for (uint32_t width = c.width, height = c.height;;
             width = width > 1 ? width / 2 : 1, height = height > 1 ? height / 2 : 1)
        {
            // For RGB565.texture the levels 16, 8, 4, 2 and 1 take 512 + 128 + 32 + 32 + 32 = 736
            // bytes, the last two still filling a whole tile each.
            file.Take(LevelBytes(c.format, width, height), "level");
            // Both sides must have reached 1, as a level of 2 x 1 would still be followed by 1 x
            // 1. A texture without mipmaps ends after its first level.
            if (!c.mips || (width == 1 && height == 1))
                break;
        }
        EXPECT_TRUE(file.UsedUp()) << file.GetAt() << " of " << file.GetSize();
        // The stored total leaves the header out: the 736 bytes of levels above belong to a file
        // of 750.
        EXPECT_EQ(file.GetSize(), 14u + totalSize) << "totalSize";
    }
}

TEST(MkDataLayoutTest, ModelsAreReadInOrderToTheirLastByte)
{
    // Positions are f32 (4) unless a surface asks for s16 (3) with fraction bits.
    struct Positions
    {
        uint32_t type, fractionBits;
    };
    // The length of each surfaces list is also the number of surfaces the file must have.
    const struct
    {
        const char* pName;
        std::vector<Positions> surfaces;
    } cases[] = {
        {"Crate.model", {{4, 0}, {3, 8}}},
        {"Skinned.model", {{4, 0}}},
        {"Barrel.model", {{4, 0}}},
        {"Unit_Sphere.model", {{4, 0}}},
    };
    for (const auto& c : cases)
    {
        const char* pName = c.pName;
        SCOPED_TRACE(pName);
        Walk file(Fixture(pName));
        ASSERT_GE(file.GetSize(), 56u);
        // Two boxes of 24 bytes each open the file: three floats for the centre, then three for
        // the half extents at +12.
        for (size_t at : {size_t(0), size_t(24)})
        {
            SCOPED_TRACE(at == 0 ? "drawing bounds" : "tight bounds");
            for (size_t k = 0; k < 3; ++k)
            {
                EXPECT_TRUE(std::isfinite(file.F32(at + 4 * k))) << "centre " << k;
                EXPECT_GE(file.F32(at + 12 + 4 * k), 0.0f) << "half extent " << k;
            }
            // The crate's box (half extents 1, 2, 0.5) and its strip at x 3..4, y 0..1.5 span
            // x -1..4, y -2..2, z -0.5..0.5.
            if (std::strcmp(pName, "Crate.model") == 0)
            {
                // Centre, then half extents: x from -1 to 4 gives 1.5 and 2.5, y from -2 to 2
                // gives 0 and 2, z from -0.5 to 0.5 gives 0 and 0.5. These values are exact as
                // floats, so they are compared without a tolerance.
                const float bounds[6] = {1.5f, 0, 0, 2.5f, 2, 0.5f};
                for (size_t k = 0; k < 6; ++k)
                    EXPECT_EQ(bounds[k], file.F32(at + 4 * k)) << "bound " << k;
            }
        }
        EXPECT_EQ(0xABu, file.U8(48)) << "fileId";
        EXPECT_EQ(19u, file.U8(49)) << "version";
        EXPECT_EQ(56u, file.U8(50)) << "mySize";
        const uint32_t numBones = file.U8(51), numSurfaces = file.U8(52), numGlobalGpuBones = file.U16(54);
        EXPECT_EQ(0u, file.U8(53)) << "padding";
        file.Take(56, "header");
        const size_t bones = file.Take(128ull * numBones, "bones");
        for (uint32_t b = 0; b < numBones; ++b)
        {
            const size_t bone = bones + 128 * b;
            // Read as signed, so 0xFFFF means -1. Bone 0 can pass the next check only with a
            // negative parent, and every later bone must name one before it, which lets a single
            // forward pass find parents already done.
            int16_t parent = int16_t(file.U16(bone + 48));
            EXPECT_LT(parent, int16_t(b)) << "bone " << b << " names a parent after it";
            bool ends = false;
            // The name has 64 bytes, and its terminating zero must lie inside them or a reader
            // would run on into the next bone.
            for (size_t i = 0; i < 64 && !ends; ++i)
                ends = file.U8(bone + 50 + i) == 0;
            EXPECT_TRUE(ends) << "bone " << b << "'s name";
        }
        // Stops the case on a mismatch, because the loop below indexes the expected surfaces by
        // the count from the file.
        ASSERT_EQ(c.surfaces.size(), numSurfaces);
        // All descriptions stand together, ahead of the data of the first surface. The cursor then
        // passes through each surface's data in turn while the fields are read back from here.
        const size_t descs = file.Take(108ull * numSurfaces, "surface descriptions");
        for (uint32_t s = 0; s < numSurfaces; ++s)
        {
            SCOPED_TRACE(s);
            const size_t desc = descs + 108 * s;
            EXPECT_EQ(108u, file.U8(desc + 104)) << "mySize";
            // The six descriptions name their attributes in order: GX_VA_POS (9), NRM, CLR0, CLR1,
            // TEX0, TEX1 (14); all are addressed with 16-bit indices (3). Normals and coordinates
            // are f32 (4), colours RGBA8 (5).
            const uint32_t types[6] = {c.surfaces[s].type, 4, 5, 5, 4, 4};
            const uint32_t fractions[6] = {c.surfaces[s].fractionBits, 0, 0, 0, 0, 0};
            // Bytes per element: three f32 make 12, three s16 make 6, an RGBA8 colour 4 and two
            // f32 coordinates 8.
            const uint32_t strides[6] = {c.surfaces[s].type == 4 ? 12u : 6u, 12, 4, 4, 8, 8};
            for (uint32_t a = 0; a < 6; ++a)
            {
                SCOPED_TRACE(a);
                const size_t vertexDesc = desc + 12 * a;
                // Each description is 12 bytes, with its array size at +0 and the attribute at +4.
                EXPECT_EQ(9 + a, file.U32(vertexDesc + 4)) << "attr";
                EXPECT_EQ(3u, file.U8(vertexDesc + 8)) << "indexSize";
                EXPECT_EQ(fractions[a], file.U8(vertexDesc + 9)) << "fractionBits";
                EXPECT_EQ(types[a], file.U8(vertexDesc + 10)) << "vertexType";
                EXPECT_EQ(strides[a], file.U8(vertexDesc + 11)) << "stride";
            }
            // MkData gives every surface the unit box about the origin.
            const float surfaceBox[6] = {0, 0, 0, 1, 1, 1};
            for (size_t k = 0; k < 6; ++k)
                EXPECT_EQ(surfaceBox[k], file.F32(desc + 72 + 4 * k)) << "surface bound " << k;
            const uint32_t numSubSurfaces = file.U16(desc + 96), vertexFormatSize = file.U16(desc + 98),
                           vertexDescSize = file.U16(desc + 100), numGpuBones = file.U16(desc + 102);
            // Positions, normals when present, the colour block, first coordinates, second when present.
            const size_t attributes[] = {0, 12, 24, 48, 60};
            // The offsets above are those of the 12-byte descriptions. The one at 36, the second
            // colour, is left out because the colours are walked as a single block under the
            // first.
            const bool always[] = {true, false, true, true, false};
            for (int a = 0; a < 5; ++a)
            {
                const uint32_t size = file.U32(desc + attributes[a]);
                const uint32_t stride = file.U8(desc + attributes[a] + 11);
                if (size == 0 && !always[a])
                    continue;
                if (size)
                {
                    // A stride of 0 would divide by zero, so it is turned into a remainder of 1,
                    // which fails the check.
                    EXPECT_EQ(0u, stride ? size % stride : 1u) << "array " << a << " is not whole elements";
                }
                file.Take(size, "vertex array");
            }
            const size_t subs = file.Take(40ull * numSubSurfaces, "sub-surfaces");
            // The group sizes of all sub-surfaces come before the first display list. The list
            // sizes are therefore summed here and the lists stepped over in one go after the loop.
            uint64_t lists = 0;
            for (uint32_t i = 0; i < numSubSurfaces; ++i)
            {
                const uint32_t listSize = file.U32(subs + 40 * i + 32), numGroups = file.U16(subs + 40 * i + 36);
                EXPECT_EQ(0u, listSize % 32) << "display list " << i;
                const size_t groups = file.Take(4ull * numGroups, "group sizes");
                uint64_t covered = 0;
                for (uint32_t g = 0; g < numGroups; ++g)
                    covered += file.U32(groups + 4 * g);
                // The groups may cover less than the list, because lists are padded to a multiple
                // of 32: groups of 20 and 30 bytes fit a list of 64.
                EXPECT_LE(covered, listSize) << "the groups of display list " << i;
                lists += listSize;
            }
            file.Take(lists, "display lists");
            file.Take(8ull * numGpuBones, "GPU bones");
            // The two lists are made of whole entries, 8 bytes for a descriptor and 16 for a
            // format.
            EXPECT_EQ(0u, vertexDescSize % 8);
            EXPECT_EQ(0u, vertexFormatSize % 16);
            // The descriptor list comes first in the data although its size stands after the
            // format list's in the description. Swapping these two would still use the file up, so
            // only the labels of a failure would show it.
            file.Take(vertexDescSize, "vertex descriptor list");
            file.Take(vertexFormatSize, "vertex format list");
        }
        // Stored once, after the data of the last surface, unlike the GPU bones above, which
        // belong to their surface.
        file.Take(56ull * numGlobalGpuBones, "global GPU bones");
        EXPECT_TRUE(file.UsedUp()) << file.GetAt() << " of " << file.GetSize();
    }
}

TEST(MkDataLayoutTest, MaterialsHoldTheBlockTheirCountsMake)
{
    const struct
    {
        const char* pName;
        uint32_t samplers, blends, parameters;
    } cases[] = {
        {"Rock.material", 1, 1, 1},
        {"Barrel.material", 1, 1, 0},
        {"ShadowReceiver.material", 2, 2, 0},
        {"Plain.material", 0, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        Walk file(Fixture(c.pName));
        // The header and the MaterialBlend are there whatever the counts say, so every fixed
        // offset below lies within 432 bytes.
        ASSERT_GE(file.GetSize(), 80u + 352u);
        const uint32_t totalSize = file.U32(0);
        EXPECT_EQ(352u, file.U16(4)) << "sizeofMaterialBlend";
        EXPECT_EQ(0x30u, file.U8(6)) << "fileId";
        EXPECT_EQ(17u, file.U8(7)) << "version";
        // One byte for each record size, at offsets 8 to 15. The walk below relies on several of
        // them: 80 for the header, 88 for a sampler, 108 for a stage and 48 for a parameter.
        const uint32_t sizes[] = {80, 28, 48, 108, 24, 20, 88, 60};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(sizes[i], file.U8(8 + i)) << "record size at " << 8 + i;
        bool ends = false;
        // The shader name fills the rest of the header, 64 bytes from 16 to 79, with its zero
        // inside.
        for (size_t i = 16; i < 80 && !ends; ++i)
            ends = file.U8(i) == 0;
        EXPECT_TRUE(ends) << "shader name";
        file.Take(80, "header");
        const size_t blend = file.Take(352, "MaterialBlend");
        // The counts come from the table of cases and not from the file, so a wrong count fails
        // here and does not steer the walk.
        EXPECT_EQ(c.samplers, file.U8(blend + 344)) << "numSamplers";
        EXPECT_EQ(c.blends, file.U8(blend + 342)) << "numBlends";
        EXPECT_EQ(c.parameters, file.U8(blend + 343)) << "numParameterDescs";
        EXPECT_LE(file.U8(blend + 340), 8u) << "numTexGens";
        EXPECT_LE(file.U8(blend + 341), 2u) << "numChans";
        EXPECT_LE(file.U8(blend + 345), 8u) << "numUVModifiers";
        // No rim light: the attribute is the graphics library's "none" (GX_VA_NULL, 255).
        if (file.U32(blend + 308) == 4)
        {
            EXPECT_EQ(255u, file.U32(blend + 304)) << "rimLightAttr";
        }
        // The texture name starts at +24 and its 64 bytes reach exactly to the end of the 88-byte
        // record.
        const size_t samplers = file.Take(88ull * c.samplers, "samplers");
        for (uint32_t i = 0; i < c.samplers; ++i)
        {
            bool named = false;
            for (size_t k = 0; k < 64 && !named; ++k)
                named = file.U8(samplers + 88 * i + 24 + k) == 0;
            EXPECT_TRUE(named) << "sampler " << i << "'s texture name";
        }
        const size_t stages = file.Take(108ull * c.blends, "stages");
        // The first word of a stage is its own index, so stages written out of order are caught.
        for (uint32_t i = 0; i < c.blends; ++i)
            EXPECT_EQ(i, file.U32(stages + 108 * i)) << "tevStage of stage " << i;
        // A block of fixed size, present even when numUVModifiers is 0.
        file.Take(480, "UV modifiers");
        file.Take(48ull * c.parameters, "parameters");
        EXPECT_TRUE(file.UsedUp()) << file.GetAt() << " of " << file.GetSize();
        // For Rock.material the blocks are 352 + 88 + 108 + 480 + 48 = 1076 bytes, and the 80 of
        // the header make a file of 1156.
        EXPECT_EQ(file.GetSize(), 80u + totalSize) << "totalSize";
    }
}
} // namespace
