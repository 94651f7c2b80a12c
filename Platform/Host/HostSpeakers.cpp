#include "Platform/Host/HostSpeakers.h"

#include "Platform/Console/HostThread.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int kRate = 48000;
// SDL's own buffer, in frames: about 21 ms.
constexpr Uint16 kDeviceFrames = 1024;
// Queued before the device plays (again): two device buffers, about 43 ms.
constexpr size_t kStartFrames = 2 * kDeviceFrames;
// More than this queued means the device runs slower than the game's clock; the oldest frames go.
constexpr size_t kMaxFrames = kRate / 2;
} // namespace

bool HostSpeakers::Open()
{
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof(want));
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    want.callback = &HostSpeakers::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_Device == 0)
    {
        std::fprintf(stderr, "window: no sound, the audio device did not open: %s\n", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(m_Device, 0);
    return true;
}

void HostSpeakers::Close()
{
    if (m_Device != 0)
        SDL_CloseAudioDevice(m_Device);
    m_Device = 0;
    if (m_Dropped != 0)
        std::fprintf(stderr, "window: the audio device fell behind; %llu frames were dropped\n",
                     static_cast<unsigned long long>(m_Dropped));
}

void HostSpeakers::Write(const int16_t* pSamples, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Played samples go now and then, so the queue holds at most about kMaxFrames of them.
    if (m_Read >= kMaxFrames * 2)
    {
        m_Queue.erase(m_Queue.begin(), m_Queue.begin() + static_cast<std::ptrdiff_t>(m_Read));
        m_Read = 0;
    }
    m_Queue.insert(m_Queue.end(), pSamples, pSamples + size_t(frames) * 2);
    const size_t queued = (m_Queue.size() - m_Read) / 2;
    if (queued > kMaxFrames)
    {
        m_Dropped += queued - kMaxFrames;
        m_Read += (queued - kMaxFrames) * 2;
    }
}

void SDLCALL HostSpeakers::Callback(void* pUser, Uint8* pStream, int bytes)
{
    // SDL's audio thread: whatever it allocates is the host's.
    VQHostMarkThread();
    static_cast<HostSpeakers*>(pUser)->Fill(reinterpret_cast<int16_t*>(pStream), static_cast<uint32_t>(bytes) / 4);
}

void HostSpeakers::Fill(int16_t* pOut, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const size_t queued = (m_Queue.size() - m_Read) / 2;
    if (!m_Playing && queued >= kStartFrames)
        m_Playing = true;
    size_t take = m_Playing ? (queued < frames ? queued : frames) : 0;
    if (take != 0)
        std::memcpy(pOut, m_Queue.data() + m_Read, take * 4);
    m_Read += take * 2;
    if (take < frames)
    {
        // The game is late: silence until enough is queued again.
        std::memset(pOut + take * 2, 0, (frames - take) * 4);
        m_Playing = false;
    }
    if (m_Read == m_Queue.size())
    {
        m_Queue.clear();
        m_Read = 0;
    }
}
