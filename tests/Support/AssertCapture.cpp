/*
 * While a capture object lives, failed checks reach a hook that stores them in the newest capture
 * and returns that capture's answer. Captures nest by remembering the one before, so they must be
 * destroyed in reverse order of construction. The free functions then take expected records out,
 * and what stays fails the test.
 */
#include "tests/Support/AssertCapture.h"

#include "Tools/Engine/Foundation/MemoryManager.h"

#include <mutex>

namespace
{
AssertCapture* s_pActive = nullptr;
std::mutex s_Mutex; // asserts may come from any thread
// Recording allocates: an assert raised by that allocation (a full heap) must not wait on the lock
// its own thread holds. It is answered without being recorded.
thread_local bool t_InHook = false;
} // namespace

AssertCapture::AssertCapture() : m_Answer(AssertAction_Continue), m_pPrevious(s_pActive)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_pActive = this;
    SetAssertCaptureHook(&AssertCapture::Hook);
}

AssertCapture::~AssertCapture()
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_pActive = m_pPrevious;
    // The hook is removed only with the outermost capture; ending an inner one hands recording
    // back to the capture before it.
    if (!s_pActive)
        SetAssertCaptureHook(nullptr);
}

AssertCapture* AssertCapture::GetActive()
{
    return s_pActive;
}

AssertAction AssertCapture::Hook(const AssertReport& report)
{
    if (t_InHook)
        return AssertAction_Continue;
    t_InHook = true;
    AssertAction answer = AssertAction_Continue;
    {
        // The inner block releases the lock before the flag is cleared, so an assert raised while
        // recording takes the early return above.
        std::lock_guard<std::mutex> guard(s_Mutex);
        if (s_pActive)
        {
            s_pActive->m_Records.push_back({report.m_pCondition, report.m_pMessage, report.m_pFunction, report.m_Line});
            answer = s_pActive->m_Answer;
        }
    }
    t_InHook = false;
    return answer;
}

bool AssertCapture::Consume(const char* text)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    for (auto it = m_Records.begin(); it != m_Records.end(); ++it)
    {
        // A case-sensitive substring search. Only the first hit is removed, so an assert raised
        // twice must be consumed twice.
        if (it->m_Message.find(text) != std::string::npos || it->m_Condition.find(text) != std::string::npos)
        {
            m_Records.erase(it);
            return true;
        }
    }
    return false;
}

void ExpectAssert(const char* text)
{
    AssertCapture* capture = AssertCapture::GetActive();
    // A failure here leaves only this function; the calling test goes on.
    ASSERT_NE(capture, nullptr) << "no AssertCapture is active";
    std::string seen;
    for (const AssertCapture::Record& record : capture->GetRecords())
        seen += "\n  [" + record.m_Condition + "] " + record.m_Message;
    EXPECT_TRUE(capture->Consume(text)) << "expected an assert containing \"" << text << "\"; raised:" << seen;
}

void ExpectNoAssert()
{
    AssertCapture* capture = AssertCapture::GetActive();
    if (!capture)
        return;
    for (const AssertCapture::Record& record : capture->GetRecords())
        ADD_FAILURE() << "unexpected assert [" << record.m_Condition << "] " << record.m_Message << " in "
                      << record.m_Function << ":" << record.m_Line;
    // Cleared so that a later check does not report the same records again.
    capture->Clear();
}

void AssertCaptureTest::RestoreMainThreadHeap()
{
    MemoryManager& manager = MemoryManager::Instance();
    MemoryManager::HeapStack* pStack = manager.GetHeapStack();
    if (pStack && pStack->m_StackDepth == 0)
        manager.PushHeap(manager.GetHeap("Engine"));
}
