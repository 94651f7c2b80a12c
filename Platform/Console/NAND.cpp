/*
 * Serves file calls on NAND paths from a directory tree on the host. An operation takes the one
 * lock, passes through Enter, which starts the library if needed, runs the test hook and applies
 * an injected fault, and then turns its path into a host path or uses the descriptor kept in
 * NANDFileInfo. Paths that ResolveFile or ResolveDir refuse never reach the host. Root, faults,
 * free-space figures and write budget are process-wide state set by the NANDTest calls. The end of
 * the file builds banner headers in memory, using neither the lock nor that state.
 */
#include "Platform/Console/NAND.h"

#include "Platform/Console/HostSettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
const char* const kTmpDir = "/tmp";

// Guards all the state below. It is recursive because the hook runs with it held and may call back
// into this library.
std::recursive_mutex s_Mutex;
bool s_Started = false;
bool s_HasTestRoot = false;
std::string s_TestRoot;
std::string s_Root;
s32 s_Fail[NANDTestOp_Count];
// Kept apart from s_Fail because every s32, 0 included, is a usable injected result.
bool s_HasFail[NANDTestOp_Count];
u32 s_FreeBlocks = 0xFFFFFFFF;
u32 s_FreeInodes = 0xFFFFFFFF;
// All bits set means no limit; NANDWrite then leaves the value alone.
u64 s_WriteBudget = ~0ull;
NANDTestHook s_Hook = nullptr;

// Takes errno as a value, so callers must read it before another host call can overwrite it. Codes
// not listed, such as EXDEV from a rename across host file systems, become NAND_RESULT_UNKNOWN.
s32 MapErrno(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return NAND_RESULT_NOEXISTS;
    case EEXIST:
        return NAND_RESULT_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
        return NAND_RESULT_ACCESS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return NAND_RESULT_MAXBLOCKS;
    case EMFILE:
    case ENFILE:
        return NAND_RESULT_MAXFD;
    case ENOMEM:
        return NAND_RESULT_ALLOC_FAILED;
    case EBUSY:
        return NAND_RESULT_BUSY;
    case ENOTEMPTY:
        return NAND_RESULT_NOTEMPTY;
    case EIO:
        return NAND_RESULT_ECC_CRIT;
    case EINVAL:
    case EISDIR:
    case ENAMETOOLONG:
    case EBADF:
        return NAND_RESULT_INVALID;
    default:
        return NAND_RESULT_UNKNOWN;
    }
}

// Spells the first four characters of the disc id as hex: the default id gives 52565145. A shorter
// id is filled up with '0', so "RV" gives 52563030.
std::string HomeDir()
{
    const char* id = VQHostSetting("VQ_DISC_ID", "RVQE01");
    char code[9];
    for (int i = 0; i < 4; ++i)
    {
        // Without the unsigned step a byte of 0x80 or more could be sign-extended and print as
        // more than two digits.
        unsigned char c = static_cast<unsigned char>(id[0] ? *id++ : '0');
        // Size 3 is two digits and the terminator; the next round overwrites that terminator, and
        // the last one lands in code[8].
        std::snprintf(code + i * 2, 3, "%02x", c);
    }
    return std::string("/title/00010000/") + code + "/data";
}

