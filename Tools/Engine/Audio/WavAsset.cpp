/*
 * Turns the bytes of a wave asset into sound data and shares that data between assets through a
 * reference-counted table. Init asks the table first and reads the asset with Load only when no
 * entry can be reused; Bind may then move an "EN_" asset onto the current language's entry, and
 * Uninit gives back the reference still held. m_HeldName records which entry the asset has
 * counted, so a reference is dropped under the name it was taken with. The table only counts and
 * hands out pointers: whoever drops the last reference releases the kit objects after the lock is
 * left.
 */
#include "Tools/Engine/Audio/WavAsset.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/BoundedInputStream.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

Resource::DefaultSerializer<WavAsset> WavAsset::s_Serializer("WavAsset");

VQ_DEFINE_RESOURCE_TYPE(WavAsset, "WavAsset", "Asset", &WavAsset::s_Serializer)

WavDataTable g_WavDataLoader;

namespace
{
// While this is null GetLanguage returns 0, which selects the "EN_" sounds.
int (*s_pGetLanguage)() = nullptr;

// The prefixes of localised sounds, by language 1 to 4.
const char* const kLanguagePrefixes[] = {"FR_", "DE_", "ES_", "IT_"};
const char kEnglishPrefix[] = "EN_";

bool HasPrefix(const char* pName, const char* pPrefix)
{
    return std::strncmp(pName, pPrefix, 3) == 0;
}

// Keeps at most the first 36 characters and always terminates, so `pOut` must have room for
// NameSize bytes.
void CopyName(char* pOut, const char* pName)
{
    const size_t length = strnlen(pName, WavAssetData::NameSize - 1);
    std::memcpy(pOut, pName, length);
    pOut[length] = '\0';
}

// Release has to come first: WavAssetData has no destructor that would free the kit sound or the
// file name.
void ReleaseAndDelete(WavAssetData* pData, ResourceHandle* pAsset)
{
    pData->Release(pAsset);
    delete pData;
}
} // namespace

// Reads each field at its stored offset, so host byte order and struct padding play no part; the
// group name fills bytes 24 to 55.
void WavAssetHeader::Read(const unsigned char* pBytes, WavAssetHeader* pHeader)
{
    pHeader->id = Endian::ReadBigU32(pBytes + 0);
    pHeader->version = Endian::ReadBigU32(pBytes + 4);
    pHeader->size = Endian::ReadBigU32(pBytes + 8);
    pHeader->flags = Endian::ReadBigU32(pBytes + 12);
    pHeader->looping = Endian::ReadBigU32(pBytes + 16);
    pHeader->attenuationStyle = Endian::ReadBigU32(pBytes + 20);
    std::memcpy(pHeader->groupName, pBytes + 24, GroupNameSize);
    pHeader->groupName[GroupNameSize] = '\0';
}

void WavAssetData::ResetData()
{
    m_pFModSound = nullptr;
    m_pFModSubSound = nullptr;
    m_pStreamFilename = nullptr;
    m_Is3D = false;
    m_SyncPrime = false;
    m_IsHardware = false;
    m_AttenuationStyle = FMOD_3D_LOGROLLOFF;
}

void WavAssetData::Release(ResourceHandle* pAsset)
{
    SoundSystem* pSound = SoundSystem::Instance();
    pSound->ReleasePrimedStream(pAsset);
    // With the flag down, a later Bind of another asset sharing this data does not prime a stream
    // whose file name is gone.
    m_SyncPrime = false;
    if (m_pStreamFilename)
    {
        VQfree(m_pStreamFilename);
        m_pStreamFilename = nullptr;
    }
    // Kit objects went with the kit when the sound system stopped first.
    if (m_pFModSound && pSound->GetSystem())
        m_pFModSound->release();
    // The sub-sound gets no release of its own because it belongs to its parent sound. Both
    // pointers are cleared even when the release was skipped.
    m_pFModSound = nullptr;
    m_pFModSubSound = nullptr;
}

// Call with m_Lock held: the first call builds the table, and a capacity of 0 is the sign that
// this has not happened yet.
WavDataTable::Table& WavDataTable::GetTable()
{
    if (m_Table.GetCapacity() == 0)
    {
        AllocationScope scope("Engine", "WavDataTable");
        m_Table.Init(256, 0, 1.0f);
    }
    return m_Table;
}

// Finding the entry and counting it happen under one lock, so the entry cannot be dropped in
// between. Each non-null result needs one matching Drop.
WavAssetData* WavDataTable::Acquire(const char* pName)
{
    ScopeLock lock(m_Lock);
    WavDataContainer* pEntry = nullptr;
    if (!GetTable().GetAsPointer(pName, &pEntry))
        return nullptr;
    ++pEntry->refCount;
    return pEntry->pWavData;
}

