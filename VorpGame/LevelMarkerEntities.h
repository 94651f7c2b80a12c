#pragma once
// Three building blocks levels place for scripts: a marker is a named place and orientation; an AI
// path is a spline that characters and scripts follow, drawn in its editor colour while
// `Entity\AI Path` "RenderHelpers" is on; a time line carries a timeline component that fires its
// timed events on the entity's channel. Main thread only.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Spline;
class SplineComponent;
class TimeLineComponent;

class MarkerEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<MarkerEntity> s_Serializer;

    MarkerEntity();
    ~MarkerEntity() override;
    /// The entity part, then "WorldMatrix". A marker never ticks.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void ResetWorldMatrix(const Matrix& matrix) override { m_WorldMatrix = matrix; }
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

private:
    Matrix m_WorldMatrix;
};

class AIPathEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<AIPathEntity> s_Serializer;

    AIPathEntity();
    ~AIPathEntity() override;
    /// The entity part, "WorldMatrix", "EditorColor" (red, green, blue, alpha in 0..1; absent:
    /// (1, 1, 1, 0)) packed as ARGB, then "SplineComponent" placed by the world matrix.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Bind() override;
    void Unbind() override;
    /// Draws the spline while the switch is on; nothing else.
    void Tick(float deltaSeconds) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;

    /// The placed spline; null without the component.
    const Spline* GetPath() const;
    unsigned int GetEditorColor() const { return m_EditorColor; }
    /// Each channel times 255, truncated, as bytes alpha, red, green, blue.
    static unsigned int PackEditorColor(const Vector& color);

private:
    Matrix m_WorldMatrix;
    SplineComponent* m_pSplineComponent;
    unsigned int m_EditorColor;
};

class TimeLineEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<TimeLineEntity> s_Serializer;

    TimeLineEntity();
    ~TimeLineEntity() override;
    /// The entity part, then the component "TimeLineComponent"; it may tick.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    void Uninit() override;
    /// The entity's tick, which ticks the timeline component.
    void Tick(float deltaSeconds) override;
    TimeLineComponent* GetTimeLineComponent() const { return m_pTimeLineComponent; }

private:
    TimeLineComponent* m_pTimeLineComponent;
};
