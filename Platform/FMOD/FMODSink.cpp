#include "Platform/FMOD/FMODInternal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace FMODKit
{
namespace
{
class NullSink : public Sink
{
public:
    void Write(const int16_t*, uint32_t) override {}
};

// Writes through plain file descriptors so the C library allocates no buffer outside the hooks.
// The header's sizes are rewritten after each write, so a run killed at any point leaves a valid file.
class WavSink : public Sink
{
public:
    WavSink(int fd, uint64_t frames) : m_Fd(fd), m_Frames(frames) { WriteHeader(); }
    ~WavSink() override { close(m_Fd); }

    void Write(const int16_t* samples, uint32_t frames) override
    {
        uint8_t bytes[4096];
        size_t count = size_t(frames) * 2;
        for (size_t done = 0; done < count;)
        {
            size_t n = count - done < sizeof(bytes) / 2 ? count - done : sizeof(bytes) / 2;
            for (size_t i = 0; i < n; ++i)
            {
                uint16_t v = uint16_t(samples[done + i]);
                bytes[i * 2] = uint8_t(v);
                bytes[i * 2 + 1] = uint8_t(v >> 8);
            }
            WriteAll(bytes, n * 2, 44 + m_Frames * 4 + done * 2);
            done += n;
        }
        m_Frames += frames;
        WriteHeader();
    }

private:
    void WriteHeader()
    {
        uint8_t header[44];
        uint64_t max = (0xFFFFFFFFull - 36) / 4;
        FMODBank_WavHeader(header, 2, kOutputRate, uint32_t(m_Frames < max ? m_Frames : max));
        WriteAll(header, sizeof(header), 0);
    }

    void WriteAll(const uint8_t* bytes, size_t size, uint64_t offset)
    {
        while (size > 0)
        {
            ssize_t n = pwrite(m_Fd, bytes, size, off_t(offset));
            if (n <= 0)
                return; // a full disc loses the capture, never the game
            bytes += n;
            size -= size_t(n);
            offset += uint64_t(n);
        }
    }

    int m_Fd;
    uint64_t m_Frames = 0;
};

class MemorySink : public Sink
{
public:
    void Write(const int16_t* samples, uint32_t frames) override
    {
        m_Samples.insert(m_Samples.end(), samples, samples + size_t(frames) * 2);
    }
    Vector<int16_t> m_Samples;
};
} // namespace

Sink* CreateNullSink()
{
    return New<NullSink>();
}

Sink* CreateWavSink(const char* path)
{
    // The game restarts the kit once: the console's output runs on, so a capture this process
    // started and that still exists goes on after the frames it holds instead of starting over.
    static char s_LastPath[4096];
    uint64_t frames = 0;
    int fd = -1;
    if (std::strcmp(s_LastPath, path) == 0)
    {
        fd = open(path, O_WRONLY | O_CLOEXEC);
        const off_t size = fd >= 0 ? lseek(fd, 0, SEEK_END) : -1;
        if (size >= 44)
            frames = uint64_t(size - 44) / 4;
    }
    if (fd < 0)
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0 && std::strlen(path) < sizeof(s_LastPath))
        std::strcpy(s_LastPath, path);
    if (fd < 0)
    {
        std::fprintf(stderr, "audio: cannot write the sound capture '%s': %s\n", path, std::strerror(errno));
        return nullptr;
    }
    Sink* sink = New<WavSink>(fd, frames);
    if (sink == nullptr)
        close(fd);
    return sink;
}

Sink* CreateMemorySink()
{
    return New<MemorySink>();
}

bool GetMemorySinkSamples(Sink* sink, const int16_t** samples, uint64_t* frames)
{
    MemorySink* memory = dynamic_cast<MemorySink*>(sink);
    *samples = memory ? memory->m_Samples.data() : nullptr;
    *frames = memory ? memory->m_Samples.size() / 2 : 0;
    return memory != nullptr;
}
} // namespace FMODKit
