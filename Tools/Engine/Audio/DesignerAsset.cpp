/*
 * Moves an event project and its sound bank from an asset stream into FMOD's event system and out
 * again. Init checks the header's sizes and reads two images; Bind loads them through LoadIntoKit
 * and, if the project loaded, sets them aside and links the asset into a static list. On a restart
 * of the sound system ForgetKitObjects has to run before BindAgain, which skips assets that still
 * have a project. ReleaseData undoes all of this, for Uninit or for a newer pushed version. The
 * list has no lock.
 */
#include "Tools/Engine/Audio/DesignerAsset.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstring>

// The tools' name for the asset's data.
Resource::DefaultSerializer<DesignerAsset> DesignerAsset::s_Serializer("FDPAsset");

VQ_DEFINE_RESOURCE_TYPE(DesignerAsset, "DesignerAsset", "Asset", &DesignerAsset::s_Serializer)

namespace
{
// Takes the pointer's address so it can clear it: a second call finds null and frees nothing.
void FreeImage(char** ppBuffer)
{
    if (*ppBuffer)
        VQfree(*ppBuffer);
    *ppBuffer = nullptr;
}
} // namespace

// Decodes each number from big-endian bytes at a fixed offset, so neither the host's byte order
// nor struct padding matters. Bytes 00 00 01 00 at offset 8 give an fevSize of 256.
void DesignerAssetHeader::Read(const unsigned char* pBytes, DesignerAssetHeader* pHeader)
{
    pHeader->id = Endian::ReadBigU32(pBytes + 0);
    pHeader->version = Endian::ReadBigU32(pBytes + 4);
    pHeader->fevSize = Endian::ReadBigU32(pBytes + 8);
    pHeader->fsbSize = Endian::ReadBigU32(pBytes + 12);
    std::memcpy(pHeader->fsbName, pBytes + 16, FSBNameSize);
    pHeader->fsbName[FSBNameSize] = '\0';
    // The name fills bytes 16 to 86, byte 87 is not read, and the flags take the last four of the
    // 92.
    pHeader->flags = Endian::ReadBigU32(pBytes + 88);
}

DesignerAsset* DesignerAsset::s_pFirstBound = nullptr;

DesignerAsset::DesignerAsset()
    : m_pProject(nullptr), m_pFSBHandle(nullptr), m_pFSBBuffer(nullptr), m_pFEVBuffer(nullptr), m_pKeptFSB(nullptr),
      m_pKeptFEV(nullptr), m_pPrevBound(nullptr), m_pNextBound(nullptr)
{
    // If Init stops before parsing the header, the sizes then read as 0 and the bank name as
    // empty.
    std::memset(&m_AssetHeader, 0, sizeof(m_AssetHeader));
}

DesignerAsset::~DesignerAsset()
{
    // Leaves the list first, or its neighbours would point at freed memory. Only memory is freed
    // in the destructor; a bound asset gives its FMOD objects back in ReleaseData, so Uninit has
    // to come earlier.
    UnlinkBound();
    FreeImage(&m_pFEVBuffer);
    FreeImage(&m_pFSBBuffer);
    FreeKeptImages();
}

