// Feeds the key-binding loader what a disc could hold. The first byte chooses the path: 0 one
// binding text in file mode, 1 one text in command mode, anything else a whole key-binding document.
// Asserts are answered Continue: only crashes, hangs, leaks and reads out of bounds count.
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Input/CoreActionMaps.h"
#include "Tools/Engine/Input/KeyMappings.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    MemoryManager::Instance().Init(nullptr, 0);
    // The core actions are registered during static initialisation; this keeps them linked.
    g_KeyMap_UI_Accept.GetEventName();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0x10000)
        return 0;
    KeyMappings* pMappings = KeyMappings::Instance();
    std::vector<char> bytes(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);
    if (data[0] <= 1)
    {
        // Command actions are kept for the run: stop making new ones once there are many.
        if (data[0] == 1 && pMappings->GetNumCommands() >= 256)
            return 0;
        bytes.push_back('\0');
        pMappings->BindInput(bytes.data(), data[0] == 0 ? 1 : 0);
        return 0;
    }
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    pMappings->LoadFromStream(&stream);
    return 0;
}
