/*
 * Lends a camera the tools' projection and world matrix and gives the projection back afterwards.
 * The Current pair holds what the tools want and the Previous pair what the camera had; Enable
 * moves between them through Apply, and Tick supplies the matrix.
 */
#include "Tools/Engine/Render/EditorCamera.h"

#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Render/RenderHooks.h"

VQ_DEFINE_RESOURCE_TYPE(EditorCamera, "EditorCamera", "CameraBehavior", nullptr)

EditorCamera* EditorCamera::m_pInstance = nullptr;

EditorCamera::EditorCamera()
    : m_Enable(false), m_WorldMatrix(Math::IdentityMatrix), m_CurrentMode(Camera::Mode_Perspective),
      m_PreviousMode(Camera::Mode_Orthographic), m_CurrentNearClipPlane(0.1f), m_PreviousNearClipPlane(0.1f)
{
    m_pInstance = this;
}

EditorCamera::~EditorCamera()
{
    // An older camera going away must not clear the pointer to a newer one.
    if (m_pInstance == this)
        m_pInstance = nullptr;
}

void EditorCamera::Tick(float deltaSeconds)
{
    // Set before the base Tick, so that its work starts from the tools' matrix.
    if (m_pCamera)
        m_pCamera->SetWorldMatrix(m_WorldMatrix);
    CameraBehavior::Tick(deltaSeconds);
}

void EditorCamera::Apply(Camera::Mode mode, float nearClipPlane)
{
    if (!m_pCamera)
        return;
    m_pCamera->SetMode(mode);
    m_pCamera->SetNearClipPlane(nearClipPlane);
}

void EditorCamera::Enable(bool enable)
{
    if (enable)
    {
        // Saved only on the change from off to on. A repeated Enable(true) would otherwise save
        // the editor's projection over the camera's own.
        if (!m_Enable && m_pCamera)
        {
            m_PreviousMode = m_pCamera->IsOrthographic() ? Camera::Mode_Orthographic : Camera::Mode_Perspective;
            m_PreviousNearClipPlane = m_pCamera->GetNearClipPlane();
        }
        Apply(m_CurrentMode, m_CurrentNearClipPlane);
    }
    else if (m_Enable)
    {
        // Only a camera that was switched on has a saved projection to put back.
        Apply(m_PreviousMode, m_PreviousNearClipPlane);
    }
    ActiveRenderer::SetLevelEditorMode(enable ? 1 : 0);
    m_Enable = enable;
}

void EditorCamera::SetOrthographicMode()
{
    // Remembered even while off, so the next Enable applies it.
    m_CurrentMode = Camera::Mode_Orthographic;
    m_CurrentNearClipPlane = 0.1f;
    if (m_Enable)
        Apply(m_CurrentMode, m_CurrentNearClipPlane);
}

void EditorCamera::SetPerspectiveMode()
{
    m_CurrentMode = Camera::Mode_Perspective;
    m_CurrentNearClipPlane = 1.0f;
    if (m_Enable)
        Apply(m_CurrentMode, m_CurrentNearClipPlane);
}
