/*
 * Turns a failed assert into a report on the log and a window, then holds the main thread until
 * something answers with an action. A message is taken from a fixed pool, filled by SetFileInfo
 * and then SetMessage, passed to WaitForAssertAction, and given back with FreeDebugMessage. Show
 * either runs a modal loop around the message's callback or, off the main thread or during a
 * frame, stores a copy that FlushQueue shows later. One lock guards the pool, the queue and the
 * window text, and it stays held for the whole modal loop. Init has to run first, because it frees
 * the pool slots and Show halts without it.
 */
#include "Tools/Engine/Foundation/DebugMessageWindow.h"

#include "Platform/Console/HostSettings.h"
#include "Platform/Console/OS.h"
#include "Tools/Engine/Foundation/DebugHeapScope.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerAllocTracker.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/Thread.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Opaque white on opaque blue, in r, g, b, a order, for both OSFatal calls below.
const GXColor kFatalText = {0xFF, 0xFF, 0xFF, 0xFF};
const GXColor kFatalBack = {0x00, 0x00, 0xFF, 0xFF};

#if defined(_OPTIMIZED)
const char kPrompt[] = "(A) Continue (2) Skip";
#else
const char kPrompt[] = "(A) Continue (1) Break (2) Skip";
#endif

// Callers outside the assert macro may leave a site text out; printf of a null string is undefined.
const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

void TickInput(float seconds)
{
    if (g_DebugHooks.m_pTickInput)
        g_DebugHooks.m_pTickInput(seconds);
}

// Reports on the latest poll, so TickInput has to run first.
bool WasButtonPressed(DebugButton button)
{
    return g_DebugHooks.m_pWasButtonPressed && g_DebugHooks.m_pWasButtonPressed(button);
}

bool IsFrameRendering()
{
    return g_DebugHooks.m_pIsFrameRendering && g_DebugHooks.m_pIsFrameRendering();
}

// The host's unattended answer (VQ_ASSERT): skip, continue, break or abort.
AssertAction HostPolicyAnswer()
{
    // The comparisons ignore case, so "Break" and "BREAK" both break. An unset variable or an
    // unknown word ends in skip, which means this never returns AssertAction_Invalid and cannot
    // keep the window waiting.
    const char* policy = VQHostSetting("VQ_ASSERT", "skip");
    if (strcasecmp(policy, "continue") == 0)
        return AssertAction_Continue;
    if (strcasecmp(policy, "break") == 0)
        return AssertAction_Break;
    if (strcasecmp(policy, "abort") == 0)
        OSFatal(kFatalText, kFatalBack, "assert answered by VQ_ASSERT=abort");
    return AssertAction_Skip;
}

// Copies at most 511 characters of `text` into `out` (512 bytes), wrapping at the wrap column:
// a line that reaches it is broken at its last space, or hard after the character that reached it
// when it has none. A space at the very start of a line does not count as one.
void WrapText(char* out, const char* text)
{
    const int size = DebugMessage::kMessageSize;
    int length = 0;
    // lineStart is an index into `out`, while column and spaceColumn count from lineStart.
    // spaceColumn 0 means no usable space yet.
    int lineStart = 0;
    int column = 0;
    int spaceColumn = 0;
    for (const char* p = text; *p && length < size; ++p)
    {
        const char c = *p;
        out[length++] = c;
        if (c == ' ')
            spaceColumn = column;
        ++column;
        if (c == '\n')
        {
            column = 0;
            spaceColumn = 0;
            lineStart = length;
        }
        if (column == DebugMessage::kWrapColumn)
        {
            if (spaceColumn != 0)
            {
                // Overwriting the space keeps the length unchanged, and the characters after it
                // become the start of the next line. With a wrap column of 10, "hello worl" has
                // its space at column 5: index 5 becomes the line break, lineStart moves to 6 and
                // column to 10 - 6 = 4, the length of "worl".
                out[lineStart + spaceColumn] = '\n';
                lineStart += spaceColumn + 1;
                column = length - lineStart;
                spaceColumn = 0;
            }
            else
            {
                // Unlike the break at a space, a hard break adds a character, so it needs its own
                // check against the end of the buffer.
                if (length == size)
                    break;
                out[length++] = '\n';
                column = 0;
                lineStart = length;
            }
        }
    }
    // When all 512 bytes were filled, the last character gives way to the terminator.
    out[length < size ? length : size - 1] = 0;
}

