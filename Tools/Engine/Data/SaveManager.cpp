/*
 * Moves save objects to and from files in the console's home directory and sends the NAND results
 * it gets through ParseNandResult, which logs them, raises pop-ups and may remember a damaged
 * file's name. Save writes through an output stream and either commits it with Close or drops it
 * with Discard; Load first has VerifyFile check the exact size, then reads through an input
 * stream. The remembered name, the required size and the pop-up queue are shared between threads
 * under m_Lock, while the last result is kept per thread. Pop-ups raised off the main thread wait
 * until the main thread calls ShowQueuedTRCMessages.
 */
#include "Tools/Engine/Data/SaveManager.h"

#include "Platform/Console/NAND.h"
#include "Tools/Engine/Data/ISerializeable.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/Thread.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Wii/WiiNandInputStream.h"
#include "Tools/Engine/Wii/WiiNandOutputStream.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// One row per known result code. A null pop-up means the result is only logged.
struct NandResultInfo
{
    long m_Result;
    const char* m_pName;
    const char* m_pPopup;
    // When true, ParseNandResult also stores the file name for a later DeleteCorruptFile. A pop-up
    // alone does not imply this: NAND_RESULT_MAXBLOCKS shows "NAND_05" and remembers nothing.
    bool m_Remember;
};

const NandResultInfo s_NandResults[] = {
    {NAND_RESULT_OK, "NAND_RESULT_OK", nullptr, false},
    {NAND_RESULT_ACCESS, "NAND_RESULT_ACCESS", nullptr, false},
    {NAND_RESULT_ALLOC_FAILED, "NAND_RESULT_ALLOC_FAILED", "NAND_11", false},
    {NAND_RESULT_BUSY, "NAND_RESULT_BUSY", "NAND_11", false},
    {NAND_RESULT_CORRUPT, "NAND_RESULT_CORRUPT", "NAND_08", false},
    {NAND_RESULT_ECC_CRIT, "NAND_RESULT_ECC_CRIT", "NAND_07", true},
    {NAND_RESULT_EXISTS, "NAND_RESULT_EXISTS", nullptr, false},
    {NAND_RESULT_INVALID, "NAND_RESULT_INVALID", "NAND_07", true},
    {NAND_RESULT_MAXBLOCKS, "NAND_RESULT_MAXBLOCKS", "NAND_05", false},
    {NAND_RESULT_MAXFD, "NAND_RESULT_MAXFD", nullptr, false},
    {NAND_RESULT_MAXFILES, "NAND_RESULT_MAXFILES", "NAND_06", false},
    {NAND_RESULT_NOEXISTS, "NAND_RESULT_NOEXISTS", nullptr, false},
    {NAND_RESULT_NOTEMPTY, "NAND_RESULT_NOTEMPTY", nullptr, false},
    {NAND_RESULT_OPENFD, "NAND_RESULT_OPENFD", nullptr, false},
    {NAND_RESULT_AUTHENTICATION, "NAND_RESULT_AUTHENTICATION", "NAND_07", true},
    {NAND_RESULT_MAXDEPTH, "NAND_RESULT_MAXDEPTH", nullptr, false},
    {NAND_RESULT_UNKNOWN, "NAND_RESULT_UNKNOWN", nullptr, false},
    {NAND_RESULT_FATAL_ERROR, "NAND_RESULT_FATAL_ERROR", nullptr, false},
};

// Registry text for the no-space pop-up; CheckAvailableSpace replaces its "999" with the number of
// blocks needed.
const char* const kNoSpaceKey = "GameData\\Shared\\TranslationExceptions\\STR_FE_LOADSAVE_NO_SPACE";

/// Per thread: a loader thread's reads must not change what a main-thread flow reads back.
thread_local long t_LastResult = NAND_RESULT_OK;
} // namespace

SaveManager& SaveManager::Instance()
{
    static SaveManager s_Instance;
    return s_Instance;
}

SaveManager::SaveManager() : m_RequiredSize(0), m_pHost(nullptr), m_NumQueuedTRCMessages(0)
{
    m_CorruptFile[0] = 0;
}

void SaveManager::Init()
{
    // The host pointer is left as it is, and only the calling thread's last result is reset.
    ScopeLock lock(m_Lock);
    m_CorruptFile[0] = 0;
    m_RequiredSize = 0;
    m_NumQueuedTRCMessages = 0;
    t_LastResult = NAND_RESULT_OK;
}

