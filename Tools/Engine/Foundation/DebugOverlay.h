#pragma once
// Pages of debug text over the game picture. Producers add their page once, then every frame select
// it with `SetPage` and write lines with `PrintLine`; lines reach a page only while it is the one
// shown, so unseen pages cost almost nothing. The debug keys switch and scroll the shown page. All of
// it is off unless `ShowDebugPages` under "Debug" is true. Main thread only.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/DebugDisplayHooks.h"

/// One screen-space line of bitmap-font text, drawn through the renderer's text hook.
class DebugTextIcon
{
public:
    enum
    {
        MAX_TEXT_LENGTH = 128,
        MAX_MATERIAL_ID = 37,
    };

    DebugTextIcon();

    /// Font material id such as "Console.material" (empty: no font). A length above 128 is cut to
    /// 128; 0 or less asserts "maxTextLength must be > 0" and keeps 128.
    void Create(const char* fontMaterialId, int maxTextLength, float kerning);
    /// Texts longer than the icon's maximum are cut; null gives an empty text.
    void SetText(const char* text);
    const char* GetText() const { return m_Text; }
    /// Line height in pixels from the renderer, 0 without a font.
    float GetHeight() const;
    void SetPosition(float x, float y)
    {
        m_X = x;
        m_Y = y;
    }
    void SetScale(float scale) { m_Scale = scale; }
    void SetRenderOrder(int order) { m_RenderOrder = order; }
    void SetDepth(float depth) { m_Depth = depth; }
    /// A 32-bit colour word as the renderer's icons take it.
    void SetColor(unsigned int color) { m_Color = color; }
    void Update() {}
    /// Queues the text for this frame.
    void SetupRenderEvent() const;

    const char* GetFontMaterialId() const { return m_FontMaterialId; }
    float GetX() const { return m_X; }
    float GetY() const { return m_Y; }
    float GetScale() const { return m_Scale; }
    int GetRenderOrder() const { return m_RenderOrder; }
    float GetDepth() const { return m_Depth; }
    unsigned int GetColor() const { return m_Color; }
    float GetKerning() const { return m_Kerning; }

private:
    char m_FontMaterialId[MAX_MATERIAL_ID];
    char m_Text[MAX_TEXT_LENGTH + 1];
    int m_MaxTextLength;
    float m_Kerning;
    float m_X;
    float m_Y;
    float m_Scale;
    float m_Depth;
    int m_RenderOrder;
    unsigned int m_Color;
};

class DebugOverlayPage
{
public:
    /// Made in the heap "Debug" (the caller's scope): the title and as many line slots as fit the
    /// back buffer in the font of `Font` under "Debug\Console".
    explicit DebugOverlayPage(const char* name);
    ~DebugOverlayPage();
    DebugOverlayPage(const DebugOverlayPage&) = delete;
    DebugOverlayPage& operator=(const DebugOverlayPage&) = delete;

    void AllocateText();
    /// Lines; positive scrolls up. The value stays 0 or negative.
    void Scroll(float delta);
    /// Writes the next logical line into its slot when it is visible; counts it either way.
    void WriteToPage(const char* text, unsigned int color);
    /// Ends the frame's writing: the next line starts again at the top.
    void ResetPage();
    /// Queues the title "name (index/count)" and the slots written this frame.
    void SetupRenderEvent(int index, int count);

    const char* GetName() const { return m_PageName; }
    const DebugTextIcon& GetTitle() const { return m_PageTitle; }
    const DebugTextIcon& GetLine(int slot) const { return m_pTextLines[slot]; }
    int GetNumLines() const { return m_NumLines; }
    int GetCurrentLine() const { return m_CurrentLine; }
    float GetScrollValue() const { return m_ScrollValue; }

private:
    int m_PageResetPending;
    int m_NumLines;
    /// Logical index of the next line since the page was last restarted.
    int m_CurrentLine;
    /// 0 or negative: negative values show later lines.
    float m_ScrollValue;
    char m_PageName[128];
    DebugTextIcon m_PageTitle;
    DebugTextIcon* m_pTextLines;
};

class DebugOverlay
{
public:
    /// Asked by the render system for its render events every frame, never culled.
    class DebugOverlayRenderable : public IDebugRenderable
    {
    public:
        DebugOverlayRenderable() : m_pDebugOverlay(nullptr) {}
        void SetDebugOverlay(DebugOverlay* pOverlay) { m_pDebugOverlay = pOverlay; }
        /// The overlay's render events, only while `ShowDebugPages` is true.
        void SetupRenderEvent() override;

    private:
        DebugOverlay* m_pDebugOverlay;
    };

    enum
    {
        /// Pages from this index on are never written to.
        MAX_PRINTABLE_PAGES = 64,
    };

    /// Created on the first call in the heap current at that moment.
    static DebugOverlay* Instance();

    DebugOverlay();
    ~DebugOverlay();
    DebugOverlay(const DebugOverlay&) = delete;
    DebugOverlay& operator=(const DebugOverlay&) = delete;

    /// Shows the first page and adds the renderable to the render system; makes the page list again
    /// after an Uninit.
    void Init();
    /// Removes the renderable, deletes every page and releases the page list.
    void Uninit();
    /// Reads the page and scroll keys while there is a page.
    void Tick(float dt);

    /// Appends a page (in the heap "Debug"); a name already in use is accepted again.
    void AddPage(const char* name);
    /// Makes the first page of that name (case-sensitive) the one `PrintLine` writes to; an unknown
    /// name asserts and keeps the current page.
    void SetPage(const char* name);
    /// Writes one line to the current page, only while it is the page shown and `ShowDebugPages` is on.
    void PrintLine(const char* text, unsigned int color);
    /// Formats into 512 bytes, then as above.
    void PrintLine(unsigned int color, const char* format, ...) __attribute__((format(printf, 3, 4)));
    /// Whether the page shown this frame has that name: producers skip formatting otherwise.
    bool IsPageDisplayed(const char* name);
    /// dt in seconds: scrolling moves 10 lines per second while held.
    void GetInputs(float dt);
    /// Queues the shown page, then applies the page switch for the next frame.
    void SetupRenderEvent();

    /// 0 after Uninit.
    int GetNumPages() const { return m_pOverlayPages.GetCapacity() > 0 ? m_pOverlayPages.GetSize() : 0; }
    const DebugOverlayPage* GetPage(int index) const { return m_pOverlayPages[index]; }
    const ContainerList<DebugOverlayPage*>& GetPages() const { return m_pOverlayPages; }
    int GetCurrentPage() const { return m_CurrentPage; }
    int GetActivePage() const { return m_ActivePage; }
    int GetNextActivePage() const { return m_NextActivePage; }
    DebugOverlayRenderable* GetRenderable() { return &m_Renderable; }

private:
    /// The page at index, or null after the list's index assert.
    DebugOverlayPage* PageAt(int index);
    void DeletePages();

    /// Owned, in the order added.
    ContainerList<DebugOverlayPage*> m_pOverlayPages;
    int m_CurrentPage;
    int m_ActivePage;
    int m_NextActivePage;
    DebugOverlayRenderable m_Renderable;

    static DebugOverlay* s_pDebugOverlay;
};
