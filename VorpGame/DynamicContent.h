#pragma once
// The player-content store: painted textures kept in the console's internal memory in 15 data files
// of 1 MiB ("Data00.dat" to "Data14.dat") with a table of contents ("TOC.dat"), put back in place of
// the packaged textures whenever a package that holds them loads. Every package database holds it as
// its content hook; the databases' loader threads and the main thread share it under one lock.
//
// A loader-thread ProcessRequests only creates the assets Load took over; the queued saves, the data
// files and the table are written, and "DynamicContentProcessingComplete" is sent, only by calls on
// the main thread. A data file that cannot be read is never written back: saves placed in it stay
// queued, with no table entry, and taken-over assets in it are created from an empty stream (which
// the texture reader refuses), so no database waits on an asset that is never created.
#include "Platform/Console/Types.h"
#include "Tools/Engine/Core/IDynamicContent.h"
#include "Tools/Engine/Data/ISerializeable.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/Lock.h"

class TextureAsset;

/// One entry of the table of contents: where an asset's bytes lie.
struct CustomAssetData
{
    char m_Name[37];
    int m_FileIndex;
    /// Bytes from the start of the data file.
    int m_Offset;
    /// Bytes (the texture's saved form).
    int m_Size;
};

/// One asset a database left to the store, waiting for its bytes.
struct AssetLoadData
{
    char m_Name[37];
    char m_TypeName[37];
    CustomAssetData* m_pCustomAssetData;
    Resource* m_pResource;
};

/// One raw data-file image for the save manager.
class DynamicContentData : public ISerializeable
{
public:
    DynamicContentData() {}
    ~DynamicContentData() override { Uninitialize(); }
    DynamicContentData(const DynamicContentData&) = delete;
    DynamicContentData& operator=(const DynamicContentData&) = delete;

    /// A zeroed buffer of `size` bytes in the heap "Engine"; false when there is no memory for it.
    bool Initialize(unsigned int size);
    void Uninitialize();
    u8* GetBytes() { return reinterpret_cast<u8*>(m_pBuffer); }
    /// The save manager's streams lie over this object's own buffer, so the bytes are already where
    /// the stream wants them: both only check the stream and move past the whole buffer.
    int SaveData(ISeekableOutputStream* pStream) override;
    /// Asserts "Invalid Dynamic Content Size doesn't match" for a stream of another length.
    int LoadData(ISeekableInputStream* pStream) override;
};

class DynamicContent : public IDynamicContent, public ISerializeable
{
public:
    enum
    {
        c_DynamicContentMaxFileCount = 15,
        /// Bytes of each data file.
        FileSize = 0x100000,
        TOCEntryCount = 140,
        TOCEntryBytes = 49,
        TOCFileSize = 7296,
        /// The name field: 36 characters and the terminating zero.
        NameBytes = 37,
    };

    /// The game's store; the first call makes it and runs Initialize.
    static DynamicContent* Instance();
    /// A store of its own (tests); the game uses Instance.
    DynamicContent();
    ~DynamicContent() override;
    DynamicContent(const DynamicContent&) = delete;
    DynamicContent& operator=(const DynamicContent&) = delete;

    /// Reads the table of contents unless `Disable` under `DynamicContent` is set (then false). The
    /// store stays invalid until PrepareDataFiles or Reset.
    bool Initialize();

    /// Any thread: true when the store is valid and holds an asset of that name; it then creates the
    /// resource itself at the next ProcessRequests.
    bool Load(const char* pResourceID, const char* pTypeName, Resource* pResource) override;
    /// Main thread: queues a loaded TextureAsset for writing (a reference is held while it waits).
    void Save(ResourceHandle* pHandle) override;
    /// Main thread: empties the table and writes it; the store is valid when that write succeeded.
    void Reset() override;
    /// On a loader thread creates the taken-over assets; on the main thread also writes the queued
    /// saves. False at once while the store is invalid.
    bool ProcessRequests() override;
    /// Main thread: writes an empty table when none was read, formats the data files when one is
    /// missing or of the wrong length (emptying and writing the table too) and finds the next place.
    bool PrepareDataFiles() override;
    /// True when a data file is missing or not exactly FileSize bytes.
    bool IsFormattingRequired() override;

    /// The table-of-contents file through the save manager's stream.
    int SaveData(ISeekableOutputStream* pStream) override;
    /// Asserts "DynamicContent Loading TOC data Multiple Times." when the table already holds entries.
    int LoadData(ISeekableInputStream* pStream) override;

    bool IsValid() const { return m_ValidState; }
    bool TOCExists() const { return m_TOCExists; }
    int GetEntryCount();
    /// False when the table has no entry of that name.
    bool GetEntry(const char* pName, CustomAssetData* pEntry);
    void GetNextPosition(int* pFileIndex, int* pOffset) const;
    int GetQueuedLoadCount();
    int GetQueuedSaveCount();

    static const char* GetTOCPath() { return "TOC.dat"; }
    static Lock& GetLock() { return m_Lock; }

    /// Reads the entries of a table image of `size` bytes in order until the first negative offset
    /// (at most TOCEntryCount; names trimmed of trailing spaces). An entry that leaves the store,
    /// whose name is not terminated within NameBytes or that repeats a name is dropped with a warning.
    /// Returns the entries kept.
    static int ReadTOCEntries(const u8* pBytes, u32 size, CustomAssetData* pEntries, int maxEntries);
    /// One TOCEntryBytes record; null writes the empty form (-1, 36 spaces, -1, -1).
    static void WriteTOCEntry(const CustomAssetData* pEntry, u8* pOut);
    /// Whether the bytes [offset, offset + size) of file `fileIndex` lie inside the store.
    static bool FitsInStore(int fileIndex, int offset, int size);

private:
    struct SaveWork;
    struct FileWork;

    /// The save manager reads and writes the table through a zeroed buffer of TOCFileSize bytes in
    /// the heap "Overflow", held only for that call.
    bool AllocateTOCBuffer();
    void FreeTOCBuffer();
    bool LoadTOC();
    bool SaveTOC();
    void ClearTOC();
    void GetNextData(int size, int* pFileIndex, int* pOffset);
    const char* MakeDataFileName(int fileIndex);
    bool WriteEmptyDataFiles();
    /// The queued saves get their places (main thread); refusals leave the queue.
    void PlaceSaves(ContainerList<SaveWork*>* pWork);
    void CreateResource(AssetLoadData* pLoad, const u8* pBytes, int size);
    void FreeLoad(int index);

    ContainerHashTable<const char*, CustomAssetData*, StandardHash<const char*>> m_TOC;
    ContainerList<AssetLoadData*> m_AssetLoadDatas;
    ContainerList<ResourceHandle*> m_AssetSaveDatas;
    int m_NextOffset;
    int m_NextFileIndex;
    char m_NextFileName[37];
    bool m_ValidState;
    bool m_TOCExists;

    static Lock m_Lock;
};
