/*
 * Keeps a screen rectangle together with an owned camera. Init replaces the camera and settles the
 * rectangle and name; Uninit, which the destructor also runs, deletes the camera.
 */
#include "Tools/Engine/Render/Viewport.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Render/RenderHooks.h"

Viewport::Viewport()
    : m_pCamera(nullptr), m_Rect{0, -32768, 0, -32768}, m_EntireWindow(1), m_Enabled(0), m_Name{},
      m_BackgroundColor(Color::MakeARGB(0, 128, 128, 128))
{
}

Viewport::~Viewport()
{
    Uninit();
}

void Viewport::SetRect(const ShortRect* pRect)
{
    if (!pRect)
    {
        // The stored rectangle stays as it was; only the flag changes.
        m_EntireWindow = 1;
        return;
    }
    VQASSERT(pRect->m_Left < pRect->m_Right && pRect->m_Top < pRect->m_Bottom, "Invalid rect.");
    m_Rect = *pRect;
    m_EntireWindow = 0;
}

void Viewport::Init(const ShortRect* pRect, const char* pName)
{
    delete m_pCamera;
    m_pCamera = new Camera;
    if (pRect)
    {
        SetRect(pRect);
    }
    else
    {
        // Without a rectangle the viewport takes the back buffer's size as it is now.
        ActiveRenderer::GetBackBufferRect(&m_Rect);
        m_EntireWindow = 1;
    }
    String::Copy(m_Name, pName ? pName : "", sizeof(m_Name));
}

void Viewport::Uninit()
{
    delete m_pCamera;
    m_pCamera = nullptr;
}