// Creates each prefix of the path in turn, parents first: "a/b" makes "a", then "a/b". A prefix
// that already exists is not an error.
bool MakeDirs(const std::string& path)
{
    // Starting at 1 skips the leading slash of an absolute path, which would otherwise yield an
    // empty prefix that mkdir rejects.
    for (size_t i = 1; i <= path.size(); ++i)
    {
        if (i == path.size() || path[i] == '/')
        {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

// Called with s_Mutex held. Makes the home directory and an empty "/tmp": files left there by a
// program that ended half-way through a save are never committed.
void Start()
{
    if (s_Started)
        return;
    // The root is fixed here until s_Started is cleared, so a later change of the setting has no
    // effect on a started library.
    s_Root = s_HasTestRoot ? s_TestRoot : VQHostSetting("VQ_NAND", "build/nand");
    MakeDirs(s_Root + HomeDir());
    std::string tmp = s_Root + kTmpDir;
    MakeDirs(tmp);
    if (DIR* dir = opendir(tmp.c_str()))
    {
        while (struct dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlink((tmp + "/" + entry->d_name).c_str());
        }
        closedir(dir);
    }
    s_Started = true;
}

bool IsPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
    {
        if (c == '/' || c == '\\')
            return false;
    }
    return true;
}

// A NAND path of a file directly inside the home directory or "/tmp" to its host path. A path
// or name longer than the console takes is invalid; any other path is refused access.
s32 ResolveFile(const char* path, std::string* pOut)
{
    // This check must come before the std::string is built, which may not be given null.
    if (!path)
        return NAND_RESULT_ACCESS;
    std::string p(path);
    // The terminator counts towards the limit, so 63 characters is the longest path accepted. This
    // is tested before the directory is.
    if (p.size() >= NAND_MAX_PATH)
        return NAND_RESULT_INVALID;
    std::string dirs[2] = {HomeDir(), kTmpDir};
    for (const std::string& dir : dirs)
    {
        // The size test comes first: it guarantees a name of at least one character and keeps
        // p[dir.size()] in range. Comparing the slash as well stops "/tmpfile" from passing as a
        // file of "/tmp".
        if (p.size() > dir.size() + 1 && p.compare(0, dir.size(), dir) == 0 && p[dir.size()] == '/' &&
            IsPlainName(p.substr(dir.size() + 1)))
        {
            if (p.size() - dir.size() - 1 > NAND_MAX_NAME)
                return NAND_RESULT_INVALID;
            *pOut = s_Root + p;
            return NAND_RESULT_OK;
        }
    }
    return NAND_RESULT_ACCESS;
}

// Trailing slashes are dropped before the comparison, so "/tmp/" equals "/tmp". A lone "/" is kept
// and then refused.
bool ResolveDir(const char* path, std::string* pOut)
{
    if (!path)
        return false;
    std::string p(path);
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p != HomeDir() && p != kTmpDir)
        return false;
    *pOut = s_Root + p;
    return true;
}

// Called with s_Mutex held: runs the hook, then reports an injected failure if one is set.
bool Enter(NANDTestOp op, const char* path, s32* pFail)
{
    Start();
    // The hook runs before the fault is looked up, so a hook can inject a failure into the very
    // call that triggered it.
    if (s_Hook)
        s_Hook(op, path);
    if (s_HasFail[op])
    {
        // Cleared on use, so one injected fault affects one call. *pFail is written only when the
        // result is true.
        s_HasFail[op] = false;
        *pFail = s_Fail[op];
        return true;
    }
    return false;
}
} // namespace

// Calling this first is optional, since Enter starts the library too.
s32 NANDInit()
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    Start();
    return NAND_RESULT_OK;
}

s32 NANDGetHomeDir(char* path)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_GetHomeDir, nullptr, &fail))
        return fail;
    if (!path)
        return NAND_RESULT_INVALID;
    std::snprintf(path, NAND_MAX_PATH, "%s", HomeDir().c_str());
    return NAND_RESULT_OK;
}

s32 NANDCreate(const char* path, u8 perm, u8 attr)
{
    (void)attr;
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_Create, path, &fail))
        return fail;
    std::string host;
    // NAND_RESULT_OK is 0, so any nonzero result is a refusal to pass on.
    if (s32 refused = ResolveFile(path, &host))
        return refused;
    // Translates the permission bits one by one: 0x34 (owner read and write, group read) becomes
    // 0640.
    mode_t mode = ((perm & NAND_PERM_OWNER_READ) ? 0400 : 0) | ((perm & NAND_PERM_OWNER_WRITE) ? 0200 : 0) |
                  ((perm & NAND_PERM_GROUP_READ) ? 0040 : 0) | ((perm & NAND_PERM_GROUP_WRITE) ? 0020 : 0) |
                  ((perm & NAND_PERM_OTHER_READ) ? 0004 : 0) | ((perm & NAND_PERM_OTHER_WRITE) ? 0002 : 0);
    // O_EXCL makes an existing file fail with EEXIST instead of being reused. The added 0600 asks
    // for owner access whatever `perm` says, so that the host process can open the file again.
    int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | 0600);
    if (fd < 0)
        return MapErrno(errno);
    close(fd);
    return NAND_RESULT_OK;
}

s32 NANDOpen(const char* path, NANDFileInfo* info, u8 accessType)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_Open, path, &fail))
        return fail;
    std::string host;
    if (!info)
        return NAND_RESULT_ACCESS;
    if (s32 refused = ResolveFile(path, &host))
        return refused;
    // Any value other than plain read or plain write opens the file for both.
    int flags = accessType == NAND_ACCESS_READ ? O_RDONLY : accessType == NAND_ACCESS_WRITE ? O_WRONLY : O_RDWR;
    int fd = open(host.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return MapErrno(errno);
    struct stat st;
    // The host lets a directory be opened for reading, so the type is checked on the open
    // descriptor.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return NAND_RESULT_INVALID;
    }
    // `info` is filled in only on success; after a failed open it still holds what it held before.
    info->hostFd = fd;
    info->access = accessType;
    return NAND_RESULT_OK;
}

