// Reads arbitrary bytes as the player-content store's table of contents: every entry kept must lie
// inside the store with a terminated name, and the entries written back read the same again.
#include "VorpGame/DynamicContent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Runs a read, check, write and read-again cycle on one table. Entries from the first read are
// checked and written to slots of a fresh full-size table, and the second read must return the
// same count and fields. A broken expectation ends in abort, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > DynamicContent::TOCFileSize)
        return 0;
    std::vector<u8> file(data, data + size);
    CustomAssetData entries[DynamicContent::TOCEntryCount];
    const int count = DynamicContent::ReadTOCEntries(file.data(), static_cast<u32>(file.size()), entries,
                                                     DynamicContent::TOCEntryCount);
    std::vector<u8> rewritten(DynamicContent::TOCFileSize, 0);
    for (int i = 0; i < DynamicContent::TOCEntryCount; ++i)
    {
        // The test of i against count comes first, so entries beyond those the reader returned are
        // not examined. Finding a terminator within NameBytes also bounds the strcmp further down.
        if (i < count &&
            (!DynamicContent::FitsInStore(entries[i].m_FileIndex, entries[i].m_Offset, entries[i].m_Size) ||
             !std::memchr(entries[i].m_Name, 0, DynamicContent::NameBytes)))
            std::abort();
        // Slots from count onwards are written from a null entry: with a count of 2, slots 0 and 1
        // carry entries and the others take the null form.
        DynamicContent::WriteTOCEntry(i < count ? &entries[i] : nullptr, &rewritten[i * DynamicContent::TOCEntryBytes]);
    }
    CustomAssetData again[DynamicContent::TOCEntryCount];
    const int countAgain = DynamicContent::ReadTOCEntries(rewritten.data(), static_cast<u32>(rewritten.size()), again,
                                                          DynamicContent::TOCEntryCount);
    if (countAgain != count)
        std::abort();
    for (int i = 0; i < count; ++i)
        if (std::strcmp(again[i].m_Name, entries[i].m_Name) != 0 || again[i].m_Offset != entries[i].m_Offset ||
            again[i].m_FileIndex != entries[i].m_FileIndex || again[i].m_Size != entries[i].m_Size)
            std::abort();
    return 0;
}
