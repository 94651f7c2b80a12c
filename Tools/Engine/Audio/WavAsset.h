#pragma once
// A wave asset: a 56-byte big-endian header, then an audio kit sound bank whose sub-sound 0 is the
// sound. It loads either as an in-memory kit sound or as the description of a stream (the package
// file, the bank's offset and size in it) that the sound system opens when the sound plays. Sound
// data is shared by asset name through `g_WavDataLoader`; localised sounds ("FR_", "DE_", "ES_",
// "IT_", "EN_") load only in their language, and an "EN_" asset plays the loaded variant.
#include "Platform/FMOD/FMOD.h"
#include "Tools/Engine/Core/Asset.h"
#include "Tools/Engine/Foundation/ContainerHashTable.h"
#include "Tools/Engine/Foundation/Lock.h"

/// The header as read, host order.
struct WavAssetHeader
{
    enum
    {
        Version = 3,
        /// Bytes on disc; the bank follows.
        Size = 56,
        GroupNameSize = 32,
    };
    enum : unsigned int
    {
        Flag_Streamed = 1,
        Flag_3D = 2,
        /// Streams: opened at bind so the first play starts at once.
        Flag_SyncPrime = 4,
        Flag_Hardware = 8,
    };

    unsigned int id;
    unsigned int version;
    /// Bytes of the bank that follows.
    unsigned int size;
    unsigned int flags;
    /// In-memory sounds: 0 loops, 1 loops back and forth, other values play once.
    unsigned int looping;
    /// 1 linear roll-off, other values logarithmic.
    unsigned int attenuationStyle;
    /// Always terminated (the stored 32 bytes may not be).
    char groupName[GroupNameSize + 1];

    /// Parses the 56 stored bytes.
    static void Read(const unsigned char* pBytes, WavAssetHeader* pHeader);
};

/// One loaded sound, shared by every asset of its name. Made and filled in the heap "FMOD".
class WavAssetData
{
public:
    enum
    {
        NameSize = 37,
    };

    WavAssetData() : m_streamFileOffset(0), m_streamFileSize(0), m_Name{}, m_GroupName{} { ResetData(); }
    /// Kit objects and the file name must have been given back with Release first.
    void ResetData();
    /// Gives up the primed stream of `pAsset` (null: none), the stream's file name and the
    /// in-memory sound.
    void Release(ResourceHandle* pAsset);
    /// True when no in-memory kit sound is held.
    bool IsStreaming() const { return m_pFModSound == nullptr; }

    FMOD::Sound* m_pFModSound;
    /// Sub-sound 0 of the bank: what plays.
    FMOD::Sound* m_pFModSubSound;
    /// Owned; forward slashes.
    char* m_pStreamFilename;
    unsigned int m_streamFileOffset;
    unsigned int m_streamFileSize;
    bool m_Is3D;
    bool m_SyncPrime;
    bool m_IsHardware;
    /// The kit's roll-off mode bit.
    unsigned int m_AttenuationStyle;
    char m_Name[NameSize];
    char m_GroupName[NameSize];
};

struct WavDataContainer
{
    WavAssetData* pWavData;
    int refCount;
};

/// The process-wide table of loaded wave data by asset name, without regard to case. Package loader
/// threads add entries while the main thread binds and uninitialises assets: every use takes the
/// table's lock, and no kit call is made under it.
class WavDataTable
{
public:
    typedef ContainerHashTable<const char*, WavDataContainer, NoCaseHash<const char*>> Table;

    WavDataTable() = default;
    WavDataTable(const WavDataTable&) = delete;
    WavDataTable& operator=(const WavDataTable&) = delete;

    /// Takes a reference to the entry of `pName`: its data, or null when there is none.
    WavAssetData* Acquire(const char* pName);
    /// The entry's data without taking a reference, or null.
    WavAssetData* Find(const char* pName);
    /// Adds `pData` under its name with one reference, or, when another thread added that name
    /// first, takes a reference to that entry instead. Returns the data now referenced.
    WavAssetData* AddAndAcquire(WavAssetData* pData);
    /// Drops a reference; returns the entry's data when that was the last one (the entry is gone and
    /// the caller releases and deletes the data), else null.
    WavAssetData* Drop(const char* pName);
    /// The entry's reference count, or 0 when there is none.
    int GetRefCount(const char* pName);
    int GetSize();

private:
    /// Made on first use in the heap "Engine", with room for 256 names and no growth.
    Table& GetTable();

    Lock m_Lock;
    Table m_Table;
};

extern WavDataTable g_WavDataLoader;

class WavAsset : public Asset
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    WavAsset();
    ~WavAsset() override;

    /// On a package loader thread, with the heap "FMOD" current throughout.
    void Init(ObjectSerializer* pSerializer) override;
    using Asset::Init;
    /// Gives back the reference this asset holds (its own entry's or an "EN_" variant's).
    void Uninit() override;
    /// Exchanges an "EN_" asset's data for the current language's variant, then primes a stream
    /// marked for it.
    void Bind() override;

    /// Null when the asset's language variant is not loaded (or its data could not be read).
    WavAssetData* GetWavData() const { return m_pWavData; }
    bool ShouldLoadBasedOnLanguage() const;

    /// Where the game's language comes from (1 French, 2 German, 3 Spanish, 4 Italian, others use
    /// "EN_"); null: English. The engine's type table installs the game system's.
    static void SetLanguageSource(int (*pGetLanguage)());
    static int GetLanguage();

private:
    /// Reads the header and the sound into `pData`; false (having asserted) when nothing usable was read.
    bool Load(WavAssetData* pData, ObjectSerializer* pSerializer);
    /// Drops the reference named by `m_HeldName`, freeing the data with the last one.
    void DropHeldReference();

    static Resource::DefaultSerializer<WavAsset> s_Serializer;

    WavAssetData* m_pWavData;
    /// The table entry whose reference this asset holds: its own name, an "EN_" variant's, or empty.
    char m_HeldName[WavAssetData::NameSize];
};