void DesignerAsset::Init(ObjectSerializer* pSerializer)
{
    IInputStream* pStream = pSerializer ? pSerializer->GetInputStream() : nullptr;
    unsigned char bytes[DesignerAssetHeader::Size] = {};
    if (pStream)
        pStream->Read(bytes, DesignerAssetHeader::Size);
    // A missing stream and a short one end alike: no buffers are allocated, and a later Bind finds
    // nothing to load.
    if (!pStream || pStream->GetLastNumBytesRead() != DesignerAssetHeader::Size)
    {
        VQASSERT(false, "Designer asset %s is shorter than its %d-byte header", m_Name,
                 static_cast<int>(DesignerAssetHeader::Size));
        return;
    }
    DesignerAssetHeader::Read(bytes, &m_AssetHeader);
    VQASSERT(m_AssetHeader.id == DesignerAssetHeader::ID, "Invalid Designer Asset");
    VQASSERT(m_AssetHeader.version == DesignerAssetHeader::Version,
             "Invalid designer asset version %u, was expecting version %u", m_AssetHeader.version,
             static_cast<unsigned int>(DesignerAssetHeader::Version));

    // The sizes come from the file: both images must lie within the asset's own bytes.
    const int length = pStream->GetLength();
    // The length is tested before the subtraction, since a shorter one would wrap to a huge
    // unsigned number. A length of 1092 leaves 1000 bytes for the images.
    const unsigned long long available = length > static_cast<int>(DesignerAssetHeader::Size)
                                             ? static_cast<unsigned long long>(length) - DesignerAssetHeader::Size
                                             : 0;
    // Added in 64 bits because two 32-bit sizes can wrap: 0xFFFFFFFF plus 2 would come out as 1
    // and pass.
    if (static_cast<unsigned long long>(m_AssetHeader.fevSize) + m_AssetHeader.fsbSize > available)
    {
        VQASSERT(false, "Designer asset %s: its images of %u and %u bytes run past the asset's %d bytes", m_Name,
                 m_AssetHeader.fevSize, m_AssetHeader.fsbSize, length);
        return;
    }
    // An empty image still gets one byte, so a null pointer means a failed allocation and not a
    // size of zero.
    m_pFEVBuffer = static_cast<char*>(VQmalloc(m_AssetHeader.fevSize ? m_AssetHeader.fevSize : 1, __FILE__, __LINE__));
    m_pFSBBuffer = static_cast<char*>(VQmalloc(m_AssetHeader.fsbSize ? m_AssetHeader.fsbSize : 1, __FILE__, __LINE__));
    // One image is no use without the other, so a failure drops both and binding then skips the
    // kit.
    if (!m_pFEVBuffer || !m_pFSBBuffer)
    {
        FreeImage(&m_pFEVBuffer);
        FreeImage(&m_pFSBBuffer);
        return;
    }
    // The reads follow the order in the file, project before bank, and cannot be swapped.
    if (m_AssetHeader.fevSize)
        pStream->Read(m_pFEVBuffer, static_cast<int>(m_AssetHeader.fevSize));
    if (m_AssetHeader.fsbSize)
        pStream->Read(m_pFSBBuffer, static_cast<int>(m_AssetHeader.fsbSize));

    // A newer version sent by the tools: the one loaded under this id leaves the kit before this
    // one binds (its own Uninit later finds nothing to release).
    if (GetPackageID() == PackageID_Pushed && ResourceSystem::Instance()->DoesHandleExist(GetResourceID()))
    {
        ResourceHandleScope scope(GetResourceID());
        // The cast gives null for a resource of another type, and the comparison keeps this asset
        // from freeing the images it has just read.
        if (DesignerAsset* pPrevious = dynamic_cast<DesignerAsset*>(scope.GetHandle()->m_pResource))
            if (pPrevious != this)
                pPrevious->ReleaseData();
    }
}

void DesignerAsset::LoadIntoKit()
{
    SoundSystem* pSound = SoundSystem::Instance();
    FMOD::EventSystem* pEventSystem = pSound->GetEventSystem();
    // The id is a copy: its text must live as long as the messages that format it.
    const ResourceID id = GetResourceID();
    const char* pId = id.ToString();
    // Without an event system or images m_pProject stays null, which Bind takes as not loaded.
    if (pEventSystem && m_pFEVBuffer && m_pFSBBuffer)
    {
        FMOD_EVENT_LOADINFO loadInfo;
        std::memset(&loadInfo, 0, sizeof(loadInfo));
        loadInfo.size = 24;
        // A nonzero length makes load treat its first argument as an image in memory instead of a
        // file name.
        loadInfo.loadfrommemory_length = m_AssetHeader.fevSize;
        // The kit's first refusal ends the binding: the bank serves only the project's events, and
        // each later step would report the same damage again.
        FMOD_RESULT result = pEventSystem->load(m_pFEVBuffer, &loadInfo, &m_pProject);
        FMOD_ERRCHECK(result, pId);

        FMOD_CREATESOUNDEXINFO exinfo;
        // Fields left at zero take FMOD's defaults, but the length must be given, as a bare memory
        // pointer carries none.
        std::memset(&exinfo, 0, sizeof(exinfo));
        exinfo.cbsize = 112;
        exinfo.length = m_AssetHeader.fsbSize;
        if (result == FMOD_OK)
        {
            // This only creates the sound; the event system learns of it at preloadFSB below.
            result = pSound->GetSystem()->createSound(m_pFSBBuffer, FMOD_OPENMEMORY, &exinfo, &m_pFSBHandle);
            FMOD_ERRCHECK(result, pId);
        }
        // The project's events find this bank under its file name instead of opening the file.
        if (result == FMOD_OK)
        {
            result = pEventSystem->preloadFSB(m_AssetHeader.fsbName, 0, m_pFSBHandle);
            FMOD_ERRCHECK(result, pId);
            // A bank the kit did not take is not unloaded later.
            if (result != FMOD_OK && m_pFSBHandle)
            {
                m_pFSBHandle->release();
                m_pFSBHandle = nullptr;
            }
        }
    }
}