s32 NANDClose(NANDFileInfo* info)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    bool failed = Enter(NANDTestOp_Close, nullptr, &fail);
    if (!info || info->hostFd < 0)
        return NAND_RESULT_INVALID;
    // An injected failure still releases the host file, as the console does with its descriptor.
    int result = close(info->hostFd);
    // Marks the record closed even if the host reported an error, so a second NANDClose returns
    // NAND_RESULT_INVALID instead of closing a number that may by then belong to another file.
    info->hostFd = -1;
    if (failed)
        return fail;
    return result == 0 ? NAND_RESULT_OK : MapErrno(errno);
}

s32 NANDRead(NANDFileInfo* info, void* buf, u32 length)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_Read, nullptr, &fail))
    {
        if (fail < 0)
            return fail;
        // An injected result of 0 or more only caps the transfer: 10 shortens a 32-byte read to 10
        // bytes, while 100 leaves it alone.
        if (static_cast<u32>(fail) < length)
            length = static_cast<u32>(fail);
    }
    // The access bits saved by NANDOpen are tested here, so a write-only file is refused without
    // asking the host.
    if (!info || info->hostFd < 0 || (length > 0 && !buf) || !(info->access & NAND_ACCESS_READ))
        return NAND_RESULT_INVALID;
    u32 done = 0;
    // The host may deliver fewer bytes than asked, so reading goes on until the length is reached
    // or the file ends. The result is below `length` at end of file, and 0 when nothing is left.
    while (done < length)
    {
        ssize_t got = read(info->hostFd, static_cast<char*>(buf) + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes read before the error are not reported, although the file position has moved past
        // them.
        if (got < 0)
            return MapErrno(errno);
        if (got == 0)
            break;
        done += static_cast<u32>(got);
    }
    return static_cast<s32>(done);
}

s32 NANDWrite(NANDFileInfo* info, const void* buf, u32 length)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_Write, nullptr, &fail))
    {
        if (fail < 0)
            return fail;
        if (static_cast<u32>(fail) < length)
            length = static_cast<u32>(fail);
    }
    if (!info || info->hostFd < 0 || (length > 0 && !buf) || !(info->access & NAND_ACCESS_WRITE))
        return NAND_RESULT_INVALID;
    // The budget is tested for the whole request before a byte is written. With 100 left, a write
    // of 60 leaves 40, and a following write of 41 is refused entirely.
    if (length > s_WriteBudget)
        return NAND_RESULT_MAXBLOCKS;
    u32 done = 0;
    while (done < length)
    {
        ssize_t put = write(info->hostFd, static_cast<const char*>(buf) + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        // An error after some bytes went out shows up as a short count, so callers have to compare
        // the result with `length`.
        if (put <= 0)
            return done > 0 ? static_cast<s32>(done) : MapErrno(errno);
        done += static_cast<u32>(put);
    }
    if (s_WriteBudget != ~0ull)
        s_WriteBudget -= done;
    return static_cast<s32>(done);
}

s32 NANDGetLength(NANDFileInfo* info, u32* length)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_GetLength, nullptr, &fail))
        return fail;
    struct stat st;
    if (!info || info->hostFd < 0 || !length)
        return NAND_RESULT_INVALID;
    // Asks for the size without seeking, which leaves the read and write position where it was.
    if (fstat(info->hostFd, &st) != 0)
        return MapErrno(errno);
    *length = static_cast<u32>(st.st_size);
    return NAND_RESULT_OK;
}

s32 NANDMove(const char* path, const char* destDir)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_Move, path, &fail))
        return fail;
    std::string from;
    std::string to;
    if (s32 refused = ResolveFile(path, &from))
        return refused;
    if (!ResolveDir(destDir, &to))
        return NAND_RESULT_ACCESS;
    // ResolveFile has accepted the path, so it is not null and contains a slash.
    const char* name = std::strrchr(path, '/') + 1;
    to += "/";
    to += name;
    // The data reaches the flash before the name does, so a crash never leaves an empty save.
    int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return MapErrno(errno);
    fsync(fd);
    close(fd);
    if (rename(from.c_str(), to.c_str()) != 0)
        return MapErrno(errno);
    return NAND_RESULT_OK;
}

