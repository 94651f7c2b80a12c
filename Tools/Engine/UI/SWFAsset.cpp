/*
 * Loads a Flash movie and the textures packed with it from one record. Init checks each length
 * against the bytes left, steps over the movie, reads the textures, then goes back to the movie
 * through a bounded stream while ScaleformSystem points at this asset. That order puts the
 * textures in the list before the movie load can ask GetTextureAsset for them. Bind then binds the
 * textures, renews the requested kit textures and listens for reloads. A reload of this asset
 * drops the definition and the listener, and Uninit gives back the rest.
 */
#include "Tools/Engine/UI/SWFAsset.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/Lock.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/UI/ScaleformSystem.h"
#include "Tools/Engine/Wii/PlatformGFXTexture.h"

#include <strings.h>

Resource::DefaultSerializer<SWFAsset> SWFAsset::s_Serializer("SWFAsset");

VQ_DEFINE_RESOURCE_TYPE(SWFAsset, "SWFAsset", "Asset", &SWFAsset::s_Serializer)

namespace
{
// Builds the signature for both Bind and Unbind, so the listener being removed is described
// exactly as the one that was added.
ArgSig PreAssetReloadedSig()
{
    ArgSig sig("PreAssetReloaded");
    sig.AddResourceHandle();
    return sig;
}

// The kit's file opener and image creator are process-wide: one movie load at a time, whichever
// database's loader thread runs it.
Lock& MovieLoadLock()
{
    static Lock s_Lock;
    return s_Lock;
}

/// A 32-bit big-endian signed integer; false when the stream ends first.
bool ReadInt(IInputStream* pStream, int* pValue)
{
    unsigned char bytes[4] = {};
    if (pStream->Read(bytes, 4) != 4)
        return false;
    *pValue = Endian::ReadBigS32(bytes);
    return true;
}

/// Bytes of the asset after the stream's position.
int Remaining(BoundedInputStream* pStream)
{
    // With 100 bytes in the asset and the position at 40 this gives 60, so a length of 60 is
    // accepted and one of 61 refused.
    return pStream->GetLength() - static_cast<int>(pStream->Tell());
}
} // namespace

SWFAsset::SWFAsset() : m_Listening(false)
{
    m_SWFTextureAssets.Init(32, -1, 0x7FFFFFFF);
}

SWFAsset::~SWFAsset()
{
    ReleaseTextures();
}

void SWFAsset::Init(ObjectSerializer* pSerializer)
{
    AllocationScope scope("UI", "SWFAsset::Init");
    Asset::Init(pSerializer);
    BoundedInputStream* pStream =
        dynamic_cast<BoundedInputStream*>(pSerializer ? pSerializer->GetInputStream() : nullptr);
    VQASSERT(pStream, "SWFAsset::Load - Dynamic cast of IInputStream to BoundedInputStream has failed");
    if (!pStream)
        return;

    // Every count, length and size comes from the file: each must fit the asset's bytes.
    int fileCount = 0, nameLength = 0;
    if (!ReadInt(pStream, &fileCount) || fileCount < 1)
    {
        VQASSERT(false, "SWFAsset %s: file count %d outside the record (at least 1)", GetName(), fileCount);
        return;
    }
    if (!ReadInt(pStream, &nameLength) || nameLength < 0 || nameLength > MaxMovieNameLength ||
        nameLength > Remaining(pStream))
    {
        VQASSERT(false, "SWFAsset %s: movie name length %d outside 0 to %d or the asset's bytes", GetName(), nameLength,
                 int(MaxMovieNameLength));
        return;
    }
    // One byte more than the longest accepted name, so a name of 295 bytes still has room for its
    // terminator.
    char movieName[MaxMovieNameLength + 1] = {};
    pStream->Read(movieName, nameLength);
    movieName[nameLength] = '\0';
    int movieSize = 0;
    if (!ReadInt(pStream, &movieSize) || movieSize < 1 || movieSize > Remaining(pStream))
    {
        VQASSERT(false, "SWFAsset %s: movie size %d outside the asset's bytes", GetName(), movieSize);
        return;
    }
    // Only the movie's place is noted here, since the textures behind it have to be in the list
    // before the loader runs.
    const int movieStart = static_cast<int>(pStream->Tell());
    pStream->Seek(ISeekableInputStream::SeekOrigin_Current, movieSize);

    // Counting starts at 1 because the file count includes the movie: a count of 3 reads two
    // textures and a count of 1 reads none.
    for (int i = 1; i < fileCount; ++i)
    {
        int length = 0;
        if (!ReadInt(pStream, &length) || length < 0 || length > Remaining(pStream))
        {
            VQASSERT(false, "SWFAsset %s: texture %d's name length %d outside the asset's bytes", GetName(), i, length);
            ReleaseTextures();
            return;
        }
        // Zeroed, so m_pGFXTexture is null and m_Requested is 0 until the kit asks for the bitmap;
        // Bind and ReleaseTextures test these.
        SWFAsset_TextureAsset record = {};
        record.m_pFilename = new char[length + 1];
        pStream->Read(record.m_pFilename, length);
        record.m_pFilename[length] = '\0';
        record.m_pTextureAsset = new TextureAsset;
        record.m_pTextureAsset->Resource::Init(ResourceID::Create(), "TextureAsset", false);
        // The texture reads itself from the shared stream, and the next turn takes the following
        // name's length from where it stops.
        record.m_pTextureAsset->Init("SWFTexture", pStream);
        m_SWFTextureAssets.Add(record);
    }

    ScaleformSystem* pSystem = ScaleformSystem::Instance();
    // Before Init the loader's opener is the kit's host-file one, which would open the record's
    // movie name on the host.
    VQASSERT(pSystem->IsStarted(), "SWFAsset %s: the Flash UI system is not started; the movie is not loaded",
             GetName());
    if (!pSystem->IsStarted())
        return;
    // This stream is a local object, so the system must let go of it before the method returns.
    // LoadWaitCompletion makes CreateMovie finish the load first, and both pointers are cleared
    // while the lock is still held.
    BoundedInputStream movieStream;
    movieStream.Initialize(pStream, movieStart, movieSize);
    ScopeLock lock(MovieLoadLock());
    pSystem->SetInputStream(&movieStream);
    pSystem->SetActiveSWFAsset(this);
    m_pMovieDef = pSystem->GetGFxLoader()->CreateMovie(movieName, GFxLoader::LoadWaitCompletion);
    pSystem->SetInputStream(nullptr);
    pSystem->SetActiveSWFAsset(nullptr);
}

