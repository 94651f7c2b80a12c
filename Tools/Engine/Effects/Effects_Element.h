#pragma once
// The runtime base of every element of a playing effect and of every child element a particle
// spawns: its data, its owning effect, its matrices, a pause flag and the play timing (a random
// start delay, then plays of random length separated by random rests, a given number of times).
// Subclasses emit only while a play runs; the timing is decided here. Main thread only; random
// values come from the engine's one generator, so the order of draws decides them.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Render/Renderable.h"

namespace Effects
{
class Effect;
class EffectAssetData;
class ElementData;

class Element : public Renderable
{
public:
    /// Set by the concrete class.
    enum Type : int
    {
        eParticle2D = 0,
        eParticle3D = 1,
        eReference = 2,
    };

    /// `pParentResource`: the effect's tracked entity, or null. Matrices identity, no timing yet.
    explicit Element(Resource* pParentResource);
    ~Element() override;

    /// The element's world matrix.
    using Renderable::GetWorldMatrix;
    const Matrix* GetWorldMatrix() override { return &m_CurrentMatrix; }
    void PerformRenderEvent(ResourceHandle* pMaterial) override = 0;

    virtual void Restart() {}
    /// Binds the data (owned by the effect's data copy) and draws the first timing; returns 1.
    /// Subclasses call it first.
    virtual int Initialize(ElementData* pData, EffectAssetData* pAssetData);
    /// Keeps the owning effect; returns 1.
    virtual int PostInitialize(Effect* pEffect);
    virtual void Uninitialize() = 0;
    virtual int UsesAsset(ResourceHandle* pHandle) { return 0; }
    /// Advances the timing by `deltaSeconds`: 0 while the start delay runs, else 1.
    virtual int Tick(float deltaSeconds);
    virtual void SetViewAlways() {}
    /// The effect's matrix changed: the world matrix becomes the local matrix, then `*pMatrix`.
    /// The first call also sets the previous world matrix, so the first move leaves no trail.
    virtual void SetMatrix(const Matrix* pMatrix);
    /// New draws as at Initialize: back to waiting. Used when a pooled child is reused.
    virtual void Reset();
    /// Non-zero: particle elements stop emitting.
    virtual void Pause(int paused) { m_Paused = paused; }
    /// Ends the running play within `seconds` and makes it the last; an element resting plays once
    /// more after the rest, for a new random duration.
    virtual void TurnOff(float seconds);
    virtual void GetRenderables(ContainerList<Renderable*>* pList) {}
    virtual int Validate() { return 1; }
    virtual float GetDuration() = 0;

    Type GetType() const { return m_Type; }
    ElementData* GetElementData() const { return m_pElementData; }
    Effect* GetEffect() const { return m_pEffect; }
    float GetCurrentStartDelay() const { return m_CurrentStartDelay; }
    /// Remaining time of the running play; below 0 once the last play has run out.
    float GetCurrentDuration() const { return m_CurrentDuration; }
    float GetCurrentRest() const { return m_CurrentRest; }
    /// Plays still to come, the running one included.
    int GetPlayCount() const { return m_PlayCount; }
    /// A play runs (else a rest).
    bool IsPlaying() const { return m_Playing; }
    int IsPaused() const { return m_Paused; }
    const Matrix& GetMatrix() const { return m_Matrix; }
    const Matrix& GetCurrentMatrix() const { return m_CurrentMatrix; }
    const Matrix& GetPreviousCurrentMatrix() const { return m_PreviousCurrentMatrix; }

protected:
    /// The start delay and the first duration, in that order, and the play count (0: endless).
    void DrawTiming();

    Type m_Type;
    ElementData* m_pElementData;
    Effect* m_pEffect;
    float m_CurrentStartDelay;
    float m_CurrentDuration;
    float m_CurrentRest;
    int m_PlayCount;
    bool m_Playing;
    /// Placement inside the effect.
    Matrix m_Matrix;
    Matrix m_CurrentMatrix;
    Matrix m_PreviousCurrentMatrix;
    int m_PreviousCurrentMatrixSet;
    int m_Paused;
};
} // namespace Effects
