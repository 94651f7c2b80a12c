/*
 * Loads movie files into GFxMovieDef objects and holds the state objects that loading and playback
 * draw on. A load takes its own references to the opener, image creator and render configuration
 * under the loader's lock, then works without it: it reads the whole file, has
 * GFxMovieFormat::Read parse it and requests an image per import. Font lookups pass through the
 * map's renaming to the library, which searches the definitions it keeps. A GPtr takes over the
 * reference it is given, so borrowed pointers go through Share first and new objects do not.
 */
#include "Platform/Scaleform/GFxLoader.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// The host file behind the default opener.
class GFxSysFile : public GFile
{
public:
    GFxSysFile(std::FILE* pFile, const char* pPath) : m_pFile(pFile), m_Path(pPath) {}
    ~GFxSysFile() override { Close(); }
    const char* GetFilePath() override { return m_Path.c_str(); }
    bool IsValid() override { return m_pFile != nullptr; }
    bool IsWritable() override { return false; }
    SInt Tell() override { return SInt(LTell()); }
    SInt64 LTell() override { return m_pFile ? SInt64(std::ftell(m_pFile)) : -1; }
    SInt GetLength() override { return SInt(LGetLength()); }
    // Measured by seeking to the end and back, so a length query between two reads leaves the
    // position where it was; BytesAvailable depends on that.
    SInt64 LGetLength() override
    {
        if (!m_pFile)
            return -1;
        long position = std::ftell(m_pFile);
        std::fseek(m_pFile, 0, SEEK_END);
        long length = std::ftell(m_pFile);
        std::fseek(m_pFile, position, SEEK_SET);
        return length;
    }
    SInt GetErrorCode() override { return m_pFile && std::ferror(m_pFile) ? 1 : 0; }
    SInt Write(const UByte*, SInt) override { return 0; }
    SInt Read(UByte* pBuffer, SInt count) override
    {
        if (!m_pFile || count < 0)
            return -1;
        return SInt(std::fread(pBuffer, 1, size_t(count), m_pFile));
    }
    SInt SkipBytes(SInt count) override { return Seek(count, Seek_Cur) < 0 ? -1 : count; }
    SInt BytesAvailable() override { return GetLength() - Tell(); }
    bool Flush() override { return false; }
    SInt Seek(SInt offset, SInt origin) override { return SInt(LSeek(offset, origin)); }
    SInt64 LSeek(SInt64 offset, SInt origin) override
    {
        // Indexed by GFile::SeekOrigin, because the C library does not fix the values of its
        // constants. The range test below runs before the index is used.
        static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (!m_pFile || origin < 0 || origin > 2 || std::fseek(m_pFile, long(offset), kOrigins[origin]))
            return -1;
        return LTell();
    }
    bool ChangeSize(SInt) override { return false; }
    SInt CopyFromStream(GFile*, SInt) override { return 0; }
    bool Close() override
    {
        if (m_pFile)
            std::fclose(m_pFile);
        m_pFile = nullptr;
        return true;
    }

private:
    std::FILE* m_pFile;
    GString m_Path;
};

