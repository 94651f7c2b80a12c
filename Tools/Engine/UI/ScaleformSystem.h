#pragma once
// The engine's layer over the UI kit: the loader every movie loads through and the state objects
// that point the kit at the engine's files, textures, translations, log, fonts, sound and renderer.
// Kit memory and the renderer device exist from engine start-up on; Init runs once, from the game's
// Bind. Main thread, except the loads of movie assets (SWFAsset), which run on loader threads.
#include "Tools/Engine/Core/Resource.h"

#include "Platform/Scaleform/GFxLoader.h"

class BoundedInputStream;
class PlatformGFXRendererBase;
class ResourceHandle;
class SWFAsset;
class SWFFileOpener;
class SWFImageCreator;
class SWFLog;
class SWFTranslator;

/// Type "ScaleformSystem", base "SystemResource", no serializer.
class ScaleformSystem : public SystemResource
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    /// Made on first use, with kit memory started.
    static ScaleformSystem* Instance();
    /// Uninitialises (when started) and deletes the system, so that it gives back its kit memory
    /// before the kit stops: the engine's shutdown and the tests call it; the next Instance makes a
    /// new one.
    static void DeleteInstance();

    ScaleformSystem();
    ~ScaleformSystem() override;

    /// Joins the resource system as the active "ScaleformSystem", then installs the debug handler
    /// and every kit state object in order (under the heap "Engine"). Needs kit memory started.
    void Init();
    /// Releases the renderer and what the loader pins, and leaves the resource system.
    void Uninit() override;
    using Resource::Init;

    GFxLoader* GetGFxLoader() { return &m_Loader; }
    /// The movie bytes the file opener serves; null between loads.
    void SetInputStream(BoundedInputStream* pStream);
    /// The asset the image creator takes bitmaps from; null between loads.
    void SetActiveSWFAsset(SWFAsset* pAsset);
    /// Adds every font of the loaded movie asset `pHandle` names to the font library (pinned).
    void AddFontsFrom(ResourceHandle* pHandle);
    /// Maps a font name movies use to another font (scale 1).
    void MapFont(const char* pFontName, const char* pMappedName, GFxFontMap::MapFontFlags flags);

    SWFFileOpener* GetFileOpener() const { return m_pFileOpener; }
    SWFImageCreator* GetImageCreator() const { return m_pImageCreator; }
    bool IsStarted() const { return m_Started; }

    /// The kit's debug messages: notes, warnings and errors printed (whatever `ShowDebugOutput`
    /// says), asserts raised as engine asserts.
    static void GFxDebugHandler(GDebug::MessageType type, const char* pFormat, va_list args);

private:
    void SetUpKit();

    GFxLoader m_Loader;
    GPtr<GFxExternalInterface> m_pExternalInterface;
    GPtr<PlatformGFXRendererBase> m_pRenderer;
    GPtr<SWFFileOpener> m_pFileOpener;
    GPtr<SWFImageCreator> m_pImageCreator;
    GPtr<GFxFontLib> m_pFontLib;
    GPtr<SWFTranslator> m_pTranslator;
    GPtr<GFxFontMap> m_pFontMap;
    GPtr<SWFLog> m_pLog;
    GPtr<GSoundRendererFMOD> m_pSoundRenderer;
    GPtr<GFxAudio> m_pAudio;
    GPtr<GFxVideo> m_pVideo;
    bool m_Started;
};
