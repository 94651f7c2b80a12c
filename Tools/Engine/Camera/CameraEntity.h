#pragma once
// One authored camera move placed in a level, played by the cut camera: a fixed placement (its
// world matrix) or a path (its spline component, or a keyframe animation placed by the world
// matrix), whether it looks at a focal entity, and how its field of view or orthographic size
// follows the distance to that entity. Scripts play it through its channel methods "Start",
// "BlendOut" and "Stop"; it queues "Started" and "Stopped" on its own channel. Main thread only.
#include "Tools/Engine/Core/Entity.h"

class CameraPath;
class SplineComponent;

enum SplineType
{
    SplineType_None = 0,
    SplineType_LESpline = 1,
    SplineType_Anim = 2,
    SplineType_NumTypes = 3,
};

enum SplineTraversalType
{
    SplineTraversalType_Frame = 0,
    SplineTraversalType_Distance = 1,
    SplineTraversalType_NumTypes = 2,
};

class CameraEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
    friend class CutCamera;

public:
    static DefaultSerializer<CameraEntity> s_Serializer;

    CameraEntity();
    ~CameraEntity() override;

    /// The entity part, then the camera's fields; a spline path places its spline component's world
    /// copy by the world matrix.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Releases the handles and deletes the path.
    void Uninit() override;
    /// The three channel methods and the path (an animation path without an animation asserts and
    /// plays as a fixed camera), then the entity's binding; it ticks.
    void Bind() override;
    void Unbind() override;
    /// Draws a spline path while `RenderCameraSplines` under `Cameras` is on; components not ticked.
    void Tick(float deltaSeconds) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// Also the path's offset, and the spline's placement for a spline path.
    void ResetWorldMatrix(const Matrix& matrix) override;

    /// Restarts an animation path; nothing for the other kinds.
    void Reset();
    /// Queue "Started" and "Stopped" (the entity's handle) on its channel.
    void Start();
    void Stop();

    void OnStart(const ArgList& list);
    void OnBlendOut(const ArgList& list);
    void OnStop(const ArgList& list);

    CameraPath* GetCameraPath() const { return m_pCameraPath; }
    SplineComponent* GetSplineComponent() const { return m_pSplineComponent; }
    ResourceHandle* GetAnimHandle() const { return m_pAnimHandle; }
    float GetTrackingDistance() const { return m_TrackingDistance; }
    const Vector& GetTargetLookOffset() const { return m_TargetLookOffset; }
    bool GetLookAtTarget() const { return m_LookAtTarget; }
    /// Radians.
    float GetMaxFOV() const { return m_MaxFOV; }
    float GetMinFOV() const { return m_MinFOV; }
    float GetMaxFOVDistance() const { return m_MaxFOVDistance; }
    float GetMinFOVDistance() const { return m_MinFOVDistance; }
    float GetMaxHeight() const { return m_MaxHeight; }
    float GetMinHeight() const { return m_MinHeight; }
    float GetMaxHeightDistance() const { return m_MaxHeightDistance; }
    float GetMinHeightDistance() const { return m_MinHeightDistance; }
    SplineType GetSplineType() const { return m_SplineType; }
    SplineTraversalType GetSplineTraversalType() const { return m_SplineTraversalType; }
    float GetLESplineDuration() const { return m_LESplineDuration; }
    ResourceHandle* GetFocalEntity() const { return m_pFocalEntity; }
    const char* GetFocalBone() const { return m_FocalBone; }

private:
    /// Adds or removes "Start", "BlendOut" and "Stop".
    void SetMethods(bool add);
    void QueueOwnEvent(const char* pEventName);

    Matrix m_WorldMatrix;
    SplineComponent* m_pSplineComponent;
    CameraPath* m_pCameraPath;
    ResourceHandle* m_pAnimHandle;
    float m_TrackingDistance;
    Vector m_TargetLookOffset;
    bool m_LookAtTarget;
    float m_MaxFOV;
    float m_MinFOV;
    float m_MaxFOVDistance;
    float m_MinFOVDistance;
    float m_MaxHeight;
    float m_MinHeight;
    float m_MaxHeightDistance;
    float m_MinHeightDistance;
    SplineType m_SplineType;
    SplineTraversalType m_SplineTraversalType;
    float m_LESplineDuration;
    ResourceHandle* m_pFocalEntity;
    char m_FocalBone[32];
};
