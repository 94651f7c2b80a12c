#pragma once
// The viewport interface the engine loop frames each picture through, and the screen rectangle it
// is given in. The render system keeps its viewports by name; the rendering library implements them.
#include "Platform/Console/Types.h"

class Camera;

/// Screen coordinates in back-buffer pixels; valid when left < right and top < bottom.
struct ShortRect
{
    s16 m_Top;
    s16 m_Bottom;
    s16 m_Left;
    s16 m_Right;
};

class IViewport
{
public:
    virtual ~IViewport() {}
    virtual void Enable(int enable) = 0;
    virtual void Disable() = 0;
    virtual Camera* GetCamera() = 0;
    virtual void SetCamera(Camera* pCamera) = 0;
    virtual const char* GetName() = 0;
    /// ARGB.
    virtual unsigned int GetColor() = 0;
    virtual void SetColor(unsigned int argb) = 0;
    /// Null: the whole back buffer (the stored rectangle is kept).
    virtual void SetRect(const ShortRect* pRect) = 0;
    virtual void GetRect(ShortRect* pRect) = 0;
    /// Creates the viewport's camera. Null rectangle: the renderer's back buffer.
    virtual void Init(const ShortRect* pRect, const char* pName) = 0;
    /// Deletes the camera.
    virtual void Uninit() = 0;
    virtual int IsEnabled() = 0;
};
