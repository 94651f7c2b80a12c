/*
 * Draws pages of debug text through the hooks in g_DebugDisplayHooks. Three page indices steer it:
 * SetPage picks the page to write, the keys move the page wanted next, and the render event makes
 * that one the page shown. PrintLine stores text only when the written and shown pages are the
 * same. A page maps its logical lines onto a fixed array of slots by adding the scroll value, and
 * restarts its count on the first write after a render event, so a frame's lines must be written
 * before that event.
 */
#include "Tools/Engine/Foundation/DebugOverlay.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstdarg>
#include <cstring>

namespace
{
// The sums below put the text origin at x 110, y 18 and the title scale at 1.15; the line scale
// also feeds the slot count and the line spacing.
const float DEBUG_FONT_SCALE = 1.0f;
const float DEBUG_BACKGROUND_POSX = 100.0f;
const float DEBUG_BACKGROUND_POSY = 10.0f;
const int DEBUG_FONT_RENDERORDER = -100;
const float DEBUG_FONT_TITLE_SCALE = DEBUG_FONT_SCALE + 0.15f;
const float DEBUG_FONT_POSX = DEBUG_BACKGROUND_POSX + 10.0f;
const float DEBUG_FONT_POSY = DEBUG_BACKGROUND_POSY + 8.0f;

bool ShowDebugPages()
{
    return DebugGetRegistryBool("Debug", "ShowDebugPages", false);
}

// An unset hook reads as not pressed, so the overlay runs without an input system.
bool WasActionPressed(const char* action)
{
    return g_DebugDisplayHooks.m_pWasActionPressed && g_DebugDisplayHooks.m_pWasActionPressed(action);
}

bool IsActionDown(const char* action)
{
    return g_DebugDisplayHooks.m_pIsActionDown && g_DebugDisplayHooks.m_pIsActionDown(action);
}
} // namespace

DebugTextIcon::DebugTextIcon()
    : m_FontMaterialId(), m_Text(), m_MaxTextLength(MAX_TEXT_LENGTH), m_Kerning(0.0f), m_X(0.0f), m_Y(0.0f),
      m_Scale(1.0f), m_Depth(0.0f), m_RenderOrder(0), m_Color(0xFFFFFFFF)
{
}

void DebugTextIcon::Create(const char* fontMaterialId, int maxTextLength, float kerning)
{
    VQASSERT(maxTextLength > 0, "maxTextLength must be > 0");
    String::Copy(m_FontMaterialId, fontMaterialId ? fontMaterialId : "", sizeof(m_FontMaterialId));
    // Whatever the caller passes, the limit ends up between 1 and 128, which keeps SetText inside
    // the 129 bytes of m_Text: 40 stays 40, while 0 and 500 both become 128.
    m_MaxTextLength = maxTextLength > 0 && maxTextLength < MAX_TEXT_LENGTH ? maxTextLength : MAX_TEXT_LENGTH;
    m_Kerning = kerning;
}

void DebugTextIcon::SetText(const char* text)
{
    String::Copy(m_Text, text ? text : "", static_cast<unsigned long>(m_MaxTextLength) + 1);
}

float DebugTextIcon::GetHeight() const
{
    // The zero height returned here is what makes AllocateText create no line slots.
    if (!m_FontMaterialId[0] || !g_DebugDisplayHooks.m_pGetTextHeight)
        return 0.0f;
    return g_DebugDisplayHooks.m_pGetTextHeight(*this);
}

void DebugTextIcon::SetupRenderEvent() const
{
    if (g_DebugDisplayHooks.m_pDrawText)
        g_DebugDisplayHooks.m_pDrawText(*this);
}

DebugOverlayPage::DebugOverlayPage(const char* name)
    : m_PageResetPending(0), m_NumLines(0), m_CurrentLine(1), m_ScrollValue(0.0f), m_PageName(), m_pTextLines(nullptr)
{
    String::Copy(m_PageName, name ? name : "", sizeof(m_PageName));
    AllocateText();
    // Comes after AllocateText, which blanks the title while setting it up.
    m_PageTitle.SetText(m_PageName);
}

DebugOverlayPage::~DebugOverlayPage()
{
    delete[] m_pTextLines;
}

