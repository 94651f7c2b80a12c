#pragma once
// The camera behaviour the tools' live preview switches on to move the view freely, in perspective
// or orthographic projection, while the tools drive its world matrix. Switching it on saves the
// camera's projection; switching it off puts that back.
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Camera/CameraBehavior.h"

class EditorCamera : public CameraBehavior
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    /// Off, perspective with near plane 0.1 to use once on; becomes the instance.
    EditorCamera();
    ~EditorCamera() override;

    /// The one editor camera; null before the camera behaviour entity creates it.
    static EditorCamera* Instance() { return m_pInstance; }

    /// Places the camera at the tools' world matrix, then blends and applies modifiers as every
    /// behaviour does.
    void Tick(float deltaSeconds) override;
    /// Also sets the active renderer's level-editor mode.
    void Enable(bool enable);
    bool IsEnabled() const { return m_Enable; }
    void SetWorldMatrix(const Matrix& world) { m_WorldMatrix = world; }
    /// Near plane 0.1; applied at once while on.
    void SetOrthographicMode();
    /// Near plane 1.0; applied at once while on.
    void SetPerspectiveMode();

private:
    void Apply(Camera::Mode mode, float nearClipPlane);

    bool m_Enable;
    Matrix m_WorldMatrix;
    Camera::Mode m_CurrentMode;
    Camera::Mode m_PreviousMode;
    float m_CurrentNearClipPlane;
    float m_PreviousNearClipPlane;

    static EditorCamera* m_pInstance;
};
