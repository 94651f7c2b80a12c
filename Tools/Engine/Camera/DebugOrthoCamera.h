#pragma once
// A developer camera that pans an orthographic camera in its own plane with the D-pad (one world
// unit of target per tick, two with B held) and hands control back to the previous behaviour on
// 1 + 2 held and A pressed. It does not change the projection.
#include "Tools/Engine/Camera/CameraBehavior.h"

class VectorFilter;

class DebugOrthoCamera : public CameraBehavior
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    DebugOrthoCamera();
    ~DebugOrthoCamera() override;

    /// The exit combination restores the previous behaviour only after a tick without it.
    void Tick(float deltaSeconds) override;
    /// The position filter starts at the camera; the combination must be let go again.
    void Reset() override;
    bool SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate) override;

private:
    VectorFilter* m_pPosFilter;
    bool m_DebugKeysReleased;
};
