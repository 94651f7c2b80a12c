/*
 * Serves disc files from a folder on the host. A disc path is resolved to a host path and kept in
 * a table whose index is the entry number; opening an entry yields a host descriptor, and reads go
 * through it. Asynchronous reads run at once on the caller's thread, and those that fail wait in a
 * queue that DVDGetDriveStatus retries when it reads ready. One mutex guards the table, the queue,
 * the read log and the scripted test state; it is released before read callbacks run.
 */
#include "Platform/Console/DVD.h"

#include "Platform/Console/HostSettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace
{
// A failed asynchronous read, kept with the arguments needed to run it again. The file record and
// the buffer stay the caller's and must live until the retry succeeds or DVDClose drops the
// request.
struct PendingRead
{
    DVDFileInfo* fileInfo;
    void* addr;
    s32 length;
    s32 offset;
    DVDCallback callback;
    s32 prio;
};

const u32 kReadLogSize = 256;

std::mutex s_Mutex;
std::string s_TestRoot;
bool s_HasTestRoot = false;
/// Memory of the C library's own: the table lives for the run, while the program's allocator may
/// place a plain new in whichever game heap is current, which a level's unload then resets.
template <class T> struct HostAllocator
{
    typedef T value_type;
    HostAllocator() = default;
    template <class U> HostAllocator(const HostAllocator<U>&) {}
    T* allocate(size_t count)
    {
        void* pMemory = std::malloc(count * sizeof(T));
        if (!pMemory)
            throw std::bad_alloc();
        return static_cast<T*>(pMemory);
    }
    void deallocate(T* pMemory, size_t) { std::free(pMemory); }
    // Any instance can free what another allocated, since both end in malloc and free.
    template <class U> bool operator==(const HostAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const HostAllocator<U>&) const { return false; }
};
typedef std::basic_string<char, std::char_traits<char>, HostAllocator<char>> HostString;
// The index is the entry number handed to callers, so entries are only appended or the whole table
// cleared; removing one would renumber those after it.
std::vector<HostString, HostAllocator<HostString>> s_Entries;
std::vector<s32> s_StatusScript;
size_t s_StatusScriptPos = 0;
bool s_HoldsStatus = false;
s32 s_HeldStatus = DVD_STATE_END;
u32 s_FailCount = 0;
s32 s_FailResult = DVD_RESULT_FATAL_ERROR;
std::vector<PendingRead> s_Pending;
DVDTestRead s_ReadLog[kReadLogSize];
u32 s_ReadCount = 0;

std::string Root()
{
    if (s_HasTestRoot)
        return s_TestRoot;
    return VQHostSetting("VQ_DISC", "build/disc");
}

std::string s_ReportedRoot;

bool Exists(const std::string& path, bool* pIsDir)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    *pIsDir = S_ISDIR(st.st_mode);
    return true;
}

// Resolves one disc path below the root. Components "..", and any character the host would take
// as a separator or terminator, are refused, so the result always lies inside the root.
bool Resolve(const char* path, std::string* pOut)
{
    if (!path)
        return false;
    std::string current = Root();
    if (current.empty())
        return false;
    bool isDir = false;
    if (!Exists(current, &isDir) || !isDir)
        return false;

    const char* p = path;
    while (*p == '/' || *p == '\\')
        ++p;
    // Takes one component per round. Runs of separators count as one, so "/Data//a.bin" becomes
    // the root plus "/Data/a.bin".
    while (*p)
    {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        std::string name(p, static_cast<size_t>(end - p));
        p = end;
        while (*p == '/' || *p == '\\')
            ++p;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return false;
        if (!isDir)
            return false;

        std::string candidate = current + "/" + name;
        if (!Exists(candidate, &isDir))
        {
            // The disc's file system ignores case; the host's does not.
            DIR* dir = opendir(current.c_str());
            if (!dir)
                return false;
            bool found = false;
            while (struct dirent* entry = readdir(dir))
            {
                if (strcasecmp(entry->d_name, name.c_str()) == 0 && std::strcmp(entry->d_name, ".") != 0 &&
                    std::strcmp(entry->d_name, "..") != 0)
                {
                    // Takes the host's spelling, so "/DATA/A.BIN" and "/Data/a.bin" can end as the
                    // same string and share an entry number.
                    candidate = current + "/" + entry->d_name;
                    found = Exists(candidate, &isDir);
                    break;
                }
            }
            closedir(dir);
            if (!found)
                return false;
        }
        current = candidate;
    }
    *pOut = current;
    return true;
}