s32 NANDDelete(const char* path)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_Delete, path, &fail))
        return fail;
    std::string host;
    if (s32 refused = ResolveFile(path, &host))
        return refused;
    // On a POSIX host a file still open elsewhere loses its name here, but its descriptor keeps
    // working until closed.
    if (unlink(host.c_str()) != 0)
        return MapErrno(errno);
    return NAND_RESULT_OK;
}

// Compares against the figures set by NANDTestSetFreeSpace, not against the host disk. An exact
// fit passes: with 10 blocks free, asking for 10 gives 0 and asking for 11 sets
// NAND_CHECK_SYS_INSSPACE. With the default figures no request is too large.
s32 NANDCheck(u32 fsBlock, u32 inode, u32* answer)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s32 fail;
    if (Enter(NANDTestOp_Check, nullptr, &fail))
        return fail;
    if (!answer)
        return NAND_RESULT_INVALID;
    *answer = 0;
    if (fsBlock > s_FreeBlocks)
        *answer |= NAND_CHECK_SYS_INSSPACE;
    if (inode > s_FreeInodes)
        *answer |= NAND_CHECK_SYS_INSINODE;
    return NAND_RESULT_OK;
}

void NANDTestSetRoot(const char* root)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s_HasTestRoot = root != nullptr;
    s_TestRoot = root ? root : "";
    // Start does nothing while this is true, so it has to be cleared for the new root to be taken
    // up.
    s_Started = false;
    Start();
}

void NANDTestFailNext(NANDTestOp op, s32 result)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    // Keeps the index inside the fault arrays. A second fault for the same operation replaces one
    // that has not fired yet.
    if (op < 0 || op >= NANDTestOp_Count)
        return;
    s_HasFail[op] = true;
    s_Fail[op] = result;
}

void NANDTestSetFreeSpace(u32 fsBlocks, u32 inodes)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s_FreeBlocks = fsBlocks;
    s_FreeInodes = inodes;
}

void NANDTestSetWriteBudget(u64 bytes)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s_WriteBudget = bytes;
}

void NANDTestSetHook(NANDTestHook hook)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    s_Hook = hook;
}

// Starts the library but bypasses Enter, so looking up a path neither runs the hook nor uses up a
// fault. A result longer than `outSize` is cut off.
const char* NANDTestHostPath(const char* path, char* out, u32 outSize)
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    Start();
    std::string host;
    if (ResolveFile(path, &host) != NAND_RESULT_OK)
        host.clear();
    std::snprintf(out, outSize, "%s", host.c_str());
    return out;
}

void NANDTestReset()
{
    std::lock_guard<std::recursive_mutex> guard(s_Mutex);
    for (int i = 0; i < NANDTestOp_Count; ++i)
        s_HasFail[i] = false;
    s_FreeBlocks = 0xFFFFFFFF;
    s_FreeInodes = 0xFFFFFFFF;
    s_WriteBudget = ~0ull;
    s_Hook = nullptr;
    s_HasTestRoot = false;
    s_TestRoot.clear();
    // The library is not restarted here; the next call does that, on the configured root, and
    // empties its "/tmp".
    s_Started = false;
}

namespace
{
// Shifts put the high byte first on any host: 0x5749424E is stored as 57 49 42 4E.
void PutBannerU32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

// Writes no terminator and relies on the buffer being cleared beforehand. The limit of 32 units is
// 64 bytes, so a full title starting at 0x20 ends at 0x60, exactly where the comment begins.
void PutBannerText(u8* p, const u16* text)
{
    for (u32 i = 0; text && i < NAND_BANNER_TITLE_MAX && text[i]; ++i)
    {
        p[i * 2] = static_cast<u8>(text[i] >> 8);
        p[i * 2 + 1] = static_cast<u8>(text[i]);
    }
}
} // namespace

void NANDInitBanner(NANDBanner* bnr, u32 flag, const u16* title, const u16* comment)
{
    u8* p = reinterpret_cast<u8*>(bnr);
    if (!p)
        return;
    // Must come before the fields are written. `bnr` needs room for NAND_BANNER_SIZE bytes; icon
    // speed, texture and icons stay zero for the caller to fill in.
    std::memset(p, 0, NAND_BANNER_SIZE);
    PutBannerU32(p, NAND_BANNER_SIGNATURE);
    PutBannerU32(p + NAND_BANNER_OFFSET_FLAG, flag);
    PutBannerText(p + NAND_BANNER_OFFSET_TITLE, title);
    PutBannerText(p + NAND_BANNER_OFFSET_COMMENT, comment);
}
