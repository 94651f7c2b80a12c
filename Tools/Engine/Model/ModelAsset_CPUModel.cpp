// The CPU copy of a model's triangles, decoded from the display lists the graphics processor draws.
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Model/CPUModel.h"
#include "Tools/Engine/Model/ModelAsset.h"

#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

namespace
{
// The mask drops the low three bits of a group's opcode byte, so 0x93 still reads as Triangles
// (0x90). The header is that byte and a two-byte vertex count.
enum
{
    PrimitiveMask = 0x98,
    Triangles = 0x90,
    TriangleStrip = 0x98,
    GroupHeaderSize = 3,
};

/// The arrays of one surface as decoding reads them.
struct SurfaceArrays
{
    const ShaderSurface::VertexDesc* pDesc[4];
    const u8* pData[4];
};

enum Slot
{
    Slot_Position,
    Slot_Normal,
    Slot_UV,
    Slot_Count,
};

// An index size of 3 is the two-byte form; every other value counts as one byte. The vertex size
// and the reading steps in WalkDisplayLists both come from here, so they cannot disagree.
unsigned int IndexBytes(const ShaderSurface::VertexDesc& desc)
{
    return desc.indexSize == 3 ? 2 : 1;
}

// Display lists keep the file's byte order, so the bytes 0x01 0x02 give 258 on any host.
unsigned int ReadIndex(const u8* p, unsigned int bytes)
{
    return bytes == 2 ? Endian::ReadBigU16(p) : p[0];
}

/// Decodes `count` components of entry `index` into `pOut`; a type it does not know, or an entry
/// outside the array, leaves `pOut` as it was.
void DecodeEntry(const ShaderSurface::VertexDesc& desc, const u8* pArray, unsigned int index, int count, float* pOut)
{
    unsigned int size = desc.vertexType == 4 ? 4 : (desc.vertexType >= 2 ? 2 : 1);
    if (!pArray || desc.vertexType > 4)
        return;
    // Worked out in 64 bits so that a large index times the stride cannot wrap round and pass the
    // check below. With a stride of 12 and three floats in a 120-byte array, entry 9 ends exactly
    // at 120 and passes; entry 10 fails.
    u64 offset = u64(index) * desc.stride;
    bool inside = offset + u64(size) * count <= desc.bufferSize;
    VQASSERT(inside, "Vertex index %u lies outside an array of %u bytes", index, desc.bufferSize);
    if (!inside)
        return;
    const u8* p = pArray + offset;
    // Fixed-point scale: with 8 fraction bits a stored 384 becomes 1.5. The mask keeps the shift
    // below the width of the type. Floats take the default case and are not scaled.
    float scale = 1.0f / static_cast<float>(1u << (desc.fractionBits & 31));
    for (int c = 0; c < count; ++c, p += size)
    {
        switch (desc.vertexType)
        {
        case 0:
            pOut[c] = p[0] * scale;
            break;
        case 1:
            pOut[c] = static_cast<s8>(p[0]) * scale;
            break;
        case 2:
        {
            u16 v;
            // Copied bytewise because nothing here guarantees alignment. There is no swap, unlike
            // for indices, since the arrays are already in host order.
            std::memcpy(&v, p, 2);
            pOut[c] = v * scale;
            break;
        }
        case 3:
        {
            s16 v;
            std::memcpy(&v, p, 2);
            pOut[c] = v * scale;
            break;
        }
        default:
            std::memcpy(&pOut[c], p, 4);
            break;
        }
    }
}
} // namespace

