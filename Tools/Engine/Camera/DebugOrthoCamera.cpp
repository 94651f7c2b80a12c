/*
 * Slides the camera along its own right and up axes with the test buttons, smoothing the motion
 * through a position filter. SwitchOn resets the filter to the camera's position before the base
 * takes over, so the motion starts from where the camera is. Each Tick either moves the camera or,
 * on the exit combination, asks the camera behaviour entity to restore the previous behaviour.
 */
#include "Tools/Engine/Camera/DebugOrthoCamera.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraBehaviorEntity.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Input/CoreActionMaps.h"

#include <cfloat>

VQ_DEFINE_RESOURCE_TYPE(DebugOrthoCamera, "DebugOrthoCamera", "CameraBehavior", nullptr)

DebugOrthoCamera::DebugOrthoCamera()
    : m_pPosFilter(new VectorFilter(Vector(0.0f, 0.0f, 0.0f, 0.0f), 0.1f, FLT_MAX)), m_DebugKeysReleased(false)
{
}

DebugOrthoCamera::~DebugOrthoCamera()
{
    delete m_pPosFilter;
}

void DebugOrthoCamera::Reset()
{
    if (m_pCamera)
    {
        Vector position;
        m_pCamera->GetPosition(&position);
        // Without this the filter would start from an older position and pull the camera back
        // towards it.
        m_pPosFilter->Reset(position, FLT_MAX, FLT_MAX);
    }
    // Blocks the exit until one tick has passed without the combination.
    m_DebugKeysReleased = false;
}

bool DebugOrthoCamera::SwitchOn(int resetToDefault, CameraBlendType blendType, float blendRate)
{
    Reset();
    return CameraBehavior::SwitchOn(resetToDefault, blendType, blendRate);
}

void DebugOrthoCamera::Tick(float deltaSeconds)
{
    if (!m_pCamera)
        return;
    // The first two buttons are held and the third must be newly pressed, so keeping all three
    // down does not trigger the exit on every tick.
    bool exitCombination = g_KeyMap_TestButton_1_Button.IsKeyDown(VIDevice_Any, 0) &&
                           g_KeyMap_TestButton_2_Button.IsKeyDown(VIDevice_Any, 0) &&
                           g_KeyMap_TestButton_A_Button.WasKeyPressed(VIDevice_Any, 0);
    if (!exitCombination)
    {
        Vector right, up, position;
        m_pCamera->GetRight(&right);
        m_pCamera->GetUp(&up);
        m_pCamera->GetPosition(&position);
        // World units per tick, whatever the frame time.
        float step = g_KeyMap_TestButton_B_Button.IsKeyDown(VIDevice_Any, 0) ? 2.0f : 1.0f;
        // Left wins over right, and up over down, when both are held. The two pairs are tested
        // separately, so diagonal movement works.
        if (g_KeyMap_TestButton_DPadLeft_Button.IsKeyDown(VIDevice_Any, 0))
            position -= right * step;
        else if (g_KeyMap_TestButton_DPadRight_Button.IsKeyDown(VIDevice_Any, 0))
            position += right * step;
        if (g_KeyMap_TestButton_DPadUp_Button.IsKeyDown(VIDevice_Any, 0))
            position += up * step;
        else if (g_KeyMap_TestButton_DPadDown_Button.IsKeyDown(VIDevice_Any, 0))
            position -= up * step;
        m_pCamera->SetPosition(m_pPosFilter->Update(position, deltaSeconds));
        m_DebugKeysReleased = true;
    }
    else if (m_DebugKeysReleased)
    {
        // Only after a tick without the combination, so the keys that switched here do not switch back.
        if (CameraBehaviorEntity* pEntity = CameraBehaviorEntity::GetInstance())
            pEntity->RestorePreviousBehavior(1, BlendType_None, 0.3f);
    }
    // Runs on the exit path too, after the request to restore the previous behaviour.
    CameraBehavior::Tick(deltaSeconds);
}