long SaveManager::GetLastResult() const
{
    return t_LastResult;
}

int SaveManager::GetRequiredSize()
{
    ScopeLock lock(m_Lock);
    return m_RequiredSize;
}

const char* SaveManager::GetCorruptFile(char* pBuffer, int bufferSize)
{
    ScopeLock lock(m_Lock);
    // A name longer than the buffer is cut but still terminated, provided bufferSize is at least
    // 1.
    std::snprintf(pBuffer, static_cast<size_t>(bufferSize), "%s", m_CorruptFile);
    return pBuffer;
}

void SaveManager::PostTRCMessage(const char* id)
{
    if (!id || !id[0])
        return;
    if (Thread::IsMainThread())
    {
        // Shown at once, so it appears ahead of anything still waiting in the queue.
        if (m_pHost)
            m_pHost->ShowTRCMessage(id);
        return;
    }
    // The duplicate check, the capacity check and the append share one lock, so two loader threads
    // cannot both queue the same id or take the same slot.
    ScopeLock lock(m_Lock);
    for (int i = 0; i < m_NumQueuedTRCMessages; ++i)
    {
        if (std::strcmp(m_QueuedTRCMessages[i], id) == 0)
            return;
    }
    if (m_NumQueuedTRCMessages == MAX_QUEUED_TRC_MESSAGES)
    {
        StatusPrintf(SU_Engine, SI_Warning, "SaveManager - pop-up %s dropped: %d already wait for the main thread\n",
                     id, static_cast<int>(MAX_QUEUED_TRC_MESSAGES));
        return;
    }
    // A slot holds 15 characters and the terminator.
    std::snprintf(m_QueuedTRCMessages[m_NumQueuedTRCMessages++], TRC_ID_SIZE, "%s", id);
}

void SaveManager::ShowQueuedTRCMessages()
{
    VQASSERT_MAIN_THREAD();
    // Off the main thread the queue stays untouched, so nothing waiting is lost.
    if (!Thread::IsMainThread())
        return;
    char ids[MAX_QUEUED_TRC_MESSAGES][TRC_ID_SIZE];
    int count = 0;
    {
        // Shown outside the lock: the host runs Lua, which may come back into the save manager.
        ScopeLock lock(m_Lock);
        count = m_NumQueuedTRCMessages;
        std::memcpy(ids, m_QueuedTRCMessages, sizeof(ids));
        // Emptied under the same lock as the copy: a pop-up raised while these are being shown
        // goes into the next batch.
        m_NumQueuedTRCMessages = 0;
    }
    for (int i = 0; i < count; ++i)
    {
        if (m_pHost)
            m_pHost->ShowTRCMessage(ids[i]);
    }
}

int SaveManager::GetNumQueuedTRCMessages()
{
    ScopeLock lock(m_Lock);
    return m_NumQueuedTRCMessages;
}

long SaveManager::ParseNandResult(const char* label, long result, const char* fileName)
{
    // Stored before the table is searched, so a code without a row still reaches GetLastResult,
    // though it gets no log line or pop-up.
    t_LastResult = result;
    for (const NandResultInfo& info : s_NandResults)
    {
        if (info.m_Result != result)
            continue;
        StatusPrintf(SU_Engine, SI_Info, "%s Result: %s\n", label, info.m_pName);
        if (info.m_pPopup)
            PostTRCMessage(info.m_pPopup);
        // Callers pass null or "" when no single file is to blame, as Delete does for the home
        // directory query.
        if (info.m_Remember && fileName && fileName[0])
            SetCorruptFile(fileName);
        break;
    }
    return result;
}

