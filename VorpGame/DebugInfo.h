#pragma once
// The game's frame-rate display: two lines of console text near the top-left corner of the
// picture, the frames per second and the frame's milliseconds, shown while `ShowInfo` under
// `Debug` is set. Main thread only.
#include "Tools/Engine/Foundation/DebugOverlay.h"

class DebugInfo
{
public:
    /// Both lines on the font named by `Font` under `Debug\Console` (its ".material"); a missing
    /// value leaves them without a font, so nothing is drawn. x is the back buffer's left edge + 32
    /// (32 without a renderer), y 10 and 24, scale 1, render order 0.
    void Init();
    void Uninit() {}
    /// Sets "Fps: %.2f" and " ms: %.2f" from the frame's seconds (unit: s) and draws both lines
    /// for this frame. A frame of 0 s shows 0 frames per second.
    void Tick(float deltaSeconds);

    const DebugTextIcon& GetFpsIcon() const { return m_FpsIcon; }
    const DebugTextIcon& GetMsIcon() const { return m_MsIcon; }

private:
    DebugTextIcon m_FpsIcon;
    DebugTextIcon m_MsIcon;
};