// The pointer stays good only while somebody holds a reference to the entry.
WavAssetData* WavDataTable::Find(const char* pName)
{
    ScopeLock lock(m_Lock);
    WavDataContainer* pEntry = nullptr;
    return GetTable().GetAsPointer(pName, &pEntry) ? pEntry->pWavData : nullptr;
}

// Looks the name up again because Init let go of the lock while it loaded. When the result is not
// `pData`, the caller still owns `pData` and must dispose of it.
WavAssetData* WavDataTable::AddAndAcquire(WavAssetData* pData)
{
    ScopeLock lock(m_Lock);
    WavDataContainer* pEntry = nullptr;
    if (GetTable().GetAsPointer(pData->m_Name, &pEntry))
    {
        ++pEntry->refCount;
        return pEntry->pWavData;
    }
    // The key is the data's own name, which lives as long as the entry.
    WavDataContainer container = {pData, 1};
    GetTable().Add(pData->m_Name, container);
    return pData;
}

WavAssetData* WavDataTable::Drop(const char* pName)
{
    ScopeLock lock(m_Lock);
    WavDataContainer* pEntry = nullptr;
    if (!GetTable().GetAsPointer(pName, &pEntry))
        return nullptr;
    // A count of 2 falls to 1 and the data stays; a count of 1 falls to 0 and the entry is taken
    // out below.
    if (--pEntry->refCount > 0)
        return nullptr;
    // Copied out first, since pEntry points into the table and is no use after Remove.
    WavAssetData* pData = pEntry->pWavData;
    // The entry's key is the name inside the data, so the data must outlive this call; that is why
    // deleting it is left to the caller.
    GetTable().Remove(pName);
    return pData;
}

int WavDataTable::GetRefCount(const char* pName)
{
    ScopeLock lock(m_Lock);
    WavDataContainer* pEntry = nullptr;
    return GetTable().GetAsPointer(pName, &pEntry) ? pEntry->refCount : 0;
}

int WavDataTable::GetSize()
{
    ScopeLock lock(m_Lock);
    return GetTable().GetSize();
}

WavAsset::WavAsset() : m_pWavData(nullptr), m_HeldName{} {}

WavAsset::~WavAsset() {}

void WavAsset::SetLanguageSource(int (*pGetLanguage)())
{
    s_pGetLanguage = pGetLanguage;
}

int WavAsset::GetLanguage()
{
    return s_pGetLanguage ? s_pGetLanguage() : 0;
}

// With language 2, "DE_" names load, "FR_" and "EN_" names do not, and names without a prefix
// always do.
bool WavAsset::ShouldLoadBasedOnLanguage() const
{
    const int language = GetLanguage();
    for (int i = 0; i < 4; ++i)
        if (HasPrefix(m_Name, kLanguagePrefixes[i]))
            return language == i + 1;
    if (HasPrefix(m_Name, kEnglishPrefix))
        return language < 1 || language > 4;
    return true;
}

void WavAsset::Init(ObjectSerializer* pSerializer)
{
    AllocationScope scope("FMOD", "WavAsset");
    m_pWavData = nullptr;
    m_HeldName[0] = '\0';
    // An "EN_" asset skipped here can still get data: Bind looks for the variant of the current
    // language.
    if (!ShouldLoadBasedOnLanguage())
        return;

    const bool packaged = GetPackageID() != PackageID_Pushed;
    if (packaged)
    {
        // On a hit the serializer is not read at all; the data loaded earlier under this name
        // serves this asset too.
        m_pWavData = g_WavDataLoader.Acquire(m_Name);
        if (m_pWavData)
        {
            CopyName(m_HeldName, m_Name);
            return;
        }
    }

    // An asset the tools send again refills the shared data of its name in place.
    WavAssetData* pData = packaged ? nullptr : g_WavDataLoader.Find(m_Name);
    // The object keeps its address through a refill, so other assets that point at it need no
    // update.
    const bool refill = pData != nullptr;
    if (refill)
    {
        ResourceHandleScope handle(GetResourceID());
        pData->Release(handle.GetHandle());
        pData->ResetData();
    }
    else
        pData = new WavAssetData;

    // A failed Load leaves neither a kit sound nor a file name behind, so a plain delete is
    // enough. This asset then holds no data and no name, and Uninit has nothing to drop.
    if (!Load(pData, pSerializer))
    {
        // A refilled entry stays, empty, for the assets that share it.
        if (!refill)
            delete pData;
        return;
    }
    // Find took no reference, so a refill must still count this asset.
    if (refill)
        m_pWavData = g_WavDataLoader.Acquire(m_Name);
    else
    {
        WavAssetData* pShared = g_WavDataLoader.AddAndAcquire(pData);
        // Another loader added the name meanwhile: its copy is the one shared. This copy was never
        // primed, so no asset's primed stream is given up with it.
        if (pShared != pData)
            ReleaseAndDelete(pData, nullptr);
        m_pWavData = pShared;
    }
    if (m_pWavData)
        CopyName(m_HeldName, m_Name);
}