long SaveManager::BuildFilePath(const char* label, const char* dir, const char* name, char* pPath)
{
    pPath[0] = 0;
    size_t length = name ? std::strlen(name) : 0;
    // -1 marks a name refused before formatting. Otherwise snprintf returns the length the whole
    // path needs: a 10-character directory and a 5-character name give 16, and a value of
    // NAND_MAX_PATH or more means the text was cut.
    int written = length > 0 && length <= NAND_MAX_NAME ? std::snprintf(pPath, NAND_MAX_PATH, "%s/%s", dir, name) : -1;
    if (written > 0 && written < NAND_MAX_PATH)
        return NAND_RESULT_OK;
    // Clears a cut path so that a caller ignoring the result cannot open some other file with it.
    pPath[0] = 0;
    char fullLabel[128];
    std::snprintf(fullLabel, sizeof(fullLabel), "%s - Invalid File Name", label);
    // Not remembered as damaged: there is no such file to delete, and deleting the name again
    // would only raise the same pop-up once more.
    return ParseNandResult(fullLabel, NAND_RESULT_INVALID, nullptr);
}

int SaveManager::Save(const char* path, ISerializeable* pData)
{
    t_LastResult = NAND_RESULT_OK;
    // Refused without a NAND call, so the last result stays NAND_RESULT_OK although 0 is returned.
    if (!path || !path[0])
        return 0;
    VQSetMemoryInfo(__FILE__, __LINE__);
    WiiNandOutputStream* pStream = new WiiNandOutputStream(pData->GetBuffer(), pData->GetBufferSize());
    int result = 0;
    if (pStream->Open(path))
    {
        // A save object that did not write itself whole must not replace the previous good save.
        int saved = pData->SaveData(pStream);
        if (saved && !pStream->HasWriteFailed())
        {
            // The error code is read only after Close, because committing the file can itself
            // fail.
            pStream->Close();
            result = pStream->GetErrorCode() == 0 ? 1 : 0;
        }
        else
        {
            StatusPrintf(SU_Engine, SI_Warning, "SaveManager::Save - %s was not written whole, not saved\n",
                         path ? path : "");
            pStream->Discard();
        }
    }
    delete pStream;
    if (result)
    {
        // The damaged file of that name has just been replaced whole: a late "delete the damaged
        // data" answer must not delete the new file.
        ScopeLock lock(m_Lock);
        if (std::strcmp(m_CorruptFile, path) == 0)
            m_CorruptFile[0] = 0;
    }
    return result;
}

int SaveManager::Load(const char* path, ISerializeable* pData)
{
    t_LastResult = NAND_RESULT_OK;
    VQSetMemoryInfo(__FILE__, __LINE__);
    WiiNandInputStream* pStream = new WiiNandInputStream(pData->GetBuffer(), pData->GetBufferSize());
    // With a null path there is no file to measure, so the size check is skipped.
    if (path)
    {
        // VerifyFile opens and closes the file itself before the stream opens it, so a file of the
        // wrong size never reaches LoadData.
        if (!VerifyFile(path, pData->GetBufferSize()))
        {
            delete pStream;
            return 0;
        }
    }
    if (!pStream->Open(path) || pStream->GetErrorCode() != 0)
    {
        delete pStream;
        return 0;
    }
    int result = pData->LoadData(pStream);
    pStream->Close();
    delete pStream;
    return result;
}

int SaveManager::VerifyFile(const char* path, unsigned long bytes)
{
    char homeDir[NAND_MAX_PATH];
    if (ParseNandResult("SaveManager::VerifyFile - NANDGetHomeDir", NANDGetHomeDir(homeDir), path) != 0)
        return 0;
    char fullPath[NAND_MAX_PATH];
    if (BuildFilePath("SaveManager::VerifyFile", homeDir, path, fullPath) != 0)
        return 0;
    NANDFileInfo file;
    if (ParseNandResult("SaveManager::VerifyFile - NANDOpen", NANDOpen(fullPath, &file, NAND_ACCESS_READ), path) != 0)
        return 0;
    u32 length = 0;
    if (ParseNandResult("SaveManager::VerifyFile - NANDGetLength", NANDGetLength(&file, &length), path) != 0)
    {
        // Closed without ParseNandResult, so the thread's last result stays that of the failed
        // length query.
        NANDClose(&file);
        return 0;
    }
    if (ParseNandResult("SaveManager::VerifyFile - NANDClose", NANDClose(&file), path) != 0)
        return 0;
    if (length != bytes)
    {
        // A wrong size is reported as a failed authentication: with 4096 bytes expected and 4000
        // found, the table row shows "NAND_07" and `path` is remembered as damaged.
        ParseNandResult("SaveManager::VerifyFile - Incorrect File Size", NAND_RESULT_AUTHENTICATION, path);
        StatusPrintf(SU_Engine, SI_Info, "File (%s) size [%d] did not match expected size [%d]\n", path,
                     static_cast<int>(length), static_cast<int>(bytes));
        return 0;
    }
    return 1;
}

