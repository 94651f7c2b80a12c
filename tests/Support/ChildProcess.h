#pragma once
// Runs a piece of a test in a forked child (a fresh engine, as a real boot) and brings back a plain
// record it filled: the record is written whole through a pipe before the child exits.
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

/// `run(pRecord)` fills `size` bytes at `pRecord` in the child; false when the child could not report.
template <class Run> bool RunInChildProcess(void* pRecord, size_t size, Run run)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        run(pRecord);
        const char* pBytes = static_cast<const char*>(pRecord);
        size_t sent = 0;
        while (sent < size)
        {
            const ssize_t n = write(fds[1], pBytes + sent, size - sent);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        _exit(sent == size ? 0 : 1);
    }
    close(fds[1]);
    size_t got = 0;
    char* pBytes = static_cast<char*>(pRecord);
    while (got < size)
    {
        const ssize_t n = read(fds[0], pBytes + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == size && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