// Clears the window's showing flag however the modal loop is left.
class ReentrantScope
{
public:
    explicit ReentrantScope(int& flag) : m_Flag(flag) { m_Flag = 1; }
    ~ReentrantScope() { m_Flag = 0; }

private:
    int& m_Flag;
};
} // namespace

void DebugMessage::SetFileInfo(DebugInputCallback callback, int line, const char* function, const char* file,
                               const char* condition, const char* title)
{
    // The condition, file and function are kept as pointers, also in queued copies, so they must
    // outlive the message; only the title is copied. The line doubles as the pool marker, so it
    // must not be -1 while the message is in use.
    m_pCondition = condition;
    m_pFile = file;
    m_pFunction = function;
    m_Line = line;
    m_Callback = callback;
    String::Copy(m_Title, title ? title : "NULL", sizeof(m_Title));
    m_Action = AssertAction_Invalid;
}

void DebugMessage::SetMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SetMessageV(format, args);
    va_end(args);
}

void DebugMessage::SetMessageV(const char* format, va_list args)
{
    va_list logArgs;
    // The arguments are walked twice, once for the log and once for the window, and a va_list
    // cannot be reused after the first pass. The log gets the text before it is cut and wrapped,
    // together with the site fields, which is why SetFileInfo must come first.
    va_copy(logArgs, args);
    StatusPrintfV(SU_Engine, SI_Error, format, logArgs);
    va_end(logArgs);
    StatusPrintf(SU_Engine, SI_Error, "\nFile: %s\n", OrEmpty(m_pFile));
    StatusPrintf(SU_Engine, SI_Error, "Line: %d\n", m_Line);
    StatusPrintf(SU_Engine, SI_Error, "Func: %s\n", OrEmpty(m_pFunction));
    StatusPrintf(SU_Engine, SI_Error, "Cond: %s\n", OrEmpty(m_pCondition));

    char text[kMessageSize];
    String::FormatV(text, sizeof(text), format, args);
    WrapText(m_Message, text);
}

DebugMessageWindow::DebugMessageWindow()
    : m_DebugMessagePool(), m_Reentrant(0), m_Initialized(0), m_TitleText(), m_MessageText(), m_FileInfoText(),
      m_FontMaterialId(), m_MessageQueue(), m_NumQueuedMessages(0)
{
    // Every pool slot reads as taken (line 0) until Init marks them free.
}

DebugMessageWindow& DebugMessageWindow::Instance()
{
    // Built on the first call, so an assert raised during static initialisation can already reach
    // the window.
    static DebugMessageWindow s_Instance;
    return s_Instance;
}

void DebugMessageWindow::Init()
{
    // The heap is made current before the lock is taken, the same order as in Show.
    AllocationScope heap("Debug", "DebugMessageWindow");
    ProfilerAllocTracker_Scope tracker("DebugMessageWindow");
    ScopeLock lock(m_Lock);
    m_Reentrant = 0;
    // Marks each slot free, even one still handed out, and the reset below discards queued
    // messages, so run this before messages are in use.
    for (DebugMessage& message : m_DebugMessagePool)
        message.m_Line = -1;
    ClearWindowText();
    // The font is read only here; a hook filled in later has no effect until the next Init.
    const char* font = g_DebugHooks.m_pGetConsoleFont ? g_DebugHooks.m_pGetConsoleFont() : "";
    String::Format(m_FontMaterialId, sizeof(m_FontMaterialId), "%s.%s", OrEmpty(font), "material");
    m_NumQueuedMessages = 0;
    m_Initialized = 1;
}

