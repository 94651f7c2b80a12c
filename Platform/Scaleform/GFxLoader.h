#pragma once
// The kit loader and the state it loads movies with: the file opener and kit files, the image
// creator, the translator, the log, the external interface, parse control, render configuration,
// fonts and sound. The engine implements the interfaces; the loader reads movies of our own format
// (GFxMovieData.h) and nothing else.
#include "Platform/Scaleform/GFxMovieData.h"
#include "Platform/Scaleform/GFxSound.h"
#include "Platform/Scaleform/GFxValue.h"
#include "Platform/Scaleform/GRenderer.h"

/// A file the kit reads through (the engine's readers implement it). Offsets and lengths in bytes.
class GFile : public GRefCountBase
{
public:
    enum SeekOrigin
    {
        Seek_Set = 0,
        Seek_Cur = 1,
        Seek_End = 2,
    };
    virtual const char* GetFilePath() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsWritable() = 0;
    virtual SInt Tell() = 0;
    virtual SInt64 LTell() = 0;
    virtual SInt GetLength() = 0;
    virtual SInt64 LGetLength() = 0;
    virtual SInt GetErrorCode() = 0;
    virtual SInt Write(const UByte* pBuffer, SInt count) = 0;
    /// Bytes read, 0 at the end, negative on failure.
    virtual SInt Read(UByte* pBuffer, SInt count) = 0;
    virtual SInt SkipBytes(SInt count) = 0;
    virtual SInt BytesAvailable() = 0;
    virtual bool Flush() = 0;
    /// The new position, or -1.
    virtual SInt Seek(SInt offset, SInt origin = Seek_Set) = 0;
    virtual SInt64 LSeek(SInt64 offset, SInt origin = Seek_Set) = 0;
    virtual bool ChangeSize(SInt newSize) = 0;
    virtual SInt CopyFromStream(GFile* pSource, SInt byteSize) = 0;
    virtual bool Close() = 0;
};

class GFxState : public GRefCountBase
{
};

class GFxFileOpener : public GFxState
{
public:
    enum OpenFlags
    {
        Open_Read = 1,
        Open_Buffered = 0x20,
    };
    /// A new kit file (the caller owns its one reference), or null when there is no such file.
    virtual GFile* OpenFile(const char* pPath, SInt flags = Open_Read | Open_Buffered, SInt mode = 0666) = 0;
};

/// The default opener: host files by path.
class GFxSysFileOpener : public GFxFileOpener
{
public:
    GFile* OpenFile(const char* pPath, SInt flags, SInt mode) override;
};

struct GFxImageFileInfo
{
    const char* pFileName = nullptr;
    /// The size the movie shows the bitmap at (pixels).
    UInt TargetWidth = 0, TargetHeight = 0;
};

class GFxRenderConfig;

struct GFxImageCreateInfo
{
    enum InputType
    {
        Input_None,
        Input_Image,
        Input_File,
    };
    InputType Type = Input_None;
    GImageBase* pImage = nullptr;
    const GFxImageFileInfo* pFileInfo = nullptr;
    GFxRenderConfig* pRenderConfig = nullptr;
};

class GFxImageCreator : public GFxState
{
public:
    explicit GFxImageCreator(bool keepImageData = false) : m_KeepImageData(keepImageData) {}
    /// An image for the request (the caller owns its one reference), or null.
    virtual GImageInfoBase* CreateImage(const GFxImageCreateInfo& info) = 0;
    bool IsKeepingImageData() const { return m_KeepImageData; }

private:
    bool m_KeepImageData;
};

class GFxTranslator : public GFxState
{
public:
    enum CapsBits
    {
        Cap_ReceiveHtml = 1,
        Cap_StripTrailingNewLines = 2,
    };
    /// What a text field asks to have translated; the translator sets the result.
    class TranslateInfo
    {
    public:
        TranslateInfo(const wchar_t* pKey, const char* pInstanceName) : m_pKey(pKey), m_pInstanceName(pInstanceName) {}
        const wchar_t* GetKey() const { return m_pKey; }
        const char* GetInstanceName() const { return m_pInstanceName; }
        /// UTF-8 text of `length` bytes (copied); SIZE_MAX: up to its NUL.
        void SetResult(const char* pText, UPInt length = UPInt(-1));
        bool IsTranslated() const { return m_Translated; }
        const GString& GetResult() const { return m_Result; }

    private:
        const wchar_t* m_pKey;
        const char* m_pInstanceName;
        GString m_Result;
        bool m_Translated = false;
    };
    virtual UInt GetCaps() const { return 0; }
    virtual void Translate(TranslateInfo* pInfo) = 0;
};

class GFxLog : public GFxState
{
public:
    enum LogMessageType
    {
        Log_Message = 0,
        Log_Warning = 1,
        Log_Error = 2,
    };
    virtual void LogMessageVarg(LogMessageType type, const char* pFormat, va_list args) = 0;
};

