/*
 * Turns a list of simulated particles into vertex arrays and a GX display list, then draws them
 * through a material. Create sizes the arrays once from the largest particle count; each update
 * refills them, either as one quad per particle or as a strip of vertex pairs, and Finish builds
 * the matching list and writes everything back to memory. Render touches no particle: it draws
 * what the last update left. The surface's vertex count links the stages, and an update that
 * yields nothing to show sets it to 0 so that Render returns early.
 */
#include "Tools/Engine/Render/ParticleSystem2DRenderer.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Model/ShaderSubSurface.h"
#include "Tools/Engine/Render/CartoonOutlining.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstdint>
#include <cstring>

namespace Effects
{
namespace
{
/// Squared lengths below this make no ribbon segment or direction.
const float kMinRibbonSegment = 0.002f;
/// A ribbon whose newest particle moves slower than this (squared) is not drawn.
const float kMinRibbonSpeed = 0.01f;

// Truncates rather than rounds: 1.0 gives 255 and 0.5 gives 127. Components must lie in 0 to 1,
// since the cast to u8 keeps only the low eight bits: 1.01 becomes 257 and then 1.
u8 ColorByte(float component)
{
    return static_cast<u8>(static_cast<int>(255.0f * component));
}

GXColor ToColor(const Vector& color)
{
    return GXColor{ColorByte(color.GetX()), ColorByte(color.GetY()), ColorByte(color.GetZ()), ColorByte(color.GetW())};
}

// Bytes reserved for a list: a 3-byte header plus 8 per vertex, rounded up to whole 32-byte
// blocks. InitializeSubSurface writes 6 per vertex, so four vertices reserve 64 bytes and use 27.
unsigned int DisplayListSize(unsigned int vertices)
{
    return ((vertices & 0x1FFFu) * 8u + 3u + 31u) & ~31u;
}

bool Aligned32(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 31u) == 0;
}

void SetDesc(ShaderSurface::VertexDesc* pDesc, u32 bufferSize, GXAttr attr, u32 vertexType, u32 stride)
{
    pDesc->bufferSize = bufferSize;
    pDesc->attr = attr;
    pDesc->indexSize = GX_INDEX16;
    pDesc->fractionBits = 0;
    pDesc->vertexType = vertexType;
    pDesc->stride = stride;
}

// High byte first, as the graphics processor reads it. Writing byte by byte also allows the odd
// offsets that follow the list's one-byte command.
void Put16(u8* p, unsigned int value)
{
    p[0] = static_cast<u8>(value >> 8);
    p[1] = static_cast<u8>(value);
}

/// The ribbon's across-vector for direction `d` in the view frame `system`.
Vector Side(const Vector& d, const Matrix& system, const Matrix& quarterTurn, const Vector& up, const Vector& right)
{
    Vector r;
    Math::Rotate(&r, d, system);
    // Only the part of the direction lying in the view plane decides which way is across.
    r.SetZ(0.0f);
    // A direction along the view axis has no across-vector: the pair collapses instead of asserting.
    if (Math::MagnitudeSquared(r) == 0.0f)
        return Math::ZeroVector;
    Math::Normalize(&r, r);
    Vector t;
    Math::Rotate(&t, r, quarterTurn);
    // Built from `up` and `right` alone, so the ribbon's width stays in their plane whatever way
    // the particle travels.
    return up * t.GetY() + right * t.GetX();
}

// The list is typed on the base record, so the cast holds only when each entry is really a
// Particle2D. The index is not checked here.
const Particle2D& At(ContainerList<Particle*>* pParticles, int index)
{
    return *static_cast<const Particle2D*>((*pParticles)[index]);
}
} // namespace

ParticleSystem2DSurface::ParticleSystem2DSurface()
    : m_VertexCount(0), m_PrimitiveType(0), m_PositionDesc(), m_UVDesc(), m_NormalDesc(), m_Color1Desc(),
      m_Color2Desc(), m_UV2Desc(), m_pPosVertices(nullptr), m_pUVs(nullptr), m_pColors(nullptr), m_VertexDesc(),
      m_VertexFormat()
{
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pSubSurface = new ShaderSubSurface;
    VQSetMemoryInfo(__FILE__, __LINE__);
    // The whole list is a single group, whose entry is the list's size in bytes;
    // InitializeSubSurface refreshes both together.
    m_pSubSurface->m_pGroups = new unsigned int[1];
    m_pSubSurface->m_pGroups[0] = 0;
    m_pSubSurface->m_NumGroups = 1;
    m_pSubSurface->m_Center = Vector(0.0f, 0.0f, 0.0f);
    m_pSubSurface->m_Extents = Vector(10.0f, 10.0f, 10.0f);
}

