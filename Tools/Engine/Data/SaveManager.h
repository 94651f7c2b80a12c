#pragma once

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
/// room, and turns every NAND result into a log line and the console's required pop-ups. Main
/// thread; no lock.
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
    void DeleteCorruptFile();
    const char* GetCorruptFile() const { return m_CorruptFile; }
    int GetRequiredSize() const { return m_RequiredSize; }

    /// Builds "dir/name" into `pPath` (NAND_MAX_PATH bytes) and returns 0. A null or empty name, a
    /// name longer than the console takes or a path the buffer would cut is never shortened into
    /// another file's name: it is reported under `label` as NAND_RESULT_INVALID (the pop-up, but
    /// not remembered as a damaged file), which is returned.
    long BuildFilePath(const char* label, const char* dir, const char* name, char* pPath);

    /// Logs `result` under `label`, shows the pop-up the console requires for it and remembers
    /// `fileName` (when not empty) for a damaged file. Returns `result`.
    long ParseNandResult(const char* label, long result, const char* fileName);

private:
    SaveManager();
    void ShowTRCMessage(const char* id);

    char m_CorruptFile[256];
    int m_RequiredSize;
    ISaveManagerHost* m_pHost;
};
