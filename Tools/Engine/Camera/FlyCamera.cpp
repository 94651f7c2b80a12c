/*
 * Each tick turns stick, button and pointer input into a target position, pitch, heading and field
 * of view, and moves the camera towards them through filters. GetInputs stores the input in
 * members, Tick integrates it into the targets, filters them, builds an orthonormal orientation
 * and writes the result to the camera before the base class does its work. The targets and the
 * filters hold the state between ticks, so both have to be set together when the pose jumps.
 * TakeOverPose does that for the start pose and whenever the behaviour is switched on.
 */
#include "Tools/Engine/Camera/FlyCamera.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/Input/InputClock.h"
#include "Tools/Engine/Input/InputSystem.h"
#include "Tools/Engine/Input/VIState.h"

#include <cfloat>

VQ_DEFINE_RESOURCE_TYPE(FlyCamera, "FlyCamera", "CameraBehavior", nullptr)

namespace
{
const float kLookDeadZone = 0.35f;
/// The part of the last fresh pointer look that keeps turning the camera between fresh samples.
const float kStaleLookScale = 0.2f;
const float kLookThreshold = 0.0001f;
const float kPanSpeed = 200.0f;
const float kVerticalSpeed = 200.0f;
const float kPitchLimit = 0.499f * Math::PI;

// The factor Abs(value) keeps the sign that a plain square would lose: with ramp 2, -0.5 becomes
// -0.25, and with ramp 3 it becomes -0.125. Small deflections are softened while 1 and -1 stay as
// they are.
float Ramp(float value, int ramp)
{
    if (ramp == 2)
        return value * Math::Abs(value);
    if (ramp == 3)
        return value * value * value;
    return value;
}

/// y0 when x0 = x1; otherwise linear through (x0, y0) and (x1, y1), clamped to the range of y.
float InterpolateClamped(float x, float x0, float y0, float x1, float y1)
{
    if (x0 == x1)
        return y0;
    float y = y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    return Math::Clamp(y, Math::Min(y0, y1), Math::Max(y0, y1));
}

bool Held(KeyMap& keyMap)
{
    return keyMap.IsKeyDown(VIDevice_Any, 0);
}
} // namespace

// The field of view starts at 90 degrees, above the 80 that Tick allows, so the first tick clamps
// the target to 80. The filters' 0.1 constants last only until LoadCameraParameters replaces them.
FlyCamera::FlyCamera()
    : m_CurrentPosition(0.0f, 0.0f, 0.0f, 0.0f), m_CurrentTargetPosition(0.0f, 0.0f, 0.0f, 0.0f), m_Pitch(0.0f),
      m_Heading(0.0f), m_KeepAboveGround(0), m_pPitchFilter(new Filter(0.0f, 0.1f, FLT_MAX)),
      m_pHeadingFilter(new Filter(0.0f, 0.1f, FLT_MAX)),
      m_pFOVFilter(new Filter(Math::DegreesToRadians(90.0f), 0.1f, FLT_MAX)),
      m_pPositionFilter(new VectorFilter(Vector(0.0f, 0.0f, 0.0f, 0.0f), 0.1f, FLT_MAX)),
      m_NewFOV(Math::DegreesToRadians(90.0f)), m_ZTranslation(0.0f), m_XTranslation(0.0f), m_HeadingValue(0.0f),
      m_PitchValue(0.0f), m_MoveUp(0), m_MoveDown(0), m_ZoomIn(0), m_ZoomOut(0), m_FOVFilterConstant(0.0f),
      m_PanSpeedFilterConstantXZ(0.0f), m_PanSpeedFilterConstantY(0.0f), m_RotationFilterConstant(0.0f), m_ShowInfo(1),
      m_pShowDebugInfo(nullptr), m_pReticleLabel(nullptr), m_LastLook{0.0f, 0.0f}
{
}

FlyCamera::~FlyCamera()
{
    delete m_pPitchFilter;
    delete m_pHeadingFilter;
    delete m_pFOVFilter;
    delete m_pPositionFilter;
}

bool FlyCamera::Init(Camera* pCamera, const char* pName)
{
    LoadCameraParameters();
    return CameraBehavior::Init(pCamera, pName);
}

