#pragma once
// The 2-D particle renderer: each frame a particle element hands it its live particles, which it
// turns into indexed vertex arrays (world-space positions, UVs, one colour per sprite or ribbon pair)
// and a display list, either as camera-facing sprites or as a ribbon smoothed by cubic Bezier
// subdivision, and draws them with the element's material through the "Particle" shader. Every array
// is allocated once in Create at its largest size. Main thread only.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Model/ShaderSurface.h"
#include "Tools/Engine/Render/Particle.h"

class LightContainer;
class ResourceHandle;
class ShaderSubSurface;

namespace Effects
{
/// The arrays and the one display list a particle system is drawn from.
class ParticleSystem2DSurface : public ShaderSurface
{
public:
    ParticleSystem2DSurface();
    /// Frees the arrays, the display list and the sub-surface.
    ~ParticleSystem2DSurface() override;
    ParticleSystem2DSurface(const ParticleSystem2DSurface&) = delete;
    ParticleSystem2DSurface& operator=(const ParticleSystem2DSurface&) = delete;

    /// Sets the sub-surface's box and rebuilds the display list for `m_VertexCount` vertices.
    void InitializeSubSurface(const Vector& center, const Vector& extents, Particle2DRenderMode mode);

    void GetPositions(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetUV0s(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetNormals(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetUV1s(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetColor0(const VertexDesc** ppDesc, const void** ppData) const override;
    void GetColor1(const VertexDesc** ppDesc, const void** ppData) const override;
    unsigned int GetNumSubSurfaces() const override { return 1; }
    ShaderSubSurface* GetWriteableSubSurface(unsigned int index) override;
    const ShaderSubSurface* GetSubSurface(unsigned int index) const override;
    const GXVtxDescList* GetVertexDesc() const override { return m_VertexDesc; }
    const GXVtxAttrFmtList* GetVertexFormat() const override { return m_VertexFormat; }
    unsigned int GetVertexDescSize() const override { return sizeof(m_VertexDesc); }
    unsigned int GetVertexFormatSize() const override { return sizeof(m_VertexFormat); }

    /// Vertices to draw.
    u16 m_VertexCount;
    u8 m_PrimitiveType;
    VertexDesc m_PositionDesc;
    VertexDesc m_UVDesc;
    VertexDesc m_NormalDesc;
    VertexDesc m_Color1Desc;
    VertexDesc m_Color2Desc;
    VertexDesc m_UV2Desc;
    /// 16 bytes a vertex; owned.
    Vector* m_pPosVertices;
    /// Two floats a vertex; owned.
    float* m_pUVs;
    /// One per sprite or ribbon pair; owned.
    GXColor* m_pColors;
    GXVtxDescList m_VertexDesc[4];
    GXVtxAttrFmtList m_VertexFormat[4];
    /// Owned, with its display list (big-endian) and its one group.
    ShaderSubSurface* m_pSubSurface;
};

class ParticleSystem2DRenderer
{
public:
    enum
    {
        /// A system's vertex count stays below this: the display list holds 13 bits of it.
        MaxVertexCount = 8192,
    };

    ParticleSystem2DRenderer();
    virtual ~ParticleSystem2DRenderer();

    /// Allocates every array at its largest size (4 vertices a sprite; 2 a ribbon point and
    /// subdivision plus the start pair; subdivisions below 1 count as 1). False when that size would
    /// reach MaxVertexCount or any array cannot be allocated.
    bool Create(int maxParticles, LightContainer* pLights, Particle2DRenderMode mode, int subdivisions);
    /// Not owned.
    void SetMaterialResourceHandle(ResourceHandle* pMaterial) { m_pMaterialResourceHandle = pMaterial; }
    /// 0 to the maximum; asserts otherwise (and keeps the count it had).
    void SetVertexCount(int count);
    /// Sprites facing the system matrix's plane, one per particle.
    void UpdateParticles(ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix, Vector& center, Vector& extents);
    /// A ribbon from `pHead` (at the emitter; null: from the last particle) to the first particle.
    void UpdateParticlesRibbon(Particle2D* pHead, ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix,
                               Vector& center, Vector& extents);
    /// Draws the last update with the material; nothing while it is not loaded or lacks textures.
    void Render();

    int GetMaxVertexCount() const { return m_MaxVertexCount; }
    ResourceHandle* GetMaterialResourceHandle() const { return m_pMaterialResourceHandle; }
    LightContainer* GetLightContainer() const { return m_pLightContainer; }
    Particle2DRenderMode GetRenderMode() const { return m_ParticleRenderMode; }
    int GetSubdivisions() const { return m_Subdivisions; }
    const Vector& GetBoundingCenter() const { return m_BoundingCenter; }
    const ParticleSystem2DSurface& GetSurface() const { return m_ParticleSystem2DSurface; }

    // What the element handed over, for tests.
    int GetMaxParticles() const { return m_MaxParticles; }
    int GetUpdateCount() const { return m_UpdateCount; }
    int GetRenderCount() const { return m_RenderCount; }
    /// The particles of the last update (sprites and ribbons).
    int GetLastParticleCount() const { return m_LastParticleCount; }
    bool HadHead() const { return m_HadHead; }
    /// The head of the last ribbon update; meaningful only when HadHead.
    const Particle2D& GetLastHead() const { return m_LastHead; }
    const Matrix& GetLastSystemMatrix() const { return m_LastSystemMatrix; }
    const Vector& GetLastExtents() const { return m_LastExtents; }

private:
    void Record(ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix, Vector& center, Vector& extents);
    /// Display list, cache flushes and the sync request after `vertices` vertices were written.
    void Finish(int vertices, Vector& center, Vector& extents);

    Vector m_BoundingCenter;
    ParticleSystem2DSurface m_ParticleSystem2DSurface;
    ResourceHandle* m_pMaterialResourceHandle;
    LightContainer* m_pLightContainer;
    Particle2DRenderMode m_ParticleRenderMode;
    int m_Subdivisions;
    u16 m_MaxVertexCount;
    int m_MaxParticles;
    int m_UpdateCount;
    int m_RenderCount;
    int m_LastParticleCount;
    bool m_HadHead;
    Particle2D m_LastHead;
    Matrix m_LastSystemMatrix;
    Vector m_LastExtents;
};
} // namespace Effects
