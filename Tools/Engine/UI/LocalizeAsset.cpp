/*
 * Loads a table of translated texts and offers it to the StringTranslator while bound. The stream
 * holds a big-endian 32-bit byte count, then entries of a zero-ended key and a text of two-byte
 * units ended by a zero unit. Init reads the table into one buffer and the hash maps each key to
 * its text inside that buffer, so texts from GetString last only until Uninit or destruction.
 */
#include "Tools/Engine/UI/LocalizeAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/UI/StringTranslator.h"

#include <cstring>

Resource::DefaultSerializer<LocalizeAsset> LocalizeAsset::s_Serializer("LocalizeAsset");

VQ_DEFINE_RESOURCE_TYPE(LocalizeAsset, "LocalizeAsset", "Asset", &LocalizeAsset::s_Serializer)

LocalizeAsset::LocalizeAsset() : m_DataBuffer(nullptr) {}

LocalizeAsset::~LocalizeAsset()
{
    VQfree(m_DataBuffer);
}

void LocalizeAsset::Init(ObjectSerializer* pSerializer)
{
    AllocationScope scope(MemoryManager::Instance().GetCurrentHeap()->GetHeapID(), "LocalizeAsset");
    // Capacity 0 marks a hash not yet set up; GetString and GetNumStrings use the same test.
    if (m_StringsHash.GetCapacity() == 0)
        m_StringsHash.Init(100, -1, 1.0f);
    IInputStream* pStream = pSerializer ? pSerializer->GetInputStream() : nullptr;
    if (!pStream)
        return;
    unsigned char countBytes[4] = {};
    pStream->Read(countBytes, 4);
    if (pStream->GetLastNumBytesRead() != 4)
    {
        VQASSERT(FALSE, "LocalizeAsset %s: the byte count is missing", GetName());
        return;
    }
    const unsigned int count = Endian::ReadBigU32(countBytes);
    // The length includes the four count bytes: a 100-byte asset may announce at most 96. Testing
    // for less than 4 first keeps the subtraction from going negative and becoming a huge unsigned
    // limit.
    const int length = pStream->GetLength();
    // The count comes from the file: it must fit what the asset's stream holds after it.
    if (length < 4 || count > static_cast<unsigned int>(length - 4))
    {
        VQASSERT(FALSE, "LocalizeAsset %s: byte count %u does not fit the asset's %d bytes", GetName(), count, length);
        return;
    }
    // An empty table is valid and raises no assert.
    if (count == 0)
        return;
    const int size = static_cast<int>(count);
    m_DataBuffer = static_cast<char*>(VQmalloc(count, __FILE__, __LINE__));
    if (!m_DataBuffer)
        return;
    pStream->Read(m_DataBuffer, size);
    if (pStream->GetLastNumBytesRead() != size)
    {
        VQASSERT(FALSE, "LocalizeAsset %s: the table is cut short", GetName());
        VQfree(m_DataBuffer);
        m_DataBuffer = nullptr;
        return;
    }

    // Every key and text must end inside the N bytes: the walk never reads past them.
    int position = 0;
    while (position < size)
    {
        const char* pKey = m_DataBuffer + position;
        const void* pKeyEnd = std::memchr(pKey, 0, static_cast<size_t>(size - position));
        // With the six bytes 'A', 0, 0, 'H', 0, 0 the key ends at 1 and the text starts at 2. The
        // unit at 2 is not zero, the one at 4 is, so the next entry would start at 6. An unended
        // key sets text to size, which skips the loop and fails the test below.
        int text = pKeyEnd ? static_cast<int>(static_cast<const char*>(pKeyEnd) - m_DataBuffer) + 1 : size;
        while (text + 1 < size && (m_DataBuffer[text] != 0 || m_DataBuffer[text + 1] != 0))
            text += 2;
        if (!pKeyEnd || text + 1 >= size)
        {
            VQASSERT(FALSE, "LocalizeAsset %s: the last entry (key \"%.*s\") is not ended within the table's %d bytes",
                     GetName(), static_cast<int>(pKeyEnd ? std::strlen(pKey) : size - position), pKey, size);
            // Entries added before the broken one stay usable.
            break;
        }
        const int textStart = static_cast<int>(static_cast<const char*>(pKeyEnd) - m_DataBuffer) + 1;
        m_StringsHash.Add(pKey, static_cast<const void*>(m_DataBuffer + textStart));
        position = text + 2;
    }
}

void LocalizeAsset::Uninit()
{
    StatusPrintf(SU_Engine, SI_Info, "LocalizeAsset::Unload - %s\n", GetName());
    VQfree(m_DataBuffer);
    // Nulled so that the destructor does not free the buffer a second time.
    m_DataBuffer = nullptr;
    m_StringsHash.UnInit();
    Asset::Uninit();
}

void LocalizeAsset::Bind()
{
    StringTranslator::Instance()->AddLocalizeAsset(this);
}

void LocalizeAsset::Unbind()
{
    StringTranslator::Instance()->RemoveLocalizeAsset(this);
}

const void* LocalizeAsset::GetString(const char* pKey) const
{
    const void* pText = nullptr;
    // Covers a lookup made before Init has set up the hash.
    if (!pKey || m_StringsHash.GetCapacity() == 0)
        return nullptr;
    m_StringsHash.Get(pKey, &pText);
    return pText;
}

int LocalizeAsset::GetNumStrings() const
{
    return m_StringsHash.GetCapacity() == 0 ? 0 : m_StringsHash.GetSize();
}