void DebugOverlayPage::AllocateText()
{
    // Without a font the page keeps its title and gets no line slots: its lines are counted only.
    const char* font = g_DebugHooks.m_pGetConsoleFont ? g_DebugHooks.m_pGetConsoleFont() : nullptr;
    char material[DebugTextIcon::MAX_MATERIAL_ID] = "";
    if (font && font[0])
        String::Format(material, sizeof(material), "%s.%s", font, "material");

    m_PageTitle.Create(material, DebugTextIcon::MAX_TEXT_LENGTH, 0.0f);
    m_PageTitle.SetText("");
    m_PageTitle.SetPosition(DEBUG_FONT_POSX, DEBUG_FONT_POSY);
    m_PageTitle.SetScale(DEBUG_FONT_TITLE_SCALE);
    m_PageTitle.SetRenderOrder(DEBUG_FONT_RENDERORDER);
    m_PageTitle.Update();

    // Measured only after material and scale are set, because the hook is handed the whole icon.
    float height = m_PageTitle.GetHeight();
    int backBufferHeight =
        g_DebugDisplayHooks.m_pGetBackBufferHeight ? g_DebugDisplayHooks.m_pGetBackBufferHeight() : 480;
    // A zero or negative line height would divide to infinity.
    m_NumLines = 0;
    // One line is taken off for the title. With a height of 16 and a back buffer of 480, 480 / 16
    // - 1 gives 29 slots.
    if (height > 0.0f)
        m_NumLines =
            Math::Max(static_cast<int>(static_cast<float>(backBufferHeight) / (DEBUG_FONT_SCALE * height)) - 1, 0);
    if (m_NumLines == 0)
        return;

    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pTextLines = new DebugTextIcon[m_NumLines];
    for (int i = 0; i < m_NumLines; ++i)
    {
        DebugTextIcon& line = m_pTextLines[i];
        line.Create(material, DebugTextIcon::MAX_TEXT_LENGTH, 0.0f);
        // The offset of two lines leaves a gap below the title: at height 16 the title is at y 18
        // and slot 0 at y 50.
        line.SetPosition(DEBUG_FONT_POSX, DEBUG_FONT_POSY + static_cast<float>(i + 2) * height * DEBUG_FONT_SCALE);
        line.SetText("");
        line.SetScale(DEBUG_FONT_SCALE);
        line.SetDepth(0.0f);
        line.SetRenderOrder(DEBUG_FONT_RENDERORDER);
    }
}

void DebugOverlayPage::Scroll(float delta)
{
    // Only the upper bound is applied here; the lower one depends on how many lines were written,
    // so ResetPage applies it.
    m_ScrollValue += delta;
    if (m_ScrollValue > 0.0f)
        m_ScrollValue = 0.0f;
}

void DebugOverlayPage::WriteToPage(const char* text, unsigned int color)
{
    // The restart waits for the first write, so a page whose producer falls silent keeps its count
    // and goes on showing its last lines.
    if (m_PageResetPending)
    {
        m_CurrentLine = 0;
        m_PageResetPending = 0;
    }
    int slot = static_cast<int>(static_cast<float>(m_CurrentLine) + m_ScrollValue);
    if (slot >= 0 && slot < m_NumLines)
    {
        m_pTextLines[slot].SetColor(color);
        m_pTextLines[slot].SetText(text ? text : "");
    }
    // Counted even when no slot took the text, since the scroll limit and the number of slots
    // drawn both come from this count.
    ++m_CurrentLine;
}

void DebugOverlayPage::ResetPage()
{
    // No scrolling past the lines written last time.
    if (m_ScrollValue < static_cast<float>(-m_CurrentLine))
        m_ScrollValue = static_cast<float>(-m_CurrentLine);
    m_PageResetPending = 1;
}

void DebugOverlayPage::SetupRenderEvent(int index, int count)
{
    char title[255];
    String::Format(title, sizeof(title), "%s (%d/%d)", m_PageName, index, count);
    m_PageTitle.SetText(title);
    m_PageTitle.SetupRenderEvent();

    // Slots past this count may hold text from an earlier, longer frame and must not be drawn.
    // After 40 lines at scroll -30, only the first 10 slots are queued.
    int written = Math::Max(static_cast<int>(static_cast<float>(m_CurrentLine) + m_ScrollValue), 0);
    int shown = Math::Min(m_NumLines, written);
    for (int i = 0; i < shown; ++i)
        m_pTextLines[i].SetupRenderEvent();
}

