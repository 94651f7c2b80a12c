#pragma once
// The inside of a movie instance, shared by its source files: timelines and variables
// (GFxMovieRoot.cpp), the action layer (GFxMovieRoot_Actions.cpp), display and input
// (GFxMovieRoot_Display.cpp). Kit code only; callers use GFxMovieView.
#include "Platform/Scaleform/GFxLoader.h"
#include "Platform/Scaleform/GFxMovieView.h"

#include <map>
#include <memory>

/// A value the movie owns (its text copied).
struct GFxScalar
{
    GFxValue::ValueType Type = GFxValue::VT_Undefined;
    float Number = 0.0f;
    bool Bool = false;
    GString Text;

    static GFxScalar FromValue(const GFxValue& value);
    static GFxScalar FromNumber(float number);
    static GFxScalar FromText(const char* pText);
    /// A value pointing at this scalar's text.
    GFxValue ToValue() const;
};

struct GFxVar : GFxScalar
{
    bool IsArray = false;
    GArray<GFxScalar> Elements;
};

typedef std::map<GString, GFxVar, std::less<GString>, GAllocator<std::pair<const GString, GFxVar>>> GFxVarMap;

/// One placed character: the root, a sprite, a shape, a text field, a button or a video item.
struct GFxInstance : GNewOverrideBase
{
    UInt32 Id = 0;
    UByte Kind = GFxCharacter_Sprite;
    /// Into the movie's characters; the root has none (0xFFFF).
    UInt16 Character = 0xFFFF;
    UInt16 Depth = 0;
    GString Name;
    GMatrix2D Matrix;
    Cxform ColorTransform;
    UByte Blend = GRenderer::Blend_None;
    UInt16 MaskDepth = 0;
    /// The timeline frame whose placement made it; a button record's index.
    UInt AddedFrame = 0;
    /// A button record's GFxButtonStateBits; others show always.
    UByte States = 0xFF;
    GFxInstance* pParent = nullptr;
    /// Parents above it (the root's children: 1).
    UInt Level = 0;
    /// In depth order.
    GArray<std::unique_ptr<GFxInstance>> Children;

    // Sprites and the root.
    const GFxSprite* pSprite = nullptr;
    /// The frame shown (0-based); -1 before the first.
    int Frame = -1;
    bool Playing = true;
    /// The advance that last entered a frame of it, so a new sprite does not move on the same tick.
    UInt EnteredTick = 0;
    GFxVarMap Variables;

    // Text fields: the text as set, and as shown after translation.
    GString Text, Shown;
    bool TextWarned = false;

    // Buttons.
    const GFxButton* pButton = nullptr;
    UByte ButtonState = GFxButton_Up;

    // Video items.
    bool VideoOpened = false;
    GPtr<GFile> pVideoFile;
};

class GFxMovieRoot : public GFxMovieView
{
public:
    GFxMovieRoot(GFxMovieDef* pDef, bool initFirstFrame);
    ~GFxMovieRoot() override;

    GFxMovieDef* GetMovieDef() const override { return m_pDef; }
    float Advance(float deltaSeconds, UInt frameCatchUpCount) override;
    void Restart() override;
    UInt GetCurrentFrame() const override;
    UInt GetFrameCount() const override { return UInt(m_Data.Root.Frames.size()); }
    bool SetVariable(const char* pPath, const GFxValue& value, SetVarType setType) override;
    bool GetVariable(GFxValue* pValue, const char* pPath) const override;
    bool SetVariableArray(SetArrayType type, const char* pPath, UInt index, const void* pData, UInt count,
                          SetVarType setType) override;
    UInt GetVariableArraySize(const char* pPath) const override;
    bool GetVariableArray(SetArrayType type, const char* pPath, UInt index, void* pData, UInt count) const override;
    bool Invoke(const char* pName, GFxValue* pResult, const GFxValue* pArgs, UInt argCount) override;
    void SetExternalInterfaceRetVal(const GFxValue& value) override;
    HE_ReturnValueType HandleEvent(const GFxEvent& event) override;
    void SetMouseCursorCount(UInt count) override { m_CursorCount = count; }
    UInt GetMouseCursorCount() const override { return m_CursorCount; }
    bool HitTest(float x, float y, HitTestType type) override;
    void SetViewport(int bufferWidth, int bufferHeight, int left, int top, int width, int height, UInt flags) override;
    void SetViewport(const GViewport& viewport) override { m_Viewport = viewport; }
    void GetViewport(GViewport* pViewport) const override { *pViewport = m_Viewport; }
    void SetViewScaleMode(ScaleModeType mode) override { m_ScaleMode = mode; }
    ScaleModeType GetViewScaleMode() const override { return m_ScaleMode; }
    void SetViewAlignment(AlignType align) override { m_Align = align; }
    AlignType GetViewAlignment() const override { return m_Align; }
    GRectF GetVisibleFrameRect() const override;
    void Display() override;
    void ForceCollectGarbage() override { ++m_CollectCount; }
    UInt GetForceCollectCount() const override { return m_CollectCount; }
    void SetUserData(void* pData) override { m_pUserData = pData; }
    void* GetUserData() const override { return m_pUserData; }

    /// Where an action runs: its timeline (by id, since actions may remove it), the arguments of
    /// the function it belongs to, and what that function returns.
    struct Context
    {
        UInt32 ThisId = 0;
        const GFxFunction* pFunction = nullptr;
        GArray<GFxScalar> Args;
        GFxScalar Result;
        bool Returned = false;
        int Depth = 0;
    };

