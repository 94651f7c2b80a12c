/*
 * Carries the console's socket calls over to host TCP sockets. SOInit must supply the memory hooks
 * before SOStartup, and SOSocket works only once started; each open descriptor is paired in
 * s_Sockets with a block from those hooks. Calls on a socket first look it up there, then run the
 * host call and turn errno into a library code, which Fail also records for the calling thread.
 * Test faults sit in the same shared state and are used up by the calls they affect.
 */
#include "Platform/Console/SO.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
const s32 kWorkBlockSize = 0x4000;
const s32 kSocketBlockSize = 256;
const u32 kBlockName = 1;

// Guards the hooks, the socket table, the block count and the test faults. It is not recursive, so
// code holding it must not call IsOpen or SOCleanup, which lock it themselves.
std::mutex s_Mutex;
SOLibraryConfig s_Config = {nullptr, nullptr};
void* s_pWorkBlock = nullptr;
bool s_Started = false;
// Open descriptors and the block the allocation hook gave for each.
std::map<s32, void*> s_Sockets;
u32 s_HeldBlocks = 0;
s32 s_FailStartup = 0;
s32 s_FailConnect = 0;
// A connect held pending for a number of probes: armed by the test control, then tied to a socket.
s32 s_HoldPolls = 0;
s32 s_HeldSocket = -1;
// Kept per thread, so a failure elsewhere does not overwrite it. A successful call leaves the old
// code in place.
thread_local s32 t_LastError = 0;

// EINPROGRESS becomes SO_EWOULDBLOCK, so a connect just begun reports the same code as a receive
// with nothing to read. Errors not listed become SO_EINVAL.
s32 MapErrno(int error)
{
    switch (error)
    {
    case EAGAIN:
    case EINPROGRESS:
        return SO_EWOULDBLOCK;
    case EALREADY:
        return SO_EALREADY;
    case EBADF:
    case ENOTSOCK:
        return SO_EBADF;
    case ECONNREFUSED:
        return SO_ECONNREFUSED;
    case ECONNRESET:
    case ECONNABORTED:
        return SO_ECONNRESET;
    case EISCONN:
        return SO_EISCONN;
    case EMFILE:
    case ENFILE:
        return SO_EMFILE;
    case ENETUNREACH:
    case EHOSTUNREACH:
        return SO_ENETUNREACH;
    case ENOMEM:
    case ENOBUFS:
        return SO_ENOMEM;
    case ENOTCONN:
        return SO_ENOTCONN;
    case EPIPE:
        return SO_EPIPE;
    case ETIMEDOUT:
        return SO_ETIMEDOUT;
    default:
        return SO_EINVAL;
    }
}

s32 Fail(s32 code)
{
    t_LastError = code;
    return code;
}

// The lock is released on return, so the host call that follows does not hold up other threads.
bool IsOpen(s32 socket)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    return s_Started && s_Sockets.count(socket) != 0;
}

// What a zero-byte receive reports: the connect's progress, from SO_ERROR and poll.
s32 ProbeConnection(s32 socket)
{
    int error = 0;
    socklen_t length = sizeof(error);
    // Reading SO_ERROR also clears it, so a failed connect shows up here only once; later probes
    // have to recognise it by the poll below.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return Fail(MapErrno(errno));
    // Apart from a reset, the exact reason is dropped: a refused connect also reports SO_ENOTCONN.
    if (error != 0)
        return Fail(error == ECONNRESET ? SO_ECONNRESET : SO_ENOTCONN);
    struct sockaddr_in peer;
    socklen_t peerLength = sizeof(peer);
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
        return Fail(SO_EWOULDBLOCK);
    // Saved first, because poll may overwrite errno.
    int peerError = errno;
    struct pollfd p = {socket, POLLOUT, 0};
    // An error or hang-up means the connect has failed or was not begun; without either, a socket
    // with no peer yet is still connecting.
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP)))
        return Fail(SO_ENOTCONN);
    return Fail(peerError == ENOTCONN ? SO_EINPROGRESS : MapErrno(peerError));
}
} // namespace

s32 SOInit(const SOLibraryConfig* config)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    if (!config || !config->alloc || !config->free)
        return Fail(SO_EINVAL);
    s_Config = *config;
    return SO_SUCCESS;
}