void DesignerAsset::Bind()
{
    LoadIntoKit();
    // The kit has its own copies; these wait for a restart of the sound system.
    if (m_pProject)
    {
        // Images kept by an earlier binding are freed before their pointers are overwritten, or
        // they would leak.
        FreeKeptImages();
        m_pKeptFEV = m_pFEVBuffer;
        m_pKeptFSB = m_pFSBBuffer;
        // The kept pair owns the memory now, and the nulls stop the FreeImage calls below from
        // freeing it. When the project did not load, those calls free the images instead.
        m_pFEVBuffer = nullptr;
        m_pFSBBuffer = nullptr;
        // Only the project decides this: if the bank alone was refused, the asset is still listed
        // and a restart tries both again.
        LinkBound();
    }
    FreeImage(&m_pFEVBuffer);
    FreeImage(&m_pFSBBuffer);
    Resource::Bind();
}

void DesignerAsset::ForgetKitObjects()
{
    // The pointers are dropped without a release, because the objects have gone with their event
    // system. The kept images and the list stay for BindAgain.
    for (DesignerAsset* pAsset = s_pFirstBound; pAsset; pAsset = pAsset->m_pNextBound)
    {
        pAsset->m_pProject = nullptr;
        pAsset->m_pFSBHandle = nullptr;
    }
}

void DesignerAsset::BindAgain()
{
    for (DesignerAsset* pAsset = s_pFirstBound; pAsset; pAsset = pAsset->m_pNextBound)
    {
        // An asset with a project is already loaded in the running system, so a repeated call does
        // not load it twice.
        if (pAsset->m_pProject || !pAsset->m_pKeptFEV || !pAsset->m_pKeptFSB)
            continue;
        // Lent to the working buffers because LoadIntoKit reads from those. The kept pair stays
        // the owner, so the buffers are set back to null and not freed, and a failed load can be
        // tried again at the next restart.
        pAsset->m_pFEVBuffer = pAsset->m_pKeptFEV;
        pAsset->m_pFSBBuffer = pAsset->m_pKeptFSB;
        pAsset->LoadIntoKit();
        pAsset->m_pFEVBuffer = nullptr;
        pAsset->m_pFSBBuffer = nullptr;
    }
}

void DesignerAsset::LinkBound()
{
    // The head of the list has no previous entry either, so it needs its own test. Linking a
    // listed asset again could make the list run in a circle.
    if (m_pPrevBound || s_pFirstBound == this)
        return;
    m_pNextBound = s_pFirstBound;
    if (s_pFirstBound)
        s_pFirstBound->m_pPrevBound = this;
    s_pFirstBound = this;
}

void DesignerAsset::UnlinkBound()
{
    // An entry with a predecessor is bridged over and the head hands its place on. An asset in
    // neither case is not listed and returns, so repeated calls change nothing.
    if (m_pPrevBound)
        m_pPrevBound->m_pNextBound = m_pNextBound;
    else if (s_pFirstBound == this)
        s_pFirstBound = m_pNextBound;
    else
        return;
    if (m_pNextBound)
        m_pNextBound->m_pPrevBound = m_pPrevBound;
    // Cleared so that LinkBound sees the asset as unlisted and can add it again.
    m_pPrevBound = nullptr;
    m_pNextBound = nullptr;
}

void DesignerAsset::FreeKeptImages()
{
    FreeImage(&m_pKeptFEV);
    FreeImage(&m_pKeptFSB);
}

void DesignerAsset::ReleaseData()
{
    // Off the list first, so that BindAgain cannot reach an asset whose images are gone.
    UnlinkBound();
    FreeImage(&m_pFEVBuffer);
    FreeImage(&m_pFSBBuffer);
    FreeKeptImages();
    FMOD::EventSystem* pEventSystem = SoundSystem::Instance()->GetEventSystem();
    // Kit objects went with the kit when the sound system stopped first.
    if (pEventSystem)
    {
        const ResourceID id = GetResourceID();
        const char* pId = id.ToString();
        // The bank before the project whose events it serves.
        if (m_pFSBHandle)
        {
            FMOD_ERRCHECK(pEventSystem->unloadFSB(m_AssetHeader.fsbName, 0), pId);
            FMOD_ERRCHECK(m_pFSBHandle->release(), pId);
        }
        if (m_pProject)
            FMOD_ERRCHECK(m_pProject->release(), pId);
    }
    // Cleared even when there was no event system, since the old pointers are then dead.
    m_pProject = nullptr;
    m_pFSBHandle = nullptr;
}

void DesignerAsset::Uninit()
{
    // Runs ahead of the base class's teardown because it still asks for the resource id.
    ReleaseData();
    Asset::Uninit();
}
