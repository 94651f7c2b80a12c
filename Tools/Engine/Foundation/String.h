#pragma once
// Bounded formatting and copying, and an in-place tokeniser.
#include <cstdarg>

class String
{
public:
    /// vsnprintf into `size` bytes with the last byte always zeroed. Returns the length the full text
    /// would have; a size of 0 writes nothing and returns 0.
    static int Format(char* pDst, unsigned long size, const char* format, ...) __attribute__((format(printf, 3, 4)));
    static int FormatV(char* pDst, unsigned long size, const char* format, va_list args);
    /// Copies at most count - 1 characters, zero-fills the rest of the `count` bytes and always terminates.
    static char* Copy(char* pDst, const char* pSrc, unsigned long count);
    /// strncpy of up to `count` characters: terminated only when the source is shorter than `count`.
    static char* CopyUnsafe(char* pDst, const char* pSrc, unsigned long count);
};

/// Splits a writable text in place: each delimiter found is overwritten with a zero.
class TokenString
{
public:
    /// With `ignoreEmpty` non-zero, runs of delimiters are skipped instead of giving empty tokens.
    TokenString(char* pString, int ignoreEmpty);

    /// The next token, or null when the text is used up. A single trailing delimiter gives no empty
    /// last token.
    char* NextToken(const char* pDelimiters);

private:
    int m_IgnoreEmpty;
    char* m_pString;
    char* m_pNextString;
};