ParticleSystem2DSurface::~ParticleSystem2DSurface()
{
    VQfree(m_pPosVertices);
    VQfree(m_pUVs);
    VQfree(m_pColors);
    // The display list and the group array are reached through the sub-surface, so it has to be
    // deleted last.
    VQfree(m_pSubSurface->m_pDisplayList);
    delete[] m_pSubSurface->m_pGroups;
    delete m_pSubSurface;
}

// Rebuilds the display list for the current m_VertexCount, which must therefore be set first.
// Without a list only the bounds change.
void ParticleSystem2DSurface::InitializeSubSurface(const Vector& center, const Vector& extents,
                                                   Particle2DRenderMode mode)
{
    ShaderSubSurface* pSub = m_pSubSurface;
    pSub->m_Center = center;
    pSub->m_Extents = extents;
    u8* pList = static_cast<u8*>(pSub->m_pDisplayList);
    if (!pList)
        return;
    unsigned int n = m_VertexCount;
    unsigned int size = DisplayListSize(n);
    u8 primitive = mode == eRenderMode_Ribbon ? GX_TRIANGLESTRIP : GX_QUADS;
    // The low three bits of a GX draw command select the vertex format. They are carried over from
    // the byte already there, and only the primitive is replaced.
    pList[0] = static_cast<u8>(primitive | (pList[0] & 7u));
    Put16(pList + 1, n);
    u8* p = pList + 3;
    for (unsigned int i = 0; i < n; ++i, p += 6)
    {
        Put16(p, i);
        // Colours are stored once per quad or once per ribbon pair, so several vertices share an
        // index: vertex 5 uses colour 1 among quads and colour 2 in a ribbon.
        Put16(p + 2, mode == eRenderMode_Ribbon ? i / 2 : i / 4);
        Put16(p + 4, i);
    }
    // The list's size is a multiple of 32, and zero bytes are no-ops to the graphics processor, so
    // the tail left by a longer earlier list cannot be run as commands.
    std::memset(p, 0, pList + size - p);
    pSub->m_DisplayListSize = size;
    pSub->m_pGroups[0] = size;
}

void ParticleSystem2DSurface::GetPositions(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_PositionDesc;
    *ppData = m_pPosVertices;
}

void ParticleSystem2DSurface::GetUV0s(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_UVDesc;
    *ppData = m_pUVs;
}

// Normals, the second UV set and the second colour have descriptors with stride 0 but no array;
// callers must accept null data for them.
void ParticleSystem2DSurface::GetNormals(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_NormalDesc;
    *ppData = nullptr;
}

void ParticleSystem2DSurface::GetUV1s(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_UV2Desc;
    *ppData = nullptr;
}

void ParticleSystem2DSurface::GetColor0(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_Color1Desc;
    *ppData = m_pColors;
}

void ParticleSystem2DSurface::GetColor1(const VertexDesc** ppDesc, const void** ppData) const
{
    *ppDesc = &m_Color2Desc;
    *ppData = nullptr;
}

ShaderSubSurface* ParticleSystem2DSurface::GetWriteableSubSurface(unsigned int index)
{
    return index == 0 ? m_pSubSurface : nullptr;
}

const ShaderSubSurface* ParticleSystem2DSurface::GetSubSurface(unsigned int index) const
{
    return index == 0 ? m_pSubSurface : nullptr;
}

ParticleSystem2DRenderer::ParticleSystem2DRenderer()
    : m_BoundingCenter(Math::ZeroVector), m_pMaterialResourceHandle(nullptr), m_pLightContainer(nullptr),
      m_ParticleRenderMode(eRenderMode_Particle), m_Subdivisions(0), m_MaxVertexCount(0), m_MaxParticles(0),
      m_UpdateCount(0), m_RenderCount(0), m_LastParticleCount(0), m_HadHead(false),
      m_LastSystemMatrix(Math::IdentityMatrix), m_LastExtents(Math::ZeroVector)
{
    std::memset(static_cast<void*>(&m_LastHead), 0, sizeof(m_LastHead));
}

ParticleSystem2DRenderer::~ParticleSystem2DRenderer() {}

