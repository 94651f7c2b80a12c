/*
 * Keeps a table of named entries, each giving a data file, an offset and a size, and saves it as a
 * table file beside a fixed set of equally sized data files. Initialize reads the table;
 * PrepareDataFiles then checks or creates the data files, works out the next free position and
 * sets m_ValidState, without which Load and Save queue nothing. To read or write the table the
 * object passes itself to the file functions, with its own LoadData and SaveData doing the
 * conversion. Locked methods call one another, so m_Lock must allow the same thread to take it
 * again.
 */
#include "VorpGame/DynamicContent.h"

#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "VorpGame/DynamicContentSeams.h"

#include <cstdio>
#include <cstring>

// Static, so that Instance can hold it before the object exists.
Lock DynamicContent::m_Lock;

namespace
{
bool RegistrySwitch(const char* pKey, const char* pValue)
{
    RegistryHandle* pHandle = Registry::Instance()->GetHandle(pKey, pValue, false);
    bool on = false;
    // A missing value, or one that is not a bool, counts as off.
    if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_Bool)
        pHandle->GetValue(&on);
    return on;
}
} // namespace

bool DynamicContentData::Initialize(unsigned int size)
{
    // Frees an earlier buffer first, so a repeated call does not leak it.
    Uninitialize();
    AllocationScope heap("Engine", "DynamicContentData");
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pBuffer = static_cast<char*>(VQmalloc(size, __FILE__, __LINE__));
    if (!m_pBuffer)
        return false;
    std::memset(m_pBuffer, 0, size);
    m_BufferSize = size;
    return true;
}

void DynamicContentData::Uninitialize()
{
    VQfree(m_pBuffer);
    m_pBuffer = nullptr;
    m_BufferSize = 0;
}

int DynamicContentData::SaveData(ISeekableOutputStream* pStream)
{
    if (!pStream)
        return 0;
    // Moves the stream to the buffer's size and writes none of its bytes; the result only says
    // whether that move succeeded.
    return pStream->Seek(ISeekableOutputStream::SeekOrigin_Start, static_cast<int>(m_BufferSize)) ? 1 : 0;
}

int DynamicContentData::LoadData(ISeekableInputStream* pStream)
{
    if (!pStream)
        return 0;
    // Only the length is verified. The content is skipped and not copied, so m_pBuffer stays as it
    // was.
    bool sizeMatches = pStream->GetLength() == static_cast<int>(m_BufferSize);
    VQASSERT(sizeMatches, "Invalid Dynamic Content Size doesn't match");
    if (!sizeMatches)
        return 0;
    // Streams answer a skip differently (a count or a flag): the length was checked above.
    pStream->Skip(static_cast<int>(m_BufferSize));
    return 1;
}

DynamicContent* DynamicContent::Instance()
{
    static DynamicContent* s_pInstance = nullptr;
    // Taken before the pointer is tested, so two threads calling for the first time cannot both
    // create the object.
    ScopeLock lock(m_Lock);
    if (!s_pInstance)
    {
        AllocationScope heap("Engine", "DynamicContent");
        s_pInstance = new DynamicContent;
        // The result is not used: callers get the object even when the feature is disabled or no
        // table could be read.
        s_pInstance->Initialize();
    }
    return s_pInstance;
}

DynamicContent::DynamicContent()
    : m_TOC(200, 20, 1.0f), m_AssetLoadDatas(10, 10), m_AssetSaveDatas(10, 10), m_NextOffset(0), m_NextFileIndex(0),
      m_ValidState(false), m_TOCExists(false)
{
    m_NextFileName[0] = 0;
}

DynamicContent::~DynamicContent()
{
    ScopeLock lock(m_Lock);
    ClearTOC();
    // The queue owns its load records, so they are deleted; a queued save is a handle on which
    // Save took a reference, so it is released instead.
    while (m_AssetLoadDatas.GetSize() > 0)
        FreeLoad(m_AssetLoadDatas.GetSize() - 1);
    while (m_AssetSaveDatas.GetSize() > 0)
        m_AssetSaveDatas.Remove(m_AssetSaveDatas.GetSize() - 1)->Release();
}

