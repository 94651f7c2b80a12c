/*
 * Turns a ModelBytes that the caller has filled in into the bytes of a model file, big-endian on
 * whatever host it runs. Build makes one pass over the shared buffer out: header, bones, a
 * descriptor for each surface, the surfaces' data, then the global bones. The descriptors give
 * sizes and counts of data that WriteSurface appends later, so the two must agree on the layout;
 * FormatEntries and Skinned supply the shared counts. A new attribute or field has to be added on
 * both sides together.
 */
#pragma once
// Writes model files (MkData's `model` command and the engine's tests): every array indexed by the
// vertex number with 16-bit indices, float or fixed-point positions, RGBA8 colours, and 32-byte
// padded display-list groups of triangles (0x90) or strips (0x98).
#include "Platform/Console/GX/GXTypes.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

struct ModelBytes
{
    struct Group
    {
        unsigned char opcode = 0; // 0x90 triangles, 0x98 strip
        std::vector<unsigned short> vertices;
        /// Per vertex, its matrix slot in the sub-surface (skinned sub-surfaces; empty: slot 0).
        std::vector<unsigned char> slots = {};
    };
    struct Sub
    {
        std::vector<Group> groups;
        // When nonzero, each vertex of the sub's groups starts with two matrix index bytes ahead
        // of its array indices.
        unsigned char gpuBoneCount = 0;
    };
    struct Surface
    {
        std::vector<float> positions; // xyz
        std::vector<float> normals;   // xyz, may be empty
        // Needed for each vertex: unlike normals and uv1, its index and its format entry are
        // written even when this is empty.
        std::vector<float> uv0;       // st
        std::vector<float> uv1;       // st, may be empty
        unsigned char positionType = GX_F32;
        // Used for positions only; a GX_F32 position is written unscaled.
        unsigned char fractionBits = 0;
        std::vector<Sub> subs;
        std::vector<std::array<short, 4>> gpuBones;
    };
    struct Bone
    {
        std::string name;
        // -1 goes out as 0xFFFF.
        short parent = -1;
        float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    };
    struct GlobalBone
    {
        float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        float weight = 1.0f;
        short bone = 0;
    };