// The filters have to exist already, since their time constants are set here. Height gets a
// shorter constant than x and z (0.15 against 0.2), so vertical moves settle sooner.
void FlyCamera::LoadCameraParameters()
{
    m_FOVFilterConstant = 0.01f;
    m_PanSpeedFilterConstantXZ = 0.2f;
    m_PanSpeedFilterConstantY = 0.15f;
    m_RotationFilterConstant = 0.01f;
    m_pPositionFilter->SetTimeConstant(
        Vector(m_PanSpeedFilterConstantXZ, m_PanSpeedFilterConstantY, m_PanSpeedFilterConstantXZ, 0.0f));
    m_pFOVFilter->SetTimeConstant(m_FOVFilterConstant);
    m_pHeadingFilter->SetTimeConstant(m_RotationFilterConstant);
    m_pPitchFilter->SetTimeConstant(m_RotationFilterConstant);
    TakeOverPose(Vector(0.0f, 0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f));
}

// The inverse of the look built in Tick: a look of (1, 0, 0) gives pitch 0 and heading pi/2, and a
// downward look gives a positive pitch. The look has to be of unit length, because its y goes
// straight into an arcsine. Resetting the filters with the targets keeps the camera from gliding
// over from its old pose.
void FlyCamera::TakeOverPose(const Vector& position, const Vector& look)
{
    m_CurrentPosition = position;
    m_CurrentTargetPosition = position;
    m_Pitch = Math::ASin(-look.GetY());
    // The heading of the look flattened onto the ground; the angle needs no normalising, and a
    // camera looking straight down gets heading 0.
    m_Heading = Math::ATan2(look.GetX(), look.GetZ());
    m_pPositionFilter->Reset(position, FLT_MAX, FLT_MAX);
    m_pHeadingFilter->Reset(m_Heading, FLT_MAX, FLT_MAX);
    m_pPitchFilter->Reset(m_Pitch, FLT_MAX, FLT_MAX);
}

// The pose is read before the base class starts its blend. Without a camera the earlier targets
// stay.
bool FlyCamera::SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate)
{
    if (m_pCamera)
    {
        Vector position, look;
        m_pCamera->GetPosition(&position);
        m_pCamera->GetDirection(&look);
        TakeOverPose(position, look);
    }
    return CameraBehavior::SwitchOn(resetToDefault, blendType, blendRate);
}

void FlyCamera::GetInputs(int pitchSign, int panRamp, int lookRamp)
{
    // Without a remote the inputs of the last tick stay.
    InputSystem* pInput = InputSystem::GetIfCreated();
    if (!pInput || pInput->GetNumAttachedDevices(VIDevice_Joystick) < 1)
        return;

    float stickX = g_KeyMap_FlyCamera_Move.GetAnalogValue(VIAxis_X, VIDevice_Any, 0);
    float stickY = g_KeyMap_FlyCamera_Move.GetAnalogValue(VIAxis_Y, VIDevice_Any, 0);

    float lookX = 0.0f, lookY = 0.0f;
    Vector2RingBufferItem sample;
    if (Held(g_KeyMap_FlyCamera_EnableLook) &&
        g_KeyMap_FlyCamera_Look.GetPointerScreenPos(&sample, 1, 1, VIDevice_Any, 0))
    {
        // A sample stamped with the current input time is new; a different stamp means the pointer
        // has delivered nothing since.
        if (sample.m_Timestamp == GetInputTimestamp())
        {
            // Maps the screen range 0 to 1 onto -1 to 1, so 0.75 becomes 0.5 and the centre
            // becomes 0.
            lookX = 2.0f * (sample.m_Value[0] - 0.5f);
            lookY = 2.0f * (sample.m_Value[1] - 0.5f);
            VIState::RemoveDeadZone(&lookX, &lookY, kLookDeadZone);
            lookX = -lookX;
            m_LastLook[0] = lookX;
            m_LastLook[1] = lookY;
        }
        else
        {
            // The threshold applies to magnitudes, so a small turn either way dies out alike.
            lookX = kStaleLookScale * m_LastLook[0];
            // m_LastLook is not overwritten here, so the turn stays at one fifth of the last fresh
            // look instead of shrinking every tick: 0.5 gives 0.1 on each stale tick.
            lookY = kStaleLookScale * m_LastLook[1];
            if (Math::Abs(lookX) < kLookThreshold)
                lookX = 0.0f;
            if (Math::Abs(lookY) < kLookThreshold)
                lookY = 0.0f;
        }
    }

    m_ZTranslation = Ramp(stickY, panRamp);
    m_XTranslation = Ramp(stickX, panRamp);
    m_HeadingValue = Ramp(lookX, lookRamp);
    m_PitchValue = Ramp(pitchSign ? lookY : -lookY, lookRamp);
    m_MoveUp = Held(g_KeyMap_FlyCamera_MoveUp) ? 1 : 0;
    m_MoveDown = Held(g_KeyMap_FlyCamera_MoveDown) ? 1 : 0;
    m_ZoomIn = Held(g_KeyMap_FlyCamera_ZoomIn) ? 1 : 0;
    m_ZoomOut = Held(g_KeyMap_FlyCamera_ZoomOut) ? 1 : 0;
}

