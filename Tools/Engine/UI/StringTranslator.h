#pragma once
// Turns texts that start with '$' into the bound localisation tables' texts: UTF-16 table text to
// UTF-8, with registry values named in angle brackets filled in. Main thread only: every caller
// uses the shared result buffer before the next translation.
#include "Tools/Engine/Foundation/ContainerList.h"

class LocalizeAsset;

class StringTranslator
{
public:
    enum
    {
        /// Keys, and texts whose registry values are filled in, are shorter than this (characters).
        MaxTextLength = 512,
    };

    /// The process-wide translator the tables bind to (a function-local static).
    static StringTranslator* Instance();

    /// An empty translator: no tables, both buffers of size 0. Tests make their own.
    StringTranslator();
    virtual ~StringTranslator();
    StringTranslator(const StringTranslator&) = delete;
    StringTranslator& operator=(const StringTranslator&) = delete;

    /// The text of the key after a leading '$' from the first bound table that holds it, as UTF-8;
    /// otherwise the text unchanged, or the marker "$$ NEEDS LOCALIZATION $$" (cut to the result
    /// buffer's size less one) while `DebugLocalizedText` under `Scaleform\SWF` is set. The result
    /// is the translator's buffer, valid until the next call.
    virtual const char* Translate(const char* pText);

    /// Appends the table at the end of the lookup order.
    void AddLocalizeAsset(LocalizeAsset* pAsset);
    /// Removes the table; the tables after it keep their order.
    void RemoveLocalizeAsset(LocalizeAsset* pAsset);
    int GetNumLocalizeAssets() const { return m_Localizers.GetSize(); }

    /// The UTF-16 units of a text before its zero unit; 0 for no text. Texts are big-endian byte
    /// pairs (the table's form), so they may start at any address.
    static int GetWCSLen(const void* pText);
    /// A big-endian UTF-16 text to UTF-8 through Latin-1: each unit keeps its low byte (a unit above
    /// 255 asserts). Writes at most `outSize` bytes with the terminator, ending at the last whole
    /// character (a cut asserts).
    void ConvertWCStoCS(char* pOut, const void* pText, int outSize);
    /// Latin-1 to UTF-8; writes at most `outSize` bytes with the terminator, ending at the last
    /// whole character (a cut asserts). Returns the bytes written before the terminator.
    static int ConvertCStoMBCS(char* pOut, const char* pText, int outSize);
    /// Replaces each "<key\...\value>" naming a registry string value no longer than its path by
    /// that value, left to right, until one cannot be; the text stays within `size` bytes.
    static void FindAndReplaceVariables(char* pText, unsigned int size);

    /// The result buffer's size in bytes (it only grows).
    int GetMaxStringLength() const { return m_MaxStringLength; }

private:
    /// Reallocates the buffer to `size` bytes in the heap "Engine" when it is smaller; a failed
    /// allocation keeps the old buffer and size.
    static void Grow(char** ppBuffer, int* pSize, int size);

    ContainerList<LocalizeAsset*> m_Localizers;
    char* m_pLocalizedString;
    int m_MaxStringLength;
    char* m_pScratchPad;
    int m_MaxScratchPadLength;
};
