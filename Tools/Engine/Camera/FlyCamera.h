#pragma once
// A free-flying perspective camera for developers: the stick moves it in the horizontal plane, two
// actions move it up and down, the pointer turns it while an enable action is held and two actions
// zoom its field of view, all smoothed by filters. The first behaviour of the behaviour entity.
#include "Tools/Engine/Camera/CameraBehavior.h"

class Filter;
class RegistryHandle;
class VectorFilter;

class FlyCamera : public CameraBehavior
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    FlyCamera();
    /// Deletes the four filters.
    ~FlyCamera() override;

    /// The tuning, then the base's Init.
    bool Init(Camera* pCamera, const char* pName) override;
    /// Turns, moves and zooms by this tick's input, then the base work. On an orthographic camera
    /// the field-of-view calls assert and change nothing.
    void Tick(float deltaSeconds) override;
    /// Takes over the camera where it is (position, pitch and heading); the zoom stays as it was.
    bool SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate) override;

    /// Filter time constants and the start pose (at the origin, looking along +z).
    void LoadCameraParameters();
    /// Reads this tick's input. Ramps: 2 squares, 3 cubes (keeping the sign), else linear. Without a
    /// remote the previous tick's input stays.
    void GetInputs(int pitchSign, int panRamp, int lookRamp);
    void CheckForFilterUpdates() {}

    const Vector& GetCurrentPosition() const { return m_CurrentPosition; }
    const Vector& GetCurrentTargetPosition() const { return m_CurrentTargetPosition; }
    float GetPitch() const { return m_Pitch; }
    float GetHeading() const { return m_Heading; }
    /// The target field of view, radians.
    float GetNewFOV() const { return m_NewFOV; }

private:
    /// Pitch and heading of a look direction; the filters start from them and from `position`.
    void TakeOverPose(const Vector& position, const Vector& look);

    Vector m_CurrentPosition;
    Vector m_CurrentTargetPosition;
    float m_Pitch;
    float m_Heading;
    int m_KeepAboveGround;
    Filter* m_pPitchFilter;
    Filter* m_pHeadingFilter;
    Filter* m_pFOVFilter;
    VectorFilter* m_pPositionFilter;
    float m_NewFOV;
    float m_ZTranslation;
    float m_XTranslation;
    float m_HeadingValue;
    float m_PitchValue;
    int m_MoveUp;
    int m_MoveDown;
    int m_ZoomIn;
    int m_ZoomOut;
    float m_FOVFilterConstant;
    float m_PanSpeedFilterConstantXZ;
    float m_PanSpeedFilterConstantY;
    float m_RotationFilterConstant;
    int m_ShowInfo;
    RegistryHandle* m_pShowDebugInfo;
    ResourceHandle* m_pReticleLabel;
    /// The pointer look of the last tick with a fresh pointer sample.
    float m_LastLook[2];
};