bool WavAsset::Load(WavAssetData* pData, ObjectSerializer* pSerializer)
{
    // Set before anything can fail, because AddAndAcquire uses this copy as the table key.
    CopyName(pData->m_Name, m_Name);
    IInputStream* pStream = pSerializer ? pSerializer->GetInputStream() : nullptr;
    unsigned char bytes[WavAssetHeader::Size] = {};
    if (pStream)
        pStream->Read(bytes, WavAssetHeader::Size);
    if (!pStream || pStream->GetLastNumBytesRead() != WavAssetHeader::Size)
    {
        VQASSERT(FALSE, "Wav asset %s is shorter than its %d-byte header", m_Name,
                 static_cast<int>(WavAssetHeader::Size));
        return false;
    }
    WavAssetHeader header;
    WavAssetHeader::Read(bytes, &header);
    VQASSERT(header.version == WavAssetHeader::Version, "Invalid wav asset version %u, was expecting version %u",
             header.version, static_cast<unsigned int>(WavAssetHeader::Version));
    // The size comes from the file: the bank must lie within the asset's own bytes.
    const int length = pStream->GetLength();
    // An asset of 1000 bytes leaves 944 for the bank. The comparison comes before the subtraction
    // so that a length below 56 gives 0 instead of wrapping round.
    const unsigned long available =
        length > WavAssetHeader::Size ? static_cast<unsigned long>(length) - WavAssetHeader::Size : 0;
    if (header.size > available)
    {
        VQASSERT(FALSE, "Wav asset %s: its sound bank of %u bytes runs past the asset's %d bytes", m_Name, header.size,
                 length);
        return false;
    }

    pData->m_Is3D = (header.flags & WavAssetHeader::Flag_3D) != 0;
    CopyName(pData->m_GroupName, header.groupName);
    pData->m_AttenuationStyle = header.attenuationStyle == 1 ? FMOD_3D_LINEARROLLOFF : FMOD_3D_LOGROLLOFF;

    // A stream is described by its place in the package file, so pushed assets take the in-memory
    // path even when flagged as streamed. This branch makes no kit call and does not need the
    // sound system running.
    if ((header.flags & WavAssetHeader::Flag_Streamed) && GetPackageID() != PackageID_Pushed)
    {
        const char* pFilename = GetDatabaseFilename();
        const size_t nameLength = std::strlen(pFilename);
        pData->m_pStreamFilename = static_cast<char*>(VQmalloc(nameLength + 1, __FILE__, __LINE__));
        if (!pData->m_pStreamFilename)
            return false;
        // Runs up to and including nameLength, which copies the terminator as well.
        for (size_t i = 0; i <= nameLength; ++i)
            pData->m_pStreamFilename[i] = pFilename[i] == '\\' ? '/' : pFilename[i];
        // The bank starts right after the header, in the package file itself.
        if (BoundedInputStream* pWindow = dynamic_cast<BoundedInputStream*>(pStream))
            pData->m_streamFileOffset = pWindow->TellAbsolute();
        else if (ISeekableInputStream* pSeekable = dynamic_cast<ISeekableInputStream*>(pStream))
            pData->m_streamFileOffset = pSeekable->Tell();
        else
            pData->m_streamFileOffset = WavAssetHeader::Size;
        pData->m_streamFileSize = header.size;
        // Only the request is recorded here; the in-memory path below records which kind of sound
        // was really made.
        pData->m_IsHardware = (header.flags & WavAssetHeader::Flag_Hardware) != 0;
        pData->m_SyncPrime = (header.flags & WavAssetHeader::Flag_SyncPrime) != 0;
        return true;
    }

    FMOD::System* pSystem = SoundSystem::Instance()->GetSystem();
    if (!pSystem)
    {
        VQASSERT(FALSE, "Wav asset %s loaded before the sound system started", m_Name);
        return false;
    }
    char* pBuffer = nullptr;
    {
        // A temporary image: the kit keeps its own copy.
        AllocationScope overflow("Overflow", "WavAsset");
        // An empty bank still asks for one byte, so a null result can only mean that the
        // allocation failed.
        pBuffer = static_cast<char*>(VQmalloc(header.size > 0 ? header.size : 1, __FILE__, __LINE__));
    }
    if (!pBuffer)
        return false;
    if (header.size > 0)
        pStream->Read(pBuffer, static_cast<int>(header.size));
    FMOD_CREATESOUNDEXINFO exinfo;
    // FMOD reads the structure up to cbsize, and zero leaves an optional field at its default.
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = 112;
    exinfo.length = header.size;
    FMOD_MODE mode = FMOD_LOWMEM | FMOD_OPENMEMORY;
    mode |= pData->m_Is3D ? (FMOD_3D | pData->m_AttenuationStyle) : FMOD_2D;
    mode |= header.looping == 0 ? FMOD_LOOP_NORMAL : (header.looping == 1 ? FMOD_LOOP_BIDI : FMOD_LOOP_OFF);
    const bool hardware = (header.flags & WavAssetHeader::Flag_Hardware) != 0;
    // Starts as an error so that the software attempt below runs both when hardware was not asked
    // for and when it failed.
    FMOD_RESULT result = FMOD_ERR_NEEDSHARDWARE;
    if (hardware)
    {
        result = pSystem->createSound(pBuffer, mode | FMOD_HARDWARE, &exinfo, &pData->m_pFModSound);
        pData->m_IsHardware = true;
        if (result != FMOD_OK)
            StatusPrintf(SU_Engine, SI_Info, "Unable to load %s as a hardware sound, trying as a software sound\n",
                         m_Name);
    }
    if (result != FMOD_OK)
    {
        result = pSystem->createSound(pBuffer, mode | FMOD_SOFTWARE, &exinfo, &pData->m_pFModSound);
        pData->m_IsHardware = false;
        VQASSERT(result == FMOD_OK, "FMOD::EventSystem::createSound() failed\n");
    }
    // Freed before the result is looked at, so none of the returns below can leak it.
    VQfree(pBuffer);
    // Without a sound there is nothing to play: the asset stays without data.
    if (result != FMOD_OK || !pData->m_pFModSound)
    {
        pData->m_pFModSound = nullptr;
        return false;
    }
    result = pData->m_pFModSound->getSubSound(0, &pData->m_pFModSubSound);
    VQASSERT(result == FMOD_OK, "FMOD::EventSystem::getSubSound() failed\n");
    if (result != FMOD_OK)
    {
        // Releasing the parent and clearing both pointers keeps the promise Init relies on when it
        // deletes the data without Release.
        pData->m_pFModSound->release();
        pData->m_pFModSound = nullptr;
        pData->m_pFModSubSound = nullptr;
        return false;
    }
    return true;
}

