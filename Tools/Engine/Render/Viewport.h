#pragma once
// A named screen rectangle with a camera of its own, which it creates in Init and deletes in Uninit.
#include "Tools/Engine/Core/IViewport.h"

class Viewport : public IViewport
{
public:
    /// Top-left (0, 0), bottom and right -32768, the entire window, no camera, no name, ARGB
    /// (0, 128, 128, 128).
    Viewport();
    /// Deletes the camera if Uninit has not.
    ~Viewport() override;

    void Enable(int enable) override { m_Enabled = enable; }
    void Disable() override { m_Enabled = 0; }
    int IsEnabled() override { return m_Enabled; }
    Camera* GetCamera() override { return m_pCamera; }
    /// Not owned: Uninit deletes the camera the viewport holds then, whichever it is.
    void SetCamera(Camera* pCamera) override { m_pCamera = pCamera; }
    const char* GetName() override { return m_Name; }
    unsigned int GetColor() override { return m_BackgroundColor; }
    void SetColor(unsigned int argb) override { m_BackgroundColor = argb; }
    /// An invalid rectangle asserts "Invalid rect." and is stored all the same.
    void SetRect(const ShortRect* pRect) override;
    void GetRect(ShortRect* pRect) override { *pRect = m_Rect; }
    /// The name is cut to 36 characters.
    void Init(const ShortRect* pRect, const char* pName) override;
    void Uninit() override;
    int IsEntireWindow() const { return m_EntireWindow; }

private:
    Camera* m_pCamera;
    ShortRect m_Rect;
    int m_EntireWindow;
    int m_Enabled;
    char m_Name[37];
    unsigned int m_BackgroundColor;
};