// An armed test failure comes first and is used up, even if no hooks are set. Starting again while
// started succeeds without taking a second work block.
s32 SOStartup()
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    if (s_FailStartup != 0)
    {
        s32 result = s_FailStartup;
        s_FailStartup = 0;
        return Fail(result);
    }
    if (!s_Config.alloc)
        return Fail(SO_EINVAL);
    if (s_Started)
        return SO_SUCCESS;
    s_pWorkBlock = s_Config.alloc(kBlockName, kWorkBlockSize);
    if (!s_pWorkBlock)
        return Fail(SO_ENOMEM);
    ++s_HeldBlocks;
    // A peer that goes away must not end the program: sends also pass MSG_NOSIGNAL.
    signal(SIGPIPE, SIG_IGN);
    s_Started = true;
    return SO_SUCCESS;
}

// With nothing open and no work block this only clears the flag, so it can be called before
// SOInit. Blocks go back through the hooks current at that moment, so these must still match the
// ones that allocated them.
s32 SOCleanup()
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    for (const auto& entry : s_Sockets)
    {
        close(entry.first);
        s_Config.free(kBlockName, entry.second, kSocketBlockSize);
        --s_HeldBlocks;
    }
    s_Sockets.clear();
    if (s_pWorkBlock)
    {
        s_Config.free(kBlockName, s_pWorkBlock, kWorkBlockSize);
        --s_HeldBlocks;
        s_pWorkBlock = nullptr;
    }
    s_Started = false;
    return SO_SUCCESS;
}

s32 SOFinish()
{
    return SO_SUCCESS;
}

s32 SOSocket(s32 domain, s32 type, s32 protocol)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    if (!s_Started)
        return Fail(SO_EINVAL);
    if (domain != SO_PF_INET || type != SO_SOCK_STREAM)
        return Fail(SO_EINVAL);
    (void)protocol;
    // Taken before the host socket, so a failed allocation leaves no descriptor to close.
    void* block = s_Config.alloc(kBlockName, kSocketBlockSize);
    if (!block)
        return Fail(SO_ENOMEM);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        // Mapped before the free hook runs, since the hook may change errno.
        s32 code = MapErrno(errno);
        s_Config.free(kBlockName, block, kSocketBlockSize);
        return Fail(code);
    }
    ++s_HeldBlocks;
    s_Sockets[fd] = block;
    return fd;
}

s32 SOFcntl(s32 socket, s32 cmd, s32 value)
{
    if (!IsOpen(socket))
        return Fail(SO_EBADF);
    int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return Fail(MapErrno(errno));
    if (cmd == SO_F_GETFL)
        return (flags & O_NONBLOCK) ? SO_O_NONBLOCK : 0;
    if (cmd != SO_F_SETFL)
        return Fail(SO_EINVAL);
    // Only the non-blocking bit changes; the other host flags are kept and other bits of value are
    // ignored.
    flags = (value & SO_O_NONBLOCK) ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (fcntl(socket, F_SETFL, flags) != 0)
        return Fail(MapErrno(errno));
    return SO_SUCCESS;
}

s32 SOConnect(s32 socket, const SOSockAddrIn* addr)
{
    if (!IsOpen(socket))
        return Fail(SO_EBADF);
    {
        // Locked only for this check: connect can wait on a blocking socket, and the mutex is
        // taken again after it.
        std::lock_guard<std::mutex> guard(s_Mutex);
        if (s_FailConnect != 0)
        {
            s32 result = s_FailConnect;
            s_FailConnect = 0;
            return Fail(result);
        }
    }
    if (!addr || addr->family != SO_AF_INET)
        return Fail(SO_EINVAL);
    struct sockaddr_in host;
    std::memset(&host, 0, sizeof(host));
    host.sin_family = AF_INET;
    // Port and address are already in network byte order, so they are copied without swapping.
    host.sin_port = addr->port;
    host.sin_addr.s_addr = addr->addr.addr;
    const s32 result =
        connect(socket, reinterpret_cast<const sockaddr*>(&host), sizeof(host)) == 0 ? SO_SUCCESS : MapErrno(errno);
    std::lock_guard<std::mutex> guard(s_Mutex);
    // The hold is tied only to a connect that succeeded or is under way; a real failure is
    // reported as it is and leaves the hold armed for the next connect.
    if (s_HoldPolls > 0 && s_HeldSocket < 0 && (result == SO_SUCCESS || result == SO_EWOULDBLOCK))
    {
        s_HeldSocket = socket;
        return Fail(SO_EWOULDBLOCK);
    }
    return result == SO_SUCCESS ? SO_SUCCESS : Fail(result);
}

