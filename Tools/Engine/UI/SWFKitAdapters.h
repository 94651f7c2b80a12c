#pragma once
// The state objects through which the UI kit reaches the engine while it loads and plays movies:
// files, bitmaps, text translation and its log. Each is a kit object in kit memory.
#include "Platform/Scaleform/GFxLoader.h"

class BoundedInputStream;
class RegistryBool;
class SWFAsset;

/// `ShowDebugOutput` under `Scaleform\SWF`: the kit's log and the external interface's traces.
extern RegistryBool g_Scaleform_ShowDebugOutput;

/// Movies come out of the movie asset being loaded, video files from the disc.
class SWFFileOpener : public GFxFileOpener
{
public:
    /// A path containing ".gfx": a reader over the stream set (not owned), whatever the rest of
    /// the path says; ".usm": a disc file under the heap "Overflow" (owned), or null when it does
    /// not open; anything else null.
    GFile* OpenFile(const char* pPath, SInt flags, SInt mode) override;
    /// The window over the movie bytes of the asset being loaded; null between loads.
    void SetInputStream(BoundedInputStream* pStream) { m_pGFXInputStream = pStream; }
    BoundedInputStream* GetInputStream() const { return m_pGFXInputStream; }

private:
    BoundedInputStream* m_pGFXInputStream = nullptr;
};

/// Bitmaps come from the textures packed inside the movie asset being loaded.
class SWFImageCreator : public GFxImageCreator
{
public:
    SWFImageCreator() : GFxImageCreator(false) {}
    /// File requests only, while an asset is active. A name that matches no texture record of the
    /// asset asserts and gives no image (its fills draw nothing).
    GImageInfoBase* CreateImage(const GFxImageCreateInfo& info) override;
    void SetActiveSWFAsset(SWFAsset* pAsset) { m_pActiveAsset = pAsset; }
    SWFAsset* GetActiveSWFAsset() const { return m_pActiveAsset; }

private:
    SWFAsset* m_pActiveAsset = nullptr;
};

/// Text fields named or keyed with a leading '$' show the localisation tables' texts.
class SWFTranslator : public GFxTranslator
{
public:
    UInt GetCaps() const override { return Cap_StripTrailingNewLines; }
    /// Main thread: the conversion buffer is shared by every call.
    void Translate(TranslateInfo* pInfo) override;
    /// The conversion buffer's size in bytes (it only grows).
    static int GetBufferSize();
};

/// The kit's log: printed only while `ShowDebugOutput` under `Scaleform\SWF` is set.
class SWFLog : public GFxLog
{
public:
    void LogMessageVarg(LogMessageType type, const char* pFormat, va_list args) override;
};