class GFxMovieView;

class GFxExternalInterface : public GFxState
{
public:
    /// ActionScript's call of `pMethodName` with `argCount` values, inside the movie's advance.
    virtual void Callback(GFxMovieView* pMovieView, const char* pMethodName, const GFxValue* pArgs, UInt argCount) = 0;
};

class GFxParseControl : public GFxState
{
public:
    enum ParseFlags
    {
        Parse_None = 0,
        Parse_Actions = 1,
        Parse_Shapes = 2,
    };
    explicit GFxParseControl(UInt flags = Parse_None) : m_Flags(flags) {}
    UInt GetParseFlags() const { return m_Flags; }

private:
    UInt m_Flags;
};

class GFxRenderConfig : public GFxState
{
public:
    explicit GFxRenderConfig(GRenderer* pRenderer = nullptr, UInt flags = 0);
    GRenderer* GetRenderer() const { return m_pRenderer; }
    UInt GetFlags() const { return m_Flags; }

private:
    GPtr<GRenderer> m_pRenderer;
    UInt m_Flags;
};

class GFxFontCacheManager : public GFxState
{
public:
    void EnableDynamicCache(bool enable) { m_DynamicCache = enable; }
    bool IsDynamicCacheEnabled() const { return m_DynamicCache; }

private:
    bool m_DynamicCache = true;
};

class GFxMovieDef;
class GFxMovieView;
class GFxLoader;

/// What a loaded movie knows of its loader: the loader while it lives. Movie instances read the
/// loader's state through it when they use it, so state set after the load is used too, and the
/// font library keeping a font movie makes no cycle.
class GFxLoaderLink : public GRefCountBase
{
public:
    explicit GFxLoaderLink(GFxLoader* pLoader) : m_pLoader(pLoader) {}
    /// Calls `use(loader)` under the link's lock; false when the loader is gone.
    template <class F> bool With(F use) const
    {
        GLock::Locker lock(&m_Lock);
        if (!m_pLoader)
            return false;
        use(*m_pLoader);
        return true;
    }
    void Detach()
    {
        GLock::Locker lock(&m_Lock);
        m_pLoader = nullptr;
    }

private:
    mutable GLock m_Lock;
    GFxLoader* m_pLoader;
};

/// A font of a loaded movie: its glyphs and the atlas image they lie in.
struct GFxFont
{
    const GFxFontData* pData = nullptr;
    GImageInfoBase* pAtlas = nullptr;
    const GFxMovieDef* pMovieDef = nullptr;
};

/// Maps the font names movies use to other names.
class GFxFontMap : public GFxState
{
public:
    enum MapFontFlags
    {
        MFF_Original = 0,
        MFF_Normal = 1,
        MFF_Bold = 2,
        MFF_Italic = 4,
        MFF_BoldItalic = 6,
    };
    struct MapEntry
    {
        GString FontName;
        GString MappedName;
        MapFontFlags Flags = MFF_Original;
        float Scale = 1.0f;
    };
    /// False when `pFontName` is mapped already (the first mapping stays).
    bool MapFont(const char* pFontName, const char* pMappedName, MapFontFlags flags = MFF_Original, float scale = 1.0f);
    /// The entry for `pFontName` (case-insensitive), or null.
    const MapEntry* GetFontMapping(const char* pFontName) const;

private:
    mutable GLock m_Lock;
    GArray<MapEntry> m_Entries;
};

/// Fonts taken from font movies, found by name by every movie that lacks them.
class GFxFontLib : public GFxState
{
public:
    /// Adds every font of `pMovieDef`; the library keeps the definition. `pin`: it stays until the
    /// loader's UnpinAll.
    void AddFontsFrom(GFxMovieDef* pMovieDef, bool pin = true);
    /// The first font named `pFontName` (case-insensitive) after the map's renaming, or false.
    bool FindFont(const char* pFontName, GFxFont* pFont, const GFxFontMap* pMap = nullptr) const;
    void UnpinAll();

private:
    struct Entry
    {
        GPtr<GFxMovieDef> pMovieDef;
        bool Pinned;
    };
    mutable GLock m_Lock;
    GArray<Entry> m_Entries;
};

/// A loaded movie: its data and the images made for its imports.
class GFxMovieDef : public GRefCountBase
{
public:
    /// How an instance's memory is set up; every instance takes kit memory, so the values are kept
    /// only.
    struct MemoryParams
    {
        GMemoryHeap::HeapDesc Desc = {};
        float HeapLimitMultiplier = 0.25f;
        UInt MaxCollectionRoots = 0;
        UInt FramesBetweenCollections = 0;
    };
    /// A new instance (the caller owns its one reference), or null when kit memory runs out.
    /// `initFirstFrame`: it enters its first frame now instead of at its first Advance.
    GFxMovieView* CreateInstance(const MemoryParams& memParams, bool initFirstFrame = true);
    GFxLoaderLink* GetLoaderLink() const { return m_pLink; }

