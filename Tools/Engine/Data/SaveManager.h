#pragma once
#include "Tools/Engine/Foundation/Lock.h"

class ISerializeable;

/// What the save manager needs of the game system and the registry until they land: the console's
/// pop-ups and the registry's string values.
class ISaveManagerHost
{
public:
    virtual ~ISaveManagerHost() {}
    /// The game system's ShowTRCMessage: shows the console pop-up with that identifier.
    virtual void ShowTRCMessage(const char* id) = 0;
    /// False while there is no registry.
    virtual bool HasRegistry() = 0;
    /// The string value of a registry key ("GameData\Shared\...\Name"); null when the key has no
    /// handle.
    virtual const char* GetRegistryString(const char* key) = 0;
    virtual void SetRegistryString(const char* key, const char* value) = 0;
};

/// Saves, loads, verifies and deletes save objects as files in the home directory, checks for
/// room, and turns every NAND result into a log line and the console's required pop-ups. The game's
/// flows run on the main thread; the player-content store also reads through it on the package
/// loader threads, so the remembered damaged file and the pop-up queue are kept under GetLock().
class SaveManager
{
public:
    static SaveManager& Instance();

    void Init();
    void Uninit() {}
    /// Null: no pop-ups are shown and there is no registry. Not owned.
    void SetHost(ISaveManagerHost* pHost) { m_pHost = pHost; }
    ISaveManagerHost* GetHost() const { return m_pHost; }

    /// 1 when the object wrote itself whole and the file was committed; otherwise 0 and the
    /// previous file of that name is untouched.
    int Save(const char* path, ISerializeable* pData);
    /// The object's LoadData result, or 0 when the file is missing, has the wrong size or fails to
    /// read. A null path loads from the object's buffer as it is.
    int Load(const char* path, ISerializeable* pData);
    /// 1 when the file exists with exactly `bytes` bytes; a wrong size is remembered as damaged.
    int VerifyFile(const char* path, unsigned long bytes);
    int Delete(const char* path);
    /// 1 when `bytes` in `inodes` files fit; otherwise shows "NAND_02" or "NAND_03" and returns 0.
    int CheckAvailableSpace(unsigned long bytes, unsigned long inodes);

    void SetCorruptFile(const char* path);
    /// Deletes the remembered damaged file, if any, and forgets it.
    void DeleteCorruptFile();
    /// The remembered damaged file (empty when none); the text may change under a caller on
    /// another thread unless it holds GetLock().
    const char* GetCorruptFile() const { return m_CorruptFile; }
    /// A copy of the remembered damaged file's name into `pBuffer` (empty when none); returns
    /// `pBuffer`. Any thread.
    const char* GetCorruptFile(char* pBuffer, int bufferSize);
    int GetRequiredSize();

    /// The last NAND result the calling thread's save-manager calls saw (NAND_RESULT_OK when none):
    /// reset at the start of each Save and Load, so after a failed Load it tells a missing file
    /// (NAND_RESULT_NOEXISTS) from a damaged or unreadable one. Kept per thread, so a loader
    /// thread's reads never change what a main-thread flow reads.
    long GetLastResult() const;

    /// The lock around the remembered damaged file, the required size and the pop-up queue;
    /// recursive, so a caller may hold it around several calls.
    Lock& GetLock() { return m_Lock; }

    /// Shows the pop-up through the host at once on the main thread. Raised on any other thread it
    /// waits in a queue (an id already waiting is not queued twice) for the main thread's next
    /// ShowQueuedTRCMessages, since the game shows pop-ups through Lua, which runs only there.
    void PostTRCMessage(const char* id);
    /// Main thread: shows the waiting pop-ups in the order they were raised. The game calls it
    /// once a frame.
    void ShowQueuedTRCMessages();
    int GetNumQueuedTRCMessages();

    /// Builds "dir/name" into `pPath` (NAND_MAX_PATH bytes) and returns 0. A null or empty name, a
    /// name longer than the console takes or a path the buffer would cut is never shortened into
    /// another file's name: it is reported under `label` as NAND_RESULT_INVALID (the pop-up, but
    /// not remembered as a damaged file), which is returned.
    long BuildFilePath(const char* label, const char* dir, const char* name, char* pPath);

    /// Logs `result` under `label`, shows the pop-up the console requires for it and remembers
    /// `fileName` (when not empty) for a damaged file. Returns `result`.
    long ParseNandResult(const char* label, long result, const char* fileName);

    enum
    {
        /// Pop-ups that can wait for the main thread; more are dropped with a warning.
        MAX_QUEUED_TRC_MESSAGES = 16,
        TRC_ID_SIZE = 16,
    };

private:
    SaveManager();

    Lock m_Lock;
    char m_CorruptFile[256];
    int m_RequiredSize;
    ISaveManagerHost* m_pHost;
    char m_QueuedTRCMessages[MAX_QUEUED_TRC_MESSAGES][TRC_ID_SIZE];
    int m_NumQueuedTRCMessages;
};
