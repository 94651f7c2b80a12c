#pragma once
// A playing movie: an instance made from a GFxMovieDef (GFxMovieDef::CreateInstance). It advances
// its timelines at the movie's frame rate, runs the movie's actions (a small action layer of our
// own, no general script engine), takes key and mouse events, keeps variables, translates its text
// fields through the loader's translator and draws through the render configuration's renderer.
// One thread at a time may use an instance; the state it reads (renderer, translator, external
// interface, fonts, file opener, log) is the loader's at the moment of use.
#include "Platform/Scaleform/GFxValue.h"
#include "Platform/Scaleform/GRenderer.h"

class GFxMovieDef;

class GFxEvent
{
public:
    enum EventType
    {
        None,
        MouseMove,
        MouseDown,
        MouseUp,
        MouseWheel,
        KeyDown,
        KeyUp,
    };
    explicit GFxEvent(EventType type = None) : Type(type) {}
    EventType Type;
};

/// A key as the kit's key code (GFxKey::Code, the upper-case letter for letters) and its character.
class GFxKeyEvent : public GFxEvent
{
public:
    GFxKeyEvent(EventType type = None, UInt keyCode = 0, UByte asciiCode = 0)
        : GFxEvent(type), KeyCode(keyCode), AsciiCode(asciiCode)
    {
    }
    UInt KeyCode;
    UByte AsciiCode;
};

/// A mouse event at (x, y) in viewport pixels (the buffer's, as SetViewport gives them).
class GFxMouseEvent : public GFxEvent
{
public:
    GFxMouseEvent(EventType type = None, UInt button = 0, float posX = 0.0f, float posY = 0.0f,
                  float scrollDelta = 0.0f, UInt mouseIndex = 0)
        : GFxEvent(type), x(posX), y(posY), ScrollDelta(scrollDelta), Button(button), MouseIndex(mouseIndex)
    {
    }
    float x, y;
    float ScrollDelta;
    UInt Button;
    UInt MouseIndex;
};

namespace GFxKey
{
enum Code
{
    Return = 13,
    A = 65,
    D = 68,
    E = 69,
    G = 71,
    H = 72,
    Q = 81,
    R = 82,
    S = 83,
    T = 84,
    V = 86,
    W = 87,
    X = 88,
    Z = 90,
};
}

class GFxMovieView : public GRefCountBase
{
public:
    enum ScaleModeType
    {
        /// One movie pixel to one viewport pixel, placed by the alignment.
        SM_NoScale = 0,
        /// The whole stage stretched over the viewport.
        SM_ExactFit = 2,
    };
    enum AlignType
    {
        Align_Center,
        Align_TopCenter,
        Align_BottomCenter,
        Align_CenterLeft,
        Align_CenterRight,
        Align_TopLeft,
        Align_TopRight,
        Align_BottomLeft,
        Align_BottomRight,
    };
    enum SetVarType
    {
        SV_Normal,
        /// Kept across Restart, and set again once its path exists.
        SV_Sticky,
        SV_Permanent,
    };
    enum SetArrayType
    {
        SA_Int,
        SA_Double,
        SA_Float,
        SA_String,
        SA_Value,
    };
    enum HitTestType
    {
        /// Inside the bounding box of something drawn.
        HitTest_Bounds = 0,
        /// Inside a shape's triangles or a text field's box.
        HitTest_Shapes = 1,
        /// Inside a button's hit area.
        HitTest_ButtonEvents = 2,
        HitTest_ShapesNoInvisible = 3,
    };
    enum HE_ReturnValueType
    {
        HE_NotHandled = 0,
        HE_Handled = 1,
    };

    /// The definition this instance plays (not a new reference).
    virtual GFxMovieDef* GetMovieDef() const = 0;