    const GFxMovieData& GetData() const { return m_Data; }
    const char* GetFileURL() const { return m_URL.c_str(); }
    UInt GetWidth() const { return m_Data.Width; }
    UInt GetHeight() const { return m_Data.Height; }
    float GetFrameRate() const { return m_Data.FrameRate; }
    UInt GetFrameCount() const { return UInt(m_Data.Root.Frames.size()); }
    /// The image made for import `index`, or null when the image creator gave none.
    GImageInfoBase* GetImportImage(UInt index) const;
    /// The font named `pName` (case-insensitive) of this movie itself.
    bool GetFont(const char* pName, GFxFont* pFont) const;

private:
    friend class GFxLoader;
    GFxMovieData m_Data;
    GString m_URL;
    GArray<GPtr<GImageInfoBase>> m_Images;
    GPtr<GFxLoaderLink> m_pLink;
};

/// The state bag every movie loads through. Setters take a reference of their own; getters return
/// the object without one (null when none is set).
class GFxLoader
{
public:
    enum LoadFlags
    {
        LoadAll = 0,
        LoadWaitCompletion = 0x10,
    };

    /// A loader with the host file opener, the zlib support the kit always has and no JPEG.
    GFxLoader();
    /// Movies loaded through it keep playing, without its state.
    ~GFxLoader();
    GFxLoader(const GFxLoader&) = delete;
    GFxLoader& operator=(const GFxLoader&) = delete;

    void SetFileOpener(GFxFileOpener* pOpener);
    GFxFileOpener* GetFileOpener() const;
    void SetImageCreator(GFxImageCreator* pCreator);
    GFxImageCreator* GetImageCreator() const;
    void SetParseControl(GFxParseControl* pControl);
    GFxParseControl* GetParseControl() const;
    /// The loader's own; created on first use.
    GFxFontCacheManager* GetFontCacheManager();
    void SetAudio(GFxAudio* pAudio);
    GFxAudio* GetAudio() const;
    void SetVideo(GFxVideo* pVideo);
    GFxVideo* GetVideo() const;
    void SetRenderConfig(GFxRenderConfig* pConfig);
    GFxRenderConfig* GetRenderConfig() const;
    void SetExternalInterface(GFxExternalInterface* pInterface);
    GFxExternalInterface* GetExternalInterface() const;
    void SetFontMap(GFxFontMap* pMap);
    GFxFontMap* GetFontMap() const;
    void SetFontLib(GFxFontLib* pLib);
    GFxFontLib* GetFontLib() const;
    void SetTranslator(GFxTranslator* pTranslator);
    GFxTranslator* GetTranslator() const;
    void SetLog(GFxLog* pLog);
    GFxLog* GetLog() const;

    /// Opens `pName` as given through the file opener, reads it, asks the image creator once for
    /// each import as a file request, and returns when loaded (the caller owns the one reference).
    /// Anything not a movie of ours, a missing file or exhausted kit memory: null and a kit error.
    /// Loads on several threads at once are safe as long as the installed state objects are.
    GFxMovieDef* CreateMovie(const char* pName, UInt loadFlags = LoadAll);
    /// Releases what the font library was asked to pin.
    void UnpinAll();
    /// A font by name for a movie that lacks it: the font map renames it, then the library finds it.
    bool FindFont(const char* pName, GFxFont* pFont) const;

    /// Test control: the state setters called since construction, as their names without "Set"
    /// ("FileOpener", ...), in order; the first 32 are kept.
    UInt GetSetCount() const;
    const char* GetSetName(UInt index) const;

private:
    template <class T> void Set(GPtr<T>& slot, T* pObject, const char* pName);
    GFxMovieDef* Load(const char* pName);

    mutable GLock m_Lock;
    GPtr<GFxLoaderLink> m_pLink;
    GPtr<GFxFileOpener> m_pFileOpener;
    GPtr<GFxImageCreator> m_pImageCreator;
    GPtr<GFxParseControl> m_pParseControl;
    GPtr<GFxFontCacheManager> m_pFontCacheManager;
    GPtr<GFxAudio> m_pAudio;
    GPtr<GFxVideo> m_pVideo;
    GPtr<GFxRenderConfig> m_pRenderConfig;
    GPtr<GFxExternalInterface> m_pExternalInterface;
    GPtr<GFxFontMap> m_pFontMap;
    GPtr<GFxFontLib> m_pFontLib;
    GPtr<GFxTranslator> m_pTranslator;
    GPtr<GFxLog> m_pLog;
    const char* m_SetNames[32] = {};
    UInt m_SetCount = 0;
};
