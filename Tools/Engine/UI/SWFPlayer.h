#pragma once
// One running Flash movie: a renderable that owns a movie instance made from a movie asset's
// definition, ticks it every frame with the remote's UI buttons and pointer, draws it in its render
// stage at its depth, calls ActionScript functions, forwards channel events into the movie as
// "OnNotifyEvent" and reads and writes movie variables. Owned and driven by a FlashComponent. Main
// thread; every operation that touches the movie holds the player's lock.
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Input/VIRingBufferItems.h"
#include "Tools/Engine/Render/Renderable.h"
#include "Tools/Engine/Render/Renderer.h"

#include "Platform/Scaleform/GFxMovieView.h"

#include <cstdarg>

class ArgList;
class KeyMap;
class ResourceHandle;

class SWFPlayer : public Renderable
{
public:
    enum
    {
        /// Bytes of each typed argument string a forwarded event writes.
        TypedStringSize = 256,
        /// Bytes of the shared buffer a text result of Invoke is copied into.
        InvokeResultSize = 128,
    };

    /// What a tick reads of the remotes. The base reads the engine's input (remote 0, the UI actions
    /// and "MapKey_UI_Pointer"); tests put a scripted one in its place.
    class InputSource
    {
    public:
        virtual ~InputSource() {}
        virtual bool WasPressed(KeyMap* pAction);
        virtual bool WasReleased(KeyMap* pAction);
        /// The latest pointer sample of remote 0 (x, y as fractions of the screen); false without
        /// the pointer action or a sample.
        virtual bool GetPointerSample(Vector2RingBufferItem* pSample);
        /// The absolute Y value of remote 0's first stick.
        virtual float GetPressure();
        virtual bool IsPrimaryDown();
        virtual bool WasPrimaryReleased();
        virtual bool IsRightClickDown();
    };
    /// Null restores the engine's input.
    static void SetInputSource(InputSource* pSource);

    /// Always visible, depth 0, stage RenderStage_UI, no movie.
    explicit SWFPlayer(Resource* pOwner);
    /// Only inside the engine's render-safe block (a Renderable).
    ~SWFPlayer() override;

    /// Makes the movie instance from the asset's definition (none when it has none); `pOwner` is
    /// the owning entity's handle, kept as the instance's user data. `depth` orders it in `stage`.
    void Initialize(ResourceHandle* pOwner, ResourceHandle* pAsset, float depth, Renderer::RenderStage stage);
    void UnInitialize();
    /// Keys, pointer and the advance by `deltaSeconds` (unit: s); nothing without a movie.
    void Tick(float deltaSeconds);
    void ResetMovie(ResourceHandle* pUnused);

    /// `pSignature`: argument letters 'f' (double), 'i' (int), 'b' (bool as int), 's' (const char*),
    /// optionally '>' and one result letter whose pointer follows the arguments; a text result
    /// points at one shared buffer valid until the next such call.
    void Invoke(const char* pFunction, const char* pSignature, va_list args);
    /// The function named by the list, with its ints, floats, bools and strings and one undefined.
    void Invoke(const ArgList& list);
    /// Calls "OnNotifyEvent"(source, event name, typed argument strings...).
    void NotifyEvent(const char* pSource, const ArgList& list);

    void SetVariable(const char* pPath, GFxValue& value);
    /// False (and `pValue` undefined) when there is no movie or no such variable.
    bool GetVariable(const char* pPath, GFxValue* pValue);
    void SetVariableArray(const char* pPath, int* pValues, unsigned int count);
    void SetVariableArray(const char* pPath, float* pValues, unsigned int count);
    /// Four mouse cursors when on, none when off.
    void EnableMouseSupport(bool enable);
    /// The kit's hit test (a GFxMovieView::HitTestType) at the last cursor position.
    bool HitTest(int type);
    /// The movie collects its script garbage now; nothing without a movie.
    void ForceCollectGarbage();

    GFxMovieView* GetGFxMovieView() { return m_FlashMovie; }
    float GetCursorXPos() const { return m_CursorXPos; }
    float GetCursorYPos() const { return m_CursorYPos; }
    Renderer::RenderStage GetRenderStage() const { return m_RenderStage; }
    float GetRenderDepth() const { return m_RenderDepth; }

    void SetupRenderEvent() override;
    void PerformRenderEvent(ResourceHandle* pMaterial) override;

private:
    void SendKeys();
    void SendPointer();
    void AdvanceMovie(float deltaSeconds, unsigned int catchUpFrames);
    /// `type`: a GFxMovieView::SetArrayType.
    void SetArray(const char* pPath, int type, const void* pValues, unsigned int count);

    Lock m_Lock;
    float m_RenderDepth;
    Renderer::RenderStage m_RenderStage;
    GPtr<GFxMovieView> m_FlashMovie;
    signed char m_HeapID;
    float m_CursorXPos, m_CursorYPos;
    float m_LastPressure, m_Pressure;
    bool m_RightClick, m_LastRightClick;
};
