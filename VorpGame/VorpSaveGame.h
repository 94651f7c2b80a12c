#pragma once
// The two save objects that turn a subtree of the registry into one NAND file and back: the
// player's progress (every value under "SaveData\") and the shared game data (every value under
// "\Shared_Game_Data\"). The file is a binary XML document "SaveGame" > "RegistryHandles" with one
// "RegistryHandle" per value (attribute "key": the value's full path; the tag's value: the value),
// written uncompressed at the start of the zeroed buffer.
#include "Tools/Engine/Data/ISerializeable.h"

/// The player's progress. The buffer (BUFFER_SIZE bytes, 32-byte aligned) comes from the heap
/// "Engine"; it holds the last document saved or loaded, which a load without a file applies again.
class VorpSaveGame : public ISerializeable
{
public:
    enum
    {
        BUFFER_SIZE = 0x20000,
    };

    VorpSaveGame();
    ~VorpSaveGame() override;
    VorpSaveGame(const VorpSaveGame&) = delete;
    VorpSaveGame& operator=(const VorpSaveGame&) = delete;

    /// 0 for a null stream or a document that does not fit the buffer (the buffer then keeps the
    /// previous document); otherwise the document is written and 1 returned.
    int SaveData(ISeekableOutputStream* pStream) override;
    /// 0 for a null stream, a damaged document or one without a root or "RegistryHandles";
    /// otherwise the values are applied and 1 returned. Values the registry lacks are dropped,
    /// except unsigned ints under "SaveData\", which are created.
    int LoadData(ISeekableInputStream* pStream) override;

private:
    void* m_pAllocation;
};

/// The shared game data: the save file's format over "\Shared_Game_Data\" in BUFFER_SIZE bytes.
/// No flow of the game saves or loads it.
class VorpSharedGameData : public ISerializeable
{
public:
    enum
    {
        BUFFER_SIZE = 0x4000,
    };

    VorpSharedGameData();
    ~VorpSharedGameData() override;
    VorpSharedGameData(const VorpSharedGameData&) = delete;
    VorpSharedGameData& operator=(const VorpSharedGameData&) = delete;

    int SaveData(ISeekableOutputStream* pStream) override;
    /// As VorpSaveGame's, but every value the registry lacks is dropped with a warning.
    int LoadData(ISeekableInputStream* pStream) override;

private:
    void* m_pAllocation;
};
