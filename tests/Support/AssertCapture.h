#pragma once
// Records failed checks in place of the assert window and answers Continue,
// so a test can state which asserts a call must raise.
#include "Tools/Engine/Foundation/Assert.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

class AssertCapture
{
public:
    struct Record
    {
        std::string m_Condition;
        std::string m_Message;
        std::string m_Function;
        int m_Line;
    };

    AssertCapture();
    ~AssertCapture();

    const std::vector<Record>& GetRecords() const { return m_Records; }
    /// Removes and returns true for the first record whose message or condition contains `text`.
    bool Consume(const char* text);
    void Clear() { m_Records.clear(); }
    /// The answer given to the next asserts (Continue unless changed).
    void SetAnswer(AssertAction action) { m_Answer = action; }

    static AssertCapture* GetActive();

private:
    static AssertAction Hook(const AssertReport& report);

    std::vector<Record> m_Records;
    AssertAction m_Answer;
    AssertCapture* m_pPrevious;
};

/// Expects that an assert containing `text` was raised since the last check, and consumes it.
void ExpectAssert(const char* text);
/// Expects that no unconsumed assert is left.
void ExpectNoAssert();

/// Fixture that captures asserts for the whole test and fails on any left unexpected.
class AssertCaptureTest : public ::testing::Test
{
protected:
    AssertCaptureTest() { RestoreMainThreadHeap(); }
    void TearDown() override { ExpectNoAssert(); }
    /// The process-wide memory manager pushes "Engine" on the thread that builds it. When an earlier
    /// test of the program built it on a thread of its own, the test thread's stack is empty: this
    /// gives it "Engine", as a fresh process would.
    static void RestoreMainThreadHeap();
    AssertCapture m_Asserts;
};
