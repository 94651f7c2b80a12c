#pragma once
// Stand-in for the console's NAND (internal flash) library: files under the NAND root (VQ_NAND,
// default build/nand). The game's home directory and "/tmp" are folders beneath it; "/tmp" is
// emptied when the library first starts in a process. Only plain file names directly inside the
// home directory or "/tmp" are accepted: a name with a separator, "." or "..", or a path in any
// other directory is refused with NAND_RESULT_ACCESS; a name of more than NAND_MAX_NAME characters
// or a path of NAND_MAX_PATH characters or more, with NAND_RESULT_INVALID. NANDMove replaces an existing file
// atomically (rename). Host errors map to the NAND result codes. Blocking calls, any thread.
#include "Platform/Console/Types.h"

enum
{
    NAND_RESULT_OK = 0,
    NAND_RESULT_ACCESS = -1,
    NAND_RESULT_ALLOC_FAILED = -2,
    NAND_RESULT_BUSY = -3,
    NAND_RESULT_CORRUPT = -4,
    NAND_RESULT_ECC_CRIT = -5,
    NAND_RESULT_EXISTS = -6,
    NAND_RESULT_INVALID = -8,
    NAND_RESULT_MAXBLOCKS = -9,
    NAND_RESULT_MAXFD = -10,
    NAND_RESULT_MAXFILES = -11,
    NAND_RESULT_NOEXISTS = -12,
    NAND_RESULT_NOTEMPTY = -13,
    NAND_RESULT_OPENFD = -14,
    NAND_RESULT_AUTHENTICATION = -15,
    NAND_RESULT_MAXDEPTH = -16,
    NAND_RESULT_UNKNOWN = -64,
    NAND_RESULT_FATAL_ERROR = -128,
};

enum
{
    NAND_ACCESS_READ = 1,
    NAND_ACCESS_WRITE = 2,
    NAND_ACCESS_RW = 3,
};

enum
{
    NAND_PERM_OTHER_READ = 0x01,
    NAND_PERM_OTHER_WRITE = 0x02,
    NAND_PERM_GROUP_READ = 0x04,
    NAND_PERM_GROUP_WRITE = 0x08,
    NAND_PERM_OWNER_READ = 0x10,
    NAND_PERM_OWNER_WRITE = 0x20,
};

/// Bits of NANDCheck's answer.
enum
{
    NAND_CHECK_HOME_INSSPACE = 0x01,
    NAND_CHECK_HOME_INSINODE = 0x02,
    NAND_CHECK_SYS_INSSPACE = 0x04,
    NAND_CHECK_SYS_INSINODE = 0x08,
};

enum
{
    NAND_MAX_PATH = 64,
    /// The longest file name the console's file system takes.
    NAND_MAX_NAME = 12,
    NAND_FS_BLOCK_SIZE = 16384,
};

struct NANDFileInfo
{
    s32 hostFd; // -1 when closed
    u8 access;
};

s32 NANDInit();
/// Writes the home directory ("/title/00010000/<disc game code in hex>/data") into `path`
/// (at least NAND_MAX_PATH bytes).
s32 NANDGetHomeDir(char* path);
s32 NANDCreate(const char* path, u8 perm, u8 attr);
s32 NANDOpen(const char* path, NANDFileInfo* info, u8 accessType);
s32 NANDClose(NANDFileInfo* info);
/// Bytes read or a negative result.
s32 NANDRead(NANDFileInfo* info, void* buf, u32 length);
/// Bytes written or a negative result.
s32 NANDWrite(NANDFileInfo* info, const void* buf, u32 length);
s32 NANDGetLength(NANDFileInfo* info, u32* length);
/// Moves the file at `path` into the directory `destDir` under the same name, replacing a file
/// there in one step.
s32 NANDMove(const char* path, const char* destDir);
s32 NANDDelete(const char* path);
/// Whether `fsBlock` more 16 KiB blocks and `inode` more files fit: `*answer` gets the
/// NAND_CHECK_ bits of what is short (0 when everything fits).
s32 NANDCheck(u32 fsBlock, u32 inode, u32* answer);

/// The banner file's layout ("banner.bin" in the home directory), big-endian. NANDBanner is the
/// file's bytes (NAND_BANNER_SIZE of them); fields are reached by these offsets, never by a cast.
enum
{
    NAND_BANNER_SIZE = 0xF0A0,
    NAND_BANNER_SIGNATURE = 0x5749424E, // "WIBN"
    NAND_BANNER_OFFSET_FLAG = 0x0004,
    NAND_BANNER_OFFSET_ICON_SPEED = 0x0008,
    NAND_BANNER_OFFSET_TITLE = 0x0020,
    NAND_BANNER_OFFSET_COMMENT = 0x0060,
    NAND_BANNER_OFFSET_TEXTURE = 0x00A0,
    NAND_BANNER_OFFSET_ICON = 0x60A0,
    /// UTF-16 units of the title and of the comment.
    NAND_BANNER_TITLE_MAX = 32,
    NAND_BANNER_ICON_MAX = 8,
    /// 192 x 64 and 48 x 48 texels of RGB5A3.
    NAND_BANNER_TEXTURE_SIZE = 0x6000,
    NAND_BANNER_ICON_SIZE = 0x1200,
};
struct NANDBanner;
/// Clears the banner, writes the signature and `flag`, and copies `title` and `comment` (host-order
/// UTF-16 units ending with 0; null is empty) as at most NAND_BANNER_TITLE_MAX big-endian units each.
void NANDInitBanner(NANDBanner* bnr, u32 flag, const u16* title, const u16* comment);

// Test control.
enum NANDTestOp
{
    NANDTestOp_GetHomeDir,
    NANDTestOp_Create,
    NANDTestOp_Open,
    NANDTestOp_Close,
    NANDTestOp_Read,
    NANDTestOp_Write,
    NANDTestOp_GetLength,
    NANDTestOp_Move,
    NANDTestOp_Delete,
    NANDTestOp_Check,
    NANDTestOp_Count,
};
/// Replaces the NAND root (null: back to VQ_NAND) and starts the library on it, emptying its "/tmp".
void NANDTestSetRoot(const char* root);
/// The next call of `op` fails with `result` without touching the host. For reads and writes a
/// result >= 0 is a short transfer of that many bytes instead.
void NANDTestFailNext(NANDTestOp op, s32 result);
/// Free 16 KiB blocks and inodes NANDCheck compares against (default: plenty), and the bytes that
/// writes may still add before they fail with NAND_RESULT_MAXBLOCKS (default: no limit).
void NANDTestSetFreeSpace(u32 fsBlocks, u32 inodes);
void NANDTestSetWriteBudget(u64 bytes);
/// Called before every call of a NAND operation with the operation and its path (may be null).
typedef void (*NANDTestHook)(NANDTestOp op, const char* path);
void NANDTestSetHook(NANDTestHook hook);
/// The host path of a NAND path (empty when it is refused).
const char* NANDTestHostPath(const char* path, char* out, u32 outSize);
/// Drops the faults, budgets, hook and root override.
void NANDTestReset();