// Called with s_Mutex held. The log is a ring: read 256 since the reset, counting from 0,
// overwrites slot 0, while s_ReadCount goes on counting.
void LogRead(const DVDFileInfo* fileInfo, s32 length, s32 offset, s32 prio, BOOL async, s32 result)
{
    DVDTestRead& record = s_ReadLog[s_ReadCount % kReadLogSize];
    record.entrynum = fileInfo ? fileInfo->entrynum : -1;
    record.length = length;
    record.offset = offset;
    record.prio = prio;
    record.async = async;
    record.result = result;
    ++s_ReadCount;
}

bool IsValidRequest(const DVDFileInfo* fileInfo, const void* addr, s32 length, s32 offset)
{
    if (!fileInfo || fileInfo->hostFd < 0 || !addr || length < 0 || offset < 0)
        return false;
    // A length of 48 fails (48 & 31 is 16), 64 passes, and so does 0.
    return (reinterpret_cast<uintptr_t>(addr) & 31) == 0 && (length & 31) == 0 && (offset & 3) == 0;
}

// Called with s_Mutex held.
s32 DoRead(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset)
{
    // Checked before the scripted failures, so a malformed request does not use one up.
    if (!IsValidRequest(fileInfo, addr, length, offset))
        return DVD_RESULT_FATAL_ERROR;
    if (s_FailCount > 0)
    {
        --s_FailCount;
        return s_FailResult;
    }
    char* dst = static_cast<char*>(addr);
    s32 done = 0;
    while (done < length)
    {
        ssize_t got =
            pread(fileInfo->hostFd, dst + done, static_cast<size_t>(length - done), static_cast<off_t>(offset) + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<s32>(got);
    }
    // For a 100-byte file, a 128-byte read at offset 0 gets 100 bytes, clears the last 28 and
    // returns 128.
    if (done < length)
        std::memset(dst + done, 0, static_cast<size_t>(length - done));
    return length;
}
} // namespace

// Adds the resolved path to the table on first use and finds it there later, so a file keeps its
// number until the table is cleared.
s32 DVDConvertPathToEntrynum(const char* path)
{
    std::string resolved;
    std::lock_guard<std::mutex> guard(s_Mutex);
    if (!Resolve(path, &resolved))
        return -1;
    for (size_t i = 0; i < s_Entries.size(); ++i)
    {
        if (resolved.compare(0, std::string::npos, s_Entries[i].data(), s_Entries[i].size()) == 0)
            return static_cast<s32>(i);
    }
    s_Entries.emplace_back(resolved.data(), resolved.size());
    return static_cast<s32>(s_Entries.size() - 1);
}

BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo)
{
    if (!fileInfo)
        return FALSE;
    std::string path;
    {
        // The path is copied out under the lock because another thread's lookup may grow the table
        // and move its strings.
        std::lock_guard<std::mutex> guard(s_Mutex);
        if (entrynum < 0 || static_cast<size_t>(entrynum) >= s_Entries.size())
            return FALSE;
        const HostString& entry = s_Entries[static_cast<size_t>(entrynum)];
        path.assign(entry.data(), entry.size());
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF)
    {
        close(fd);
        return FALSE;
    }
    std::memset(fileInfo, 0, sizeof(*fileInfo));
    fileInfo->startAddr = 0;
    fileInfo->length = static_cast<u32>(st.st_size);
    fileInfo->hostFd = fd;
    fileInfo->entrynum = entrynum;
    return TRUE;
}

BOOL DVDClose(DVDFileInfo* fileInfo)
{
    if (!fileInfo || fileInfo->hostFd < 0)
        return FALSE;
    std::lock_guard<std::mutex> guard(s_Mutex);
    // Drops the file's queued reads, whose callbacks then do not run; a later retry would
    // otherwise go through a record the caller may have freed.
    for (size_t i = 0; i < s_Pending.size();)
    {
        if (s_Pending[i].fileInfo == fileInfo)
            s_Pending.erase(s_Pending.begin() + static_cast<long>(i));
        else
            ++i;
    }
    close(fileInfo->hostFd);
    fileInfo->hostFd = -1;
    return TRUE;
}

s32 DVDReadPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, s32 prio)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s32 result = DoRead(fileInfo, addr, length, offset);
    LogRead(fileInfo, length, offset, prio, FALSE, result);
    return result;
}

BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio)
{
    s32 result;
    {
        std::lock_guard<std::mutex> guard(s_Mutex);
        // A request the drive cannot take is refused outright: kept pending it would never end.
        if (!IsValidRequest(fileInfo, addr, length, offset))
        {
            LogRead(fileInfo, length, offset, prio, TRUE, DVD_RESULT_FATAL_ERROR);
            return FALSE;
        }
        fileInfo->callback = callback;
        result = DoRead(fileInfo, addr, length, offset);
        LogRead(fileInfo, length, offset, prio, TRUE, result);
        // A negative result queues the request and still goes to the callback below, so one
        // request can call back several times: once per failed try and once with the length.
        if (result < 0)
            s_Pending.push_back(PendingRead{fileInfo, addr, length, offset, callback, prio});
    }
    // Runs outside the lock, since s_Mutex is not recursive and a callback may start the next
    // read.
    if (callback)
        callback(result, fileInfo);
    return TRUE;
}

// The disc checks' side of a status read (DVDCheck.cpp): ends the pending checks when the state
// is not busy. Called without s_Mutex held.
void DVDCheckOnDriveStatus(s32 state);

s32 DVDGetDriveStatus()
{
    std::vector<PendingRead> retried;
    std::vector<s32> results;
    s32 state;
    {
        std::lock_guard<std::mutex> guard(s_Mutex);
        // A script is used up first, one state a call; then comes the held state, or ready if none
        // is held.
        if (s_StatusScriptPos < s_StatusScript.size())
            state = s_StatusScript[s_StatusScriptPos++];
        else
            state = s_HoldsStatus ? s_HeldStatus : DVD_STATE_END;
        if (state == DVD_STATE_END && !s_Pending.empty())
        {
            // The queue is emptied before the retries, so reads that fail again rejoin it in their
            // old order and wait for the next ready status. With DVDTestFailReads(2, -1) and no
            // other reads, one asynchronous read fails at once, fails again at the first ready
            // status and is served at the second.
            retried.swap(s_Pending);
            for (const PendingRead& read : retried)
            {
                s32 result = DoRead(read.fileInfo, read.addr, read.length, read.offset);
                LogRead(read.fileInfo, read.length, read.offset, read.prio, TRUE, result);
                if (result < 0)
                    s_Pending.push_back(read);
                results.push_back(result);
            }
        }
    }
    for (size_t i = 0; i < retried.size(); ++i)
    {
        if (retried[i].callback)
            retried[i].callback(results[i], retried[i].fileInfo);
    }
    DVDCheckOnDriveStatus(state);
    return state;
}

const char* DVDHostGetRoot()
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_ReportedRoot = Root();
    return s_ReportedRoot.c_str();
}

void DVDTestSetRoot(const char* root)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_HasTestRoot = root != nullptr;
    s_TestRoot = root ? root : "";
    // Old numbers refer to paths under the former root. Numbering restarts at 0, so callers must
    // look their paths up again; files already open keep their descriptors.
    s_Entries.clear();
}

void DVDTestSetDriveStatusScript(const s32* states, u32 count)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_StatusScript.assign(states, states + count);
    s_StatusScriptPos = 0;
    s_HoldsStatus = false;
}

void DVDTestSetDriveStatus(s32 state)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_StatusScript.clear();
    s_StatusScriptPos = 0;
    s_HoldsStatus = true;
    s_HeldStatus = state;
}

// Replaces any failures still due instead of adding to them. Only a negative `result` makes an
// asynchronous read stay queued.
void DVDTestFailReads(u32 count, s32 result)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_FailCount = count;
    s_FailResult = result;
}

u32 DVDTestGetReadCount()
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    return s_ReadCount;
}

BOOL DVDTestGetRead(u32 index, DVDTestRead* out)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    // `index` counts from the last reset. After 300 reads, 44 to 299 are still in the ring: 300 -
    // 44 is 256, while 43 gives 257 and is refused.
    if (!out || index >= s_ReadCount || s_ReadCount - index > kReadLogSize)
        return FALSE;
    *out = s_ReadLog[index % kReadLogSize];
    return TRUE;
}

void DVDTestResetReads()
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_ReadCount = 0;
}

void DVDTestResetChecks();

void DVDTestReset()
{
    // Takes the checks' own mutex, so it runs before s_Mutex is locked and the two are not held
    // together.
    DVDTestResetChecks();
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_HasTestRoot = false;
    s_TestRoot.clear();
    s_Entries.clear();
    s_StatusScript.clear();
    s_StatusScriptPos = 0;
    s_HoldsStatus = false;
    s_FailCount = 0;
    s_FailResult = DVD_RESULT_FATAL_ERROR;
    // Queued reads go without a callback; files still open are untouched and still need DVDClose.
    s_Pending.clear();
    s_ReadCount = 0;
}

namespace
{
BOOL s_AutoFatalMessaging = FALSE;
}

void DVDSetAutoFatalMessaging(BOOL enable)
{
    s_AutoFatalMessaging = enable;
}

BOOL DVDTestGetAutoFatalMessaging()
{
    return s_AutoFatalMessaging;
}
