#pragma once
// Per-tick adjustments laid over whatever the current camera behaviour did to the camera: the
// behaviour calls `Update` on each of its modifiers after placing the camera and before blending.
#include "Tools/Engine/Foundation/VQMath.h"

class Camera;

class CameraModifier
{
public:
    /// The name is cut to 31 characters.
    explicit CameraModifier(const char* pName);
    virtual ~CameraModifier() {}
    virtual void Update(float deltaSeconds, Camera* pCamera) = 0;
    /// Ends the modifier's effect at once.
    virtual void Stop() = 0;
    const char* GetName() const { return m_Name; }

private:
    char m_Name[32];
};

/// A shake whose turn and offset oscillate per axis and fade quadratically over its time.
class ScreenCameraShake : public CameraModifier
{
public:
    explicit ScreenCameraShake(const char* pName);

    /// Starts or restarts a shake: `scale` is the largest offset along the camera's right, up and look
    /// axes, `speed` the oscillation per axis (scaled to radians per second), `farDistance` the
    /// distance at which the offset gives the largest turn, `time` the duration in seconds. The phase
    /// carries on from any earlier shake. A time of 0 or less starts nothing.
    void Shake(const Vector& scale, const Vector& speed, float farDistance, float time);
    void Update(float deltaSeconds, Camera* pCamera) override;
    void Stop() override { m_ShakeNow = 0; }

    bool IsShaking() const { return m_ShakeNow != 0; }
    float GetShakeTimer() const { return m_ShakeTimer; }
    const Vector& GetTimer() const { return m_Timer; }

private:
    float m_ShakeTime;
    float m_ShakeTimer;
    float m_ShakeAngleYaw;
    float m_ShakeAnglePitch;
    int m_ShakeNow;
    Vector m_ShakeScale;
    Vector m_ShakeSpeed;
    Vector m_Timer;
};

/// A noise shake. Nothing starts it, so it never moves the camera.
class PerlinCameraShake : public CameraModifier
{
public:
    explicit PerlinCameraShake(const char* pName);
    void Update(float deltaSeconds, Camera* pCamera) override {}
    void Stop() override { m_ShakeNow = 0; }

private:
    float m_ShakeTime;
    float m_ShakeTimer;
    float m_ShakeSpeed;
    float m_NoiseTimer;
    int m_ShakeNow;
    Vector m_ShakeLookScale;
    Vector m_ShakePosScale;
};
