#pragma once
// The play camera. The level's scripts place the camera each frame through the camera behaviour
// entity's setters; this behaviour adds only the common work (modifiers, the blend from the previous
// behaviour) and remembers the focal entity and bone the hero gives it.
#include "Tools/Engine/Camera/CameraBehavior.h"

class SideScrollingCamera : public CameraBehavior
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    SideScrollingCamera();
    ~SideScrollingCamera() override;

    /// The base work only: the scripts have placed the camera.
    void Tick(float deltaSeconds) override;
    /// Ends a blend in progress, but only once the focal entity is set and loaded.
    void Reset() override;
    /// `Reset`, then the base's blend, whatever the flag.
    bool SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate) override;
    /// Not owned; null when none was given.
    ResourceHandle* GetFocalEntity() override { return m_pModelEntityHandle; }
    /// Empty when none was given.
    const char* GetFocalBone() override { return m_FocalBone; }
    /// A null bone empties the bone name; a longer one is cut to 31 characters.
    void SetFocalEntity(ResourceHandle* pEntity, const char* pBone) override;

private:
    ResourceHandle* m_pModelEntityHandle;
    char m_FocalBone[32];
};