// False when the system is too large or an allocation failed. The updates rely on the limits set
// here to stay inside the arrays.
bool ParticleSystem2DRenderer::Create(int maxParticles, LightContainer* pLights, Particle2DRenderMode mode,
                                      int subdivisions)
{
    m_pLightContainer = pLights;
    m_ParticleRenderMode = mode;
    // At least 1, because the ribbon update divides by it; 1 means straight segments with no
    // points in between.
    m_Subdivisions = subdivisions < 1 ? 1 : subdivisions;
    m_MaxParticles = maxParticles;
    // Worked out in 64 bits so a huge product cannot wrap past the check below. A ribbon needs one
    // pair per subdivision of each particle plus the starting pair: 10 particles at 4 subdivisions
    // take 82 vertices, while 10 quads take 40.
    const long long vertices =
        mode == eRenderMode_Ribbon ? 2LL * maxParticles * m_Subdivisions + 2 : 4LL * maxParticles;
    // The display list keeps 13 bits of the count: a larger system would under-allocate.
    if (maxParticles < 0 || vertices >= MaxVertexCount)
        return false;
    m_MaxVertexCount = static_cast<u16>(vertices);
    const unsigned int max = m_MaxVertexCount;
    // One colour per vertex pair or per quad, matching the shared indices InitializeSubSurface
    // writes.
    const unsigned int colors = mode == eRenderMode_Ribbon ? max / 2 : static_cast<unsigned int>(maxParticles);

    ParticleSystem2DSurface& surface = m_ParticleSystem2DSurface;
    // At least one 32-byte block each, so an empty system still has arrays.
    if (!surface.m_pPosVertices)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        surface.m_pPosVertices = static_cast<Vector*>(VQmalloc(max * 16 + 32, __FILE__, __LINE__));
        VQASSERT(Aligned32(surface.m_pPosVertices), "vertices must be allocated on a 32 byte boundary");
    }
    if (!surface.m_pUVs)
    {
        surface.m_pUVs = static_cast<float*>(VQmalloc(max * 8 + 32, __FILE__, __LINE__));
        VQASSERT(Aligned32(surface.m_pUVs), "uvs must be allocated on a 32 byte boundary");
    }
    if (!surface.m_pColors)
    {
        surface.m_pColors = static_cast<GXColor*>(VQmalloc(colors * 4 + 32, __FILE__, __LINE__));
        VQASSERT(Aligned32(surface.m_pColors), "colors must be allocated on a 32 byte boundary");
    }

    SetDesc(&surface.m_PositionDesc, max * 16, GX_VA_POS, GX_F32, 16);
    SetDesc(&surface.m_UVDesc, max * 8, GX_VA_TEX0, GX_F32, 8);
    SetDesc(&surface.m_NormalDesc, 16, GX_VA_NRM, GX_F32, 0);
    SetDesc(&surface.m_Color1Desc, static_cast<u32>(maxParticles) * 4, GX_VA_CLR0, GX_RGBA8, 4);
    SetDesc(&surface.m_Color2Desc, max * 8, GX_VA_CLR1, GX_F32, 0);
    SetDesc(&surface.m_UV2Desc, max * 8, GX_VA_TEX1, GX_F32, 0);
    // InitializeSubSurface writes each vertex's three indices in this order: position, colour,
    // texture coordinate. A change to one needs the same change in the other.
    surface.m_VertexDesc[0] = {GX_VA_POS, static_cast<GXAttrType>(surface.m_PositionDesc.indexSize)};
    surface.m_VertexDesc[1] = {GX_VA_CLR0, static_cast<GXAttrType>(surface.m_Color1Desc.indexSize)};
    surface.m_VertexDesc[2] = {GX_VA_TEX0, static_cast<GXAttrType>(surface.m_UVDesc.indexSize)};
    surface.m_VertexDesc[3] = {GX_VA_NULL, GX_NONE};
    // Three floats are read from each position while the stride is 16, so the fourth component of
    // the Vector is stepped over.
    surface.m_VertexFormat[0] = {GX_VA_POS, GX_POS_XYZ, GX_F32, 0};
    surface.m_VertexFormat[1] = {GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0};
    surface.m_VertexFormat[2] = {GX_VA_TEX0, GX_TEX_ST, GX_F32, 0};
    surface.m_VertexFormat[3] = {GX_VA_NULL, GX_POS_XYZ, GX_F32, 0};

    ShaderSubSurface* pSub = surface.m_pSubSurface;
    pSub->m_DisplayListSize = 0;
    pSub->m_pGroups[0] = 0;
    if (!pSub->m_pDisplayList)
    {
        // Sized for the largest vertex count, so the updates rewrite the list in place and never
        // reallocate it.
        pSub->m_pDisplayList = VQmalloc(DisplayListSize(max) + 1, __FILE__, __LINE__);
        // InitializeSubSurface keeps the low bits of this byte, so it needs a defined value before
        // the first update; 0 selects vertex format 0.
        if (pSub->m_pDisplayList)
            static_cast<u8*>(pSub->m_pDisplayList)[0] = 0;
    }
    return pSub->m_pDisplayList && surface.m_pPosVertices && surface.m_pUVs && surface.m_pColors;
}