    // Timelines (GFxMovieRoot.cpp).
    GFxInstance* Find(UInt32 id) const;
    /// Shows frame `frame` of a sprite: its display list as the placements up to that frame make
    /// it (instances that stay keep their state), and queues the frame's actions.
    void EnterFrame(GFxInstance* pSprite, int frame);
    /// The frame of `pSprite` a label or a 1-based number names, or -1.
    int FindFrame(const GFxInstance* pSprite, const GFxScalar& target) const;
    void SetText(GFxInstance* pText, const GString& text);
    /// Runs queued frame actions until none are left.
    void RunQueue();

    // Paths and variables.
    /// The instance a dotted path leads to from `pStart` (all segments but the last), and that last
    /// segment; null when a segment names nothing.
    GFxInstance* ResolvePath(GFxInstance* pStart, const char* pPath, GString* pLast) const;
    bool SetPathValue(GFxInstance* pStart, const char* pPath, const GFxScalar& value);
    bool GetPathValue(GFxInstance* pStart, const char* pPath, GFxScalar* pValue) const;
    const GFxVar* FindVar(const char* pPath) const;

    // The action layer (GFxMovieRoot_Actions.cpp).
    void RunActions(const GFxActionList& actions, Context& context);
    /// Runs a movie function by name with `args`, `depth` calls deep; false when there is none or
    /// calls go too deep.
    bool CallFunction(const char* pName, const GArray<GFxScalar>& args, int depth, GFxScalar* pResult);
    void Warn(const GString& line, const char* pReason);

    // State of the loader, taken for one use.
    GPtr<GRenderer> GetRenderer() const;
    GPtr<GFxTranslator> GetTranslator() const;
    GPtr<GFxExternalInterface> GetExternalInterface() const;
    GPtr<GFxFileOpener> GetFileOpener() const;
    GPtr<GFxLog> GetLog() const;
    bool FindFont(const char* pName, GFxFont* pFont) const;

    // Display and input (GFxMovieRoot_Display.cpp).
    struct DrawState;
    void DrawRange(GFxInstance* pParent, size_t& index, UInt depthLimit, const GMatrix2D& matrix, const Cxform& cxform,
                   DrawState& state);
    void DrawInstance(GFxInstance* pInstance, const GMatrix2D& matrix, const Cxform& cxform, DrawState& state);
    void DrawShape(const GFxShape& shape, const GMatrix2D& matrix, const Cxform& cxform, DrawState& state);
    void DrawText(GFxInstance* pText, const GMatrix2D& matrix, const Cxform& cxform, DrawState& state);
    GTexture* GradientTexture(const GFxMesh& mesh, GRenderer* pRenderer);
    /// Viewport pixels to movie twips.
    void ToMovie(float x, float y, float* pX, float* pY) const;
    GFxInstance* HitInstance(GFxInstance* pParent, const GMatrix2D& matrix, float x, float y, HitTestType type,
                             bool buttonsOnly);
    bool HitLeaf(GFxInstance* pInstance, const GMatrix2D& matrix, float x, float y, HitTestType type);
    bool HitArea(GFxInstance* pButton, const GMatrix2D& matrix, float x, float y);
    bool RunHandlers(const GArray<GFxHandler>& handlers, GFxHandlerEvent event, UInt key, UInt32 thisId);
    bool UpdateHover(float x, float y);

    GPtr<GFxMovieDef> m_pDef;
    const GFxMovieData& m_Data;
    std::unique_ptr<GFxInstance> m_pRoot;
    std::map<UInt32, GFxInstance*, std::less<UInt32>, GAllocator<std::pair<const UInt32, GFxInstance*>>> m_Instances;
    UInt32 m_NextId = 1;
    UInt m_Tick = 0;
    /// Time since the last frame (unit: s).
    float m_Time = 0.0f;
    struct Pending
    {
        UInt32 Id;
        const GFxActionList* pActions;
    };
    GArray<Pending> m_Queue;
    struct Sticky
    {
        GString Path;
        GFxScalar Value;
        bool IsArray;
        GArray<GFxScalar> Elements;
    };
    GArray<Sticky> m_Sticky;
    GFxScalar m_RetVal;
    GFxScalar m_InvokeResult;
    GViewport m_Viewport;
    ScaleModeType m_ScaleMode = SM_NoScale;
    AlignType m_Align = Align_Center;
    UInt m_CursorCount = 1;
    UInt m_CollectCount = 0;
    void* m_pUserData = nullptr;
    UInt32 m_HoverButton = 0, m_PressedButton = 0;
    std::map<const GFxMesh*, GPtr<GTexture>, std::less<const GFxMesh*>,
             GAllocator<std::pair<const GFxMesh* const, GPtr<GTexture>>>>
        m_Gradients;
    /// Action lines and meshes already warned about, so a looping movie warns once.
    std::map<const void*, bool, std::less<const void*>, GAllocator<std::pair<const void* const, bool>>> m_Warned;
    GArray<UByte> m_Vertices;

private:
    /// An instance of what `pPlacement` places (null: the root).
    std::unique_ptr<GFxInstance> MakeInstance(const GFxPlacement* pPlacement, GFxInstance* pParent);
    void Forget(GFxInstance* pInstance);
    void Build();
    void AdvanceFrame();
    void TickInstance(GFxInstance* pInstance);
    void ApplySticky();
    /// The sticky record of `pPath`, made when there is none.
    Sticky* StickyFor(const char* pPath);
    bool SetArray(const char* pPath, UInt index, const GArray<GFxScalar>& values);
};

/// The code points of UTF-8 text (a broken sequence reads as U+FFFD).
GArray<UInt32> GFxDecodeUtf8(const char* pText);
void GFxAppendUtf8(GString* pText, UInt32 code);
