#pragma once
// The base of the device-neutral input states. A device owns one state per physical input and
// writes the frame's samples into it after PrepareForTick; everything else reads the current value
// and the time-stamped histories. Main thread only; no locks.
#include "Tools/Engine/Input/VirtualInput.h"

class VIState
{
public:
    /// Called on every state before the device writes the new frame's samples: resets the current
    /// value, keeps the histories.
    virtual void PrepareForTick() = 0;
    /// Zeroes the current values and empties every history.
    virtual void Clear() = 0;
    /// Whether the state's direction history holds the pattern (see ::RecognizePattern); false for
    /// states without one.
    virtual bool RecognizePattern(const char* pPattern, float timeSpan, int exactMatch, int minSamples)
    {
        return false;
    }

    /// Removes a circular dead zone from a stick deflection: inside it both become 0 and the result
    /// is true; outside, the deflection is rescaled from the zone's edge by
    /// DEAD_ZONE_REMOVAL_REMAPPING_FACTOR (1/0.85 whatever the zone) and the result is false.
    static bool RemoveDeadZone(float* pX, float* pY, float deadZone);

    VIStateType m_Type;

protected:
    explicit VIState(VIStateType type) : m_Type(type) {}
    // States are owned by value and never deleted through the base.
    ~VIState() {}
};