// A count out of range asserts and leaves the stored one unchanged, which is why UpdateParticles
// stores its clamped count itself afterwards.
void ParticleSystem2DRenderer::SetVertexCount(int count)
{
    VQASSERT(count >= 0, "Particle Count must be greater or equal to 0");
    VQASSERT(count <= m_MaxVertexCount, "Particle Count must less than %d", m_MaxVertexCount / 4);
    if (count >= 0 && count <= m_MaxVertexCount)
        m_ParticleSystem2DSurface.m_VertexCount = static_cast<u16>(count);
}

// Called before any early return, so the counters and the copies of the last inputs also cover
// updates that produce no vertices.
void ParticleSystem2DRenderer::Record(ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix, Vector& center,
                                      Vector& extents)
{
    ++m_UpdateCount;
    m_LastParticleCount = pParticles->GetSize();
    m_LastSystemMatrix = *pSystemMatrix;
    m_LastExtents = extents;
}

// Expects m_VertexCount to equal `vertices` already: the list is built from the first, the ranges
// to write back from the second.
void ParticleSystem2DRenderer::Finish(int vertices, Vector& center, Vector& extents)
{
    ParticleSystem2DSurface& surface = m_ParticleSystem2DSurface;
    surface.InitializeSubSurface(center, extents, m_ParticleRenderMode);
    ShaderSubSurface* pSub = surface.m_pSubSurface;
    int colors = m_ParticleRenderMode == eRenderMode_Ribbon ? vertices / 2 : vertices / 4;
    // The graphics processor reads main memory, not the CPU's data cache, so whatever was just
    // written must be stored back. These calls do not wait for the stores to complete; the vertex
    // manager is told below that a sync is still due.
    DCStoreRangeNoSync(pSub->m_pDisplayList, pSub->m_DisplayListSize);
    DCStoreRangeNoSync(surface.m_pPosVertices, static_cast<u32>(vertices) * 16);
    DCStoreRangeNoSync(surface.m_pUVs, static_cast<u32>(vertices) * 8);
    DCStoreRangeNoSync(surface.m_pColors, static_cast<u32>(colors) * 4);
    m_BoundingCenter = center;
    WiiVertexManager::Instance()->NeedsPPCSync();
}

void ParticleSystem2DRenderer::UpdateParticles(ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix,
                                               Vector& center, Vector& extents)
{
    Record(pParticles, pSystemMatrix, center, extents);
    m_HadHead = false;
    ParticleSystem2DSurface& surface = m_ParticleSystem2DSurface;
    int n = pParticles->GetSize();
    if (n <= 0 || !surface.m_pPosVertices)
    {
        surface.m_VertexCount = 0;
        return;
    }
    SetVertexCount(4 * n);
    // More particles than Create was told of: the arrays hold only the first ones.
    if (4 * n > m_MaxVertexCount)
        n = m_MaxVertexCount / 4;
    surface.m_VertexCount = static_cast<u16>(4 * n);
    for (int i = 0; i < n; ++i)
    {
        const Particle2D& particle = At(pParticles, i);
        Matrix spin, frame;
        Math::RotationZ(&spin, particle.m_RotationAngle);
        // The spin is applied ahead of the system matrix, so a quad turns within its own plane
        // instead of tilting out of it.
        Math::Multiply(&frame, spin, *pSystemMatrix);
        // Sizes are half extents: the corners lie at plus and minus these vectors, so with unit
        // axes an m_SizeX of 2 makes a quad 4 wide.
        Vector a = frame.GetRight() * particle.m_SizeX;
        Vector b = frame.GetUp() * particle.m_SizeY;
        Vector* pV = surface.m_pPosVertices + 4 * i;
        // Corners run around the quad from up-left through up-right and down-right to down-left.
        // The UV pairs below follow the same order, which puts m_V0 on the upper edge.
        pV[0] = particle.m_WorldPos + b - a;
        pV[1] = particle.m_WorldPos + b + a;
        pV[2] = particle.m_WorldPos - b + a;
        pV[3] = particle.m_WorldPos - b - a;
        float* pUV = surface.m_pUVs + 8 * i;
        const float uvs[8] = {particle.m_U0, particle.m_V0, particle.m_U1, particle.m_V0,
                              particle.m_U1, particle.m_V1, particle.m_U0, particle.m_V1};
        std::memcpy(pUV, uvs, sizeof(uvs));
        surface.m_pColors[i] = ToColor(particle.m_Color);
    }
    Finish(4 * n, center, extents);
}