// Reads a whole kit file into kit memory; false on a read fault.
bool ReadAll(GFile* pFile, GArray<UByte>* pBytes)
{
    SInt length = pFile->GetLength();
    if (length < 0 || UInt32(length) > GFxMovieFormat::MaxBodySize + 64)
        return false;
    pBytes->resize(UPInt(length));
    SInt done = 0;
    while (done < length)
    {
        // Read may give less than asked: 100 bytes may come as 60 and then 40. A 0 here means the
        // file ended before its reported length. An empty file skips the loop and succeeds, and
        // GFxMovieFormat::Read then refuses it.
        SInt got = pFile->Read(pBytes->data() + done, length - done);
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// Adds the reference the receiving GPtr will later release; without it the GPtr would drop a count
// that belongs to someone else. Null passes through.
template <class T> T* Share(T* pObject)
{
    if (pObject)
        pObject->AddRef();
    return pObject;
}
} // namespace

GFile* GFxSysFileOpener::OpenFile(const char* pPath, SInt, SInt)
{
    std::FILE* pFile = std::fopen(pPath, "rb");
    return pFile ? new GFxSysFile(pFile, pPath) : nullptr;
}

void GFxTranslator::TranslateInfo::SetResult(const char* pText, UPInt length)
{
    m_Result.assign(pText, length == UPInt(-1) ? std::strlen(pText) : length);
    m_Translated = true;
}

GFxRenderConfig::GFxRenderConfig(GRenderer* pRenderer, UInt flags) : m_pRenderer(Share(pRenderer)), m_Flags(flags) {}

bool GFxFontMap::MapFont(const char* pFontName, const char* pMappedName, MapFontFlags flags, float scale)
{
    GLock::Locker lock(&m_Lock);
    // GetFontMapping takes m_Lock again on this thread, so GLock has to be re-entrant. Holding it
    // across lookup and insertion keeps two threads from both adding a name. With "Title" mapped,
    // a later "TITLE" returns false.
    if (GetFontMapping(pFontName))
        return false;
    MapEntry entry;
    entry.FontName = pFontName;
    entry.MappedName = pMappedName;
    entry.Flags = flags;
    entry.Scale = scale;
    m_Entries.push_back(std::move(entry));
    return true;
}

const GFxFontMap::MapEntry* GFxFontMap::GetFontMapping(const char* pFontName) const
{
    GLock::Locker lock(&m_Lock);
    for (const MapEntry& entry : m_Entries)
        if (!strcasecmp(entry.FontName.c_str(), pFontName))
            return &entry;
    return nullptr;
}

void GFxFontLib::AddFontsFrom(GFxMovieDef* pMovieDef, bool pin)
{
    if (!pMovieDef)
        return;
    GLock::Locker lock(&m_Lock);
    m_Entries.push_back({Share(pMovieDef), pin});
}

bool GFxFontLib::FindFont(const char* pFontName, GFxFont* pFont, const GFxFontMap* pMap) const
{
    // A mapped name replaces the requested one completely: with "Title" mapped to "Serif", a font
    // called "Title" is not tried when "Serif" is missing. The library is searched in the order
    // definitions were added.
    const GFxFontMap::MapEntry* pEntry = pMap ? pMap->GetFontMapping(pFontName) : nullptr;
    const char* pName = pEntry ? pEntry->MappedName.c_str() : pFontName;
    GLock::Locker lock(&m_Lock);
    for (const Entry& entry : m_Entries)
        if (entry.pMovieDef->GetFont(pName, pFont))
            return true;
    return false;
}

void GFxFontLib::UnpinAll()
{
    GLock::Locker lock(&m_Lock);
    // Collects the unpinned entries in their old order. After the swap this array holds the old
    // list, and its destruction releases the library's references to the pinned definitions while
    // m_Lock is still held.
    GArray<Entry> kept;
    for (Entry& entry : m_Entries)
        if (!entry.Pinned)
            kept.push_back(std::move(entry));
    m_Entries.swap(kept);
}

GImageInfoBase* GFxMovieDef::GetImportImage(UInt index) const
{
    return index < m_Images.size() ? m_Images[index].GetPtr() : nullptr;
}

bool GFxMovieDef::GetFont(const char* pName, GFxFont* pFont) const
{
    for (const GFxFontData& font : m_Data.Fonts)
        if (!strcasecmp(font.Name.c_str(), pName))
        {
            // These are plain pointers without a reference, so the result is usable only while
            // this definition lives. pAtlas is null when the atlas import got no image. A miss
            // leaves pFont untouched.
            pFont->pData = &font;
            pFont->pAtlas = GetImportImage(font.Atlas);
            pFont->pMovieDef = this;
            return true;
        }
    return false;
}

GFxLoader::GFxLoader()
{
    try
    {
        // Assigned directly and not through Set, so the default opener does not appear among the
        // recorded setter names.
        m_pFileOpener = new GFxSysFileOpener;
        m_pLink = new GFxLoaderLink(this);
    }
    catch (const std::bad_alloc&)
    {
        // Kit memory is not started or full: the error is reported; the caller sets its own opener.
    }
}

GFxLoader::~GFxLoader()
{
    // Movies can keep the link after the loader is gone. Detach waits for the link's lock, so a
    // With call on another thread finishes before the members are destroyed, and later calls
    // return false.
    if (m_pLink)
        m_pLink->Detach();
}

template <class T> void GFxLoader::Set(GPtr<T>& slot, T* pObject, const char* pName)
{
    GLock::Locker lock(&m_Lock);
    // Share adds the new reference before the assignment drops the old one, so setting the object
    // already in the slot cannot destroy it.
    slot = Share(pObject);
    if (m_SetCount < sizeof(m_SetNames) / sizeof(m_SetNames[0]))
        m_SetNames[m_SetCount++] = pName;
}

UInt GFxLoader::GetSetCount() const
{
    GLock::Locker lock(&m_Lock);
    return m_SetCount;
}

const char* GFxLoader::GetSetName(UInt index) const
{
    GLock::Locker lock(&m_Lock);
    return index < m_SetCount ? m_SetNames[index] : nullptr;
}

// Generates a locked setter and getter from one name, which is also the text Set records:
// SetFontMap records "FontMap". Set keeps just the pointer, which works because #Name is a
// literal.
#define VQ_GFX_STATE(Name, Type, Member)                                                                               \
    void GFxLoader::Set##Name(Type* pObject)                                                                           \
    {                                                                                                                  \
        Set(Member, pObject, #Name);                                                                                   \
    }                                                                                                                  \
    Type* GFxLoader::Get##Name() const                                                                                 \
    {                                                                                                                  \
        GLock::Locker lock(&m_Lock);                                                                                   \
        return Member;                                                                                                 \
    }
VQ_GFX_STATE(FileOpener, GFxFileOpener, m_pFileOpener)
VQ_GFX_STATE(ImageCreator, GFxImageCreator, m_pImageCreator)
VQ_GFX_STATE(ParseControl, GFxParseControl, m_pParseControl)
VQ_GFX_STATE(Audio, GFxAudio, m_pAudio)
VQ_GFX_STATE(Video, GFxVideo, m_pVideo)
VQ_GFX_STATE(RenderConfig, GFxRenderConfig, m_pRenderConfig)
VQ_GFX_STATE(ExternalInterface, GFxExternalInterface, m_pExternalInterface)
VQ_GFX_STATE(FontMap, GFxFontMap, m_pFontMap)
VQ_GFX_STATE(FontLib, GFxFontLib, m_pFontLib)
VQ_GFX_STATE(Translator, GFxTranslator, m_pTranslator)
VQ_GFX_STATE(Log, GFxLog, m_pLog)
#undef VQ_GFX_STATE

GFxFontCacheManager* GFxLoader::GetFontCacheManager()
{
    GLock::Locker lock(&m_Lock);
    // Created under the lock, so two threads asking at once get the same manager. If memory runs
    // out, null is returned and the next call tries again.
    if (!m_pFontCacheManager)
    {
        try
        {
            m_pFontCacheManager = new GFxFontCacheManager;
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    return m_pFontCacheManager;
}

GFxMovieDef* GFxLoader::CreateMovie(const char* pName, UInt)
{
    // Every load finishes before it returns, so the wait-for-completion flag changes nothing.
    try
    {
        return Load(pName);
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxLoader::CreateMovie - out of kit memory loading '%s'", pName);
        return nullptr;
    }
}

GFxMovieDef* GFxLoader::Load(const char* pName)
{
    // Own references keep these objects alive for the whole load, even if another thread installs
    // different ones meanwhile.
    GPtr<GFxFileOpener> pOpener;
    GPtr<GFxImageCreator> pCreator;
    GPtr<GFxRenderConfig> pConfig;
    {
        GLock::Locker lock(&m_Lock);
        pOpener = Share(m_pFileOpener.GetPtr());
        pCreator = Share(m_pImageCreator.GetPtr());
        pConfig = Share(m_pRenderConfig.GetPtr());
    }
    GPtr<GFile> pFile =
        pOpener ? pOpener->OpenFile(pName, GFxFileOpener::Open_Read | GFxFileOpener::Open_Buffered, 0666) : nullptr;
    if (!pFile || !pFile->IsValid())
    {
        GDebug::Message(GDebug::Message_Error, "GFxLoader::CreateMovie - can't open '%s'", pName);
        return nullptr;
    }
    GArray<UByte> bytes;
    bool read = ReadAll(pFile, &bytes);
    pFile->Close();
    if (!read)
    {
        GDebug::Message(GDebug::Message_Error, "GFxLoader::CreateMovie - can't read '%s'", pName);
        return nullptr;
    }
    GPtr<GFxMovieDef> pDef = new GFxMovieDef;
    const char* pError = nullptr;
    if (!GFxMovieFormat::Read(bytes.data(), bytes.size(), &pDef->m_Data, &pError))
    {
        GDebug::Message(GDebug::Message_Error, "GFxLoader::CreateMovie - '%s' is not a movie: %s", pName, pError);
        return nullptr;
    }
    // The parsed movie has its own copies, so the file's bytes are given back before the images
    // need memory.
    bytes = GArray<UByte>();
    pDef->m_URL = pName;
    pDef->m_pLink = Share(m_pLink.GetPtr());
    // One slot per import, because fonts and bitmap fills refer to images by import index. A
    // missing image leaves a null slot and a warning; the load still succeeds.
    pDef->m_Images.resize(pDef->m_Data.Imports.size());
    for (UPInt i = 0; i < pDef->m_Data.Imports.size(); ++i)
    {
        const GFxImport& import = pDef->m_Data.Imports[i];
        GFxImageFileInfo fileInfo;
        // The request structures end with this pass of the loop, so a creator that defers work has
        // to copy what it needs from them.
        fileInfo.pFileName = import.Name.c_str();
        fileInfo.TargetWidth = import.TargetWidth;
        fileInfo.TargetHeight = import.TargetHeight;
        GFxImageCreateInfo info;
        info.Type = GFxImageCreateInfo::Input_File;
        info.pFileInfo = &fileInfo;
        info.pRenderConfig = pConfig;
        pDef->m_Images[i] = pCreator ? pCreator->CreateImage(info) : nullptr;
        if (!pDef->m_Images[i])
            GDebug::Message(GDebug::Message_Warning, "GFxLoader::CreateMovie - no image for '%s' in '%s'",
                            import.Name.c_str(), pName);
    }
    // pDef releases its reference on return, so the one added here is the caller's.
    GFxMovieDef* pResult = pDef;
    pResult->AddRef();
    return pResult;
}

void GFxLoader::UnpinAll()
{
    GPtr<GFxFontLib> pLib;
    {
        GLock::Locker lock(&m_Lock);
        pLib = Share(m_pFontLib.GetPtr());
    }
    if (pLib)
        pLib->UnpinAll();
}

bool GFxLoader::FindFont(const char* pName, GFxFont* pFont) const
{
    // The loader's lock is held throughout, and the map and library take theirs inside it. Code
    // holding one of those must not call into the loader, or two threads could block each other.
    GLock::Locker lock(&m_Lock);
    return m_pFontLib && m_pFontLib->FindFont(pName, pFont, m_pFontMap);
}
