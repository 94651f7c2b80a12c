// Reads arbitrary bytes as a little-endian data blob: first as a "ResourceData" blob (id, name,
// flag, tick order), then as a mix of typed reads chosen by the blob's own bytes. Asserts are
// answered Continue: only crashes and reads out of bounds count as findings.
#include "Tools/Engine/Core/PlatformStream.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMath.h"

#include <cstdint>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_Initialized = []
    {
        SetAssertCaptureHook(ContinueQuietly);
        return true;
    }();
    (void)s_Initialized;
    if (size > 0x10000)
        return 0;
    // A copy of exactly the input's size, so a read past the end is seen by the sanitizer.
    std::vector<uint8_t> blob(data, data + size);
    const uint8_t* pBlob = blob.empty() ? nullptr : blob.data();
    {
        PlatformStream stream(pBlob, static_cast<u32>(blob.size()));
        ResourceID id;
        char name[37];
        int flag = 0;
        float order = 0.0f;
        stream.Get(&id, 1);
        stream.GetString(name, sizeof(name));
        stream.Get(&flag, 1);
        stream.Get(&order, 1);
    }
    PlatformStream stream(pBlob, static_cast<u32>(blob.size()));
    for (size_t i = 0; i < blob.size() && !stream.HasFailed(); ++i)
    {
        int ints[4];
        float floats[4];
        Vector vectors[2];
        Matrix matrix;
        ResourceID ids[2];
        char text[8];
        u32 count = 1 + (blob[i] >> 6);
        switch (blob[i] & 7)
        {
        case 0:
            stream.Get(ints, count);
            break;
        case 1:
            stream.Get(reinterpret_cast<unsigned int*>(ints), count);
            break;
        case 2:
            stream.Get(floats, count);
            break;
        case 3:
            stream.Get(vectors, count > 2 ? 2 : count);
            break;
        case 4:
            stream.Get(&matrix, 1);
            break;
        case 5:
            stream.Get(ids, count > 2 ? 2 : count);
            break;
        case 6:
            stream.GetString();
            break;
        default:
            stream.GetString(text, sizeof(text));
            break;
        }
    }
    return 0;
}
