// ProcessRequests: the queued saves get their places, then each data file that holds a requested
// asset is read once, the saves are written into it and the loads created from it, and the files
// that changed are written back. An asset that crosses a file's end is handled once both files are
// in memory, so a save is never half written and a load is created once from its whole bytes.
#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/Resource.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/String.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "VorpGame/DynamicContent.h"
#include "VorpGame/DynamicContentSeams.h"

#include <cstring>
#include <memory>

namespace
{
/// The stream a taken-over asset is created from when its bytes cannot be read: the asset's own
/// reader refuses it, and the asset is still created once.
class EmptyInputStream : public ISeekableInputStream
{
public:
    void Close() override {}
    int Read(void*, int) override { return 0; }
    int GetLastNumBytesRead() override { return 0; }
    int Skip(int) override { return 0; }
    int GetLength() override { return 0; }
    int Seek(SeekOrigin, int numBytes) override { return numBytes == 0 ? 1 : 0; }
    unsigned int Tell() override { return 0; }
};

long long StartOf(const CustomAssetData& entry)
{
    return static_cast<long long>(entry.m_FileIndex) * DynamicContent::FileSize + entry.m_Offset;
}

int FirstFile(const CustomAssetData& entry)
{
    return static_cast<int>(StartOf(entry) / DynamicContent::FileSize);
}

int LastFile(const CustomAssetData& entry)
{
    return static_cast<int>((StartOf(entry) + entry.m_Size - 1) / DynamicContent::FileSize);
}

/// Bytes of the entry that lie in its first file.
int HeadSize(const CustomAssetData& entry)
{
    return static_cast<int>(static_cast<long long>(FirstFile(entry) + 1) * DynamicContent::FileSize - StartOf(entry));
}

int OffsetInFirstFile(const CustomAssetData& entry)
{
    return static_cast<int>(StartOf(entry) - static_cast<long long>(FirstFile(entry)) * DynamicContent::FileSize);
}

bool WriteTexture(const TextureAsset* pTexture, u8* pOut, int size)
{
    MemoryOutputStream stream;
    stream.Initialize(reinterpret_cast<char*>(pOut), size);
    bool written = pTexture->Save(&stream) && static_cast<int>(stream.Tell()) == size;
    stream.Close();
    return written;
}
} // namespace

/// One queued save with its place, for the length of one ProcessRequests.
struct DynamicContent::SaveWork
{
    ResourceHandle* m_pHandle;
    TextureAsset* m_pTexture;
    CustomAssetData* m_pEntry;
    bool m_IsNew;
    bool m_Placed;
};

/// One data file in memory and what became of it.
struct DynamicContent::FileWork
{
    enum State
    {
        State_NotNeeded,
        State_Read,
        State_Left,
    };
    State m_State = State_NotNeeded;
    bool m_Dirty = false;
    bool m_Written = false;
    std::unique_ptr<DynamicContentData> m_pData;
};

void DynamicContent::PlaceSaves(ContainerList<SaveWork*>* pWork)
{
    for (int i = 0; i < m_AssetSaveDatas.GetSize();)
    {
        ResourceHandle* pHandle = m_AssetSaveDatas.Get(i);
        TextureAsset* pTexture = dynamic_cast<TextureAsset*>(pHandle->m_pResource);
        const char* pName = pTexture ? pTexture->GetName() : nullptr;
        const int size = pTexture ? static_cast<int>(pTexture->GetAssetSize()) : 0;
        CustomAssetData* pEntry = nullptr;
        bool isNew = false;
        bool refused = !pTexture;
        if (pTexture)
        {
            const bool named = pName && pName[0] && std::strlen(pName) < NameBytes;
            VQASSERT(named, "DynamicContent: texture name %s does not fit the table's %d characters, not saved",
                     pName ? pName : "(null)", int(NameBytes - 1));
            refused = !named;
        }
        if (!refused && m_TOC.Get(pName, &pEntry) && pEntry)
        {
            refused = pEntry->m_Size != size;
            VQASSERT(!refused, "DynamicContent: %s is %d bytes but its place holds %d, not saved", pName, size,
                     pEntry->m_Size);
        }
        else if (!refused)
        {
            int fileIndex = m_NextFileIndex, offset = m_NextOffset;
            const bool tooLarge = size > FileSize;
            const bool tableFull = m_TOC.GetSize() >= TOCEntryCount;
            const bool fits = FitsInStore(fileIndex, offset, size);
            VQASSERT(!tooLarge, "DynamicContent: %s is %d bytes, more than one data file, not saved", pName, size);
            VQASSERT(tooLarge || !tableFull, "DynamicContent: the table holds its %d entries, %s not saved",
                     int(TOCEntryCount), pName);
            VQASSERT(tooLarge || tableFull || fits,
                     "ERROR: File iterator + 1 is over the limit of %d! We could be missing data in our dynamic "
                     "content saved game!",
                     int(c_DynamicContentMaxFileCount));
            refused = tooLarge || tableFull || !fits;
            if (!refused)
            {
                GetNextData(size, &fileIndex, &offset);
                AllocationScope heap("Engine", "DynamicContent");
                pEntry = new CustomAssetData;
                String::Copy(pEntry->m_Name, pName, sizeof(pEntry->m_Name));
                pEntry->m_FileIndex = fileIndex;
                pEntry->m_Offset = offset;
                pEntry->m_Size = size;
                m_TOC.Add(pEntry->m_Name, pEntry);
                isNew = true;
            }
        }
        if (refused)
        {
            // Unloaded, unnamed or not storable whole: nothing of it is written.
            m_AssetSaveDatas.RemoveSorted(i);
            pHandle->Release();
            continue;
        }
        AllocationScope heap("Engine", "DynamicContent");
        pWork->Add(new SaveWork{pHandle, pTexture, pEntry, isNew, false});
        ++i;
    }
}

