#pragma once
// One effect asset on an entity, played through the effects system: at the entity (point), at the
// entity with an emitter volume handed to the effect (volume effect), or as an emitter that keeps
// starting independent copies at random points of a box around the entity after random delays, a
// given number of times, while the camera is near. The host entity gives it its world matrix
// (SetParentMatrix), ticks and resolves it. Main thread only.
#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Foundation/BoundingVolume.h"

class ResourceHandle;

class EffectComponent : public Component
{
    VQ_DECLARE_COMPONENT_TYPE()
public:
    enum Mode
    {
        Point = 0,
        VolumeEffect = 1,
        EffectEmitter = 2,
    };

    static DefaultSerializer<EffectComponent> s_Serializer;

    EffectComponent();
    ~EffectComponent() override;

    /// Reads "EffectAsset", "EffectMode", "Volume", "LoopCount", "DelayMin" and "DelayMax"; absent
    /// numbers are 0 and an absent volume is a box of zero dimensions.
    void Init(ObjectSerializer* pSerializer, Resource* pParent) override;
    using Component::Init;
    /// Its state bits cleared (which stops the effect), then the base's.
    void Uninit() override;
    void Bind() override;
    void Unbind() override;
    /// Emitter: the countdown runs.
    void Tick(float deltaSeconds) override;
    /// Once per frame after the host set the parent matrix: emitter copies start, a point or volume
    /// effect follows.
    void Resolve() override;
    /// Starts when both the entity and the component are enabled, else stops.
    void StateChanged() override;
    /// Stops the effect at once; an emitter with a limit ends.
    void Stop() override;
    /// Nothing sets the local matrix: identity.
    void GetLocalMatrix(Matrix* pMatrix) override { *pMatrix = m_LocalMatrix; }
    virtual void GetParentMatrix(Matrix* pMatrix) { *pMatrix = m_ParentMatrix; }
    virtual void SetParentMatrix(const Matrix& matrix) { m_ParentMatrix = matrix; }

    unsigned int GetEffectID() const { return m_EffectID; }
    /// Only an effect asset is taken (the playing effect stops first); anything else changes nothing.
    void SetEffectAsset(ResourceHandle* pHandle);
    ResourceHandle* GetEffectAsset() const { return m_pEffectResourceHandle; }
    /// A playing point or volume effect is never restarted; an emitter re-arms.
    void Start();
    void StartRelativeToResource(ResourceHandle* pResource, const char* pSubpartName, bool trackPos, bool trackRot);
    void StartRelativeToMatrix(const Matrix* pMatrix);
    /// The effect dies out within `seconds`.
    void TurnOff(float seconds);
    void Deactivate_TurnOff(float seconds);

    // An empty element name addresses every particle element of the playing effect.
    void ModifyEffectEmissionRate(const char* pElementName, float minimum, float maximum);
    void ModifyEffectGravity(const char* pElementName, float x, float y, float z);
    void ModifyEffectEmissionSpeed(const char* pElementName, float minimum, float maximum);
    void ModifyEffectLifeSpan(const char* pElementName, float minimum, float maximum);
    void ModifyEffectDrag(const char* pElementName, float drag);
    /// The effects system has no fade operation: the value goes to its drag, as ModifyEffectDrag does.
    void ModifyEffectFadeIn(const char* pElementName, float value);
    /// As ModifyEffectFadeIn.
    void ModifyEffectFadeOut(const char* pElementName, float value);
    void ModifyEffectRotationSpeed(const char* pElementName, float minimum, float maximum);
    void ModifyEffectRotationDrag(const char* pElementName, float drag);
    void ModifyEffectSize(const char* pElementName, float minimum, float maximum);

    Mode GetMode() const { return m_EffectMode; }
    const Volume& GetVolume() const { return m_Volume; }
    int GetLoopCount() const { return m_LoopCount; }
    int GetCurrentLoopCount() const { return m_CurrentLoopCount; }
    float GetCurrentDelayTime() const { return m_CurrentDelayTime; }
    float GetLODRadius() const { return m_LODRadius; }
    /// For components made in code.
    void SetEmitter(Mode mode, const Volume& volume, int loopCount, float delayMin, float delayMax);

    /// Makes the entity's effect commands reach the effect component they name (the effects
    /// system's Init does it); `install` false restores the core's default.
    static void InstallService(bool install);

private:
    ResourceHandle* GetOwnerHandle() const;
    bool IsPointOrVolume() const { return m_EffectMode != EffectEmitter; }
    /// Emitter: re-armed, false. Point or volume: whether an asset is set and nothing plays.
    bool ReadyToPlay();
    void AfterPlay();

    ResourceHandle* m_pEffectResourceHandle;
    Matrix m_ParentMatrix;
    unsigned int m_EffectID;
    Mode m_EffectMode;
    Volume m_Volume;
    int m_LoopCount;
    int m_CurrentLoopCount;
    float m_DelayMin;
    float m_DelayMax;
    float m_CurrentDelayTime;
    float m_LODRadius;
    float m_LODRadiusSquared;
};
