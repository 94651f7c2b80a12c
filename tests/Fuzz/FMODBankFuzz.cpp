// Opens arbitrary bytes as an audio kit bank from memory, plays every sub-sound with loops and
// mixes a little: the bank reader's offsets must hold for the decoder and the mixer.
#include "Platform/FMOD/FMOD.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FMOD::System* system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK)
        return 0;
    system->init(4, FMOD_INIT_NORMAL, nullptr);
    FMOD_CREATESOUNDEXINFO exinfo{};
    exinfo.cbsize = 112;
    exinfo.length = unsigned(size);
    FMOD::Sound* bank = nullptr;
    if (size > 0 && system->createSound(reinterpret_cast<const char*>(data), FMOD_OPENMEMORY | FMOD_LOOP_BIDI, &exinfo,
                                        &bank) == FMOD_OK)
    {
        int count = 0;
        bank->getNumSubSounds(&count);
        for (int i = 0; i < count && i < 4; ++i)
        {
            FMOD::Sound* sub = nullptr;
            FMOD::Channel* channel = nullptr;
            bank->getSubSound(i, &sub);
            if (system->playSound(FMOD_CHANNEL_FREE, sub, false, &channel) == FMOD_OK)
            {
                channel->setLoopCount(3);
                channel->setFrequency(96000.0f);
            }
        }
        FMOD_Host_AdvanceClock(system, 0.01f);
        system->update();
    }
    system->release();
    return 0;
}