    /// Runs the frames due after `deltaSeconds` (unit: s) at the movie's frame rate, at most
    /// 1 + `frameCatchUpCount` of them; the time of any further frames is dropped. A new or restarted
    /// instance enters its first frame on its first call, also of 0 s. Returns the time until the
    /// next frame is due (unit: s). A negative or non-finite time counts as 0 with a warning.
    virtual float Advance(float deltaSeconds, UInt frameCatchUpCount = 2) = 0;
    /// Back to before the first frame; variables go except the sticky ones.
    virtual void Restart() = 0;
    /// The root timeline's frame (0-based; 0 before the first).
    virtual UInt GetCurrentFrame() const = 0;
    virtual UInt GetFrameCount() const = 0;

    /// `pPath`: dotted names from the root through named instances ("panel.title.text"); a text
    /// field's `text` is its text. Numbers are stored at single precision and texts are copied.
    /// False when the path leads nowhere (a sticky value is still kept for later).
    virtual bool SetVariable(const char* pPath, const GFxValue& value, SetVarType setType = SV_Sticky) = 0;
    /// The value, whose text stays valid until the variable changes; false (and undefined) when
    /// missing. An array variable reads as undefined.
    virtual bool GetVariable(GFxValue* pValue, const char* pPath) const = 0;
    /// Sets elements from `index` on, copied from `pData` (`count` ints, doubles, floats, texts or
    /// GFxValues by `type`); the array grows as needed.
    virtual bool SetVariableArray(SetArrayType type, const char* pPath, UInt index, const void* pData, UInt count,
                                  SetVarType setType = SV_Sticky) = 0;
    /// The element count, 0 when the variable is no array.
    virtual UInt GetVariableArraySize(const char* pPath) const = 0;
    /// Copies `count` elements from `index` into `pData` (SA_Int, SA_Float, SA_Double or SA_Value;
    /// texts of SA_Value stay valid until the array changes).
    virtual bool GetVariableArray(SetArrayType type, const char* pPath, UInt index, void* pData, UInt count) const = 0;

    /// Runs the movie function `pName` with `argCount` values; its returned value goes to `pResult`
    /// (undefined without one; a text stays valid until the next Invoke). False when there is no such
    /// function.
    virtual bool Invoke(const char* pName, GFxValue* pResult, const GFxValue* pArgs, UInt argCount) = 0;
    /// Called by the engine inside GFxExternalInterface::Callback: the value the movie's call returns.
    virtual void SetExternalInterfaceRetVal(const GFxValue& value) = 0;

    /// `event` is a GFxKeyEvent for the key types and a GFxMouseEvent for the mouse types.
    virtual HE_ReturnValueType HandleEvent(const GFxEvent& event) = 0;
    /// Mouse events are ignored while the count is 0. The count starts at 1.
    virtual void SetMouseCursorCount(UInt count) = 0;
    virtual UInt GetMouseCursorCount() const = 0;
    /// (x, y) in viewport pixels, as mouse events.
    virtual bool HitTest(float x, float y, HitTestType type = HitTest_Shapes) = 0;

    virtual void SetViewport(int bufferWidth, int bufferHeight, int left, int top, int width, int height,
                             UInt flags = 0) = 0;
    virtual void SetViewport(const GViewport& viewport) = 0;
    virtual void GetViewport(GViewport* pViewport) const = 0;
    virtual void SetViewScaleMode(ScaleModeType mode) = 0;
    virtual ScaleModeType GetViewScaleMode() const = 0;
    virtual void SetViewAlignment(AlignType align) = 0;
    virtual AlignType GetViewAlignment() const = 0;
    /// The part of the stage the viewport shows (unit: movie pixels).
    virtual GRectF GetVisibleFrameRect() const = 0;

    /// Draws the current frame on the render configuration's renderer; nothing without one.
    virtual void Display() = 0;
    /// There is no script heap to collect; the calls are counted (GetForceCollectCount).
    virtual void ForceCollectGarbage() = 0;
    virtual UInt GetForceCollectCount() const = 0;

    /// The engine's own pointer, not used by the kit.
    virtual void SetUserData(void* pData) = 0;
    virtual void* GetUserData() const = 0;
};
