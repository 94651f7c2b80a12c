#pragma once
// A level's fog holder: its "FogComponent" carries the setting the level info and parallax layers
// read, and the channel method "Interpolate" fades the colour and distances to new values over a
// time (the fog type never changes), ending with "InterpolateFinished" on its own channel. It ticks
// only while a fade runs. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Render/FogComponent.h"

class FogEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<FogEntity> s_Serializer;

    FogEntity();
    ~FogEntity() override;
    /// The entity part only; the fog is the component's data.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Idle (paused) with the component's setting as both ends of the fade; adds "Interpolate".
    void Bind() override;
    void Unbind() override;
    /// Advances the fade; at its end pauses, applies the end setting and queues "InterpolateFinished".
    void Tick(float deltaSeconds) override;

    /// Looked up by name on every call; null without one.
    FogComponent* GetFogComponent();
    /// Starts a fade over `time` seconds from the setting shown now to the colour (0..255 each) and
    /// distances given; a fade in progress is frozen where it is first.
    void Interpolate(float time, int red, int green, int blue, float startDistance, float endDistance);
    /// The component takes the blend of the two ends at t; the type is the start's.
    void LerpFog(float t);

    float GetInterpolateTime() const { return m_InterpolateTime; }
    float GetCurrentTime() const { return m_CurrentTime; }

private:
    void OnInterpolate(const ArgList& list);
    float Fraction() const;

    FogComponent::Desc m_StartDesc;
    FogComponent::Desc m_EndDesc;
    float m_InterpolateTime;
    float m_CurrentTime;
};