void DebugMessageWindow::Uninit()
{
    ScopeLock lock(m_Lock);
    // From here on Show halts instead of opening the window. Queued messages stay unshown, so
    // flush them before this.
    m_Initialized = 0;
    ClearWindowText();
}

DebugMessage* DebugMessageWindow::FindFreeDebugMessage()
{
    ScopeLock lock(m_Lock);
    for (int i = 0; i < kPoolSize; ++i)
    {
        DebugMessage& message = m_DebugMessagePool[i];
        if (message.m_Line == -1)
        {
            message.m_Index = i;
            // Claims the slot while the lock is held, since any line other than -1 means taken;
            // SetFileInfo puts the real line in later.
            message.m_Line = 0;
            StatusPrintf(SU_Engine, SI_Error, "\n\n----------  New Debug Message: %d  ----------\n", i);
            return &message;
        }
    }
    return nullptr;
}

DebugMessage* DebugMessageWindow::GetFreeDebugMessage()
{
    if (DebugMessage* pMessage = FindFreeDebugMessage())
        return pMessage;
    ShowCriticalMessage("No free debug messages left - halting\n");
}

void DebugMessageWindow::FreeDebugMessage(DebugMessage* message)
{
    // Under the lock: another thread may be scanning the pool for a free slot.
    ScopeLock lock(m_Lock);
    message->m_Line = -1;
}

void DebugMessageWindow::Show(DebugMessage* message)
{
    // Pushed before the lock is taken: the memory manager's own lock is never waited for under it.
    DebugHeapScope heap;
    ScopeLock lock(m_Lock);
    // A reused message must not carry its old answer into WaitForAssertAction.
    message->m_Action = AssertAction_Invalid;
    StatusPrintf(SU_Engine, SI_Error, "\n\n----------  Assert: %d  ----------\n", message->m_Index);
    StatusPrintf(SU_Engine, SI_Error, "%s\n", message->m_Title);
    StatusPrintf(SU_Engine, SI_Error, "%s\n", message->m_Message);
    StatusPrintf(SU_Engine, SI_Error, "File: %s\n", OrEmpty(message->m_pFile));
    StatusPrintf(SU_Engine, SI_Error, "Line: %d\n", message->m_Line);
    StatusPrintf(SU_Engine, SI_Error, "Func: %s\n", OrEmpty(message->m_pFunction));
    StatusPrintf(SU_Engine, SI_Error, "Cond: %s\n", OrEmpty(message->m_pCondition));

    if (!m_Initialized)
    {
        StatusPrintf(SU_Engine, SI_Error, "DebugMesageWindow was not initialized, program will halt\n");
        OSFatal(kFatalText, kFatalBack, message->m_Message);
    }
    // Other threads wait at the lock while the window is open, so a set flag means this same
    // thread raised an assert from inside the modal loop. It is tested before the queue branch so
    // that such an assert is neither queued nor shown.
    if (m_Reentrant)
    {
        StatusPrintf(SU_Engine, SI_Error, "Assert is recursive - skipping\n");
        message->m_Action = AssertAction_Skip;
        return;
    }
    // The main-thread test comes first: only the main thread may ask the renderer.
    if (!Thread::IsMainThread() || IsFrameRendering())
    {
        QueueMessage(*message);
        // Skip silences the raising site, so the copy in the queue is its only report.
        message->m_Action = AssertAction_Skip;
        return;
    }
    ShowModal(message);
}

void DebugMessageWindow::QueueMessage(const DebugMessage& message)
{
    for (u32 i = 0; i < m_NumQueuedMessages; ++i)
    {
        // Files are compared by pointer, not by text. A site that fires repeatedly keeps only its
        // first message, even when later texts differ.
        if (m_MessageQueue[i].m_pFile == message.m_pFile && m_MessageQueue[i].m_Line == message.m_Line)
        {
            StatusPrintf(SU_Engine, SI_Error, "assert is already in the message queue\n");
            return;
        }
    }
    if (m_NumQueuedMessages < kQueueSize)
    {
        // Stores a full copy, because the raising site may free its pool slot as soon as it sees
        // Skip.
        m_MessageQueue[m_NumQueuedMessages++] = message;
        StatusPrintf(SU_Engine, SI_Error, "message was queued\n");
    }
    else
    {
        StatusPrintf(SU_Engine, SI_Error, "message queue was full, MESSAGE WAS NOT QUEUED\n");
    }
}