bool DynamicContent::Initialize()
{
    ScopeLock lock(m_Lock);
    // Stays false even after the table loads: the data files are still unchecked, and
    // PrepareDataFiles or Reset has to set it.
    m_ValidState = false;
    if (RegistrySwitch("DynamicContent", "Disable"))
        return false;
    m_TOCExists = LoadTOC();
    if (m_TOCExists)
    {
        m_NextFileIndex = 0;
        m_NextOffset = 0;
    }
    return m_TOCExists;
}

bool DynamicContent::Load(const char* pResourceID, const char* pTypeName, Resource* pResource)
{
    ScopeLock lock(m_Lock);
    // A name needs room for its terminator, so NameBytes - 1 characters is the longest accepted. A
    // longer one would be cut by the copy below and no longer match its table entry.
    if (!m_ValidState || !pResourceID || !pTypeName || !pResource || std::strlen(pResourceID) >= NameBytes ||
        !m_TOC.Exists(pResourceID))
        return false;
    AllocationScope heap("Engine", "DynamicContent");
    AssetLoadData* pLoad = new AssetLoadData;
    String::Copy(pLoad->m_Name, pResourceID, sizeof(pLoad->m_Name));
    String::Copy(pLoad->m_TypeName, pTypeName, sizeof(pLoad->m_TypeName));
    pLoad->m_pCustomAssetData = nullptr;
    pLoad->m_pResource = pResource;
    m_AssetLoadDatas.Add(pLoad);
    return true;
}

void DynamicContent::Save(ResourceHandle* pHandle)
{
    ScopeLock lock(m_Lock);
    // The cast also rejects a handle with no resource loaded. A handle already in the queue is
    // refused, so each queued one holds exactly one reference.
    if (!m_ValidState || !pHandle || !dynamic_cast<TextureAsset*>(pHandle->m_pResource) ||
        m_AssetSaveDatas.GetIndex(pHandle) >= 0)
        return;
    // Held while queued: the texture may be unloaded before the next ProcessRequests.
    pHandle->AddRef();
    AllocationScope heap("Engine", "DynamicContent");
    m_AssetSaveDatas.Add(pHandle);
}

void DynamicContent::Reset()
{
    ScopeLock lock(m_Lock);
    ClearTOC();
    m_NextFileIndex = 0;
    m_NextOffset = 0;
    // The data files are left as they are; an empty table and a position back at the start make
    // their space available again. The content counts as valid only if the empty table was
    // written.
    m_ValidState = SaveTOC();
}

bool DynamicContent::IsFormattingRequired()
{
    ScopeLock lock(m_Lock);
    for (int i = 0; i < c_DynamicContentMaxFileCount; ++i)
        if (!DynamicContentSeams::VerifyFile(MakeDataFileName(i), FileSize))
            return true;
    return false;
}

bool DynamicContent::PrepareDataFiles()
{
    ScopeLock lock(m_Lock);
    // The table file comes first: if it cannot be written, no data file is touched.
    if (!m_TOCExists)
    {
        m_TOCExists = SaveTOC();
        if (!m_TOCExists)
        {
            m_ValidState = false;
            return false;
        }
    }
    for (int i = 0; i < c_DynamicContentMaxFileCount; ++i)
    {
        if (DynamicContentSeams::VerifyFile(MakeDataFileName(i), FileSize))
            continue;
        // Either file 0 already fails, as when nothing has been created yet, or the set is mixed,
        // which asserts. Both cases go on to rewrite the whole set.
        VQASSERT(i == 0, "DynamicContent Checking for Data files - some files exist/valid but not all.");
        // Asks for room for all the files, not just the failing one, because WriteEmptyDataFiles
        // replaces every one.
        if (!DynamicContentSeams::CheckAvailableSpace(
                static_cast<unsigned long>(c_DynamicContentMaxFileCount) * FileSize, c_DynamicContentMaxFileCount) ||
            !WriteEmptyDataFiles())
        {
            m_ValidState = false;
            return false;
        }
        // Blank data files: no entry may point into them any more.
        ClearTOC();
        if (!SaveTOC())
        {
            m_ValidState = false;
            return false;
        }
        // All files have just been written, so the remaining ones need no check.
        break;
    }
    m_NextFileIndex = 0;
    m_NextOffset = 0;
    // Finds the entry furthest along in write order, by file index and then by offset; new data
    // goes behind it. An empty table leaves the position at file 0, offset 0.
    const CustomAssetData* pLast = nullptr;
    CustomAssetData* pEntry = nullptr;
    m_TOC.EnumReset();
    while (m_TOC.EnumNext(nullptr, &pEntry))
        if (!pLast || pEntry->m_FileIndex > pLast->m_FileIndex ||
            (pEntry->m_FileIndex == pLast->m_FileIndex && pEntry->m_Offset > pLast->m_Offset))
            pLast = pEntry;
    if (pLast)
    {
        m_NextFileIndex = pLast->m_FileIndex;
        m_NextOffset = pLast->m_Offset + pLast->m_Size;
        // Same wrap as in GetNextData, so a restart continues where the previous run stopped.
        if (m_NextOffset > FileSize)
        {
            m_NextOffset -= FileSize;
            ++m_NextFileIndex;
        }
    }
    m_ValidState = true;
    return true;
}

