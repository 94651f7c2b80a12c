/*
 * Checks the string helpers on small stack buffers prefilled with 'x', so that bytes a call wrote
 * can be told from bytes it left alone. The copy tests compare the whole buffer as a std::string
 * of explicit length, because a C string comparison would stop at the first terminator. The
 * tokenizer tests run on writable text, since it splits by overwriting delimiters with terminators
 * and returns pointers into that same text.
 */
#include "tests/Support/AssertCapture.h"

#include "Tools/Engine/Foundation/String.h"

#include <cstring>
#include <string>
#include <vector>

TEST(StringTest, FormatTruncatesTerminatesAndReturnsTheFullLength)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // The full text "hello 12345!" has 5 + 1 + 5 + 1 = 12 characters; the buffer keeps 7 of them
    // plus the terminator.
    EXPECT_EQ(String::Format(buffer, sizeof(buffer), "%s %d!", "hello", 12345), 12);
    EXPECT_STREQ(buffer, "hello 1");

    std::memset(buffer, 'x', sizeof(buffer));
    // Size 0 gives 0, not the 3 characters of "abc", so such a call cannot be used to measure the
    // text.
    EXPECT_EQ(String::Format(buffer, 0, "%s", "abc"), 0);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(8, 'x')) << "size 0 writes nothing";
}

TEST_F(AssertCaptureTest, CopyAlwaysTerminatesAndWritesExactlyCountBytes)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(String::Copy(buffer, "hello", 4), buffer);
    // Count 4 includes the terminator, so only three characters of "hello" fit.
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("hel\0xxxx", 8));

    std::memset(buffer, 'x', sizeof(buffer));
    String::Copy(buffer, "hi", 6);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("hi\0\0\0\0xx", 8)) << "the rest is zero-filled";
}

TEST_F(AssertCaptureTest, CopyUnsafeTerminatesOnlyWhenTheSourceIsShorter)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(String::CopyUnsafe(buffer, "hello", 4), buffer);
    // All 4 bytes went to text, so a caller has to add its own terminator before using this as a C
    // string.
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("hellxxxx", 8));

    std::memset(buffer, 'x', sizeof(buffer));
    String::CopyUnsafe(buffer, "hi", 4);
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("hi\0\0xxxx", 8));
}

TEST_F(AssertCaptureTest, CopyWithInvalidArgumentsAssertsAndWritesNothing)
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    typedef char* (*CopyFunc)(char*, const char*, unsigned long);
    const struct
    {
        const char* m_pName;
        CopyFunc m_Func;
        char* m_pDst;
        unsigned long m_Count;
    } cases[] = {
        {"Copy null", &String::Copy, nullptr, 4},
        {"Copy count 0", &String::Copy, buffer, 0},
        {"CopyUnsafe null", &String::CopyUnsafe, nullptr, 4},
        {"CopyUnsafe count 0", &String::CopyUnsafe, buffer, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        EXPECT_EQ(c.m_Func(c.m_pDst, "abc", c.m_Count), c.m_pDst);
        ExpectAssert("invalid arguments");
        // The array holds four 'x' and no terminator, so its length has to be passed.
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), "xxxx");
    }
}

TEST(TokenStringTest, SplitsInPlace)
{
    // An empty token counts only between or before delimiters: ",,," gives three tokens, not four,
    // and "a," gives one even when empty tokens are kept.
    const struct
    {
        const char* m_pText;
        const char* m_pDelimiters;
        int m_IgnoreEmpty;
        std::vector<std::string> m_Tokens;
    } cases[] = {
        {"a,,b", ",", 0, {"a", "", "b"}},
        {"a,,b", ",", 1, {"a", "b"}},
        {",,,", ",", 1, {}},
        {",,,", ",", 0, {"", "", ""}},
        {"a,", ",", 0, {"a"}},
        {"a,", ",", 1, {"a"}},
        {",a", ",", 0, {"", "a"}},
        {"", ",", 0, {}},
        {"  one \t two\t", " \t", 1, {"one", "two"}},
        {"no delimiter", ",", 0, {"no delimiter"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.m_pText + "\" ignoreEmpty " + std::to_string(c.m_IgnoreEmpty));
        // The + 1 copies the terminator too; the copy is needed because a literal must not be
        // written to.
        std::vector<char> text(c.m_pText, c.m_pText + std::strlen(c.m_pText) + 1);
        TokenString tokens(text.data(), c.m_IgnoreEmpty);
        std::vector<std::string> got;
        // An empty token is a pointer to "", not null, so it does not end the loop.
        while (const char* token = tokens.NextToken(c.m_pDelimiters))
            got.push_back(token);
        EXPECT_EQ(got, c.m_Tokens);
        EXPECT_EQ(tokens.NextToken(c.m_pDelimiters), nullptr) << "stays used up";
    }
}

TEST(TokenStringTest, TokensPointIntoTheWritableText)
{
    char text[] = "key=value";
    TokenString tokens(text, 0);
    EXPECT_EQ(tokens.NextToken("="), text);
    // The '=' at index 3 became the terminator of "key", so the next token starts at index 4.
    EXPECT_EQ(tokens.NextToken("="), text + 4);
    EXPECT_EQ(std::string(text, sizeof(text)), std::string("key\0value\0", 10));
}
