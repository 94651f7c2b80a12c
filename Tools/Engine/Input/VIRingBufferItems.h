#pragma once
// The sample records of the input histories and the two multi-value samples. Plain values: each
// default-constructs to all zeros and copies member by member. Every history record ends with the
// sample's time stamp on the engine clock, in seconds.
#include "Tools/Engine/Input/VirtualInput.h"

/// One MotionPlus reading: angular velocity, accumulated rotation and the attitude as right, up
/// and look axes, as the device reports them.
struct VIGyroData
{
    float m_AngVelocityX = 0.0f;
    float m_AngVelocityY = 0.0f;
    float m_AngVelocityZ = 0.0f;
    float m_AngRotationX = 0.0f;
    float m_AngRotationY = 0.0f;
    float m_AngRotationZ = 0.0f;
    float m_AttitudeRightX = 0.0f;
    float m_AttitudeRightY = 0.0f;
    float m_AttitudeRightZ = 0.0f;
    float m_AttitudeUpX = 0.0f;
    float m_AttitudeUpY = 0.0f;
    float m_AttitudeUpZ = 0.0f;
    float m_AttitudeLookX = 0.0f;
    float m_AttitudeLookY = 0.0f;
    float m_AttitudeLookZ = 0.0f;
};

/// One accelerometer reading. The acceleration on an axis is its vector member times the magnitude.
struct VIMotionSensorData
{
    /// The reading divided by its magnitude; all 0 when the magnitude is 0.
    float m_AccVectorX = 0.0f;
    float m_AccVectorY = 0.0f;
    float m_AccVectorZ = 0.0f;
    /// Rate of change of the acceleration, as the controller library reports it.
    float m_Speed = 0.0f;
    /// Length of the acceleration, in g.
    float m_Magnitude = 0.0f;
};

struct VIEventTypeRingBufferItem
{
    VIEventType m_Value = VIEventType_None;
    float m_Timestamp = 0.0f;
};

struct FloatRingBufferItem
{
    float m_Value = 0.0f;
    float m_Timestamp = 0.0f;
};

struct Vector2RingBufferItem
{
    /// x, y.
    float m_Value[2] = {0.0f, 0.0f};
    float m_Timestamp = 0.0f;
};

struct VIDirectionRingBufferItem
{
    VIDirection m_Value = VIDirection_Center;
    float m_Speed = 0.0f;
    float m_Magnitude = 0.0f;
    float m_Timestamp = 0.0f;
};

struct VIGyroDataRingBufferItem
{
    VIGyroData m_Value;
    float m_Timestamp = 0.0f;
};

struct VIMotionSensorDataRingBufferItem
{
    VIMotionSensorData m_Value;
    float m_Timestamp = 0.0f;
};