bool DynamicContent::WriteEmptyDataFiles()
{
    // One blank block serves for all files. If its memory cannot be had, the method fails before
    // any file is changed.
    DynamicContentData data;
    if (!data.Initialize(FileSize))
        return false;
    for (int i = 0; i < c_DynamicContentMaxFileCount; ++i)
        if (!DynamicContentSeams::SaveFile(MakeDataFileName(i), &data))
            return false;
    return true;
}

const char* DynamicContent::MakeDataFileName(int fileIndex)
{
    // Index 3 gives "Data03.dat". The result points into a member that the next call overwrites,
    // so it must be used or copied before then.
    std::snprintf(m_NextFileName, sizeof(m_NextFileName), "Data%02i.dat", fileIndex);
    return m_NextFileName;
}

// Hands out the current position and reserves the bytes behind it. It takes no lock itself, unlike
// the queue and table methods.
void DynamicContent::GetNextData(int size, int* pFileIndex, int* pOffset)
{
    *pFileIndex = m_NextFileIndex;
    *pOffset = m_NextOffset;
    m_NextOffset += size;
    // An offset of exactly one file stays in its file: the next asset starts the next file anyway.
    if (m_NextOffset > FileSize)
    {
        // An asset may run over into the next file. With 10 bytes left and a size of 30, it starts
        // in the current file and the next asset begins at offset 20 of the following one. A
        // single subtraction is enough as long as no asset is larger than a file.
        m_NextOffset -= FileSize;
        ++m_NextFileIndex;
    }
}

void DynamicContent::GetNextPosition(int* pFileIndex, int* pOffset) const
{
    *pFileIndex = m_NextFileIndex;
    *pOffset = m_NextOffset;
}

int DynamicContent::GetEntryCount()
{
    ScopeLock lock(m_Lock);
    return m_TOC.GetSize();
}

// Copies the entry out under the lock, because a pointer into the table would dangle after
// ClearTOC.
bool DynamicContent::GetEntry(const char* pName, CustomAssetData* pEntry)
{
    ScopeLock lock(m_Lock);
    CustomAssetData* pFound = nullptr;
    if (!m_TOC.Get(pName, &pFound) || !pFound)
        return false;
    *pEntry = *pFound;
    return true;
}

int DynamicContent::GetQueuedLoadCount()
{
    ScopeLock lock(m_Lock);
    return m_AssetLoadDatas.GetSize();
}

int DynamicContent::GetQueuedSaveCount()
{
    ScopeLock lock(m_Lock);
    return m_AssetSaveDatas.GetSize();
}

void DynamicContent::ClearTOC()
{
    // The table owns its entries but holds plain pointers, so they are deleted one by one before
    // Clear drops the pointers. Callers hold m_Lock, which keeps lookups away from the
    // half-deleted table.
    CustomAssetData* pEntry = nullptr;
    m_TOC.EnumReset();
    while (m_TOC.EnumNext(nullptr, &pEntry))
        delete pEntry;
    m_TOC.Clear();
    // Queued loads point at entries; they find theirs again at the next ProcessRequests.
    for (int i = 0; i < m_AssetLoadDatas.GetSize(); ++i)
        m_AssetLoadDatas.Get(i)->m_pCustomAssetData = nullptr;
}

