/*
 * Leaves the per-frame work to the base class and keeps a focal entity pointer with a bone name;
 * switching on first ends a running blend if that entity is loaded.
 */
#include "Tools/Engine/Camera/SideScrollingCamera.h"

#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/String.h"

VQ_DEFINE_RESOURCE_TYPE(SideScrollingCamera, "SideScrollingCamera", "CameraBehavior", nullptr)

SideScrollingCamera::SideScrollingCamera() : m_pModelEntityHandle(nullptr), m_FocalBone{} {}

SideScrollingCamera::~SideScrollingCamera() = default;

void SideScrollingCamera::Tick(float deltaSeconds)
{
    CameraBehavior::Tick(deltaSeconds);
}

void SideScrollingCamera::Reset()
{
    if (m_pModelEntityHandle && ResourceHandle::CheckResourceLoaded(m_pModelEntityHandle, __FILE__, __LINE__))
        EndBlend();
}

bool SideScrollingCamera::SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate)
{
    // Has to precede the base call, or it would end the blend that call starts.
    Reset();
    return CameraBehavior::SwitchOn(resetToDefault, blendType, blendRate);
}

void SideScrollingCamera::SetFocalEntity(ResourceHandle* pEntity, const char* pBone)
{
    // Only the pointer is kept, while the bone name is copied.
    m_pModelEntityHandle = pEntity;
    String::Copy(m_FocalBone, pBone ? pBone : "", sizeof(m_FocalBone));
}
