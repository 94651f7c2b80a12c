/*
 * Zeroes an x/y pair inside a round dead zone and rescales one outside it, in place.
 */
#include "Tools/Engine/Input/VIState.h"

#include "Tools/Engine/Foundation/VQMath.h"

bool VIState::RemoveDeadZone(float* pX, float* pY, float deadZone)
{
    float x = *pX;
    float y = *pY;
    float lengthSquared = x * x + y * y;
    if (lengthSquared < deadZone * deadZone)
    {
        *pX = 0.0f;
        *pY = 0.0f;
        return true;
    }
    float length = Math::Sqrt(lengthSquared);
    // The new length is the factor times (length - deadZone), so output starts near zero at the
    // edge.
    float scale = InputConstants::DEAD_ZONE_REMOVAL_REMAPPING_FACTOR * (length - deadZone) / length;
    *pX = x * scale;
    *pY = y * scale;
    return false;
}