int SaveManager::Delete(const char* path)
{
    char homeDir[NAND_MAX_PATH];
    if (ParseNandResult("SaveManager::Delete - NANDGetHomeDir", NANDGetHomeDir(homeDir), nullptr) != 0)
        return 0;
    char fullPath[NAND_MAX_PATH];
    if (BuildFilePath("SaveManager::Delete", homeDir, path, fullPath) != 0)
        return 0;
    return ParseNandResult("SaveManager::Delete - NANDDelete", NANDDelete(fullPath), path) == 0 ? 1 : 0;
}

int SaveManager::CheckAvailableSpace(unsigned long bytes, unsigned long inodes)
{
    // Rounds up, so a partly filled last block counts as a whole one.
    unsigned long fsBlocks = (bytes + NAND_FS_BLOCK_SIZE - 1) / NAND_FS_BLOCK_SIZE;
    // Eight file system blocks make one block as the player counts them, again rounded up: 8 give
    // 1, 9 give (9 + 7) / 8 = 2.
    unsigned long userBlocks = (fsBlocks + 7) / 8;
    // Starts with every bit set, so an answer NANDCheck did not write would read as a shortage,
    // not as room.
    u32 answer = 0xFFFFFFFF;
    long result = NANDCheck(static_cast<u32>(fsBlocks), static_cast<u32>(inodes), &answer);
    if (ParseNandResult("SaveManager::CheckAvailableSpace - NANDCheck", result, "") != 0)
        return 0;
    StatusPrintf(SU_Engine, SI_Info, "\n\n*****  NAND CHECK  *****\n\tBuffer Size: %d\n\tBlocks: %d\n\tiNodes: %d\n",
                 static_cast<int>(bytes), static_cast<int>(fsBlocks), static_cast<int>(inodes));
    if (answer & NAND_CHECK_SYS_INSSPACE)
    {
        StatusPrintf(SU_Engine, SI_Info, "NAND Check Result: NAND_CHECK_SYS_INSSPACE\n");
        {
            // The inner scope releases the lock before the host is called.
            ScopeLock lock(m_Lock);
            m_RequiredSize = static_cast<int>(userBlocks);
        }
        if (!m_pHost || !m_pHost->HasRegistry())
        {
            VQASSERT(false, "ERROR: Null registry instance!");
            return 0;
        }
        const char* value = m_pHost->GetRegistryString(kNoSpaceKey);
        if (!value)
        {
            VQASSERT(false, "ERROR: Null registry handle for key %s!", kNoSpaceKey);
            return 0;
        }
        // The first shortage fixes the number the pop-up shows for the rest of the run.
        if (strcasecmp(value, "999") == 0)
        {
            char count[16];
            std::snprintf(count, sizeof(count), "%d", m_RequiredSize);
            m_pHost->SetRegistryString(kNoSpaceKey, count);
        }
        PostTRCMessage("NAND_02");
        return 0;
    }
    // Tested after the space bit, so when both are short only "NAND_02" is shown.
    if (answer & NAND_CHECK_SYS_INSINODE)
    {
        StatusPrintf(SU_Engine, SI_Info, "NAND Check Result: NAND_CHECK_SYS_INSINODE\n");
        PostTRCMessage("NAND_03");
        return 0;
    }
    return 1;
}

void SaveManager::SetCorruptFile(const char* path)
{
    ScopeLock lock(m_Lock);
    // Null clears the remembered name.
    std::snprintf(m_CorruptFile, sizeof(m_CorruptFile), "%s", path ? path : "");
}

void SaveManager::DeleteCorruptFile()
{
    char name[sizeof(m_CorruptFile)];
    {
        ScopeLock lock(m_Lock);
        if (!m_CorruptFile[0])
            return;
        std::memcpy(name, m_CorruptFile, sizeof(name));
        // Forgotten before the delete runs, so a second call finds nothing to do, and a name that
        // Delete itself remembers on failure is not wiped afterwards.
        m_CorruptFile[0] = 0;
    }
    Delete(name);
}
