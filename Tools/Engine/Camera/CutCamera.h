#pragma once
// The behaviour "Cut": plays the authored camera move of a camera entity. Each tick it places the
// camera from the entity (a fixed placement or its path, looking at the focal entity when asked,
// its size following the distance), lets the base blend in and apply the modifiers, counts its time,
// and when the move is over sends "CameraBehaviorDone" so that the previous behaviour takes over
// again with the blend-out the cut was started with. Main thread only.
#include "Tools/Engine/Camera/CameraBehavior.h"

class CameraEntity;
class Entity;
class VectorFilter;

class CutCamera : public CameraBehavior
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    /// The world matrix of the named bone of an entity; false leaves the output untouched.
    typedef bool (*BoneMatrixReader)(Entity* pEntity, const char* pBone, Matrix* pMatrix);

    CutCamera();
    ~CutCamera() override;

    /// The base, then the look-point filter (at zero, 0.3 s); the time is -1 until a reset.
    bool Init(Camera* pCamera, const char* pName) override;
    using CameraBehavior::Init;
    /// Releases both handles and deletes the filter.
    void Uninit() override;
    void Tick(float deltaSeconds) override;
    /// The tick without advancing the time, so the cut holds its place and cannot end.
    void PauseTick(float deltaSeconds) override;
    /// With a loaded focal entity: starts the camera entity ("Started"), puts the look-point filter
    /// on the look point and ends any blend. Then the time starts again from 0.
    void Reset() override;
    /// `Reset`, then the base's blend.
    bool SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate) override;
    ResourceHandle* GetFocalEntity() override { return m_pResourceHandle; }
    const char* GetFocalBone() override { return m_FocalBone; }
    /// Holds a reference on the entity; a null bone empties the name, a longer one is cut to 31.
    void SetFocalEntity(ResourceHandle* pEntity, const char* pBone) override;

    virtual ResourceHandle* GetCameraEntity() { return m_pCameraHandle; }
    /// From the camera entity's path at the cut's time: position, look, up and the size value.
    virtual void ComputePathCameraData(Vector objectPosition, Vector lookPoint, Vector* pPosition, Vector* pLook,
                                       Vector* pUp, float* pSize);
    /// The size value (orthographic width or field of view) for the distance between the two points.
    virtual float ComputeFOV(Vector cameraPosition, Vector objectPosition);

    /// Either a camera entity or a duration of 0 or more (-1: until stopped). Holds a reference on
    /// the camera entity and restarts its animation path.
    void SetCutParams(ResourceHandle* pCameraHandle, float cutDuration, bool resetToDefault,
                      CameraBlendType blendOutType, float blendOutRate);
    /// Ends the cut once its time reaches the path's or the cut's duration.
    void CheckDone();
    /// Sends "CameraBehaviorDone" at once, then stops the camera entity.
    void Exit();
    /// The camera entity queues "Stopped".
    void StopCameraEntity();

    /// The raw focal point of the last tick: the focal bone's world position when the played shot
    /// names one, else the focal entity's position.
    const Vector& GetObjectPosition() const { return m_ObjectPosition; }
    float GetTimeOn() const { return m_TimeOn; }
    float GetCutDuration() const { return m_CutDuration; }
    CameraBlendType GetBlendOutType() const { return m_BlendOutType; }
    float GetBlendOutRate() const { return m_BlendOutRate; }

    /// The game registers one reader per entity type that has bones ("CharacterEntity",
    /// "AnimatedModelEntity"); a type derived from a registered one uses its reader. Null removes.
    static void SetBoneMatrixReader(const char* pEntityType, BoneMatrixReader reader);

private:
    /// The camera entity being played, when set and loaded.
    CameraEntity* GetPlayedEntity() const;
    /// The focal entity, when set and loaded.
    Entity* GetFocalResource() const;
    /// The look point for the camera entity's offset from the focal entity (the raw position
    /// without a camera entity or a focal world matrix).
    Vector LookPointOf(Entity* pFocal, CameraEntity* pEntity, const Vector& objectPosition) const;
    /// The translation of the focal bone, through the reader of the entity's type.
    void ReadFocalBone(Entity* pFocal, const char* pBone);
    void ShowCameraEntity(CameraEntity* pEntity);
    /// The length of the entity's path, or of the cut without one.
    float PathDuration(CameraEntity* pEntity) const;

    ResourceHandle* m_pResourceHandle;
    char m_FocalBone[32];
    VectorFilter* m_pObjectPosFilter;
    ResourceHandle* m_pCameraHandle;
    float m_TimeOn;
    float m_CutDuration;
    CameraBlendType m_BlendOutType;
    float m_BlendOutRate;
    bool m_ResetToDefault;
    bool m_IsPaused;
    /// The focal point before the look offset; kept when a tick cannot read it.
    Vector m_ObjectPosition;
};
