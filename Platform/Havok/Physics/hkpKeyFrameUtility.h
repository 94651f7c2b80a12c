#pragma once
#include "Platform/Havok/Physics/hkpRigidBody.h"

class hkpKeyFrameUtility
{
public:
    /// Sets the body's velocities so that, moved by them, it reaches the target placement after
    /// 1 / `invDeltaTime` seconds of steps.
    static void applyHardKeyFrame(const hkVector4& nextPosition, const hkQuaternion& nextOrientation,
                                  hkReal invDeltaTime, hkpRigidBody* body);
};
