#include "Tools/Engine/Render/ParticleSystem2DRenderer.h"

#include <cstring>

namespace Effects
{
ParticleSystem2DRenderer::ParticleSystem2DRenderer()
    : m_BoundingCenter(Math::ZeroVector), m_pMaterialResourceHandle(nullptr), m_pLightContainer(nullptr),
      m_ParticleRenderMode(eRenderMode_Particle), m_Subdivisions(0), m_MaxVertexCount(0), m_MaxParticles(0),
      m_UpdateCount(0), m_RenderCount(0), m_LastParticleCount(0), m_HadHead(false),
      m_LastSystemMatrix(Math::IdentityMatrix), m_LastExtents(Math::ZeroVector)
{
    std::memset(static_cast<void*>(&m_LastHead), 0, sizeof(m_LastHead));
}

ParticleSystem2DRenderer::~ParticleSystem2DRenderer() {}

bool ParticleSystem2DRenderer::Create(int maxParticles, LightContainer* pLights, Particle2DRenderMode mode,
                                      int subdivisions)
{
    m_pLightContainer = pLights;
    m_ParticleRenderMode = mode;
    m_Subdivisions = subdivisions;
    m_MaxParticles = maxParticles;
    const long long vertices = mode == eRenderMode_Ribbon ? 2LL * maxParticles * subdivisions + 2 : 4LL * maxParticles;
    if (maxParticles < 0 || vertices >= MaxVertexCount)
        return false;
    m_MaxVertexCount = static_cast<unsigned short>(vertices);
    return true;
}

void ParticleSystem2DRenderer::Record(ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix, Vector& center,
                                      Vector& extents)
{
    ++m_UpdateCount;
    m_LastParticleCount = pParticles->GetSize();
    m_LastSystemMatrix = *pSystemMatrix;
    m_BoundingCenter = center;
    m_LastExtents = extents;
}

void ParticleSystem2DRenderer::UpdateParticles(ContainerList<Particle*>* pParticles, Matrix* pSystemMatrix,
                                               Vector& center, Vector& extents)
{
    Record(pParticles, pSystemMatrix, center, extents);
    m_HadHead = false;
    m_ParticleSystem2DSurface.m_VertexCount = static_cast<unsigned short>(4 * m_LastParticleCount);
}

void ParticleSystem2DRenderer::UpdateParticlesRibbon(Particle2D* pHead, ContainerList<Particle*>* pParticles,
                                                     Matrix* pSystemMatrix, Vector& center, Vector& extents)
{
    Record(pParticles, pSystemMatrix, center, extents);
    m_HadHead = pHead != nullptr;
    if (pHead)
        m_LastHead = *pHead;
    // One pair per point, the head included; a strip needs two pairs.
    const int points = m_LastParticleCount + (pHead ? 1 : 0);
    m_ParticleSystem2DSurface.m_VertexCount = static_cast<unsigned short>(points >= 2 ? 2 * points : 0);
}

void ParticleSystem2DRenderer::Render()
{
    ++m_RenderCount;
}
} // namespace Effects