void DynamicContent::FreeLoad(int index)
{
    delete m_AssetLoadDatas.RemoveSorted(index);
}

bool DynamicContent::AllocateTOCBuffer()
{
    AllocationScope heap("Overflow", "DynamicContent");
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pBuffer = static_cast<char*>(VQmalloc(TOCFileSize, __FILE__, __LINE__));
    // The size follows the pointer, so a failed allocation leaves a null buffer with size 0.
    m_BufferSize = m_pBuffer ? TOCFileSize : 0;
    if (m_pBuffer)
        std::memset(m_pBuffer, 0, TOCFileSize);
    return m_pBuffer != nullptr;
}

void DynamicContent::FreeTOCBuffer()
{
    VQfree(m_pBuffer);
    m_pBuffer = nullptr;
    m_BufferSize = 0;
}

bool DynamicContent::LoadTOC()
{
    ScopeLock lock(m_Lock);
    // A failed allocation skips the file access, and the buffer is freed on either outcome; it
    // exists only for the length of this call.
    bool loaded = AllocateTOCBuffer() && DynamicContentSeams::LoadFile(GetTOCPath(), this) != 0;
    FreeTOCBuffer();
    return loaded;
}

bool DynamicContent::SaveTOC()
{
    ScopeLock lock(m_Lock);
    // The bytes after the entries carry nothing: the buffer starts zeroed.
    bool saved = AllocateTOCBuffer() && DynamicContentSeams::SaveFile(GetTOCPath(), this) != 0;
    FreeTOCBuffer();
    return saved;
}

int DynamicContent::LoadData(ISeekableInputStream* pStream)
{
    VQASSERT(m_TOC.GetSize() == 0, "DynamicContent Loading TOC data Multiple Times.");
    if (!pStream)
        return 0;
    u8 bytes[TOCEntryCount * TOCEntryBytes];
    // Only a complete read counts. A short file fails here, before the table has been changed.
    if (pStream->Read(bytes, sizeof(bytes)) != static_cast<int>(sizeof(bytes)))
        return 0;
    CustomAssetData entries[TOCEntryCount];
    const int count = ReadTOCEntries(bytes, sizeof(bytes), entries, TOCEntryCount);
    AllocationScope heap("Engine", "DynamicContent");
    for (int i = 0; i < count; ++i)
    {
        // A table read twice keeps the entries it already had.
        if (m_TOC.Exists(entries[i].m_Name))
            continue;
        // Each entry is copied to the heap because ClearTOC deletes it later. The key comes from
        // that copy, not from the local array, which is gone after the return.
        CustomAssetData* pEntry = new CustomAssetData(entries[i]);
        m_TOC.Add(pEntry->m_Name, pEntry);
    }
    return 1;
}

int DynamicContent::SaveData(ISeekableOutputStream* pStream)
{
    if (!pStream)
        return 0;
    const bool showInfo = RegistrySwitch("Debug", "ShowSavingLoadingInfo");
    u8 record[TOCEntryBytes];
    int written = 0;
    CustomAssetData* pEntry = nullptr;
    m_TOC.EnumReset();
    // The count is tested first, so no more than TOCEntryCount records are written.
    while (written < TOCEntryCount && m_TOC.EnumNext(nullptr, &pEntry))
    {
        if (showInfo)
            StatusPrintf(SU_Engine, SI_Info, "DynamicContent TOC: %s file %d offset %d\n", pEntry->m_Name,
                         pEntry->m_FileIndex, pEntry->m_Offset);
        WriteTOCEntry(pEntry, record);
        if (!pStream->Write(record, TOCEntryBytes))
            return 0;
        ++written;
    }
    // Fills up with blank records, since LoadData insists on reading the full TOCEntryCount
    // records: with 3 entries, TOCEntryCount - 3 blanks follow.
    for (; written < TOCEntryCount; ++written)
    {
        WriteTOCEntry(nullptr, record);
        if (!pStream->Write(record, TOCEntryBytes))
            return 0;
    }
    return 1;
}
