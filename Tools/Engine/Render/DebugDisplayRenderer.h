#pragma once
// The rendering side of the debug displays that live below the renderer: the debug graphics'
// lines (drawn with their material from a `DebugGraphicsSurface`), the debug overlay's text lines
// (drawn as text icons in the UI stage), and the two screens drawn outside the render system, the
// assert window and the disc-error screen (text icons drawn at once, then copied to the display).
// The active render system installs these into the lower libraries' hooks. Main thread only.
class DebugGraphicsSurface;
class DebugMessageWindow;
class DebugTextIcon;
class ResourceHandle;
class TextIcon;
class Vector;

namespace DebugDisplayRenderer
{
enum
{
    /// Overlay text lines drawn per frame; further ones are dropped.
    MaxTextLines = 96,
};

/// Fills (or, not active, clears) the line, text and resource hooks of the debug displays.
void InstallHooks(bool active);
/// Deletes the text icons; inside the render-safe block, when the last render system goes.
void Shutdown();

/// Draws `count` vertices as a line list with the material under the identity matrix. Colours are
/// red, green, blue, alpha bytes. Nothing for no vertices.
void DrawLineList(ResourceHandle* pMaterial, const Vector* pPositions, const unsigned char* pColors, int count);
/// The surface the last line list was drawn from.
const DebugGraphicsSurface& GetLineSurface();

/// Queues the line as a text icon for this frame's UI stage; nothing while its font or material
/// is not loaded. The icons are reused from the next frame on.
void DrawText(const DebugTextIcon& text);
/// The line height of the line's font, 0 while it is not loaded.
float GetTextHeight(const DebugTextIcon& text);
/// The text icon of this frame's `index`th line, or null.
TextIcon* GetTextIcon(int index);

/// One frame of the assert window on dark blue, shown at the next retrace: the non-empty lines in
/// the window's font. Nothing off the main thread or while the renderer draws a frame.
void DrawWindow(const DebugMessageWindow& window);
/// One frame of the disc-error screen on black: the text's lines from (120, 240) in the console
/// font. Nothing off the main thread or while the renderer draws a frame.
void ShowError(const char* text);
/// The icons of the last screen drawn with text, in drawing order; null past the last.
TextIcon* GetScreenIcon(int index);
} // namespace DebugDisplayRenderer