void DebugOverlay::DebugOverlayRenderable::SetupRenderEvent()
{
    // While the pages are switched off the page turn is not applied either, but Tick still reads
    // the keys, so a turn made meanwhile shows once they are on again.
    if (m_pDebugOverlay && ShowDebugPages())
        m_pDebugOverlay->SetupRenderEvent();
}

DebugOverlay* DebugOverlay::s_pDebugOverlay = nullptr;

DebugOverlay* DebugOverlay::Instance()
{
    if (!s_pDebugOverlay)
    {
        VQSetMemoryInfo(__FILE__, __LINE__);
        s_pDebugOverlay = new DebugOverlay();
    }
    return s_pDebugOverlay;
}

// Room for 5 pages, growing one at a time: a handful of producers add one page each.
DebugOverlay::DebugOverlay() : m_pOverlayPages(5, 1, 0x7FFFFFFF), m_CurrentPage(0), m_ActivePage(0), m_NextActivePage(0)
{
}

DebugOverlay::~DebugOverlay()
{
    DeletePages();
}

void DebugOverlay::Init()
{
    // The constructor already made the list; a capacity of 0 means Uninit released it.
    if (m_pOverlayPages.GetCapacity() == 0)
        m_pOverlayPages.Init(5, 1, 0x7FFFFFFF);
    m_CurrentPage = 0;
    m_ActivePage = 0;
    m_NextActivePage = 0;
    m_Renderable.SetDebugOverlay(this);
    if (g_DebugDisplayHooks.m_pAddRenderable)
        g_DebugDisplayHooks.m_pAddRenderable(&m_Renderable);
}

void DebugOverlay::Uninit()
{
    // The renderable goes first, so the renderer no longer asks for pages that are about to be
    // deleted.
    if (g_DebugDisplayHooks.m_pRemoveRenderable)
        g_DebugDisplayHooks.m_pRemoveRenderable(&m_Renderable);
    DeletePages();
    m_pOverlayPages.UnInit();
}

void DebugOverlay::DeletePages()
{
    for (int i = 0; i < GetNumPages(); ++i)
        delete m_pOverlayPages[i];
    // The destructor also comes through here after an Uninit, when the list has no storage left to
    // clear.
    if (m_pOverlayPages.GetCapacity() > 0)
        m_pOverlayPages.Clear();
}

void DebugOverlay::Tick(float dt)
{
    if (GetNumPages() > 0)
        GetInputs(dt);
}

void DebugOverlay::AddPage(const char* name)
{
    AllocationScope scope("Debug", "DebugOverlay");
    // After Uninit the list's own assert fires and the page is not kept.
    const int count = GetNumPages();
    VQSetMemoryInfo(__FILE__, __LINE__);
    DebugOverlayPage* pPage = new DebugOverlayPage(name);
    m_pOverlayPages.Add(pPage);
    // An unchanged count is how a refused Add is noticed; the page would otherwise have no owner.
    if (GetNumPages() == count)
        delete pPage;
}

DebugOverlayPage* DebugOverlay::PageAt(int index)
{
    const int count = GetNumPages();
    VQASSERT(index >= 0 && index < count, "index out of range");
    // The range is tested again after the assert, so execution that continues past it gets null
    // instead of reading outside the list.
    return index >= 0 && index < count ? m_pOverlayPages[index] : nullptr;
}

void DebugOverlay::SetPage(const char* name)
{
    // A null name skips the loop and reaches the assert. After a failed lookup m_CurrentPage still
    // names the earlier page, so following PrintLine calls go there.
    for (int i = 0; name && i < GetNumPages(); ++i)
    {
        if (std::strcmp(m_pOverlayPages[i]->GetName(), name) == 0)
        {
            m_CurrentPage = i;
            return;
        }
    }
    VQASSERT(0, "DebugOverlayPage (%s) not found", name ? name : "(null)");
}

