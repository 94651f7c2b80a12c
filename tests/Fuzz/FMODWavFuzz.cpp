// Reads arbitrary bytes as a RIFF/WAVE image (and as a bank header seen through a short window,
// as a stream's first read is) and decodes every sub-sound it accepts.
#include "Platform/FMOD/FMODBank.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t available : {size, size / 2})
    {
        FMODBankInfo info;
        if (!FMODBank_Parse(data, available, size, &info))
            continue;
        for (uint32_t i = 0; i < info.count; ++i)
        {
            FMODBankSubSound sub;
            if (!FMODBank_GetSubSound(data, available, size, info, i, &sub))
                continue;
            std::vector<int16_t> samples(size_t(sub.frames) * sub.channels);
            FMODBank_Decode(sub, data + sub.dataOffset, sub.frames, samples.data());
        }
    }
    return 0;
}
