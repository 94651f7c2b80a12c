// Parses arbitrary bytes as a VQ_INPUT script. A good script must come back sorted by frame with
// every value in its documented range; a bad one must name the file and a line.
#include "Platform/Console/WPAD.h"
#include "Platform/Console/WPADScript.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    // A copy of exactly the input's size, so a read past the end is seen by the sanitizer.
    std::vector<char> text(data, data + size);
    std::vector<WPADScriptLine> lines;
    std::string error;
    if (!WPADParseScript(text.data(), text.size(), "fuzz", &lines, &error))
    {
        if (error.compare(0, 5, "fuzz:") != 0 || !lines.empty())
            std::abort();
        return 0;
    }
    u32 frame = 0;
    for (const WPADScriptLine& line : lines)
    {
        if (line.m_Frame < frame || line.m_Channel < 0 || line.m_Channel >= WPAD_MAX_CONTROLLERS ||
            line.m_DevType > 255 || line.m_Error < WPAD_ERR_INVALID || line.m_Error > WPAD_ERR_NONE)
            std::abort();
        frame = line.m_Frame;
        const float values[] = {line.m_Pointer[0],    line.m_Pointer[1],    line.m_Acc[0],        line.m_Acc[1],
                                line.m_Acc[2],        line.m_NunchukAcc[0], line.m_NunchukAcc[1], line.m_NunchukAcc[2],
                                line.m_Stick[0],      line.m_Stick[1],      line.m_LeftStick[0],  line.m_LeftStick[1],
                                line.m_RightStick[0], line.m_RightStick[1], line.m_Triggers[0],   line.m_Triggers[1]};
        for (float value : values)
        {
            if (!std::isfinite(value) || std::fabs(value) > 8.0f)
                std::abort();
        }
    }
    return 0;
}