// Walks from the newest particle, last in the list, back to index 0 and writes a left and right
// vertex for each point kept. `pHead`, when given, is an extra leading point; otherwise the newest
// particle takes that role.
void ParticleSystem2DRenderer::UpdateParticlesRibbon(Particle2D* pHead, ContainerList<Particle*>* pParticles,
                                                     Matrix* pSystemMatrix, Vector& center, Vector& extents)
{
    Record(pParticles, pSystemMatrix, center, extents);
    m_HadHead = pHead != nullptr;
    if (pHead)
        m_LastHead = *pHead;
    ParticleSystem2DSurface& surface = m_ParticleSystem2DSurface;
    int n = pParticles->GetSize();
    if (n <= 0 || !surface.m_pPosVertices)
    {
        surface.m_VertexCount = 0;
        return;
    }
    Matrix quarterTurn;
    Math::RotationZ(&quarterTurn, -90.0f * 0.0174532905f);
    const Matrix& system = *pSystemMatrix;
    const Vector up = system.GetUp();
    const Vector right = system.GetRight();
    // The limit is on the squared speed, so 0.01 means 0.1 units per second.
    if (Math::MagnitudeSquared(At(pParticles, n - 1).m_Vel) < kMinRibbonSpeed)
    {
        surface.m_VertexCount = 0;
        return;
    }
    const Particle2D* pStart = pHead;
    if (!pStart)
    {
        pStart = &At(pParticles, n - 1);
        // The newest particle is now the start and must not be visited again. A lone particle
        // without a head leaves nothing to connect to, so no ribbon is drawn.
        --n;
    }
    if (n <= 0)
    {
        surface.m_VertexCount = 0;
        return;
    }

    const int max = m_MaxVertexCount;
    int v = 0;
    int c = 0;
    // Appends the two edge vertices of one cross-section. `v` counts vertices and `c` pairs, so
    // `c` stays at v / 2, the colour index the display list uses. It checks no bounds: the loop
    // condition below reserves room for a particle's full set of pairs before each step.
    auto writePair = [&](const Vector& at, const Vector& side, float halfWidth, float u, const Vector& color)
    {
        surface.m_pPosVertices[v] = at + side * halfWidth;
        surface.m_pPosVertices[v + 1] = at - side * halfWidth;
        const float uvs[4] = {u, 0.0f, u, 1.0f};
        std::memcpy(surface.m_pUVs + 2 * v, uvs, sizeof(uvs));
        surface.m_pColors[c++] = ToColor(color);
        v += 2;
    };

    Vector d = At(pParticles, n - 1).m_WorldPos - pStart->m_WorldPos;
    // When the start sits exactly on the next particle there is no direction to normalize. The
    // zero vector passes through Side unchanged, and the first pair collapses to a point.
    if (Math::MagnitudeSquared(d) > 0.0f)
        Math::Normalize(&d, d);
    writePair(pStart->m_WorldPos, Side(d, system, quarterTurn, up, right), pStart->m_SizeY, pStart->m_U0,
              pStart->m_Color);

    const Particle2D* pPrev = pStart;
    Vector prevDir = d;
    const float step = 1.0f / static_cast<float>(m_Subdivisions);
    // More particles than Create was told of: the strip stops where the arrays end.
    for (int i = n - 1; i >= 0 && v + 2 * m_Subdivisions <= max; --i)
    {
        const Particle2D& cur = At(pParticles, i);
        Vector seg = cur.m_WorldPos - pPrev->m_WorldPos;
        float q = Math::MagnitudeSquared(seg);
        // `pPrev` stays where it was, so the next particle is measured from the last point written
        // and small steps add up until they count. The squared limit of 0.002 is a distance of
        // about 0.045.
        if (q < kMinRibbonSegment)
            continue;
        // Adding the segments into and out of the particle gives the direction from the previous
        // point to the next one, which shares a bend between both sides: steps of (1,0) and (0,1)
        // give the diagonal (1,1). The oldest particle has no next one and uses its incoming
        // segment.
        Vector dir = i > 0 ? seg + (At(pParticles, i - 1).m_WorldPos - cur.m_WorldPos) : seg;
        // The two segments can cancel where the path doubles back on itself; such a particle is
        // skipped, as it has no usable direction.
        if (Math::MagnitudeSquared(dir) < kMinRibbonSegment)
            continue;
        Math::Normalize(&dir, dir);
        if (m_Subdivisions > 1)
        {
            Vector p0 = pPrev->m_WorldPos;
            // The curve leaves along the direction the previous one arrived with, so neighbouring
            // pieces join without a kink.
            Vector p1 = p0 + prevDir * (q / 3.0f);
            Vector p3 = cur.m_WorldPos;
            Vector p2 = p3 - dir * (q / 3.0f);
            // Only inner points are written here: with 4 subdivisions t is 0.25, 0.5 and 0.75. The
            // pair at t = 0 already exists from the previous step, and the one at t = 1 follows
            // the loop.
            for (int k = 1; k < m_Subdivisions; ++k)
            {
                float t = static_cast<float>(k) * step;
                Vector point, tangent;
                CubicBezierSolver(t, p0, p1, p2, p3, &point, &tangent);
                // Position follows the curve, but width, texture coordinate and colour blend
                // linearly between the two particles.
                float w = pPrev->m_SizeY + (cur.m_SizeY - pPrev->m_SizeY) * t;
                float u = pPrev->m_U0 + (cur.m_U0 - pPrev->m_U0) * t;
                Vector color = pPrev->m_Color + (cur.m_Color - pPrev->m_Color) * t;
                writePair(point, Side(tangent, system, quarterTurn, up, right), w, u, color);
            }
        }
        writePair(cur.m_WorldPos, Side(dir, system, quarterTurn, up, right), cur.m_SizeY, cur.m_U0, cur.m_Color);
        // Moves on only after the pair is written, so skipped particles never become the start of
        // a segment.
        pPrev = &cur;
        prevDir = dir;
    }
    // A strip needs two pairs to form a triangle; here every particle after the start was skipped
    // or had no room.
    if (v < 4)
    {
        surface.m_VertexCount = 0;
        return;
    }
    SetVertexCount(v);
    Finish(v, center, extents);
}