void DebugMessageWindow::ShowModal(DebugMessage* message)
{
    // While this is set, an assert from a hook or the callback comes back through Show and is
    // skipped instead of nesting a second loop.
    ReentrantScope showing(m_Reentrant);
    StatusPrintf(SU_Engine, SI_Error, "\n");
    SetWindowText(*message);

    // A key already held when the assert fired must be released before it can answer.
    bool keysHeld = true;
    bool firstFrame = true;
    for (;;)
    {
        const bool mainThread = Thread::IsMainThread();
        if (mainThread && !IsFrameRendering())
        {
            DrawFrame(firstFrame);
            firstFrame = false;
        }
        // Wiped on each pass, so a value written by a callback that then returned false does not
        // count as an answer.
        message->m_Action = AssertAction_Invalid;
        if (keysHeld)
        {
            // The callback is not asked during this pass. With no key held, no hooks and VQ_ASSERT
            // unset, the first pass only clears keysHeld and the second gets Skip from
            // DefaultDebugInputCallback.
            TickInput(0.1f);
            keysHeld = g_DebugHooks.m_pWasAnyKeyPressed && g_DebugHooks.m_pWasAnyKeyPressed();
        }
        else if (message->m_Callback(message->m_Action))
        {
            break;
        }
        // Keeps the tools connected while the game is stopped.
        if (mainThread && g_DebugHooks.m_pTickToolsLink)
            g_DebugHooks.m_pTickToolsLink(1.0f);
        Thread::YieldCurrentThread();
    }
}

void DebugMessageWindow::FlushQueue()
{
    // Show takes this lock again, so it must be recursive. Call this on the main thread between
    // frames: otherwise Show finds each entry already queued, skips it, and the reset below drops
    // it. The answers stay in the queue's copies, as the raising sites were already told to skip.
    ScopeLock lock(m_Lock);
    for (u32 i = 0; i < m_NumQueuedMessages; ++i)
        Show(&m_MessageQueue[i]);
    m_NumQueuedMessages = 0;
}

void DebugMessageWindow::ClearWindowText()
{
    m_TitleText[0] = 0;
    for (char* line : m_MessageText)
        line[0] = 0;
    for (char* line : m_FileInfoText)
        line[0] = 0;
}

void DebugMessageWindow::SetWindowText(const DebugMessage& message)
{
    ClearWindowText();
    const char* text = message.m_Message;
    for (int line = 0; line < kMessageLines && *text; ++line)
    {
        // Splits at the line breaks WrapText left and keeps empty lines: "ab\n\ncd" fills three
        // rows, the middle one empty. Rows past kMessageLines are dropped.
        const char* end = std::strchr(text, '\n');
        unsigned long length = end ? static_cast<unsigned long>(end - text) : std::strlen(text);
        // Leaves room for the terminator, so each row needs kLineLength + 1 bytes.
        if (length > kLineLength)
            length = kLineLength;
        std::memcpy(m_MessageText[line], text, length);
        m_MessageText[line][length] = 0;
        if (!end)
            break;
        text = end + 1;
    }
    String::Copy(m_TitleText, message.m_Title, sizeof(m_TitleText));

    char info[256];
    String::Format(info, sizeof(info), "File: %s", OrEmpty(message.m_pFile));
    String::Copy(m_FileInfoText[0], info, sizeof(m_FileInfoText[0]));
    String::Format(info, sizeof(info), "Line: %d", message.m_Line);
    String::Copy(m_FileInfoText[1], info, sizeof(m_FileInfoText[1]));
    String::Format(info, sizeof(info), "Func: %s", OrEmpty(message.m_pFunction));
    String::Copy(m_FileInfoText[2], info, sizeof(m_FileInfoText[2]));
    String::Format(info, sizeof(info), "Cond: %s", OrEmpty(message.m_pCondition));
    String::Copy(m_FileInfoText[3], info, sizeof(m_FileInfoText[3]));
    // The prompt must stay in the last row, because PrintToConsole puts its blank line before row
    // kFileInfoLines - 1.
    String::Copy(m_FileInfoText[4], kPrompt, sizeof(m_FileInfoText[4]));
}

