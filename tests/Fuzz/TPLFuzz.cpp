// Reads arbitrary bytes as a texture-palette file the way the home-button menu does: the header's
// size is checked against what was read, then the file is bound and each texture looked up, as the
// menu's ban icon and the save banner's pictures are.
#include "Platform/Console/TPL.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    std::vector<uint8_t> file(data, data + size);
    const u32 claimed = TPLGetFileSize(file.data(), static_cast<u32>(size));
    if (claimed == 0 || claimed > size)
        return 0;
    TPLPalette* pal = reinterpret_cast<TPLPalette*>(file.data());
    if (!TPLBind(pal))
        return 0;
    for (u32 id = 0; id < 8; ++id)
    {
        GXTexObj obj;
        if (!TPLGetGXTexObjFromPalette(pal, &obj, id))
            break;
        // An image's texels, as the save banner copies them, lie inside the file.
        u32 bytes = 0;
        const u8* texels = static_cast<const u8*>(TPLGetImageData(pal, id, &bytes));
        if (!texels || texels < file.data() || texels + bytes > file.data() + file.size())
            __builtin_trap();
    }
    return 0;
}
