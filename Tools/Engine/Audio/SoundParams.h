#pragma once
#include "Tools/Engine/Foundation/VQMath.h"

class ResourceHandle;

/// The play parameters of one sound.
struct SoundParams
{
    float volume = 1.0f;
    /// Stereo pan, -1 left to 1 right; 2-D sounds only.
    float pan = 0.0f;
    /// The kit's channel priority: 0 most important, 256 least.
    int priority = 128;
    Vector position = Vector(0.0f, 0.0f, 0.0f);
    Vector velocity = Vector(0.0f, 0.0f, 0.0f);
    /// Number of plays: the kit gets one less, so 0 loops for ever.
    int loopCount = 1;
    /// 3-D minimum and maximum distance.
    float radius = 10.0f;
    float outerRadius = 100.0f;
    float dopplerLevel = 0.0f;
    // Carried for the callers, not read.
    unsigned long callbackParam = 0;
    unsigned int wiimoteMask = 0;
    ResourceHandle* pResourceHandle = nullptr;
};