void DebugMessageWindow::DrawFrame(bool firstFrame) const
{
    // The host's log shows the window once; the screen is redrawn every frame while it waits.
    if (firstFrame)
        PrintToConsole();
    if (g_DebugHooks.m_pDrawWindow)
        g_DebugHooks.m_pDrawWindow(*this);
}

void DebugMessageWindow::PrintToConsole() const
{
    // The log goes to stdout; flush it first so the window follows the lines it repeats.
    std::fflush(stdout);
    // Finds the last row with text, so blank rows inside the message are printed and trailing ones
    // are not. Rows "ab", "", "cd", "" give 2 and print three lines; an empty message leaves -1
    // and prints none.
    int lastMessageLine = -1;
    for (int line = 0; line < kMessageLines; ++line)
        if (m_MessageText[line][0])
            lastMessageLine = line;
    std::fputs("\n", stderr);
    std::fputs(m_TitleText, stderr);
    std::fputs("\n\n", stderr);
    for (int line = 0; line <= lastMessageLine; ++line)
    {
        std::fputs(m_MessageText[line], stderr);
        std::fputs("\n", stderr);
    }
    std::fputs("\n", stderr);
    for (int line = 0; line < kFileInfoLines; ++line)
    {
        // The prompt leaves one empty line before it.
        if (line == kFileInfoLines - 1)
            std::fputs("\n", stderr);
        std::fputs(m_FileInfoText[line], stderr);
        std::fputs("\n", stderr);
    }
    std::fflush(stderr);
}

void WaitForAssertAction(DebugMessage* message)
{
    DebugMessageWindow::Instance().Show(message);
    while (message->GetAction() == AssertAction_Invalid)
        Thread::YieldCurrentThread();
}

void SendLuaBreakpoint(DebugMessage* message)
{
    // FindFreeDebugMessage hands out the lowest free slot, so index 0 means no earlier pool
    // message was still held when this one was taken.
    if (message->GetIndex() != 0 || !g_DebugHooks.m_pExternalBreakpoint)
        return;
    char text[DebugMessage::kMessageSize];
    String::Format(text, sizeof(text), "%s\n%s", message->GetTitle(), message->GetMessage());
    g_DebugHooks.m_pExternalBreakpoint(message->GetFile(), message->GetLine(), text);
}

bool PollDebugButtons(AssertAction& action)
{
    DebugHeapScope heap;
    // One poll serves all the button queries below.
    TickInput(0.1f);
    if (WasButtonPressed(DebugButton_A))
    {
        action = AssertAction_Continue;
        return true;
    }
    if (WasButtonPressed(DebugButton_1))
    {
        action = AssertAction_Break;
        return true;
    }
    // Tested after A and 1, so those buttons can still override automatic skipping.
    if (g_DebugHooks.m_pGetAutoSkipAssert && g_DebugHooks.m_pGetAutoSkipAssert())
    {
        action = AssertAction_Skip;
        return true;
    }
    if (WasButtonPressed(DebugButton_2))
    {
        action = AssertAction_Skip;
        return true;
    }
    return false;
}

bool DefaultDebugInputCallback(AssertAction& action)
{
    if (PollDebugButtons(action))
        return true;
    // No remote answered: an unattended host run must not wait.
    const AssertAction answer =
        g_DebugHooks.m_pUnattendedAnswer ? g_DebugHooks.m_pUnattendedAnswer() : HostPolicyAnswer();
    if (answer == AssertAction_Invalid)
        return false;
    action = answer;
    return true;
}