void FlyCamera::Tick(float deltaSeconds)
{
    if (!m_pCamera)
        return;
    const float minFov = Math::DegreesToRadians(40.0f);
    const float maxFov = Math::DegreesToRadians(80.0f);
    const float zoomRate = Math::DegreesToRadians(20.0f);
    const float rotationRate = InterpolateClamped(m_NewFOV, 60.0f, 0.75f, 60.0f, 4.63f);

    // The move directions come from the orientation set before this tick's turn.
    Vector look, up;
    m_pCamera->GetDirection(&look);
    m_pCamera->GetUp(&up);
    float fov = m_NewFOV;
    m_pCamera->GetFOV(&fov);
    GetInputs(1, 1, 1);

    // Moves stay horizontal; looking straight down, "forward" is where the top of the view points.
    Vector right;
    Math::CrossProduct(&right, up, look);
    right.Set(right.GetX(), 0.0f, right.GetZ(), 0.0f);
    Math::Normalize(&right, right);
    Vector forward = (look.GetX() == 0.0f && look.GetZ() == 0.0f) ? up : look;
    forward.Set(forward.GetX(), 0.0f, forward.GetZ(), 0.0f);
    Math::Normalize(&forward, forward);
    m_CurrentTargetPosition +=
        forward * (m_ZTranslation * deltaSeconds) * kPanSpeed + right * (m_XTranslation * deltaSeconds) * kPanSpeed;

    // GetInputs has negated the horizontal look, so subtracting it here turns the camera towards
    // +x for a pointer right of the centre when looking along +z.
    m_Heading -= deltaSeconds * m_HeadingValue * rotationRate;
    m_Pitch += deltaSeconds * m_PitchValue * rotationRate;

    // Up wins when both actions are held.
    if (m_MoveUp)
        m_CurrentTargetPosition.SetY(m_CurrentTargetPosition.GetY() + deltaSeconds * kVerticalSpeed);
    else if (m_MoveDown)
        m_CurrentTargetPosition.SetY(m_CurrentTargetPosition.GetY() - deltaSeconds * kVerticalSpeed);

    // The filter runs on the unwrapped heading and only its output is wrapped. Wrapping the target
    // would make the filter swing back through a whole turn at the seam.
    float heading = Math::WrapAngle(m_pHeadingFilter->Update(m_Heading, deltaSeconds));
    float pitch = m_pPitchFilter->Update(m_Pitch, deltaSeconds);
    // Stopping just short of a right angle keeps the look from becoming parallel to the y axis,
    // where the cross product for newRight would be zero. The target is pulled back as well, so
    // held input cannot pile up beyond the limit.
    if (pitch > kPitchLimit)
        pitch = m_Pitch = kPitchLimit;
    else if (pitch < -kPitchLimit)
        pitch = m_Pitch = -kPitchLimit;
    pitch = Math::WrapAngle(pitch);

    // +z turned about x by the pitch (positive looks down), then about y by the heading.
    float sinPitch, cosPitch, sinHeading, cosHeading;
    Math::SinCos(pitch, &sinPitch, &cosPitch);
    Math::SinCos(heading, &sinHeading, &cosHeading);
    Vector newLook(cosPitch * sinHeading, -sinPitch, cosPitch * cosHeading, 0.0f);
    Vector newRight, newUp;
    Math::CrossProduct(&newRight, Vector(0.0f, 1.0f, 0.0f, 0.0f), newLook);
    Math::Normalize(&newRight, newRight);
    Math::CrossProduct(&newUp, newLook, newRight);

    m_CurrentPosition = m_pPositionFilter->Update(m_CurrentTargetPosition, deltaSeconds);

    // Holding both zoom actions cancels out. At 20 degrees per second the range from 40 to 80
    // takes two seconds.
    if (m_ZoomIn)
        m_NewFOV -= zoomRate * deltaSeconds;
    if (m_ZoomOut)
        m_NewFOV += zoomRate * deltaSeconds;
    m_NewFOV = Math::Clamp(m_NewFOV, minFov, maxFov);
    fov = m_pFOVFilter->Update(m_NewFOV, deltaSeconds);

    m_pCamera->SetPosition(m_CurrentPosition);
    m_pCamera->SetOrientation(newLook, newUp);
    m_pCamera->SetFOV(fov);
    // Comes last so that the base class works on the pose just set.
    CameraBehavior::Tick(deltaSeconds);
}
