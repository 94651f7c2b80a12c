#pragma once
// Stand-in for the 2-D particle renderer, until the particle shader and the real renderer (vertex
// arrays, display list, ribbon subdivision) replace it. It keeps what a particle element hands it,
// so the element's calling order can be checked, and draws nothing.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Render/Particle.h"

class LightContainer;
class ResourceHandle;

namespace Effects
{
/// The surface the real renderer fills; the stand-in only counts the vertices it would draw.
class ParticleSystem2DSurface
{
public:
    ParticleSystem2DSurface() : m_VertexCount(0) {}
    unsigned short m_VertexCount;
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

    /// Keeps the capacities; false when the largest vertex count (4 per sprite, 2 per ribbon point and
    /// subdivision plus the head's pair) would reach MaxVertexCount.
    bool Create(int maxParticles, LightContainer* pLights, Particle2DRenderMode mode, int subdivisions);
    void SetMaterialResourceHandle(ResourceHandle* pMaterial) { m_pMaterialResourceHandle = pMaterial; }
    /// Sprites: the live particles, the view frame and the element's bounding box.
    void UpdateParticles(ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix, Vector& center, Vector& extents);
    /// A ribbon: `pHead` (copied; null when the element does not emit) ends the strip at the emitter.
    void UpdateParticlesRibbon(Particle2D* pHead, ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix,
                               Vector& center, Vector& extents);
    /// Draws nothing; counts the call.
    void Render();

    // What the element handed over, for tests.
    int GetMaxParticles() const { return m_MaxParticles; }
    LightContainer* GetLightContainer() const { return m_pLightContainer; }
    Particle2DRenderMode GetRenderMode() const { return m_ParticleRenderMode; }
    int GetSubdivisions() const { return m_Subdivisions; }
    ResourceHandle* GetMaterialResourceHandle() const { return m_pMaterialResourceHandle; }
    int GetUpdateCount() const { return m_UpdateCount; }
    int GetRenderCount() const { return m_RenderCount; }
    /// The particles of the last update (sprites and ribbons).
    int GetLastParticleCount() const { return m_LastParticleCount; }
    bool HadHead() const { return m_HadHead; }
    /// The head of the last ribbon update; meaningful only when HadHead.
    const Particle2D& GetLastHead() const { return m_LastHead; }
    const Matrix& GetLastSystemMatrix() const { return m_LastSystemMatrix; }
    const Vector& GetBoundingCenter() const { return m_BoundingCenter; }
    const Vector& GetLastExtents() const { return m_LastExtents; }
    const ParticleSystem2DSurface& GetSurface() const { return m_ParticleSystem2DSurface; }

private:
    void Record(ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix, Vector& center, Vector& extents);

    Vector m_BoundingCenter;
    ParticleSystem2DSurface m_ParticleSystem2DSurface;
    ResourceHandle* m_pMaterialResourceHandle;
    LightContainer* m_pLightContainer;
    Particle2DRenderMode m_ParticleRenderMode;
    int m_Subdivisions;
    unsigned short m_MaxVertexCount;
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
