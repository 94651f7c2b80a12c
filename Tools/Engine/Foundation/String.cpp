/*
 * Wraps the C library's formatting and copying with bounds, and splits text in place. The
 * tokeniser keeps a pointer to the unread rest, which is null once the text is used up, and
 * returns pointers into the caller's buffer, which must therefore outlive the tokens.
 */
#include "Tools/Engine/Foundation/String.h"

#include "Tools/Engine/Foundation/Assert.h"

#include <cstdio>
#include <cstring>

int String::Format(char* pDst, unsigned long size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = FormatV(pDst, size, format, args);
    va_end(args);
    return result;
}

int String::FormatV(char* pDst, unsigned long size, const char* format, va_list args)
{
    if (size == 0)
        return 0;
    // The result can exceed what was stored: "hello" into 4 bytes stores "hel" and returns 5.
    int result = std::vsnprintf(pDst, size, format, args);
    pDst[size - 1] = 0;
    return result;
}

char* String::Copy(char* pDst, const char* pSrc, unsigned long count)
{
    VQASSERT(pDst && count, "invalid arguments");
    // Continued past the assert: nothing can be written within zero bytes or through null.
    if (!pDst || !count)
        return pDst;
    std::strncpy(pDst, pSrc, count - 1);
    // strncpy adds no terminator when the source fills the space: "abcd" with a count of 4 copies
    // "abc" and needs this zero.
    pDst[count - 1] = 0;
    return pDst;
}

char* String::CopyUnsafe(char* pDst, const char* pSrc, unsigned long count)
{
    VQASSERT(pDst && count, "invalid arguments");
    if (!pDst || !count)
        return pDst;
    return std::strncpy(pDst, pSrc, count);
}

TokenString::TokenString(char* pString, int ignoreEmpty)
    : m_IgnoreEmpty(ignoreEmpty), m_pString(nullptr), m_pNextString(pString && *pString ? pString : nullptr)
{
}

char* TokenString::NextToken(const char* pDelimiters)
{
    if (!m_pNextString)
        return nullptr;
    if (m_IgnoreEmpty)
    {
        // strchr finds the terminator of the delimiter set too, so the end is tested first.
        while (*m_pNextString && std::strchr(pDelimiters, *m_pNextString))
            ++m_pNextString;
        if (!*m_pNextString)
        {
            m_pNextString = nullptr;
            return nullptr;
        }
    }
    m_pString = m_pNextString;
    char* pDelimiter = std::strpbrk(m_pString, pDelimiters);
    if (!pDelimiter)
    {
        m_pNextString = nullptr;
    }
    else
    {
        *pDelimiter = 0;
        // Without ignoreEmpty, "a,,b" gives "a", "" and "b", while "a," gives only "a".
        m_pNextString = pDelimiter[1] ? pDelimiter + 1 : nullptr;
    }
    return m_pString;
}