    /// Drawing and tight bounds: centre xyz and half extents xyz, each.
    float box[12] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1};
    unsigned char version = 19;
    // Only a value to write: changing it does not change the 108 bytes that Build lays out, six
    // 12-byte Desc records, 24 bytes of box and 12 of counts and padding.
    unsigned char surfaceDescSize = 108;
    std::vector<Bone> bones;
    std::vector<Surface> surfaces;
    std::vector<GlobalBone> globalBones;

    // Build clears this first, so the same object can be changed and built again.
    std::vector<char> out;

    // The cast keeps the low eight bits, so callers can pass a shifted value unmasked: U16(0x1234)
    // appends 0x12, then 0x34.
    void U8(unsigned v) { out.push_back(static_cast<char>(v)); }
    void U16(unsigned v)
    {
        U8(v >> 8);
        U8(v);
    }
    void U32(unsigned v)
    {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    // Copies the bit pattern and sends it through U32 to get the byte order right: 1.0f becomes 3F
    // 80 00 00.
    void F32(float f)
    {
        unsigned v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Pad(size_t n) { out.insert(out.end(), n, 0); }
    void Floats(const float* p, int n)
    {
        for (int i = 0; i < n; ++i)
            F32(p[i]);
    }

    // Relies on the order of the GX component types: the 8-bit ones come before GX_U16 and GX_S16.
    // Not meant for colour formats, which have their own numbering.
    static unsigned ComponentBytes(unsigned type) { return type == GX_F32 ? 4 : (type >= GX_U16 ? 2 : 1); }

    // Twelve bytes for each array; size is the whole array in bytes, not a vertex count.
    void Desc(unsigned size, unsigned attr, unsigned fraction, unsigned type, unsigned stride)
    {
        U32(size);
        U32(attr);
        U8(3);
        U8(fraction);
        U8(type);
        U8(stride);
    }

    // Integer types store v * 2^fraction, cut toward zero: 1.5 with 8 fraction bits is 384, or 01
    // 80. The mask keeps the two's complement bits of negative values, so -0.5 becomes FF 80.
    // Values must fit the type after scaling, since nothing here clamps them.
    void Component(float v, unsigned type, unsigned fraction)
    {
        float scaled = v * static_cast<float>(1u << fraction);
        switch (type)
        {
        case GX_U8:
        case GX_S8:
            U8(static_cast<unsigned>(static_cast<int>(scaled)) & 0xFF);
            break;
        case GX_U16:
        case GX_S16:
            U16(static_cast<unsigned>(static_cast<int>(scaled)) & 0xFFFF);
            break;
        default:
            F32(v);
        }
    }

    std::vector<char> Build()
    {
        out.clear();
        Floats(box, 12);
        U8(0xAB);
        U8(version);
        // The twelve box floats take 48 bytes and the fields from 0xAB to the global bone count
        // take 8, which makes 56. Bone and surface counts have one byte each, so neither may pass
        // 255.
        U8(56);
        U8(static_cast<unsigned>(bones.size()));
        U8(static_cast<unsigned>(surfaces.size()));
        U8(0);
        U16(static_cast<unsigned>(globalBones.size()));
        for (const Bone& bone : bones)
        {
            Floats(bone.matrix, 12);
            U16(static_cast<unsigned short>(bone.parent));
            // Copying at most 63 characters into a zeroed buffer keeps a final zero; longer names
            // are cut. With its matrix, parent and padding a bone takes 48 + 2 + 64 + 14 = 128
            // bytes.
            char name[64] = {};
            std::strncpy(name, bone.name.c_str(), 63);
            out.insert(out.end(), name, name + 64);
            Pad(14);
        }
        for (const Surface& s : surfaces)
        {
            // Three components to a vertex: GX_S16 positions have a stride of 6, so ten vertices
            // take 60 bytes.
            unsigned posStride = 3 * ComponentBytes(s.positionType);
            Desc(static_cast<unsigned>(s.positions.size() / 3 * posStride), GX_VA_POS, s.fractionBits, s.positionType,
                 posStride);
            Desc(static_cast<unsigned>(s.normals.size() * 4), GX_VA_NRM, 0, GX_F32, 12);
            Desc(static_cast<unsigned>(s.positions.size() / 3 * 4), GX_VA_CLR0, 0, GX_RGBA8, 4);
            Desc(0, GX_VA_CLR1, 0, GX_RGBA8, 4);
            Desc(static_cast<unsigned>(s.uv0.size() * 4), GX_VA_TEX0, 0, GX_F32, 8);
            Desc(static_cast<unsigned>(s.uv1.size() * 4), GX_VA_TEX1, 0, GX_F32, 8);
            float surfaceBox[6] = {0, 0, 0, 1, 1, 1};
            Floats(surfaceBox, 6);
            U16(static_cast<unsigned>(s.subs.size()));
            // Byte sizes of the format and descriptor lists: 16 for a format entry and 8 for a
            // descriptor, plus the null entry and, when skinned, two matrix indices. An unskinned
            // surface with normals but no uv1 has 4 entries, giving 64 and 40.
            U16(16 * FormatEntries(s));
            U16(8 * (FormatEntries(s) + 1 + (Skinned(s) ? 2 : 0)));
            U16(static_cast<unsigned>(s.gpuBones.size()));
            U8(surfaceDescSize);
            Pad(3);
        }
        // A second loop, because the descriptors stand together ahead of the first surface's data.
        for (const Surface& s : surfaces)
            WriteSurface(s);
        for (const GlobalBone& bone : globalBones)
        {
            Floats(bone.matrix, 12);
            F32(bone.weight);
            U16(static_cast<unsigned short>(bone.bone));
            Pad(2);
        }
        return out;
    }

    // One sub with bones is enough to give the surface's descriptor list its matrix index entries.
    static bool Skinned(const Surface& s)
    {
        for (const Sub& sub : s.subs)
            if (sub.gpuBoneCount)
                return true;
        return false;
    }

    // Position, colour and uv0 always count; this must match present[] in WriteSurface.
    static unsigned FormatEntries(const Surface& s)
    {
        return 3 + (s.normals.empty() ? 0 : 1) + (s.uv1.empty() ? 0 : 1);
    }

    // Builds one padded list without touching out, so WriteSurface can call it once for the size
    // and again for the bytes. A triangle with position, colour and uv0 takes 3 + 3 * 6 = 21
    // bytes, padded to 32.
    std::vector<char> GroupBytes(const Surface& s, const Sub& sub, const Group& g) const
    {
        std::vector<char> bytes;
        auto u16 = [&bytes](unsigned v)
        {
            bytes.push_back(static_cast<char>(v >> 8));
            bytes.push_back(static_cast<char>(v));
        };
        bytes.push_back(static_cast<char>(g.opcode));
        u16(static_cast<unsigned>(g.vertices.size()));
        for (size_t i = 0; i < g.vertices.size(); ++i)
        {
            unsigned short v = g.vertices[i];
            if (sub.gpuBoneCount)
            {
                // The position-normal and first texture matrix of the vertex's slot.
                unsigned slot = i < g.slots.size() ? g.slots[i] : 0;
                // A matrix takes three rows of matrix memory, so slot 2 is index GX_PNMTX0 + 6.
                bytes.push_back(static_cast<char>(GX_PNMTX0 + 3 * slot));
                bytes.push_back(static_cast<char>(GX_TEXMTX0 + 3 * slot));
            }
            // The order of these indices must follow the descriptor list that WriteSurface writes.
            u16(v); // position
            if (!s.normals.empty())
                u16(v);
            u16(v); // colour
            u16(v); // uv0
            if (!s.uv1.empty())
                u16(v);
        }
        bytes.resize((bytes.size() + 31) & ~size_t(31), 0);
        return bytes;
    }

    void WriteSurface(const Surface& s)
    {
        for (float p : s.positions)
            Component(p, s.positionType, s.fractionBits);
        Floats(s.normals.data(), static_cast<int>(s.normals.size()));
        // Colours are made up here: adding the vertex number gives each vertex its own value,
        // 0x80402010, 0x80402011 and so on.
        for (size_t i = 0; i < s.positions.size() / 3; ++i)
            U32(0x80402010u + static_cast<unsigned>(i));
        Floats(s.uv0.data(), static_cast<int>(s.uv0.size()));
        Floats(s.uv1.data(), static_cast<int>(s.uv1.size()));
        std::vector<char> lists;
        for (const Sub& sub : s.subs)
        {
            unsigned total = 0;
            for (const Group& g : sub.groups)
                total += static_cast<unsigned>(GroupBytes(s, sub, g).size());
            float sphere[8] = {0, 0, 0, 0, 1, 1, 1, 0};
            Floats(sphere, 8);
            U32(total);
            U16(static_cast<unsigned>(sub.groups.size()));
            U8(sub.gpuBoneCount);
            U8(0);
        }
        // The list sizes go straight to out while the lists gather aside, so all sizes of the
        // surface come before the first list.
        for (const Sub& sub : s.subs)
            for (const Group& g : sub.groups)
            {
                std::vector<char> bytes = GroupBytes(s, sub, g);
                U32(static_cast<unsigned>(bytes.size()));
                lists.insert(lists.end(), bytes.begin(), bytes.end());
            }
        out.insert(out.end(), lists.begin(), lists.end());
        for (const auto& bone : s.gpuBones)
            for (short i : bone)
                U16(static_cast<unsigned short>(i));
        // Descriptor list, ending in a null entry, then the format list.
        if (Skinned(s))
            for (unsigned attr : {unsigned(GX_VA_PNMTXIDX), unsigned(GX_VA_TEX0MTXIDX)})
            {
                U32(attr);
                U32(GX_DIRECT);
            }
        unsigned attrs[] = {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0, GX_VA_TEX1};
        bool present[] = {true, !s.normals.empty(), true, true, !s.uv1.empty()};
        for (int i = 0; i < 5; ++i)
            if (present[i])
            {
                U32(attrs[i]);
                U32(GX_INDEX16);
            }
        U32(GX_VA_NULL);
        U32(GX_NONE);
        unsigned counts[] = {GX_POS_XYZ, GX_NRM_XYZ, GX_CLR_RGBA, GX_TEX_ST, GX_TEX_ST};
        unsigned types[] = {s.positionType, GX_F32, GX_RGBA8, GX_F32, GX_F32};
        for (int i = 0; i < 5; ++i)
            if (present[i])
            {
                U32(attrs[i]);
                U32(counts[i]);
                U32(types[i]);
                // Only positions can be fixed-point, so the other entries have no fraction bits.
                U8(i == 0 ? s.fractionBits : 0);
                Pad(3);
            }
    }
};
