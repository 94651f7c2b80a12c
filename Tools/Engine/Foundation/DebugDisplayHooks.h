#pragma once
// What the debug graphics, the collision markers and the debug overlay need of the subsystems above
// the foundation (registry, engine clock, resources, renderer, input, physics). Each owner fills its
// own fields when it starts; a null field keeps the host default given on it.

class ResourceHandle;
class Vector;
class DebugTextIcon;

/// Something the render system asks for its render events once per frame, never culled.
class IDebugRenderable
{
public:
    virtual void SetupRenderEvent() = 0;

protected:
    ~IDebugRenderable() = default;
};

struct DebugDisplayHooks
{
    /// A boolean registry value (key such as "Debug\\Collision"); null: the default.
    bool (*m_pGetRegistryBool)(const char* key, const char* value, bool defaultValue);
    /// The engine's scaled and clamped frame time in seconds; null: 0.
    float (*m_pGetDeltaSeconds)();

    /// One counted reference to the named resource, or null; null hook: none.
    ResourceHandle* (*m_pGetResourceHandle)(const char* id);
    void (*m_pReleaseResourceHandle)(ResourceHandle* pHandle);

    /// Draws `count` vertices as a line list with the material under the identity matrix. Colours are
    /// 4 bytes each: red, green, blue, alpha. Null: nothing is drawn.
    void (*m_pDrawLineList)(ResourceHandle* pMaterial, const Vector* pPositions, const unsigned char* pColors,
                            int count);
    /// One screen-space quad in pixels, modulated by the ARGB colour.
    void (*m_pRenderQuad)(int x, int y, int width, int height, unsigned int color, ResourceHandle* pTexture);

    /// Frame-buffer height of the current video mode in pixels; null: 480.
    int (*m_pGetBackBufferHeight)();
    /// Line height in pixels of a text icon in its font; null or without a font: 0, which leaves a
    /// debug page without line slots.
    float (*m_pGetTextHeight)(const DebugTextIcon& icon);
    /// Queues one text line for this frame.
    void (*m_pDrawText)(const DebugTextIcon& icon);
    void (*m_pAddRenderable)(IDebugRenderable* pRenderable);
    void (*m_pRemoveRenderable)(IDebugRenderable* pRenderable);

    /// Connected remotes; null: none.
    int (*m_pGetNumAttachedJoysticks)();
    /// An action key map by name ("NextDebugPage"...), asked of any device, index 0; null: false.
    bool (*m_pWasActionPressed)(const char* action);
    bool (*m_pIsActionDown)(const char* action);

    /// Has every entity's physics components draw their collision shapes.
    void (*m_pRenderCollisionShapes)();
};

/// Filled on the main thread during start-up; read on the main thread.
extern DebugDisplayHooks g_DebugDisplayHooks;

/// The registry value through the hook, or its default.
bool DebugGetRegistryBool(const char* key, const char* value, bool defaultValue);