// Does nothing when no name is held, so repeated calls are harmless. m_pWavData is left as it was
// and may point at deleted data afterwards: the caller must set it.
void WavAsset::DropHeldReference()
{
    if (m_HeldName[0] == '\0')
        return;
    if (WavAssetData* pData = g_WavDataLoader.Drop(m_HeldName))
    {
        // Only the asset that dropped the last reference gets here, and its own primed stream goes
        // with the data.
        ResourceHandleScope handle(GetResourceID());
        ReleaseAndDelete(pData, handle.GetHandle());
    }
    m_HeldName[0] = '\0';
}

void WavAsset::Uninit()
{
    // Data of another name (an "EN_" asset's variant) leaves this asset's own primed stream behind.
    if (m_HeldName[0] != '\0' && std::strcmp(m_HeldName, m_Name) != 0)
    {
        ResourceHandleScope handle(GetResourceID());
        SoundSystem::Instance()->ReleasePrimedStream(handle.GetHandle());
    }
    DropHeldReference();
    m_pWavData = nullptr;
    Asset::Uninit();
}

void WavAsset::Bind()
{
    const int language = GetLanguage();
    if (HasPrefix(m_Name, kEnglishPrefix) && language >= 1 && language <= 4)
    {
        char variant[WavAssetData::NameSize];
        CopyName(variant, m_Name);
        // Only the two letters differ, the underscore is shared: with language 3, "EN_HORN"
        // becomes "ES_HORN".
        variant[0] = kLanguagePrefixes[language - 1][0];
        variant[1] = kLanguagePrefixes[language - 1][1];
        WavAssetData* pVariant = g_WavDataLoader.Find(variant);
        // A second Bind finds the variant already in use and keeps its reference.
        if (pVariant && pVariant != m_pWavData)
        {
            // The old reference goes first because m_HeldName can record only one.
            DropHeldReference();
            // Find gave no reference, so the entry may have gone since; a null result leaves the
            // asset without data.
            m_pWavData = g_WavDataLoader.Acquire(variant);
            if (m_pWavData)
                CopyName(m_HeldName, variant);
        }
    }
    // Load sets m_SyncPrime only for streams, so in-memory sounds never get here. The stream is
    // primed for this asset's own handle, even when the data is a variant's.
    if (m_pWavData && m_pWavData->m_SyncPrime)
    {
        ResourceHandleScope handle(GetResourceID());
        SoundSystem::Instance()->PrimeStream(handle.GetHandle(), false);
    }
}
