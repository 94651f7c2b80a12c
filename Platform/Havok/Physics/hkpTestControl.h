#pragma once
// Test control of the physics kit: the lengths of the steps taken.
#include "Platform/Havok/Common/hkBaseTypes.h"

class hkpTestControl
{
public:
    /// Steps taken by every world since the last clear (zero-length calls are not steps).
    static int getStepCount();
    /// The length of step `index` (the last 256 are kept), oldest first.
    static hkReal getStepLength(int index);
    static void clearSteps();
};
