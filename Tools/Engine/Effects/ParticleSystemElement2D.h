#pragma once
// The one concrete particle element: the simulation plus how its particles look. It owns the
// particle memory (2-D particles), gives each particle its colour over life from four keys and its
// size over life from start, mid and end sizes, turns quads towards the camera or into the
// element's plane, optionally aligns them to their velocity, stretches and squashes the system
// along the emitter's motion, runs the flip book and builds ribbons (a strip through the particles
// with its own texture-coordinate rules and a head that follows the emitter between emissions).
// Drawing is the 2-D particle renderer's: the element fills it while setting up its render event.
// Main thread only; SetupRenderEvent and PerformRenderEvent run inside the renderer's frame.
#include "Tools/Engine/Effects/ParticleSystemElement.h"
#include "Tools/Engine/Render/LightContainer.h"

namespace Effects
{
class FrameSetData;
class ParticleSystem2DElementData;
class ParticleSystem2DRenderer;

class ParticleSystemElement2D : public ParticleSystemElement
{
public:
    explicit ParticleSystemElement2D(Resource* pParentResource);
    ~ParticleSystemElement2D() override;

    /// The identity: the bounding box is kept in world space already.
    using Element::GetWorldMatrix;
    const Matrix* GetWorldMatrix() override;
    float GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents) override;
    void SetupRenderEvent() override;
    void PerformRenderEvent(ResourceHandle* pMaterial) override;
    /// The lights the renderer's light step hands the particles; the particle renderer reads them.
    LightContainer* GetLightContainer() override { return &m_LightContainer; }
    /// 1, or 0 when the particle memory cannot be had.
    int Initialize(ElementData* pData, EffectAssetData* pAssetData) override;
    /// 0 when the frame set is missing or has no frame (logged), or the renderer refuses its
    /// capacities: the effect then drops the element.
    int PostInitialize(Effect* pEffect) override;
    void Uninitialize() override;
    int Tick(float deltaSeconds) override;
    /// Never culled.
    void SetViewAlways() override;
    /// The active child elements, then the element itself.
    void GetRenderables(ContainerList<Renderable*>* pList) override;
    Particle* EmitParticle() override;

    /// The colour for the particle's remaining life from the four keys.
    void SetParticleColor(Particle2D* pParticle);
    /// Width and height for its age, with this tick's squash and stretch.
    void SetParticleSize(Particle2D* pParticle);
    /// Puts a local-space particle at the offset ahead of the emitter, turned with it.
    void ApplyParticleVelocityShapeModification(Particle2D* pParticle);

    // State, for tests.
    ParticleSystem2DRenderer* GetRenderer() const { return m_pRenderer; }
    FrameSetData* GetFrameSet() const { return m_pFrameSet; }
    float GetRibbonUVDelta() const { return m_RibbonUVDelta; }
    float GetRibbonBaseU() const { return m_RibbonBaseU; }
    float GetRibbonBaseUChangePerEmit() const { return m_RibbonBaseUChangePerEmit; }
    const Vector& GetCurrentEmitterPos() const { return m_CurrentEmitterPos; }
    const Vector& GetEmitterPosDelta() const { return m_EmitterPosDelta; }
    float GetEmissionPeriod() const { return m_EmissionPeriod; }
    const Vector& GetMaxParticleSizeDiv2() const { return m_MaxParticleSizeDiv2; }
    float GetVelocityShapeModOffset() const { return m_VelocityShapeModOffset; }
    float GetVelocityShapeModSquashScale() const { return m_VelocityShapeModSquashScale; }
    float GetVelocityShapeModStretchScale() const { return m_VelocityShapeModStretchScale; }
    float GetRotationAngle() const { return m_RotationAngle; }

private:
    /// The frame quads are drawn in (right-up plane): the frame camera's, or the element's plane.
    void BuildViewFrame(Matrix* pView) const;
    /// The angle of a direction about the view frame's look axis.
    static float ViewAngle(const Matrix& view, const Vector& direction);
    void SetFrame(Particle2D* pParticle, int index) const;
    /// One flip-book step: the frame's time runs down by the tick; past its end the next frame
    /// shows for `step` more.
    void AdvanceFlipBook(Particle2D* pParticle, float deltaSeconds, float step, int frameCount) const;
    void RenderDebug();

    ParticleSystem2DElementData* m_pParticleSystem2DElementData;
    ParticleSystem2DRenderer* m_pRenderer;
    LightContainer m_LightContainer;
    FrameSetData* m_pFrameSet;
    float m_RibbonUVDelta;
    float m_RibbonBaseU;
    float m_RibbonBaseUChangePerEmit;
    Vector m_EmitterPosDelta;
    Vector m_CurrentEmitterPos;
    float m_EmissionPeriod;
    Vector m_MaxParticleSizeDiv2;
    Vector m_VelocityShapeAverageVelocity;
    float m_VelocityShapeModOffset;
    float m_VelocityShapeModSquashScale;
    float m_VelocityShapeModStretchScale;
    bool m_VelocityShapeModAssertHit;
};
} // namespace Effects
