#pragma once
// The assert window: a fixed pool of assert records, the modal window that waits for the
// developer's answer, and the queue of asserts raised where the window cannot be drawn (another
// thread, or while a frame is being drawn), shown by the main thread once per frame.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Lock.h"

#include <cstdarg>

/// The window's input poll: returns true once it has stored an action.
typedef bool (*DebugInputCallback)(AssertAction& action);

/// One assert record, handed out by the window's pool.
class DebugMessage
{
public:
    static constexpr int kTitleSize = 32;
    static constexpr int kMessageSize = 512;
    /// Column at which the message text is wrapped.
    static constexpr int kWrapColumn = 70;

    /// The strings are kept by pointer (site literals) except the title, which is copied (at most
    /// 31 characters, "NULL" for a null title). Resets the action to AssertAction_Invalid.
    void SetFileInfo(DebugInputCallback callback, int line, const char* function, const char* file,
                     const char* condition, const char* title);
    /// Logs the text with the site, then keeps at most 511 characters of it, wrapped at 70 columns.
    void SetMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetMessageV(const char* format, va_list args);
    AssertAction GetAction() const { return m_Action; }

    int GetIndex() const { return m_Index; }
    int GetLine() const { return m_Line; }
    const char* GetTitle() const { return m_Title; }
    const char* GetMessage() const { return m_Message; }
    const char* GetFunction() const { return m_pFunction; }
    const char* GetFile() const { return m_pFile; }
    const char* GetCondition() const { return m_pCondition; }

private:
    friend class DebugMessageWindow;

    int m_Index;
    int m_Line; // -1 marks a free pool slot
    char m_Title[kTitleSize];
    char m_Message[kMessageSize];
    const char* m_pFunction;
    const char* m_pFile; // compared by pointer to find duplicates in the queue
    const char* m_pCondition;
    DebugInputCallback m_Callback;
    AssertAction m_Action;
};

class DebugMessageWindow
{
public:
    static constexpr int kPoolSize = 16;
    static constexpr int kQueueSize = 16;
    static constexpr int kMessageLines = 15;
    static constexpr int kFileInfoLines = 5; // file, line, function, condition, prompt
    /// Characters one line of the window holds.
    static constexpr int kLineLength = 71;
    static constexpr int kFontMaterialIdSize = 37;

    /// Created on first use; until Init no pool slot is free, so an assert halts.
    static DebugMessageWindow& Instance();

    void Init();
    void Uninit();

    /// Any thread. Halts through ShowCriticalMessage when all 16 records are out.
    DebugMessage* GetFreeDebugMessage();
    /// A free slot taken, or null when none is free (every slot reads as taken before Init).
    DebugMessage* FindFreeDebugMessage();
    void FreeDebugMessage(DebugMessage* message);
    /// Any thread. Shows the message modally on the main thread outside frame drawing; elsewhere
    /// queues a copy and answers AssertAction_Skip at once. A recursive show is answered Skip.
    void Show(DebugMessage* message);
    /// Main thread, inside the render-safe block: shows every queued message (their answers are not
    /// used) and empties the queue.
    void FlushQueue();

    bool IsInitialized() const { return m_Initialized != 0; }
    u32 GetNumQueuedMessages() const { return m_NumQueuedMessages; }
    const DebugMessage& GetQueuedMessage(u32 index) const { return m_MessageQueue[index]; }

    // The window's text, as a drawer lays it out: an empty line is not drawn.
    const char* GetTitleText() const { return m_TitleText; }
    const char* GetMessageText(int line) const { return m_MessageText[line]; }
    const char* GetFileInfoText(int line) const { return m_FileInfoText[line]; }
    /// Resource id of the font material: the registry's console font followed by ".material".
    const char* GetFontMaterialId() const { return m_FontMaterialId; }

private:
    DebugMessageWindow();
    DebugMessageWindow(const DebugMessageWindow&) = delete;
    DebugMessageWindow& operator=(const DebugMessageWindow&) = delete;

    void QueueMessage(const DebugMessage& message);
    void ShowModal(DebugMessage* message);
    void SetWindowText(const DebugMessage& message);
    void ClearWindowText();
    void DrawFrame(bool firstFrame) const;
    void PrintToConsole() const;

    DebugMessage m_DebugMessagePool[kPoolSize];
    Lock m_Lock; // recursive; held for the whole of Show, GetFreeDebugMessage and FlushQueue
    int m_Reentrant;
    int m_Initialized;
    char m_TitleText[kLineLength + 1];
    char m_MessageText[kMessageLines][kLineLength + 1];
    char m_FileInfoText[kFileInfoLines][kLineLength + 1];
    char m_FontMaterialId[kFontMaterialIdSize];
    DebugMessage m_MessageQueue[kQueueSize];
    u32 m_NumQueuedMessages;
};

/// Shows the message and yields until it has an answer.
void WaitForAssertAction(DebugMessage* message);
/// Hands the message to an attached Lua debugger; only when it is the one outstanding assert (slot 0).
void SendLuaBreakpoint(DebugMessage* message);
/// Remote 0 alone: A continues, 1 breaks, `AutoSkipAssert` or 2 skips; false when none answered.
bool PollDebugButtons(AssertAction& action);
/// The assert window's poll of remote 0: A continues, 1 breaks, `AutoSkipAssert` or 2 skips; on the
/// host an unattended answer follows when none of them did.
bool DefaultDebugInputCallback(AssertAction& action);