void ParticleSystem2DRenderer::Render()
{
    // Counts calls, including those that draw nothing.
    ++m_RenderCount;
    ParticleSystem2DSurface& surface = m_ParticleSystem2DSurface;
    u16 count = surface.m_VertexCount;
    if (count == 0)
        return;
    DCStoreRangeNoSync(surface.m_pPosVertices, static_cast<u32>(count) * 16);
    DCStoreRangeNoSync(surface.m_pUVs, static_cast<u32>(count) * 8);
    WiiVertexManager::Instance()->NeedsPPCSync();
    // The material is optional: with no handle, or a handle whose resource is absent, the arrays
    // stay ready and nothing is drawn.
    if (!m_pMaterialResourceHandle || !m_pMaterialResourceHandle->m_pResource)
        return;
    MaterialAsset* pMaterial = GetResourceAs<MaterialAsset>(m_pMaterialResourceHandle, __FILE__, __LINE__);
    // A material that was never read has no shader to draw with.
    if (!pMaterial || !pMaterial->GetShader() || !pMaterial->HasAllDependencies())
        return;
    // Positions are in world space; the translation only places the lighting.
    Matrix world(m_BoundingCenter);
    pMaterial->SetObjectId(CartoonOutlining::m_ParticleOutlineId << 2);
    pMaterial->SetMatrices(&world);
    pMaterial->SetStates(nullptr, m_pMaterialResourceHandle);
    pMaterial->SetLights(m_pLightContainer, &Math::IdentityMatrix);
    pMaterial->Draw(&surface, 1);
}
} // namespace Effects
