// Loads arbitrary bytes into the editable builder; a document that loads is written back, loaded
// again and written once more, which must give the same bytes. Asserts are answered Continue: only
// crashes, hangs, reads out of bounds and a changed second write count as findings.
#include "Tools/Engine/Data/MemoryInputStream.h"
#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

/// Writes the builder into `out`; the size written, or -1.
int Write(XMLBuilder& builder, std::vector<char>& out)
{
    MemoryOutputStream stream;
    stream.Initialize(out.data(), static_cast<int>(out.size()));
    if (!builder.WriteBinaryXML(&stream, ICompression::COMPLEVEL_NONE))
        return -1;
    return static_cast<int>(stream.Tell());
}

void WalkPaths(XMLBuilder& builder, void* pTag, int depth)
{
    char path[96];
    builder.GetTagPath(pTag, path, depth % 2 ? 40 : static_cast<int>(sizeof(path)));
    int searchID = -1;
    for (unsigned long a = builder.OpenAttribSearch(pTag, nullptr, &searchID); a; a = builder.GetNextAttrib(searchID))
        builder.GetAttribPath(pTag, a, path, sizeof(path));
    builder.CloseAttribSearch(searchID);
    for (int i = 0; i < builder.GetChildNum(pTag); ++i)
        WalkPaths(builder, static_cast<XMLBuilder::XMLBuilderTag*>(pTag)->m_pChildren[i], depth + 1);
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
    if (size == 0 || size > 0x100000)
        return 0;
    std::vector<char> bytes(data, data + size);
    MemoryInputStream stream;
    stream.Initialize(bytes.data(), static_cast<int>(bytes.size()));
    XMLBuilder builder;
    if (!builder.LoadFromBXML(&stream) || !builder.GetRootTag())
        return 0;
    WalkPaths(builder, builder.GetRootTag(), 0);

    // A loaded document holds no more than the input described, so four times its size plus the
    // record growth of old versions is room enough.
    std::vector<char> first(size * 4 + 4096);
    int firstSize = Write(builder, first);
    if (firstSize < 0)
        std::abort();
    XMLBuilder again;
    MemoryInputStream written;
    written.Initialize(first.data(), firstSize);
    if (!again.LoadFromBXML(&written))
        std::abort();
    std::vector<char> second(first.size());
    if (Write(again, second) != firstSize ||
        std::memcmp(first.data(), second.data(), static_cast<size_t>(firstSize)) != 0)
        std::abort();
    return 0;
}
