/*
 * Reads a big-endian binary model from a stream into memory that the Wii graphics hardware can
 * draw from, and sums skinning matrices for it. ModelAsset::Load takes the header, then LoadBody
 * takes the bones, all surface descriptions, each surface's own data and last the global GPU
 * bones, strictly in that order because the stream is only read forward. Every read goes through
 * ModelStream, which keeps a budget of the bytes left, so a size is checked before it is trusted.
 * A failure travels up as false: a surface empties itself, and Load then drops all surfaces and
 * global bones. At draw time ComputeGpuMatrices combines a surface's bone indices with global
 * matrices supplied by the caller.
 */
#include "Tools/Engine/Model/ModelAsset.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/CPUModel.h"
#include "Tools/Engine/Model/GpuSurfaceSkin.h"
#include "Tools/Engine/Render/Octree.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

static Resource::DefaultSerializer<ModelAsset> s_ModelSerializer("ModelAsset");

VQ_DEFINE_RESOURCE_TYPE(ModelAsset, "ModelAsset", "Asset", &s_ModelSerializer)

namespace
{
float F32(const u8* p, u32 offset)
{
    return Endian::ReadBigF32(p + offset);
}

void ParseMatrix(const u8* p, Matrix* pOut)
{
    // The file stores three rows of four floats, 48 bytes in all, row by row. Row 1, column 2 is
    // therefore at 16 * 1 + 4 * 2 = 24.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            pOut->matrix[r][c] = F32(p, 16 * r + 4 * c);
}

// The graphics library's enums hold only their own values: a file's other values become the "none"
// value of each, which no array or list matches.
GXAttr ToAttr(u32 v)
{
    return v < GX_VA_MAX_ATTR ? static_cast<GXAttr>(v) : GX_VA_NULL;
}

GXAttrType ToAttrType(u32 v)
{
    return v <= GX_INDEX16 ? static_cast<GXAttrType>(v) : GX_NONE;
}

GXCompCnt ToCompCnt(u32 v)
{
    return v <= GX_NRM_NBT3 ? static_cast<GXCompCnt>(v) : GX_POS_XY;
}

GXCompType ToCompType(u32 v)
{
    // GX_RGBA8 is the highest value because numeric and colour formats share one enum. The
    // fallback GX_U8 counts as one byte in ComponentSize, so an array of unknown type is left
    // unswapped.
    return v <= GX_RGBA8 ? static_cast<GXCompType>(v) : GX_U8;
}

void ParseVertexDesc(const u8* p, ShaderSurface::VertexDesc* pOut)
{
    // The record is 12 bytes: two big-endian words, then four single bytes that need no byte order
    // conversion. ParseDesc steps by this size.
    pOut->bufferSize = Endian::ReadBigU32(p);
    pOut->attr = ToAttr(Endian::ReadBigU32(p + 4));
    pOut->indexSize = p[8];
    pOut->fractionBits = p[9];
    pOut->vertexType = p[10];
    pOut->stride = p[11];
}

// Allocates at least one byte, so null means only that memory ran out and an empty array still
// gets a real pointer. The caller owns the block and gives it back with VQfree.
void* AllocArray(u64 size)
{
    VQSetMemoryInfo(__FILE__, __LINE__);
    return VQmalloc(static_cast<unsigned long>(size ? size : 1), __FILE__, __LINE__);
}

bool Aligned(const void* p)
{
    // 32 bytes is the console's cache line. Display lists must start on such a boundary, and cache
    // write-back works in whole lines.
    return reinterpret_cast<uintptr_t>(p) % 32 == 0;
}

/// Bytes of one component of a vertex array of that type.
unsigned int ComponentSize(u32 type)
{
    // Byte and packed colour formats fall to the default of 1, which SwapArraysToHost takes to
    // mean that there is nothing to swap.
    switch (type)
    {
    case GX_U16:
    case GX_S16:
        return 2;
    case GX_F32:
        return 4;
    default:
        return 1;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------------

ModelStream::ModelStream(IInputStream* pStream) : m_pStream(pStream), m_Remaining(-1)
{
    // A negative length means the stream cannot tell its size: m_Remaining stays -1 and the budget
    // check is off. A null stream counts as empty, so a read of one byte or more is refused before
    // the pointer is used.
    int length = pStream ? pStream->GetLength() : 0;
    if (!pStream || length >= 0)
        m_Remaining = pStream ? length : 0;
}

// Called before allocations as well as from Read, so an absurd size in the file is refused before
// memory is asked for. With an unknown length it answers true, and only the short read test in
// Read catches a truncated file.
bool ModelStream::Holds(u64 size, const char* pWhat) const
{
    bool fits = m_Remaining < 0 || size <= static_cast<u64>(m_Remaining);
    VQASSERT(fits, "Model %s needs %llu bytes but the stream holds %lld", pWhat, static_cast<unsigned long long>(size),
             static_cast<long long>(m_Remaining));
    return fits;
}

bool ModelStream::Read(void* pBuffer, u64 size, const char* pWhat)
{
    // An empty read succeeds without touching the stream or the buffer, so callers may pass the
    // null data() of an empty vector.
    if (size == 0)
        return true;
    // The stream takes its count as an int, so anything above 0x7FFFFFFF would turn negative in
    // the cast below.
    if (!Holds(size, pWhat) || size > 0x7FFFFFFF)
        return false;
    int got = m_pStream->Read(pBuffer, static_cast<int>(size));
    // The budget drops by what really arrived, not by what was asked for; a negative result counts
    // as nothing read.
    if (m_Remaining >= 0)
        m_Remaining -= got > 0 ? got : 0;
    VQASSERT(got == static_cast<int>(size), "Model %s needs %llu bytes but the stream gave %d", pWhat,
             static_cast<unsigned long long>(size), got);
    return got == static_cast<int>(size);
}

// ---------------------------------------------------------------------------------------------------

ModelSurface::ModelSurface()
    : m_Center(0, 0, 0), m_Half(0, 0, 0), m_Radius(0), m_RealCenter(0, 0, 0), m_RealHalf(0, 0, 0), m_RealRadius(0),
      m_pSubSurfaces(nullptr), m_pGpuBones(nullptr), m_pDisplayListBlock(nullptr), m_NumSubSurfaces(0),
      m_NumGpuBones(0), m_pSearchHierarchy(nullptr), m_PositionDesc(), m_NBTDesc(), m_UV0Desc(), m_UV1Desc(),
      m_Color0Desc(), m_Color1Desc(), m_pVertexDesc(nullptr), m_pVertexFormat(nullptr), m_VertexDescSize(0),
      m_VertexFormatSize(0), m_pNBTs(nullptr), m_pColors(nullptr), m_pPositions(nullptr), m_pUV0s(nullptr),
      m_pUV1s(nullptr)
{
}

ModelSurface::~ModelSurface()
{
    Unload();
}

void ModelSurface::ParseDesc(const u8* p, SurfaceDesc* pOut)
{
    // Six vertex descriptions of 12 bytes fill bytes 0 to 71, six floats follow up to 95, then
    // four 16-bit counts up to 103 and the record's own size in byte 104.
    ParseVertexDesc(p + 0, &pOut->positionDesc);
    ParseVertexDesc(p + 12, &pOut->nbtDesc);
    ParseVertexDesc(p + 24, &pOut->color0Desc);
    ParseVertexDesc(p + 36, &pOut->color1Desc);
    ParseVertexDesc(p + 48, &pOut->uv0Desc);
    ParseVertexDesc(p + 60, &pOut->uv1Desc);
    pOut->center.Set(F32(p, 72), F32(p, 76), F32(p, 80));
    pOut->extents.Set(F32(p, 84), F32(p, 88), F32(p, 92));
    pOut->numSubSurfaces = Endian::ReadBigU16(p + 96);
    pOut->vertexFormatSize = Endian::ReadBigU16(p + 98);
    pOut->vertexDescSize = Endian::ReadBigU16(p + 100);
    pOut->numGpuBones = Endian::ReadBigU16(p + 102);
    pOut->mySize = p[104];
}

// Takes this surface's data from the stream's current position, so the sections below must stay in
// file order. Every failure runs Unload before returning false, which means each pointer must be
// in its member, with its count set, before the next step that can fail.
bool ModelSurface::Load(ModelStream* pStream, const SurfaceDesc& desc, unsigned int numGlobalGpuBones)
{
    Unload();
    AllocationScope scope(MemoryManager::Instance().GetCurrentHeap()->GetHeapID(), "ModelSurface");

    struct ArrayRead
    {
        // Marks arrays that get a pointer even when their size is 0. Normals and second UVs are
        // optional and stay null when absent, which is what GetUV1s tests for.
        const VertexDesc* pDesc;
        void** ppArray;
        bool always;
        const char* pName;
        const char* pAlignMessage;
    };
    // The table's order is the order of the arrays in the stream. The second colour has no entry
    // because it has no bytes of its own: GetColor1 pairs its description with this same colour
    // array.
    const ArrayRead arrays[] = {
        {&desc.positionDesc, &m_pPositions, true, "positions", "positions must be allocated on a 32 byte boundary"},
        {&desc.nbtDesc, &m_pNBTs, false, "normals", "normals must be allocated on a 32 byte boundary"},
        {&desc.color0Desc, &m_pColors, true, "colors", "colors must be allocated on a 32 byte boundary"},
        {&desc.uv0Desc, &m_pUV0s, true, "uvs", "uvs must be allocated on a 32 byte boundary"},
        {&desc.uv1Desc, &m_pUV1s, false, "second uvs", "uvs must be allocated on a 32 byte boundary"},
    };
    for (const ArrayRead& array : arrays)
    {
        u32 size = array.pDesc->bufferSize;
        if (!array.always && size == 0)
            continue;
        if (!pStream->Holds(size, array.pName))
            return Unload(), false;
        *array.ppArray = AllocArray(size);
        // The pointer is already in its member here, so Unload frees it if the read below fails.
        if (!*array.ppArray)
            return Unload(), false;
        VQASSERT(Aligned(*array.ppArray), "%s", array.pAlignMessage);
        if (!pStream->Read(*array.ppArray, size, array.pName))
            return Unload(), false;
    }

    m_PositionDesc = desc.positionDesc;
    m_NBTDesc = desc.nbtDesc;
    m_Color0Desc = desc.color0Desc;
    m_Color1Desc = desc.color1Desc;
    m_UV0Desc = desc.uv0Desc;
    m_UV1Desc = desc.uv1Desc;
    m_Center = desc.center;
    m_Half = desc.extents;
    m_Radius = Math::Magnitude(m_Half);
    m_VertexFormatSize = desc.vertexFormatSize;
    m_VertexDescSize = desc.vertexDescSize;

    // Sub-surfaces and their group sizes.
    u32 numSubSurfaces = desc.numSubSurfaces;
    // The product is formed in 64 bits and checked against the stream before the temporary buffer
    // is made.
    if (!pStream->Holds(u64(numSubSurfaces) * SubSurfaceDescSize, "sub-surfaces"))
        return Unload(), false;
    std::vector<u8> subDescs(size_t(numSubSurfaces) * SubSurfaceDescSize);
    if (!pStream->Read(subDescs.data(), subDescs.size(), "sub-surfaces"))
        return Unload(), false;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pSubSurfaces = new (std::nothrow) SubSurface[numSubSurfaces ? numSubSurfaces : 1];
    if (!m_pSubSurfaces)
        return Unload(), false;
    // From here Unload visits every sub-surface and frees its m_pGroups, including those not
    // parsed yet, so that pointer has to be null until it is allocated below.
    m_NumSubSurfaces = static_cast<u16>(numSubSurfaces);
    u64 displayListTotal = 0;
    for (u32 i = 0; i < numSubSurfaces; ++i)
    {
        const u8* p = subDescs.data() + i * SubSurfaceDescSize;
        SubSurface& sub = m_pSubSurfaces[i];
        // Each record holds two four-float vectors in its first 32 bytes, then the list size at
        // 32, the group count at 36 and the GPU bone count at 38.
        sub.m_Center.Set(F32(p, 0), F32(p, 4), F32(p, 8), F32(p, 12));
        sub.m_Extents.Set(F32(p, 16), F32(p, 20), F32(p, 24), F32(p, 28));
        sub.m_DisplayListSize = Endian::ReadBigU32(p + 32);
        u16 numGroups = Endian::ReadBigU16(p + 36);
        sub.m_NumGpuBones = p[38];
        // The lists sit end to end in one block, so each size must be a multiple of 32 to keep the
        // next start aligned. Sizes 64 and 96, for example, put the third list at offset 160.
        bool whole = sub.m_DisplayListSize % 32 == 0;
        VQASSERT(whole, "Display list size %u of sub-surface %u is not a multiple of %d", sub.m_DisplayListSize,
                 unsigned(i), 32);
        if (!whole || !pStream->Holds(u64(numGroups) * 4, "display list groups"))
            return Unload(), false;
        std::vector<u8> groupBytes(size_t(numGroups) * 4);
        if (!pStream->Read(groupBytes.data(), groupBytes.size(), "display list groups"))
            return Unload(), false;
        sub.m_pGroups = static_cast<unsigned int*>(AllocArray(u64(numGroups) * 4));
        if (!sub.m_pGroups)
            return Unload(), false;
        sub.m_NumGroups = numGroups;
        // Summed in 64 bits, so large group sizes cannot wrap round and slip under the list size
        // in the check below.
        u64 groupTotal = 0;
        for (u32 g = 0; g < numGroups; ++g)
        {
            sub.m_pGroups[g] = Endian::ReadBigU32(&groupBytes[g * 4]);
            groupTotal += sub.m_pGroups[g];
        }
        // A converter pads the last group to the list's 32-byte end with no-operation bytes, so groups
        // may end early; groups running past the list would have patching write beyond it.
        bool inside = groupTotal <= sub.m_DisplayListSize;
        VQASSERT(inside, "Display list groups add up to %llu bytes, more than its %u",
                 static_cast<unsigned long long>(groupTotal), sub.m_DisplayListSize);
        if (!inside)
            return Unload(), false;
        displayListTotal += sub.m_DisplayListSize;
    }

    // The display lists, called in place: big-endian as in the file.
    if (!pStream->Holds(displayListTotal, "display lists"))
        return Unload(), false;
    // One block holds the lists of all sub-surfaces. The sub-surfaces only point into it, so
    // Unload frees the block and never a single list.
    m_pDisplayListBlock = static_cast<u8*>(AllocArray(displayListTotal));
    if (!m_pDisplayListBlock)
        return Unload(), false;
    VQASSERT(Aligned(m_pDisplayListBlock), "display list must be allocated on a 32 byte boundary");
    if (!pStream->Read(m_pDisplayListBlock, displayListTotal, "display lists"))
        return Unload(), false;
    // The graphics processor fetches display lists from main memory and does not see the CPU's
    // data cache, so the bytes just read must be written back.
    DCStoreRangeNoSync(m_pDisplayListBlock, static_cast<u32>(displayListTotal));
    u8* pList = m_pDisplayListBlock;
    for (u32 i = 0; i < numSubSurfaces; ++i)
    {
        VQASSERT(Aligned(pList), "Display list must be on a 32 byte boundary");
        m_pSubSurfaces[i].m_pDisplayList = pList;
        pList += m_pSubSurfaces[i].m_DisplayListSize;
    }

    // GPU bones.
    if (desc.numGpuBones != 0)
    {
        u64 size = u64(desc.numGpuBones) * GpuBoneSize;
        std::vector<u8> bytes(size);
        if (!pStream->Read(bytes.data(), size, "GPU bones"))
            return Unload(), false;
        m_pGpuBones = static_cast<GpuBone*>(AllocArray(u64(desc.numGpuBones) * sizeof(GpuBone)));
        if (!m_pGpuBones)
            return Unload(), false;
        VQASSERT(Aligned(m_pGpuBones), "gpu bones must be allocated on a 32 byte boundary");
        m_NumGpuBones = desc.numGpuBones;
        for (u32 b = 0; b < m_NumGpuBones; ++b)
        {
            // Each bone is up to four signed 16-bit indices into the global table, with -1 ending
            // the list early.
            for (int k = 0; k < 4; ++k)
                m_pGpuBones[b].index[k] = static_cast<s16>(Endian::ReadBigU16(&bytes[b * GpuBoneSize + 2 * k]));
            // Only the indices the skinning sum reaches must lie inside the global table.
            for (int k = 0; k < 4; ++k)
            {
                s16 index = m_pGpuBones[b].index[k];
                // The first index is mandatory; a -1 ends the list only from the second on. With
                // {5, 9, -1, 300} the 5 and the 9 are checked and the 300 is never looked at, just
                // as ComputeSums never reads it.
                if (k > 0 && index == -1)
                    break;
                // The limit is the count from the model header, since the global table itself
                // comes after all surfaces in the stream and is not loaded yet.
                bool inside = index >= 0 && unsigned(index) < numGlobalGpuBones;
                VQASSERT(inside, "GPU bone index %d does not lie in the %u global GPU bones", int(index),
                         numGlobalGpuBones);
                if (!inside)
                    return Unload(), false;
            }
        }
        DCStoreRangeNoSync(m_pGpuBones, m_NumGpuBones * sizeof(GpuBone));
    }

    // Has to come before the swap, which looks up each array's component type in the format list
    // read here.
    if (!LoadLists(pStream))
        return Unload(), false;
    SwapArraysToHost();
    // Written back only after the swap, because the swap changes the arrays through the CPU cache.
    // Colours are not swapped but are drawn from memory too, so they are listed as well.
    const std::pair<void*, u32> stored[] = {{m_pPositions, m_PositionDesc.bufferSize},
                                            {m_pNBTs, m_NBTDesc.bufferSize},
                                            {m_pColors, m_Color0Desc.bufferSize},
                                            {m_pUV0s, m_UV0Desc.bufferSize},
                                            {m_pUV1s, m_UV1Desc.bufferSize}};
    for (const auto& array : stored)
        if (array.first)
            DCStoreRangeNoSync(array.first, array.second);
    return true;
}

// Reads the descriptor list, then the format list, and closes each with a GX_VA_NULL entry that
// the file does not contain. On failure it frees nothing itself: the pointers are members and
// Load's Unload releases them.
bool ModelSurface::LoadLists(ModelStream* pStream)
{
    const unsigned int sizes[] = {m_VertexDescSize, m_VertexFormatSize};
    const unsigned int entries[] = {VtxDescEntrySize, VtxFmtEntrySize};
    for (int list = 0; list < 2; ++list)
    {
        bool whole = sizes[list] % entries[list] == 0;
        VQASSERT(whole, "Vertex list of %u bytes is not whole %u-byte entries", sizes[list], entries[list]);
        // This limit keeps the reads below inside the fixed stack buffer.
        bool few = sizes[list] / entries[list] <= MaxListEntries;
        VQASSERT(few, "Vertex list of %u entries holds more than %d", sizes[list] / entries[list], int(MaxListEntries));
        if (!whole || !few)
            return false;
    }
    // Shared by both lists and sized for the wider one: format entries take 16 bytes, descriptor
    // entries 8.
    u8 bytes[MaxListEntries * VtxFmtEntrySize];
    unsigned int numDesc = m_VertexDescSize / VtxDescEntrySize;
    if (!pStream->Read(bytes, m_VertexDescSize, "vertex descriptor list"))
        return false;
    // One entry more than the file holds, for the terminator.
    m_pVertexDesc = static_cast<GXVtxDescList*>(AllocArray((numDesc + 1) * sizeof(GXVtxDescList)));
    if (!m_pVertexDesc)
        return false;
    for (unsigned int i = 0; i < numDesc; ++i)
    {
        m_pVertexDesc[i].attr = ToAttr(Endian::ReadBigU32(bytes + 8 * i));
        m_pVertexDesc[i].type = ToAttrType(Endian::ReadBigU32(bytes + 8 * i + 4));
    }
    // The graphics library takes no count with such a list and walks it until GX_VA_NULL.
    m_pVertexDesc[numDesc].attr = GX_VA_NULL;
    m_pVertexDesc[numDesc].type = GX_NONE;

    unsigned int numFmt = m_VertexFormatSize / VtxFmtEntrySize;
    if (!pStream->Read(bytes, m_VertexFormatSize, "vertex format list"))
        return false;
    m_pVertexFormat = static_cast<GXVtxAttrFmtList*>(AllocArray((numFmt + 1) * sizeof(GXVtxAttrFmtList)));
    if (!m_pVertexFormat)
        return false;
    for (unsigned int i = 0; i < numFmt; ++i)
    {
        const u8* p = bytes + 16 * i;
        m_pVertexFormat[i].attr = ToAttr(Endian::ReadBigU32(p));
        m_pVertexFormat[i].cnt = ToCompCnt(Endian::ReadBigU32(p + 4));
        m_pVertexFormat[i].type = ToCompType(Endian::ReadBigU32(p + 8));
        m_pVertexFormat[i].frac = p[12];
    }
    // Only the attribute ends the list; the other three fields just get defined values.
    m_pVertexFormat[numFmt].attr = GX_VA_NULL;
    m_pVertexFormat[numFmt].cnt = GX_POS_XYZ;
    m_pVertexFormat[numFmt].type = GX_F32;
    m_pVertexFormat[numFmt].frac = 0;
    return true;
}

// Converts the multi-byte components of positions, normals and both UV sets from big-endian to the
// CPU's order, in place. It must run once per load, as a second pass would swap them back on a
// little-endian CPU. Colours are left in file order.
void ModelSurface::SwapArraysToHost()
{
    struct Swap
    {
        const VertexDesc* pDesc;
        void* pArray;
    };
    const Swap swaps[] = {
        {&m_PositionDesc, m_pPositions}, {&m_NBTDesc, m_pNBTs}, {&m_UV0Desc, m_pUV0s}, {&m_UV1Desc, m_pUV1s}};
    for (const Swap& swap : swaps)
    {
        // Optional arrays may be null, and a stride of 0 would divide by zero below.
        if (!swap.pArray || swap.pDesc->stride == 0)
            continue;
        // The component type comes from the format list; the description's own type stands in when
        // the list does not name the attribute.
        u32 type = swap.pDesc->vertexType;
        // The count comes from the file size of the list, so the added terminator is not visited:
        // 32 bytes give 2 entries. If an attribute appears twice, the last entry decides.
        for (unsigned int i = 0; i < m_VertexFormatSize / VtxFmtEntrySize; ++i)
            if (m_pVertexFormat[i].attr == swap.pDesc->attr)
                type = m_pVertexFormat[i].type;
        unsigned int size = ComponentSize(type);
        if (size == 1)
            continue;
        u8* pBytes = static_cast<u8*>(swap.pArray);
        unsigned int stride = swap.pDesc->stride;
        // A stride of 12 with 4-byte floats gives 3 components per element. Only whole elements
        // are converted: a 64-byte buffer with stride 12 has 5 elements, and its last 4 bytes stay
        // as they were.
        unsigned int perElement = stride / size;
        for (u32 element = 0; element < swap.pDesc->bufferSize / stride; ++element)
        {
            u8* p = pBytes + element * stride;
            for (unsigned int c = 0; c < perElement; ++c, p += size)
            {
                if (size == 2)
                {
                    // The value is read completely before it is written over its own bytes.
                    // Copying with memcpy avoids accessing the byte array through a wider pointer
                    // type.
                    u16 v = Endian::ReadBigU16(p);
                    std::memcpy(p, &v, 2);
                }
                else
                {
                    u32 v = Endian::ReadBigU32(p);
                    std::memcpy(p, &v, 4);
                }
            }
        }
    }
}

// Works at any stage of loading and may be repeated, since pointers go back to null and counts to
// 0. The bounds and the vertex descriptions keep their values, so after this the getters give the
// old description with null data.
void ModelSurface::Unload()
{
    delete m_pSearchHierarchy;
    m_pSearchHierarchy = nullptr;
    if (m_pSubSurfaces)
    {
        // The group arrays belong to the sub-surfaces and must go first, while the array and its
        // count are still valid.
        for (u32 i = 0; i < m_NumSubSurfaces; ++i)
            VQfree(m_pSubSurfaces[i].m_pGroups);
        delete[] m_pSubSurfaces;
    }
    m_pSubSurfaces = nullptr;
    VQfree(m_pDisplayListBlock);
    VQfree(m_pVertexDesc);
    VQfree(m_pVertexFormat);
    VQfree(m_pGpuBones);
    for (void** pp : {&m_pPositions, &m_pNBTs, &m_pColors, &m_pUV0s, &m_pUV1s})
    {
        VQfree(*pp);
        *pp = nullptr;
    }
    m_pDisplayListBlock = nullptr;
    m_pVertexDesc = nullptr;
    m_pVertexFormat = nullptr;
    m_pGpuBones = nullptr;
    m_NumSubSurfaces = 0;
    m_NumGpuBones = 0;
    m_VertexDescSize = 0;
    m_VertexFormatSize = 0;
}

void ModelSurface::GetBoundingBox(Vector* pCenter, Vector* pHalf) const
{
    *pCenter = m_Center;
    *pHalf = m_Half;
}

// Without a normal transform the normal matrices come from the same sums as the position matrices.
void ModelSurface::ComputeGpuMatrices(GpuSurfaceSkin* pSkin, const Matrix* pGlobalGpuBones) const
{
    ComputeSums(pSkin, nullptr, pGlobalGpuBones);
}

void ModelSurface::ComputeGpuMatrices(GpuSurfaceSkin* pSkin, const Matrix& normalTransform,
                                      const Matrix* pGlobalGpuBones) const
{
    ComputeSums(pSkin, &normalTransform, pGlobalGpuBones);
}

// Each GPU bone becomes the plain sum of the global matrices its indices name: {5, 9, -1, -1}
// gives matrix 5 plus matrix 9. No weight is applied here, so weights must already be in the
// matrices passed in. The skin's two arrays need room for m_NumGpuBones entries each, and
// pGlobalGpuBones must cover the count the indices were checked against in Load.
void ModelSurface::ComputeSums(GpuSurfaceSkin* pSkin, const Matrix* pNormalTransform,
                               const Matrix* pGlobalGpuBones) const
{
    ProfilerTimer_Scope timer("Compute Skinning");
    std::memset(pSkin->pGpuPosMatrices, 0, sizeof(Matrix) * m_NumGpuBones);
    std::memset(pSkin->pGpuNrmMatrices, 0, sizeof(NormalMatrix) * m_NumGpuBones);
    for (u32 i = 0; i < m_NumGpuBones; ++i)
    {
        const s16* index = m_pGpuBones[i].index;
        Matrix sum = pGlobalGpuBones[index[0]];
        // The first matrix is always taken, and the loop ends at the first -1 or after four.
        for (int k = 1; k < 4 && index[k] != -1; ++k)
            Math::Add(&sum, sum, pGlobalGpuBones[index[k]]);
        // Stored before the normal transform is applied, which must affect normals only.
        pSkin->pGpuPosMatrices[i] = sum;
        if (pNormalTransform)
        {
            Matrix transformed;
            Math::Multiply(&transformed, sum, *pNormalTransform);
            sum = transformed;
        }
        // Only the 3x3 part is kept, because normals are directions and the translation column
        // must not move them.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                pSkin->pGpuNrmMatrices[i].m[r][c] = sum.matrix[r][c];
    }
    DCStoreRangeNoSync(pSkin->pGpuPosMatrices, sizeof(Matrix) * m_NumGpuBones);
    DCStoreRangeNoSync(pSkin->pGpuNrmMatrices, sizeof(NormalMatrix) * m_NumGpuBones);
    // The two write-backs above return without waiting for memory, so the vertex manager is told
    // that a sync is still due.
    WiiVertexManager::Instance()->NeedsPPCSync();
}

void ModelSurface::GetNormals(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_NBTDesc;
    *ppData = m_pNBTs;
}

void ModelSurface::GetPositions(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_PositionDesc;
    *ppData = m_pPositions;
}

void ModelSurface::GetUV0s(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_UV0Desc;
    *ppData = m_pUV0s;
}

void ModelSurface::GetUV1s(const VertexDesc** ppDesc, const void** ppData) const
{
    // A surface without second UVs offers its first set. Description and data are swapped
    // together, so the stride always fits the array.
    if (!m_pUV1s)
        return GetUV0s(ppDesc, ppData);
    *ppDesc = &m_UV1Desc;
    *ppData = m_pUV1s;
}

void ModelSurface::GetColor0(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_Color0Desc;
    *ppData = m_pColors;
}

// Both colour sets read the same array, each through its own description.
void ModelSurface::GetColor1(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_Color1Desc;
    *ppData = m_pColors;
}

ShaderSubSurface* ModelSurface::GetWriteableSubSurface(unsigned int index)
{
    return index < m_NumSubSurfaces ? &m_pSubSurfaces[index] : nullptr;
}

const ShaderSubSurface* ModelSurface::GetSubSurface(unsigned int index) const
{
    return index < m_NumSubSurfaces ? &m_pSubSurfaces[index] : nullptr;
}

// ---------------------------------------------------------------------------------------------------

void ModelAsset::Rig::Create(u16 numBones)
{
    // Releases an earlier rig first, so Create can be called again.
    Destroy();
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pBones = new (std::nothrow) Bone[numBones ? numBones : 1];
    // If the allocation fails the count stays 0 and the rig behaves as one without bones, so
    // LoadBody's parsing loop does not run.
    m_NumBones = m_pBones ? numBones : 0;
    if (m_NumBones)
        m_BoneLookup.Init(m_NumBones, m_NumBones, 0.75f);
}

// Has to be called after the bone names are filled in, as it takes the names as they are now.
// Clearing first drops names from an earlier call.
void ModelAsset::Rig::CreateBoneLookup()
{
    if (m_NumBones == 0)
        return;
    m_BoneLookup.Clear();
    for (u16 i = 0; i < m_NumBones; ++i)
        m_BoneLookup.Add(m_pBones[i].name, static_cast<s16>(i));
}

s16 ModelAsset::Rig::GetBoneIndex(const char* pName) const
{
    s16 index = -1;
    // The count is tested first because Create sets up the lookup only for a rig with bones. An
    // unknown name also gives -1.
    if (m_NumBones == 0 || !m_BoneLookup.Get(pName, &index))
        return -1;
    return index;
}

void ModelAsset::Rig::Destroy()
{
    delete[] m_pBones;
    m_pBones = nullptr;
    m_BoneLookup.UnInit();
    m_NumBones = 0;
}

ModelAsset::ModelAsset()
    : m_BoundingBoxCenter(0, 0, 0), m_BoundingBoxHalf(0, 0, 0), m_BoundingRadius(0), m_RealBoundingBoxCenter(0, 0, 0),
      m_RealBoundingBoxHalf(0, 0, 0), m_RealBoundingRadius(0), m_NumSurfaces(0), m_pSurfaces(nullptr),
      m_NumGlobalGpuBones(0), m_pGlobalGpuBones(nullptr), m_pCPUModel(nullptr)
{
}

ModelAsset::~ModelAsset()
{
    Clear();
}

void ModelAsset::Init(ObjectSerializer* pSerializer)
{
    // The base reads its part first; the model data is then taken from the same serializer's
    // stream.
    Asset::Init(pSerializer);
    Load(pSerializer->GetInputStream());
}

void ModelAsset::Load(IInputStream* pStream)
{
    // Makes loading over an already loaded model possible without leaking. The old bounds survive
    // until the header has been read, so a short header leaves them in place.
    Clear();
    ModelStream stream(pStream);
    u8 header[HeaderSize];
    if (!stream.Read(header, HeaderSize, "header"))
        return;
    VQASSERT(header[48] == FileId, "Invalid model file");
    VQASSERT(header[49] == FileVersion, "Invalid model version: %u when %u was expected", unsigned(header[49]),
             unsigned(FileVersion));
    VQASSERT(header[50] == HeaderSize,
             "ModelHeader struct size (%d) does not match what was written in the converter (%d)", int(HeaderSize),
             int(header[50]));
    m_BoundingBoxCenter.Set(F32(header, 0), F32(header, 4), F32(header, 8));
    m_BoundingBoxHalf.Set(F32(header, 12), F32(header, 16), F32(header, 20));
    // The radius is the length of the half size, the distance from the box centre to a corner: a
    // half size of (3, 4, 12) gives 13.
    m_BoundingRadius = Math::Magnitude(m_BoundingBoxHalf);
    m_RealBoundingBoxCenter.Set(F32(header, 24), F32(header, 28), F32(header, 32));
    m_RealBoundingBoxHalf.Set(F32(header, 36), F32(header, 40), F32(header, 44));
    m_RealBoundingRadius = Math::Magnitude(m_RealBoundingBoxHalf);
    if (!LoadBody(&stream, header[51], header[52], Endian::ReadBigU16(header + 54)))
    {
        // A refused model keeps its bounds and rig but draws nothing.
        delete[] m_pSurfaces;
        m_pSurfaces = nullptr;
        m_NumSurfaces = 0;
        VQfree(m_pGlobalGpuBones);
        m_pGlobalGpuBones = nullptr;
        m_NumGlobalGpuBones = 0;
    }
}

// Returns false at the first section that cannot be read or does not fit, leaving the surfaces and
// global bones half filled for Load to release.
bool ModelAsset::LoadBody(ModelStream* pStream, u8 numBones, u8 numSurfaces, u16 numGlobalGpuBones)
{
    if (numBones != 0)
    {
        std::vector<u8> bytes(size_t(numBones) * BoneSize);
        if (!pStream->Read(bytes.data(), bytes.size(), "bones"))
            return false;
        m_Rig.Create(numBones);
        for (unsigned int i = 0; i < m_Rig.GetNumBones(); ++i)
        {
            // A bone record is a 48-byte matrix, a 16-bit parent index and, from byte 50, a
            // fixed-size name field.
            const u8* p = bytes.data() + i * BoneSize;
            Bone& bone = m_Rig.GetBones()[i];
            ParseMatrix(p, &bone.matrix);
            bone.parentIndex = static_cast<s16>(Endian::ReadBigU16(p + 48));
            // The name is later used as a C string by the lookup, so its terminator must lie
            // inside the field before it is copied.
            const void* pEnd = std::memchr(p + 50, 0, BoneNameSize);
            VQASSERT(pEnd, "Bone %u's name does not end within %d bytes", i, int(BoneNameSize));
            // The remaining bones are unparsed and the lookup is not built, so the rig is dropped
            // whole.
            if (!pEnd)
                return m_Rig.Destroy(), false;
            std::memcpy(bone.name, p + 50, BoneNameSize);
        }
        m_Rig.CreateBoneLookup();
    }

    // The descriptions of all surfaces stand together ahead of any surface data, so they are
    // parsed up front and handed out one by one below.
    std::vector<u8> descBytes(size_t(numSurfaces) * ModelSurface::DescSize);
    if (!pStream->Read(descBytes.data(), descBytes.size(), "surface descriptions"))
        return false;
    std::vector<ModelSurface::SurfaceDesc> descs(numSurfaces);
    for (unsigned int i = 0; i < numSurfaces; ++i)
        ModelSurface::ParseDesc(descBytes.data() + i * ModelSurface::DescSize, &descs[i]);
    // Only the first description is checked, as the converter writes them all alike.
    VQASSERT(numSurfaces == 0 || descs[0].mySize == ModelSurface::DescSize,
             "SurfaceDesc struct size (%d) does not match what was written in the converter (%d)",
             int(ModelSurface::DescSize), int(numSurfaces ? descs[0].mySize : 0));

    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pSurfaces = new (std::nothrow) ModelSurface[numSurfaces ? numSurfaces : 1];
    if (!m_pSurfaces)
        return false;
    // Set before the loop, so it already counts surfaces that have not loaded. Load resets it
    // together with the array if one of them fails.
    m_NumSurfaces = numSurfaces;
    // Each surface starts reading where the previous one stopped, so none can be skipped or
    // reordered; one failure refuses the whole model.
    for (unsigned int i = 0; i < numSurfaces; ++i)
        if (!m_pSurfaces[i].Load(pStream, descs[i], numGlobalGpuBones))
            return false;

    if (numGlobalGpuBones != 0)
    {
        std::vector<u8> bytes(size_t(numGlobalGpuBones) * GlobalGpuBoneSize);
        if (!pStream->Read(bytes.data(), bytes.size(), "global GPU bones"))
            return false;
        m_pGlobalGpuBones = static_cast<GlobalGpuBone*>(AllocArray(u64(numGlobalGpuBones) * sizeof(GlobalGpuBone)));
        if (!m_pGlobalGpuBones)
            return false;
        m_NumGlobalGpuBones = numGlobalGpuBones;
        for (unsigned int i = 0; i < numGlobalGpuBones; ++i)
        {
            const u8* p = bytes.data() + i * GlobalGpuBoneSize;
            GlobalGpuBone& bone = m_pGlobalGpuBones[i];
            ParseMatrix(p, &bone.matrix);
            bone.boneWeight = F32(p, 48);
            bone.boneIndex = static_cast<s16>(Endian::ReadBigU16(p + 52));
            // A rig of 20 bones accepts 0 to 19. Without a rig every index is out of range, so a
            // model with global GPU bones must also have bones.
            bool inRig = bone.boneIndex >= 0 && bone.boneIndex < m_Rig.GetNumBones();
            VQASSERT(inRig, "Global GPU bone %u follows bone %d of a rig of %u", i, int(bone.boneIndex),
                     unsigned(m_Rig.GetNumBones()));
            if (!inRig)
                return false;
        }
    }
    return true;
}

// Shared by the destructor, Load and Uninit, and harmless to repeat because everything returns to
// null or 0. The bounding boxes and radii are not touched.
void ModelAsset::Clear()
{
    delete m_pCPUModel;
    m_pCPUModel = nullptr;
    VQfree(m_pGlobalGpuBones);
    m_pGlobalGpuBones = nullptr;
    m_NumGlobalGpuBones = 0;
    delete[] m_pSurfaces;
    m_pSurfaces = nullptr;
    m_NumSurfaces = 0;
    m_Rig.Destroy();
}

void ModelAsset::Uninit()
{
    // The model's own data goes before the base class is shut down.
    Clear();
    Resource::Uninit();
}