// Runs once without a model to size it and once with one to fill it. Both passes apply the same
// group checks, so the number returned by the first matches the triangles the second produces.
int ModelAsset::WalkDisplayLists(CPUModel* pModel, bool wantNormals)
{
    int triangle = 0;
    // Lives across all surfaces: an attribute that is missing or fails to decode keeps the value
    // of the vertex before it, or zero at the start.
    ModelAsset::Vertex vertex = {};
    for (unsigned int s = 0; s < m_NumSurfaces; ++s)
    {
        const ModelSurface& surface = m_pSurfaces[s];
        const ShaderSurface::VertexDesc *pPosDesc, *pNrmDesc, *pCol0Desc, *pCol1Desc, *pUVDesc, *pUV1Desc;
        const void *pPositions, *pNormals, *pColors, *pUVs, *pUV1s;
        surface.GetPositions(&pPosDesc, &pPositions);
        surface.GetNormals(&pNrmDesc, &pNormals);
        surface.GetColor0(&pCol0Desc, &pColors);
        surface.GetColor1(&pCol1Desc, &pColors);
        surface.GetUV0s(&pUVDesc, &pUVs);
        surface.GetUV1s(&pUV1Desc, &pUV1s);
        const bool hasNormals = pNormals != nullptr;
        VQASSERT(!pModel || hasNormals || !wantNormals,
                 "GenerateCPUModel wants to generate vertex normals but there are none on '%s'!", GetName());
        // GetUV1s falls back to the first set, so equal pointers mean the vertices carry no second
        // index.
        const bool hasUV1 = pUV1s != pUVs;
        for (unsigned int i = 0; i < surface.GetNumSubSurfaces(); ++i)
        {
            const SubSurface* pSub = surface.GetModelSubSurface(i);
            const unsigned int positionBytes = IndexBytes(*pPosDesc);
            // Must follow the order and conditions of the reads in the vertex loop. With GPU
            // bones, two-byte position, normal and UV indices, a one-byte colour and no second
            // colour or UV set, a vertex takes 2 + 2 + 2 + 1 + 2 = 9 bytes.
            const unsigned int vertexBytes = (pSub->m_NumGpuBones ? 2 : 0) + positionBytes +
                                             (hasNormals ? IndexBytes(*pNrmDesc) : 0) + IndexBytes(*pCol0Desc) +
                                             (pCol1Desc->bufferSize ? IndexBytes(*pCol1Desc) : 0) +
                                             IndexBytes(*pUVDesc) + (hasUV1 ? IndexBytes(*pUV1Desc) : 0);
            const u8* pGroup = static_cast<const u8*>(pSub->m_pDisplayList);
            for (unsigned int g = 0; g < pSub->m_NumGroups; ++g)
            {
                const unsigned int groupSize = pSub->m_pGroups[g];
                // An empty group is given primitive 0, so its bytes are not touched and it falls
                // into the skip below.
                const u8 primitive = groupSize ? pGroup[0] & PrimitiveMask : 0;
                const bool known = primitive == Triangles || primitive == TriangleStrip;
                // Both walks meet the same groups: only the counting one reports them.
                VQASSERT(known || pModel, "Model sub surface is of an unknown primitive type!");
                if (!known || groupSize < GroupHeaderSize)
                {
                    pGroup += groupSize;
                    continue;
                }
                const unsigned int count = Endian::ReadBigU16(pGroup + 1);
                // A group may be longer than its vertices need: 20 vertices of 9 bytes take 183
                // bytes and fit in 192. A group that is too short ends the walk for the whole
                // model, at the same point in both passes.
                const bool fits = GroupHeaderSize + u64(count) * vertexBytes <= groupSize;
                VQASSERT(fits || pModel, "Display list group of %u vertices of %u bytes runs past its %u bytes", count,
                         vertexBytes, groupSize);
                if (!fits)
                    return triangle;
                // Counting needs only the header: seven vertices of a triangle list make 2
                // triangles, five of a strip make 3.
                if (!pModel)
                {
                    // A strip of fewer than three vertices makes no triangle.
                    triangle += primitive == Triangles ? int(count / 3) : (count >= 3 ? int(count - 2) : 0);
                    pGroup += groupSize;
                    continue;
                }
                // Reset for each group, so a strip never joins on to the end of the one before.
                ModelAsset::Vertex corners[3] = {}, before = {}, previous = {};
                const u8* p = pGroup + GroupHeaderSize;
                for (unsigned int k = 0; k < count; ++k)
                {
                    if (pSub->m_NumGpuBones)
                        p += 2;
                    unsigned int index = ReadIndex(p, positionBytes);
                    p += positionBytes;
                    DecodeEntry(*pPosDesc, static_cast<const u8*>(pPositions), index, 3, &vertex.position.x);
                    if (hasNormals)
                    {
                        index = ReadIndex(p, IndexBytes(*pNrmDesc));
                        p += IndexBytes(*pNrmDesc);
                        DecodeEntry(*pNrmDesc, static_cast<const u8*>(pNormals), index, 3, &vertex.normal.x);
                    }
                    // Colours are stepped over only to reach the UV index; the CPU copy takes
                    // none.
                    p += IndexBytes(*pCol0Desc);
                    if (pCol1Desc->bufferSize)
                        p += IndexBytes(*pCol1Desc);
                    index = ReadIndex(p, IndexBytes(*pUVDesc));
                    p += IndexBytes(*pUVDesc);
                    DecodeEntry(*pUVDesc, static_cast<const u8*>(pUVs), index, 2, &vertex.uv.x);
                    if (hasUV1)
                        p += IndexBytes(*pUV1Desc);

                    if (primitive == Triangles)
                    {
                        corners[k % 3] = vertex;
                        if (k % 3 != 2)
                            continue;
                    }
                    else
                    {
                        // Odd vertices take the remembered pair the other way round, so every
                        // triangle of the strip keeps one winding.
                        const bool make = k >= 2;
                        if (make)
                        {
                            // Vertex 2 gives (v0, v1, v2). At vertex 3 the pair is v1 and v2,
                            // taken as (v2, v1, v3).
                            corners[0] = k % 2 ? previous : before;
                            corners[1] = k % 2 ? before : previous;
                            corners[2] = vertex;
                        }
                        // The older vertex has to be moved down before the newer one overwrites
                        // it.
                        before = previous;
                        previous = vertex;
                        if (!make)
                            continue;
                    }
                    if (triangle < pModel->GetNumTriangles())
                    {
                        for (int c = 0; c < 3; ++c)
                            pModel->SetVertex(triangle, c, corners[c].position, corners[c].normal, corners[c].uv);
                        // The surface index serves as the material id, which painting later uses
                        // to pick the texture handle.
                        pModel->SetMaterialID(triangle, static_cast<u8>(s));
                    }
                    ++triangle;
                }
                pGroup += groupSize;
            }
        }
    }
    return triangle;
}

// The first call decides the flags; while a CPU copy exists, later calls change nothing, whatever
// they ask for.
void ModelAsset::GenerateCPUModel(int flags)
{
    if (m_pCPUModel)
        return;
    int numTriangles = WalkDisplayLists(nullptr, false);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pCPUModel = new CPUModel(numTriangles, flags);
    WalkDisplayLists(m_pCPUModel, (flags & CPUModel::ALLOCATE_VERTEX_NORMALS) != 0);
    // Sorting comes before the normals and edge faces so that those are built on the final
    // triangle order.
    if (flags & CPUModel::ALLOCATE_MATERIAL_IDS)
        m_pCPUModel->SortTrianglesByMaterialID();
    if (flags & CPUModel::ALLOCATE_TRIANGLE_NORMALS)
        m_pCPUModel->BuildTriangleNormals();
    if (flags & CPUModel::ALLOCATE_EDGE_FACES)
        m_pCPUModel->BuildEdgeFaces();
}
