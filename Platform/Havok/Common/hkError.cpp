/*
 * Formats kit messages, records them in a log for tests and delivers them. `raise` writes the log
 * first and then calls the installed error object, or the base system's report function when there
 * is none. The default error object settles the id, filters it against its disabled list and
 * formats what is left. Because logging precedes filtering, the test log also holds messages that
 * a disabled id keeps from being reported.
 */
#include "Platform/Havok/Common/hkError.h"

#include "Platform/Havok/Common/hkBaseSystem.h"
#include "Platform/Havok/Common/hkTestControl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
hkError* s_Instance = nullptr;

// The test log: a ring of the last messages, fixed storage so logging never allocates.
const int kLogSize = 64;
hkTestErrorEntry s_Log[kLogSize];
int s_LogCount = 0; // total since the last clear
std::mutex s_LogMutex;

const char* TypeName(int type)
{
    switch (type)
    {
    case hkError::MESSAGE_REPORT:
        return "Report";
    case hkError::MESSAGE_WARNING:
        return "Warning";
    case hkError::MESSAGE_ASSERT:
        return "Assert";
    case hkError::MESSAGE_ERROR:
        return "Error";
    default:
        return "";
    }
}
} // namespace

hkError* hkError::getInstancePtr()
{
    return s_Instance;
}

void hkError::replaceInstance(hkError* error)
{
    // The new object is in place before the old one is released, so a message raised during that
    // release does not reach the old one. Installing the current object again releases nothing.
    hkError* old = s_Instance;
    s_Instance = error;
    if (old && old != error)
        old->removeReference();
}

void hkError::formatMessage(char* out, int outSize, const char* typeName, int id, const char* description,
                            const char* file, int line)
{
    std::snprintf(out, static_cast<std::size_t>(outSize), "%s(%d): [0x%08X] %s : %s", file ? file : "", line,
                  static_cast<unsigned>(id), typeName, description ? description : "");
}

void hkError::raise(Message type, int id, const char* file, int line, const char* format, ...)
{
    char description[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(description, sizeof(description), format, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> guard(s_LogMutex);
        // Once 64 messages are stored, the next has count 64 and lands in slot 0, over the oldest.
        // The id is logged as raised, so -1 stays -1 here.
        hkTestErrorEntry& entry = s_Log[s_LogCount % kLogSize];
        entry.m_type = type;
        entry.m_id = id;
        std::size_t length = std::strlen(description);
        if (length >= sizeof(entry.m_text))
            length = sizeof(entry.m_text) - 1;
        std::memcpy(entry.m_text, description, length);
        entry.m_text[length] = 0;
        ++s_LogCount;
    }
    // The log lock is released by now, so an error object or report function may read the log or
    // raise another message without deadlock.
    if (s_Instance)
    {
        s_Instance->message(type, id, description, file, line);
        return;
    }
    void* object = nullptr;
    hkErrorReportFunction function = hkBaseSystem::getErrorFunction(&object);
    if (function)
    {
        char text[1024];
        formatMessage(text, sizeof(text), TypeName(type), id, description, file, line);
        function(text, object);
    }
}

hkDefaultError::hkDefaultError(hkErrorReportFunction function, void* object) : m_function(function), m_object(object)
{
}

int hkDefaultError::message(Message type, int id, const char* description, const char* file, int line)
{
    // Resolved before the filter, so disabling a section's id also silences the messages raised
    // with -1 inside it. Outside a section -1 is treated as an ordinary id.
    if (id == -1 && hasSection())
        id = getInnermostSectionId();
    if (!isEnabled(id))
        return 0;
    showMessage(TypeName(type), id, description, file, line);
    return 0;
}

void hkDefaultError::setEnabled(int id, hkBool enabled)
{
    // An id is listed at most once, so one enable undoes repeated disables. Only membership
    // counts, which is why `removeAt` may change the order.
    int index = m_disabledIds.indexOf(id);
    if (enabled && index >= 0)
        m_disabledIds.removeAt(index);
    else if (!enabled && index < 0)
        m_disabledIds.pushBack(id);
}

hkBool hkDefaultError::isEnabled(int id)
{
    return m_disabledIds.indexOf(id) < 0;
}

void hkDefaultError::enableAll()
{
    m_disabledIds.clear();
}

void hkDefaultError::sectionBegin(int id, const char*)
{
    m_sectionIds.pushBack(id);
}

void hkDefaultError::sectionEnd()
{
    if (m_sectionIds.getSize() > 0)
        m_sectionIds.popBack();
}

void hkDefaultError::showMessage(const char* what, int id, const char* description, const char* file, int line)
{
    if (!m_function)
        return;
    char text[1024];
    formatMessage(text, sizeof(text), what, id, description, file, line);
    m_function(text, m_object);
}

int hkTestControl::getErrorCount()
{
    std::lock_guard<std::mutex> guard(s_LogMutex);
    return s_LogCount < kLogSize ? s_LogCount : kLogSize;
}

const hkTestErrorEntry& hkTestControl::getError(int index)
{
    std::lock_guard<std::mutex> guard(s_LogMutex);
    // Index 0 is the oldest message kept. After 70 messages `first` is 6, so index 63 reads slot
    // 69 % 64 = 5, the newest.
    int first = s_LogCount < kLogSize ? 0 : s_LogCount - kLogSize;
    return s_Log[(first + index) % kLogSize];
}

int hkTestControl::countErrors(int type, const char* text)
{
    int n = 0;
    // The lock is not held here, because `getErrorCount` and `getError` each take it and a
    // std::mutex cannot be locked twice by one thread. A null `text` counts every message of the
    // type.
    int count = getErrorCount();
    for (int i = 0; i < count; ++i)
    {
        const hkTestErrorEntry& e = getError(i);
        if (e.m_type == type && (!text || std::strstr(e.m_text, text)))
            ++n;
    }
    return n;
}

void hkTestControl::clearErrors()
{
    std::lock_guard<std::mutex> guard(s_LogMutex);
    s_LogCount = 0;
}
