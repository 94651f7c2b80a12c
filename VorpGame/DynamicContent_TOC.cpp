// The table of contents' bytes: read and written field by field, big-endian. The file lives in the
// console's user-writable memory, so what it says is checked before the store trusts it.
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/Status.h"
#include "VorpGame/DynamicContent.h"

#include <cstring>

namespace
{
// Field offsets of one 49-byte entry.
const int kOffsetField = 0;
const int kNameField = 4;
// The 37 bytes from 4 up to 41 are the name; the two 4-byte integers after it end the entry at
// byte 49.
const int kFileIndexField = 41;
const int kSizeField = 45;
} // namespace

// Positions are measured over the store's files laid end to end, so data may run from one file
// into the next, and an offset equal to FileSize passes. The end of the last file is the hard
// limit: there, offset 0 with size FileSize just fits, and offset 1 with that size does not.
bool DynamicContent::FitsInStore(int fileIndex, int offset, int size)
{
    if (fileIndex < 0 || fileIndex >= c_DynamicContentMaxFileCount || offset < 0 || offset > FileSize || size <= 0 ||
        size > FileSize)
        return false;
    // Widened before the multiplication, so a large index cannot overflow an int and slip under
    // the limit.
    const long long end = static_cast<long long>(fileIndex) * FileSize + offset + size;
    return end <= static_cast<long long>(c_DynamicContentMaxFileCount) * FileSize;
}

int DynamicContent::ReadTOCEntries(const u8* pBytes, u32 size, CustomAssetData* pEntries, int maxEntries)
{
    int count = 0;
    // An entry is read if all its bytes are present: 100 bytes hold two entries of 49, and the
    // last 2 bytes are ignored.
    for (u32 i = 0; i < TOCEntryCount && (i + 1) * TOCEntryBytes <= size && count < maxEntries; ++i)
    {
        const u8* p = pBytes + i * TOCEntryBytes;
        CustomAssetData entry;
        // WriteTOCEntry stores -1 in an unused slot; it reads back as a negative offset and ends
        // the list, so entries after a gap are not seen.
        entry.m_Offset = static_cast<int>(Endian::ReadBigU32(p + kOffsetField));
        if (entry.m_Offset < 0)
            break;
        entry.m_FileIndex = static_cast<int>(Endian::ReadBigU32(p + kFileIndexField));
        entry.m_Size = static_cast<int>(Endian::ReadBigU32(p + kSizeField));
        const void* pEnd = std::memchr(p + kNameField, 0, NameBytes);
        if (!pEnd)
        {
            StatusPrintf(SU_Engine, SI_Warning, "DynamicContent: entry %u of %s has no terminated name, dropped\n",
                         unsigned(i), GetTOCPath());
            continue;
        }
        // Strips the padding WriteTOCEntry adds: the name "ab" is stored as two letters, 34 spaces
        // and a zero, so the length goes from 36 to 2.
        size_t length = static_cast<const u8*>(pEnd) - (p + kNameField);
        while (length > 0 && p[kNameField + length - 1] == ' ')
            --length;
        std::memcpy(entry.m_Name, p + kNameField, length);
        entry.m_Name[length] = 0;
        if (!FitsInStore(entry.m_FileIndex, entry.m_Offset, entry.m_Size))
        {
            StatusPrintf(SU_Engine, SI_Warning,
                         "DynamicContent: entry %s (file %d, offset %d, size %d) lies outside the store, dropped\n",
                         entry.m_Name, entry.m_FileIndex, entry.m_Offset, entry.m_Size);
            continue;
        }
        bool repeated = false;
        // The search covers the entries kept so far, so the first of a name wins. Dropped entries
        // leave no hole in pEntries, whose indexes can therefore differ from the slots in the
        // file.
        for (int k = 0; k < count && !repeated; ++k)
            repeated = std::strcmp(pEntries[k].m_Name, entry.m_Name) == 0;
        if (repeated)
        {
            StatusPrintf(SU_Engine, SI_Warning, "DynamicContent: entry %s appears twice, the second dropped\n",
                         entry.m_Name);
            continue;
        }
        pEntries[count++] = entry;
    }
    return count;
}

void DynamicContent::WriteTOCEntry(const CustomAssetData* pEntry, u8* pOut)
{
    Endian::WriteBigU32(pOut + kOffsetField, static_cast<u32>(pEntry ? pEntry->m_Offset : -1));
    std::memset(pOut + kNameField, ' ', NameBytes - 1);
    pOut[kNameField + NameBytes - 1] = 0;
    if (pEntry)
    {
        // Bounded so that a long name is cut and the final zero survives; the name's own
        // terminator is not copied, so spaces follow a short name.
        size_t length = strnlen(pEntry->m_Name, NameBytes - 1);
        std::memcpy(pOut + kNameField, pEntry->m_Name, length);
    }
    Endian::WriteBigU32(pOut + kFileIndexField, static_cast<u32>(pEntry ? pEntry->m_FileIndex : -1));
    Endian::WriteBigU32(pOut + kSizeField, static_cast<u32>(pEntry ? pEntry->m_Size : -1));
}