// Frees what each record owns and gives back its kit texture reference. The list is cleared, so a
// later call, such as the destructor's after Uninit, finds nothing to free.
void SWFAsset::ReleaseTextures()
{
    for (int i = 0; i < m_SWFTextureAssets.GetSize(); ++i)
    {
        SWFAsset_TextureAsset& record = m_SWFTextureAssets[i];
        delete[] record.m_pFilename;
        if (record.m_pGFXTexture)
            record.m_pGFXTexture->Release();
        if (record.m_pTextureAsset)
        {
            record.m_pTextureAsset->Uninit();
            delete record.m_pTextureAsset;
        }
    }
    m_SWFTextureAssets.Clear();
}

void SWFAsset::Uninit()
{
    if (m_Listening)
        Unbind();
    // The movie goes first: its images hold the kit textures made over the texture assets.
    m_pMovieDef = nullptr;
    ReleaseTextures();
    Asset::Uninit();
}

// A repeated call binds and renews the textures again, but m_Listening keeps the reload listener
// from being added twice.
void SWFAsset::Bind()
{
    AllocationScope scope("UI", "SWFAsset::Bind");
    for (int i = 0; i < m_SWFTextureAssets.GetSize(); ++i)
    {
        SWFAsset_TextureAsset& record = m_SWFTextureAssets[i];
        record.m_pTextureAsset->Bind();
        if (record.m_Requested && record.m_pGFXTexture)
        {
            // The kit sized the texture at its request; the view takes the bound texture object.
            const int width = record.m_pGFXTexture->Width, height = record.m_pGFXTexture->Height;
            // Width and Height are put back afterwards, so the kit keeps its own size whatever
            // InitTexture sets from the texture asset.
            record.m_pGFXTexture->InitTexture(record.m_pTextureAsset);
            record.m_pGFXTexture->Width = width;
            record.m_pGFXTexture->Height = height;
        }
    }
    if (!m_Listening)
    {
        ResourceSystem::Instance()->GetChannel()->AddEventListener(
            EventMap<SWFAsset>(PreAssetReloadedSig(), this, &SWFAsset::OnPreAssetReloaded));
        m_Listening = true;
    }
}

void SWFAsset::Unbind()
{
    if (!m_Listening)
        return;
    ResourceSystem::Instance()->GetChannel()->RemoveEventListener(
        EventMap<SWFAsset>(PreAssetReloadedSig(), this, &SWFAsset::OnPreAssetReloaded));
    m_Listening = false;
}

// Compares names in list order and stops at the first match; a null name ends the loop before its
// first turn. The mark makes a later Bind renew this bitmap's kit texture. The returned pointer
// leads into the list, so it must not be kept past ReleaseTextures.
SWFAsset::SWFAsset_TextureAsset* SWFAsset::GetTextureAsset(const char* pName)
{
    for (int i = 0; pName && i < m_SWFTextureAssets.GetSize(); ++i)
    {
        SWFAsset_TextureAsset& record = m_SWFTextureAssets[i];
        if (strcasecmp(record.m_pFilename, pName) == 0)
        {
            record.m_Requested = 1;
            return &record;
        }
    }
    return nullptr;
}

// The event may name another asset, so the handle is compared first. The textures stay until
// Uninit, and listening resumes only with a new Bind.
void SWFAsset::OnPreAssetReloaded(const ArgList& list)
{
    ResourceHandle* pHandle = list.GetResourceHandle(0);
    if (!pHandle || pHandle->m_pResource != this)
        return;
    Unbind();
    m_pMovieDef = nullptr;
}
