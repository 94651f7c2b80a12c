#pragma once
// The simulating part of a particle element: a fixed pool of particles, emission at a random rate
// with the fraction owed carried from tick to tick, start points in an emitter box and velocities in
// a cone, explicit Euler integration with gravity and drag, retirement, a child element riding on
// each particle, and a loose world-space box for culling. The subclass owns the particle memory and
// decides how particles look. Main thread only; random values come from the engine's one generator,
// so the order of draws decides them.
#include "Tools/Engine/Effects/Effects_Element.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Render/Particle.h"

namespace Effects
{
class ParticleSystemElementData;

class ParticleSystemElement : public Element
{
public:
    explicit ParticleSystemElement(Resource* pParentResource);
    ~ParticleSystemElement() override;

    void Restart() override {}
    /// Timing, direction, cone and the two empty particle lists (the subclass allocates and fills
    /// the pool), and the child pool. The result is not meaningful here: the subclass reports its own.
    int Initialize(ElementData* pData, EffectAssetData* pAssetData) override;
    /// Clears velocity-aligned rotation on a system that never moves its particles (with an assert);
    /// hands the effect to the idle children. Returns 1.
    int PostInitialize(Effect* pEffect) override;
    /// Frees the pool and both lists, returns active children to the idle pool (queued for removal
    /// from rendering) and deletes every child. Safe after a failed Initialize.
    void Uninitialize() override;
    /// Only a reference child could use an asset, and none is ever built.
    int UsesAsset(ResourceHandle* pHandle) override;
    /// 0 once the last play is over and every particle and child is gone, else 1.
    int Tick(float deltaSeconds) override;
    /// A moved element recomputes its box again.
    void SetMatrix(const Matrix* pMatrix) override;
    /// The active child elements.
    void GetRenderables(ContainerList<Renderable*>* pList) override;
    /// Seconds: every play with its start delay and the longest particle life.
    float GetDuration() override;

    /// A dead particle made live, or null when the pool is exhausted.
    virtual Particle* EmitParticle();
    /// Ages every live particle by `deltaSeconds` and retires those whose life ran out; whether any died.
    virtual int RetireParticles(float deltaSeconds);

    int ReloadAsset(ResourceHandle* pHandle) { return 0; }
    /// An emitter box that replaces the data's EmitterVolume.
    void OverrideEmitterDims(Vector dims);
    bool IsInLocalSpace() const;
    /// Places the particle's child: up along its velocity; `snap` also sets the child's previous
    /// matrix, so it trails nothing. 0 when the particle has no child.
    int UpdateChild(Particle* pParticle, int snap);
    /// The child dies out; whether the particle had one.
    int TurnOffChild(Particle* pParticle);

    // State, for the subclass and tests.
    ContainerList<Particle*>* GetActiveParticles() const { return m_pActiveParticles; }
    ContainerList<Particle*>* GetDeadParticles() const { return m_pDeadParticles; }
    int GetMaxParticles() const { return m_MaxParticles; }
    float GetParticleEmitCount() const { return m_ParticleEmitCount; }
    const Vector& GetDirection() const { return m_Direction; }
    const Vector& GetConeRight() const { return m_ConeRight; }
    const Vector& GetConeUp() const { return m_ConeUp; }
    int IsEmitting() const { return m_Emitting; }
    const Matrix& GetEmissionMatrix() const { return m_EmissionMatrix; }
    const Vector& GetBoundingCenter() const { return m_BoundingCenter; }
    const Vector& GetBoundingHalfExtent() const { return m_BoundingHalfExtent; }
    float GetBoundingRadius() const { return m_BoundingRadius; }
    int GetBoundingCheckCount() const { return m_BoundingCheckCount; }
    bool BoundingBoxUpdated() const { return m_BBUpdated; }
    ElementData* GetChildElementData() const { return m_pChildElementData; }
    int GetIdleChildCount() const { return m_pDeadChildElements ? m_pDeadChildElements->GetSize() : 0; }
    /// Null outside the idle pool.
    Element* GetIdleChild(int index) const
    {
        return m_pDeadChildElements && index >= 0 && index < m_pDeadChildElements->GetSize()
                   ? (*m_pDeadChildElements)[index]
                   : nullptr;
    }
    int GetActiveChildCount() const { return m_ChildElements ? m_ChildElements->GetSize() : 0; }
    /// The child riding on that particle number, or null.
    Element* FindChild(int uniqueID) const;

protected:
    /// Start direction and position of a new particle in the element's space (local) or the world.
    void CreateParticleOrientation(Vector* pPos, Vector* pVel);
    /// One explicit Euler step of a particle, by the element's space.
    void MoveParticle(Particle* pParticle, float deltaSeconds, bool localSpace);

    ParticleSystemElementData* m_pParticleSystemElementData;
    Particle* m_pParticleMemory;
    ContainerList<Particle*>* m_pActiveParticles;
    ContainerList<Particle*>* m_pDeadParticles;
    int m_MaxParticles;
    int m_ParticlesSorted;
    float m_ParticleEmitCount;
    Vector m_ConeRight;
    Vector m_ConeUp;
    Vector m_Direction;
    /// Radians about the view axis; worked out by the 2-D subclass.
    float m_RotationAngle;
    Matrix m_EmissionMatrix;
    int m_CurrentParticleUniqueID;
    int m_Emitting;
    int m_EmitterOverrided;
    Vector m_EmitterOverrideDims;
    /// The last start point drawn in the emitter box, in emitter space.
    Vector m_EmitterSpot;
    ElementData* m_pChildElementData;
    ContainerList<Element*>* m_pDeadChildElements;
    ContainerHashTable<int, Element*, StandardHash<int>>* m_ChildElements;
    Vector m_BoundingCenter;
    Vector m_BoundingHalfExtent;
    float m_BoundingRadius;
    int m_BoundingCheckCount;
    int m_BoundingCheckPeriodicCount;
    bool m_BBUpdated;
};
} // namespace Effects