void DynamicContent::CreateResource(AssetLoadData* pLoad, const u8* pBytes, int size)
{
    ObjectSerializer serializer;
    MemoryInputStream memory;
    EmptyInputStream empty;
    if (pBytes && size > 0)
    {
        memory.Initialize(const_cast<char*>(reinterpret_cast<const char*>(pBytes)), size);
        serializer.Wrap(&memory);
    }
    else
    {
        StatusPrintf(SU_Engine, SI_Warning, "DynamicContent: the bytes of %s cannot be read\n", pLoad->m_Name);
        serializer.Wrap(&empty);
    }
    ResourceSystem::Instance()->LoadResource(pLoad->m_TypeName, pLoad->m_pResource, &serializer);
}

bool DynamicContent::ProcessRequests()
{
    ScopeLock lock(m_Lock);
    if (!m_ValidState)
    {
        // Taken over while the store was valid: still created once, from nothing.
        while (m_AssetLoadDatas.GetSize() > 0)
        {
            CreateResource(m_AssetLoadDatas.Get(m_AssetLoadDatas.GetSize() - 1), nullptr, 0);
            FreeLoad(m_AssetLoadDatas.GetSize() - 1);
        }
        return false;
    }
    const bool mainThread = Thread::IsMainThread();

    ContainerList<SaveWork*> saves(10, 10);
    if (mainThread)
        PlaceSaves(&saves);

    // A load whose entry is gone (the table was emptied since) is created now, from nothing, rather
    // than left waiting on a resource its database may unload.
    for (int i = m_AssetLoadDatas.GetSize() - 1; i >= 0; --i)
    {
        AssetLoadData* pLoad = m_AssetLoadDatas.Get(i);
        if (!m_TOC.Get(pLoad->m_Name, &pLoad->m_pCustomAssetData) || !pLoad->m_pCustomAssetData)
        {
            CreateResource(pLoad, nullptr, 0);
            FreeLoad(i);
        }
    }

    FileWork files[c_DynamicContentMaxFileCount];
    for (int i = 0; i < saves.GetSize(); ++i)
        for (int f = FirstFile(*saves.Get(i)->m_pEntry); f <= LastFile(*saves.Get(i)->m_pEntry); ++f)
            files[f].m_State = FileWork::State_Left;
    for (int i = 0; i < m_AssetLoadDatas.GetSize(); ++i)
        for (int f = FirstFile(*m_AssetLoadDatas.Get(i)->m_pCustomAssetData);
             f <= LastFile(*m_AssetLoadDatas.Get(i)->m_pCustomAssetData); ++f)
            files[f].m_State = FileWork::State_Left;

    bool anyWritten = false;
    // A file stays in memory until the next one was handled: the saves crossing into that one
    // complete it.
    auto finishFile = [&](int f)
    {
        if (f < 0 || !files[f].m_pData)
            return;
        if (files[f].m_Dirty)
            files[f].m_Written = DynamicContentSeams::SaveFile(MakeDataFileName(f), files[f].m_pData.get()) != 0;
        anyWritten = anyWritten || files[f].m_Written;
        files[f].m_pData.reset();
    };
    for (int f = 0; f < c_DynamicContentMaxFileCount; ++f)
    {
        if (files[f].m_State == FileWork::State_NotNeeded)
        {
            finishFile(f - 1);
            continue;
        }
        // Read once; a file that cannot be read stays "left" and is never written back.
        files[f].m_pData.reset(new DynamicContentData);
        if (files[f].m_pData->Initialize(FileSize) &&
            DynamicContentSeams::LoadFile(MakeDataFileName(f), files[f].m_pData.get()))
            files[f].m_State = FileWork::State_Read;
        else
            files[f].m_pData.reset();
        FileWork* pPrevious = f > 0 && files[f - 1].m_State == FileWork::State_Read ? &files[f - 1] : nullptr;
        const bool here = files[f].m_State == FileWork::State_Read;

        // Saves ending in this file: whole ones, and those crossing from the previous file.
        for (int i = 0; i < saves.GetSize(); ++i)
        {
            SaveWork* pSave = saves.Get(i);
            const CustomAssetData& entry = *pSave->m_pEntry;
            if (LastFile(entry) != f || !here)
                continue;
            if (FirstFile(entry) == f)
            {
                pSave->m_Placed = WriteTexture(pSave->m_pTexture,
                                               files[f].m_pData->GetBytes() + OffsetInFirstFile(entry), entry.m_Size);
                files[f].m_Dirty = files[f].m_Dirty || pSave->m_Placed;
            }
            else if (pPrevious)
            {
                AllocationScope heap("Engine", "DynamicContent");
                VQSetMemoryInfo(__FILE__, __LINE__);
                u8* pBytes = static_cast<u8*>(VQmalloc(static_cast<unsigned long>(entry.m_Size), __FILE__, __LINE__));
                pSave->m_Placed = pBytes && WriteTexture(pSave->m_pTexture, pBytes, entry.m_Size);
                if (pSave->m_Placed)
                {
                    const int head = HeadSize(entry);
                    std::memcpy(pPrevious->m_pData->GetBytes() + OffsetInFirstFile(entry), pBytes, head);
                    std::memcpy(files[f].m_pData->GetBytes(), pBytes + head, entry.m_Size - head);
                    pPrevious->m_Dirty = true;
                    files[f].m_Dirty = true;
                }
                VQfree(pBytes);
            }
        }

        // Loads ending in this file, from the last queued to the first.
        for (int i = m_AssetLoadDatas.GetSize() - 1; i >= 0; --i)
        {
            AssetLoadData* pLoad = m_AssetLoadDatas.Get(i);
            const CustomAssetData& entry = *pLoad->m_pCustomAssetData;
            if (LastFile(entry) != f)
                continue;
            if (FirstFile(entry) == f)
            {
                CreateResource(pLoad, here ? files[f].m_pData->GetBytes() + OffsetInFirstFile(entry) : nullptr,
                               here ? entry.m_Size : 0);
            }
            else
            {
                u8* pBytes = nullptr;
                if (here && pPrevious)
                {
                    AllocationScope heap("Engine", "DynamicContent");
                    VQSetMemoryInfo(__FILE__, __LINE__);
                    pBytes = static_cast<u8*>(VQmalloc(static_cast<unsigned long>(entry.m_Size), __FILE__, __LINE__));
                }
                if (pBytes)
                {
                    const int head = HeadSize(entry);
                    std::memcpy(pBytes, pPrevious->m_pData->GetBytes() + OffsetInFirstFile(entry), head);
                    std::memcpy(pBytes + head, files[f].m_pData->GetBytes(), entry.m_Size - head);
                }
                CreateResource(pLoad, pBytes, pBytes ? entry.m_Size : 0);
                VQfree(pBytes);
            }
            FreeLoad(i);
        }

        finishFile(f - 1);
    }
    finishFile(c_DynamicContentMaxFileCount - 1);

    // A save is done when every file it lies in reached NAND; any other stays queued, and a place
    // made for it this time is taken back so the table never points at bytes never written.
    bool tableChanged = false;
    for (int i = 0; i < saves.GetSize(); ++i)
    {
        SaveWork* pSave = saves.Get(i);
        bool done = pSave->m_Placed;
        for (int f = FirstFile(*pSave->m_pEntry); done && f <= LastFile(*pSave->m_pEntry); ++f)
            done = files[f].m_Written;
        if (done)
        {
            tableChanged = tableChanged || pSave->m_IsNew;
            m_AssetSaveDatas.RemoveSorted(m_AssetSaveDatas.GetIndex(pSave->m_pHandle));
            pSave->m_pHandle->Release();
        }
        else if (pSave->m_IsNew)
        {
            StatusPrintf(SU_Engine, SI_Warning, "DynamicContent: %s was not written, it stays queued\n",
                         pSave->m_pEntry->m_Name);
            m_TOC.Remove(pSave->m_pEntry->m_Name);
            delete pSave->m_pEntry;
        }
        delete pSave;
    }

    // The table is written after the files it describes.
    if (tableChanged)
        SaveTOC();
    if (anyWritten)
        if (GameSystem* pGame = GameSystem::Instance())
            if (Channel* pChannel = pGame->GetChannel())
                pChannel->SendEvent(ArgList("DynamicContentProcessingComplete"));
    return true;
}