s32 SORecv(s32 socket, void* buffer, s32 length, s32 flags)
{
    (void)flags;
    if (!IsOpen(socket))
        return Fail(SO_EBADF);
    if (length < 0 || (length > 0 && !buffer))
        return Fail(SO_EINVAL);
    if (length == 0)
    {
        {
            std::lock_guard<std::mutex> guard(s_Mutex);
            // With a hold of 2, the first two probes stop here and the third reports the real
            // state.
            if (s_HeldSocket == socket && s_HoldPolls > 0)
            {
                --s_HoldPolls;
                return Fail(SO_EINPROGRESS);
            }
        }
        return ProbeConnection(socket);
    }
    // MSG_DONTWAIT returns at once even on a blocking socket, giving SO_EWOULDBLOCK when nothing
    // has arrived. A call interrupted by a signal is repeated.
    ssize_t got;
    do
        got = recv(socket, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return Fail(MapErrno(errno));
    return static_cast<s32>(got);
}

s32 SOSend(s32 socket, const void* buffer, s32 length, s32 flags)
{
    (void)flags;
    if (!IsOpen(socket))
        return Fail(SO_EBADF);
    if (length < 0 || (length > 0 && !buffer))
        return Fail(SO_EINVAL);
    ssize_t sent;
    do
        sent = send(socket, buffer, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return Fail(MapErrno(errno));
    return static_cast<s32>(sent);
}

s32 SOShutdown(s32 socket, s32 how)
{
    if (!IsOpen(socket))
        return Fail(SO_EBADF);
    // Any value other than the two single directions shuts down both.
    int hostHow = how == SO_SHUT_RD ? SHUT_RD : how == SO_SHUT_WR ? SHUT_WR : SHUT_RDWR;
    if (shutdown(socket, hostHow) != 0)
        return Fail(MapErrno(errno));
    return SO_SUCCESS;
}

s32 SOClose(s32 socket)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    auto it = s_Sockets.find(socket);
    if (!s_Started || it == s_Sockets.end())
        return Fail(SO_EBADF);
    // The host may reuse the number as soon as it is closed. Holding the mutex until the entry is
    // erased keeps SOSocket from storing a new socket under it in between.
    close(socket);
    s_Config.free(kBlockName, it->second, kSocketBlockSize);
    --s_HeldBlocks;
    s_Sockets.erase(it);
    return SO_SUCCESS;
}

s32 SOGetLastError()
{
    return t_LastError;
}

u16 SOHtoNs(u16 value)
{
    return htons(value);
}

// The address is written only on success, in the network byte order SOConnect expects.
s32 SOInetAtoN(const char* text, SOInAddr* addr)
{
    struct in_addr parsed;
    if (!text || !addr || inet_pton(AF_INET, text, &parsed) != 1)
        return 0;
    addr->addr = parsed.s_addr;
    return 1;
}

void SOTestFailStartup(s32 result)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_FailStartup = result;
}

void SOTestFailConnect(s32 result)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_FailConnect = result;
}

void SOTestHoldConnect(s32 polls)
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_HoldPolls = polls;
    s_HeldSocket = -1;
}

u32 SOTestGetHeldBlocks()
{
    std::lock_guard<std::mutex> guard(s_Mutex);
    return s_HeldBlocks;
}

void SOTestReset()
{
    // Must come before the lock, which SOCleanup takes itself, and before the hooks are cleared,
    // since the blocks go back through them.
    if (s_Started)
        SOCleanup();
    std::lock_guard<std::mutex> guard(s_Mutex);
    s_Config = SOLibraryConfig{nullptr, nullptr};
    s_FailStartup = 0;
    s_FailConnect = 0;
    s_HoldPolls = 0;
    s_HeldSocket = -1;
    s_HeldBlocks = 0;
}