void DebugOverlay::PrintLine(const char* text, unsigned int color)
{
    // Tested before the page lookups, so printing with the overlay off cannot raise their index
    // assert when no page exists.
    if (!ShowDebugPages())
        return;
    DebugOverlayPage* pCurrent = PageAt(m_CurrentPage);
    if (!pCurrent || pCurrent != PageAt(m_ActivePage))
        return;
    if (GetNumPages() < 1 || m_CurrentPage >= MAX_PRINTABLE_PAGES)
        return;
    pCurrent->WriteToPage(text, color);
}

void DebugOverlay::PrintLine(unsigned int color, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Formatting happens before any check of the page, so costly callers should ask
    // IsPageDisplayed first. The line slot later cuts the text to 128 characters.
    String::FormatV(text, sizeof(text), format, args);
    va_end(args);
    PrintLine(text, color);
}

bool DebugOverlay::IsPageDisplayed(const char* name)
{
    DebugOverlayPage* pActive = PageAt(m_ActivePage);
    return pActive && name && std::strcmp(pActive->GetName(), name) == 0;
}

void DebugOverlay::GetInputs(float dt)
{
    bool remote =
        g_DebugDisplayHooks.m_pGetNumAttachedJoysticks && g_DebugDisplayHooks.m_pGetNumAttachedJoysticks() > 0;
    bool next = WasActionPressed("NextDebugPage");
    bool previous = WasActionPressed("PrevDebugPage");
    bool up = WasActionPressed("DebugPageUp");
    bool down = WasActionPressed("DebugPageDown");

    // Without a keyboard, buttons 1 and 2 held together turn the d-pad into the page keys.
    if (remote)
    {
        bool combination = IsActionDown("TestButton_1_Button") && IsActionDown("TestButton_2_Button");
        if (!next)
            next = combination && WasActionPressed("TestButton_DPadRight_Button");
        if (!previous)
            previous = combination && WasActionPressed("TestButton_DPadLeft_Button");
        if (!up)
            up = combination && IsActionDown("TestButton_DPadUp_Button");
        if (!down)
            down = combination && IsActionDown("TestButton_DPadDown_Button");
    }

    // Only the wanted page moves here, wrapping at both ends: with 3 pages, previous from 0 gives
    // 2 and next from 2 gives 0. Both in one frame cancel out.
    if (previous)
    {
        --m_NextActivePage;
        if (m_NextActivePage < 0)
            m_NextActivePage = GetNumPages() - 1;
    }
    if (next)
    {
        ++m_NextActivePage;
        if (m_NextActivePage >= GetNumPages())
            m_NextActivePage = 0;
    }
    // A turn that comes back to the page shown (there is only one) is logged here, as a turn to
    // another page is by the render event, so a run steered from outside sees its press arrive.
    if ((previous || next) && m_NextActivePage == m_ActivePage && PageAt(m_ActivePage))
        StatusPrintf(SU_Engine, SI_Info, "Debug page: %s\n", PageAt(m_ActivePage)->GetName());

    DebugOverlayPage* pShown = PageAt(m_ActivePage);
    if (!pShown)
        return;
    // Scrolling acts on the page still on screen, even if a turn was just requested. At 30 frames
    // per second each step is a third of a line, kept as a fraction until WriteToPage truncates
    // it.
    if (up)
        pShown->Scroll(10.0f * dt);
    if (down)
        pShown->Scroll(-10.0f * dt);
}

void DebugOverlay::SetupRenderEvent()
{
    // Before any page is added there is nothing to show.
    if (GetNumPages() == 0)
        return;
    // Queued before the switch, because this is the page that received the frame's lines. The
    // index is passed one higher so the title counts from 1.
    PageAt(m_ActivePage)->SetupRenderEvent(m_ActivePage + 1, GetNumPages());
    // A line in the log, so a run steered from outside can tell the page turned.
    if (m_NextActivePage != m_ActivePage)
        StatusPrintf(SU_Engine, SI_Info, "Debug page: %s\n", PageAt(m_NextActivePage)->GetName());
    m_ActivePage = m_NextActivePage;
    // The reset goes to the page just switched to, as that is the one PrintLine will accept lines
    // for next.
    PageAt(m_ActivePage)->ResetPage();
}
