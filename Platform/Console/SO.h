#pragma once
// Stand-in for the console's socket library over non-blocking host BSD sockets. Sends never raise
// SIGPIPE (MSG_NOSIGNAL, and SIGPIPE is ignored once the library starts). Host errors are mapped to
// the library's negative codes. A zero-byte receive never reads: it reports the state of the
// connection (SO_EINPROGRESS while a connect is pending, SO_ENOTCONN or SO_ECONNRESET when it
// failed, SO_EWOULDBLOCK once connected), never "peer closed".
#include "Platform/Console/Types.h"

enum
{
    SO_PF_INET = 2,
    SO_AF_INET = 2,
    SO_SOCK_STREAM = 1,
    SO_F_GETFL = 3,
    SO_F_SETFL = 4,
    SO_O_NONBLOCK = 1,
    SO_SHUT_RD = 0,
    SO_SHUT_WR = 1,
    SO_SHUT_RDWR = 2,
};

/// Library results below zero.
enum
{
    SO_SUCCESS = 0,
    SO_EALREADY = -7,
    SO_EWOULDBLOCK = -6,
    SO_EBADF = -8,
    SO_ECONNREFUSED = -13,
    SO_ECONNRESET = -15,
    SO_EINPROGRESS = -26,
    SO_EINVAL = -28,
    SO_EISCONN = -30,
    SO_EMFILE = -33,
    SO_ENETUNREACH = -40,
    SO_ENOMEM = -49,
    SO_ENOTCONN = -56,
    SO_EPIPE = -62,
    SO_ETIMEDOUT = -76,
    SO_EFATAL = -128,
};

struct SOInAddr
{
    u32 addr; // network byte order
};

/// An IPv4 address record: `len` 8, `family` SO_AF_INET, port and address in network byte order.
struct SOSockAddrIn
{
    u8 len;
    u8 family;
    u16 port;
    SOInAddr addr;
};

/// The library's memory hooks: every block it holds comes from `alloc` and goes back through `free`
/// with the same name and size.
typedef void* (*SOAlloc)(u32 name, s32 size);
typedef void (*SOFree)(u32 name, void* block, s32 size);
struct SOLibraryConfig
{
    SOAlloc alloc;
    SOFree free;
};

/// Records the hooks; SO_EINVAL without both. 0 on success.
s32 SOInit(const SOLibraryConfig* config);
/// Starts the library: takes its work block through the allocation hook. 0 on success.
s32 SOStartup();
/// Closes every socket still open and gives the work block back.
s32 SOCleanup();
s32 SOFinish();

/// A descriptor (>= 0) or a negative code.
s32 SOSocket(s32 domain, s32 type, s32 protocol);
s32 SOFcntl(s32 socket, s32 cmd, s32 value);
/// 0 when connected at once, SO_EWOULDBLOCK while the connect goes on in the background.
s32 SOConnect(s32 socket, const SOSockAddrIn* addr);
/// Bytes received, 0 when the peer closed (for a non-zero length), or a negative code.
s32 SORecv(s32 socket, void* buffer, s32 length, s32 flags);
/// Bytes accepted (possibly fewer than `length`) or a negative code.
s32 SOSend(s32 socket, const void* buffer, s32 length, s32 flags);
s32 SOShutdown(s32 socket, s32 how);
s32 SOClose(s32 socket);
/// The code of the calling thread's last failed call.
s32 SOGetLastError();
u16 SOHtoNs(u16 value);
/// 1 and the address for a dotted IPv4 text, 0 otherwise.
s32 SOInetAtoN(const char* text, SOInAddr* addr);

// Test control.
/// The next SOStartup fails with `result` (0: no failure).
void SOTestFailStartup(s32 result);
/// The next SOConnect fails with `result` without touching the host (0: no failure).
void SOTestFailConnect(s32 result);
/// The next SOConnect reports SO_EWOULDBLOCK, and that socket's next `polls` zero-byte receives
/// report SO_EINPROGRESS, however quickly the host connected (0: no hold).
void SOTestHoldConnect(s32 polls);
/// Blocks the library holds from the allocation hook now.
u32 SOTestGetHeldBlocks();
/// Stops the library, forgets the hooks and the faults.
void SOTestReset();
