#pragma once
// The console's sound on the host's default audio device: the mixer hands over every block it mixes
// (the same frames the WAV capture gets) and SDL's audio thread plays them in order. The device
// starts once a little is queued; when the game falls behind the device plays silence and waits for
// that little again, so the sound keeps in step with the picture instead of lagging more and more.
#include "Platform/Console/HostAllocator.h"

#include <SDL.h>

#include <cstdint>
#include <mutex>

class HostSpeakers
{
public:
    /// Opens the default device (48 kHz, 16-bit stereo; SDL converts when the device differs).
    /// Needs SDL's audio subsystem. False, with the reason on stderr, when there is no device.
    bool Open();
    /// Stops the device; what is still queued is not played.
    void Close();
    /// Queues interleaved stereo frames at 48 kHz. Any thread.
    void Write(const int16_t* pSamples, uint32_t frames);

private:
    static void SDLCALL Callback(void* pUser, Uint8* pStream, int bytes);
    void Fill(int16_t* pOut, uint32_t frames);

    std::mutex m_Lock;
    SDL_AudioDeviceID m_Device = 0;
    /// Queued frames, interleaved; m_Read is the first unplayed sample.
    HostVector<int16_t> m_Queue;
    size_t m_Read = 0;
    bool m_Playing = false;
    uint64_t m_Dropped = 0;
};
