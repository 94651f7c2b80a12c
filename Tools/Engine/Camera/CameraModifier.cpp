/*
 * Shakes the camera on top of the placement it already has, with sine waves that fade out over a
 * set time. Shake stores the strength and duration, and Update then turns and moves the camera
 * each call until the time is used up. Both shake modifiers start idle.
 */
#include "Tools/Engine/Camera/CameraModifier.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Foundation/String.h"

CameraModifier::CameraModifier(const char* pName)
{
    String::Copy(m_Name, pName ? pName : "", sizeof(m_Name));
}

ScreenCameraShake::ScreenCameraShake(const char* pName)
    : CameraModifier(pName), m_ShakeTime(0.0f), m_ShakeTimer(1.0f), m_ShakeAngleYaw(0.0f), m_ShakeAnglePitch(0.0f),
      m_ShakeNow(0), m_ShakeScale(Math::ZeroVector), m_ShakeSpeed(Math::ZeroVector), m_Timer(Math::ZeroVector)
{
}

// A new call replaces a running shake, but m_Timer is kept, so the waves continue from their
// current phase.
void ScreenCameraShake::Shake(const Vector& scale, const Vector& speed, float farDistance, float time)
{
    // The envelope divides by the time, which scripts pass in: a shake of no time is no shake.
    if (!(time > 0.0f))
        return;
    m_ShakeNow = 1;
    m_ShakeScale = scale;
    m_ShakeTime = time;
    m_ShakeTimer = 0.0f;
    m_ShakeSpeed = speed * 30.000002f;
    // The angles scale with the view's depth; without one (no camera yet) the shake only moves.
    if (!(farDistance > 0.0f))
    {
        m_ShakeAnglePitch = 0.0f;
        m_ShakeAngleYaw = 0.0f;
        return;
    }
    // With scale x 2 and far distance 100, the pitch is tan(0.02), about 0.02 radians. The z scale
    // only moves the camera.
    Vector lodScale = scale * (1.0f / farDistance);
    m_ShakeAnglePitch = Math::Tan(lodScale.GetX());
    m_ShakeAngleYaw = Math::Tan(lodScale.GetY());
}

void ScreenCameraShake::Update(float deltaSeconds, Camera* pCamera)
{
    if (!m_ShakeNow)
        return;
    float scalar = m_ShakeTimer / m_ShakeTime;
    // Fades slowly, then fast: 1 at the start, 0.75 at half time, 0 at the end.
    float amount = 1.0f - scalar * scalar;

    const Matrix& world = pCamera->GetWorldMatrix();
    Vector position = world.GetTranslation();
    Quaternion orientation;
    orientation.Set(world.GetLook(), world.GetUp());

    m_Timer += m_ShakeSpeed * deltaSeconds;
    Vector s;
    Math::Sin(&s, m_Timer);

    // The turn is about the camera's own right and up axes.
    Quaternion turn;
    turn.Set(Vector(s.GetX() * m_ShakeAnglePitch * amount, s.GetY() * m_ShakeAngleYaw * amount, 0.0f));
    orientation = orientation * turn;
    Vector look, up;
    orientation.Get(&look, &up);
    pCamera->SetOrientation(look, up);

    Vector offset;
    Math::Rotate(&offset, (m_ShakeScale * amount) * s, orientation);
    pCamera->SetPosition(position + offset);

    // Equality works because Min below clamps the timer to exactly m_ShakeTime. With time 0.5 and
    // steps of 0.2 the timer runs 0, 0.2, 0.4, 0.5; the fourth update adds nothing and ends the
    // shake.
    if (m_ShakeTimer == m_ShakeTime)
    {
        m_ShakeNow = 0;
        m_Timer = Math::ZeroVector;
    }
    m_ShakeTimer = Math::Min(m_ShakeTime, m_ShakeTimer + deltaSeconds);
}

PerlinCameraShake::PerlinCameraShake(const char* pName)
    : CameraModifier(pName), m_ShakeTime(0.0f), m_ShakeTimer(1.0f), m_ShakeSpeed(1.0f), m_NoiseTimer(0.0f),
      m_ShakeNow(0), m_ShakeLookScale(Math::ZeroVector), m_ShakePosScale(Math::ZeroVector)
{
}
