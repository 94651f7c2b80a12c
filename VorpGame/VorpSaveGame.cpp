/*
 * Turns registry values under a prefix into a binary XML document and applies such a document back
 * to the registry. Both classes are thin shells over SaveRegistry and LoadRegistry, differing in
 * prefix, buffer size, log switch and treatment of unknown values. A save collects the handles,
 * adds a tag for each through AddValue, and builds the document in scratch memory before the
 * stream sees it. A load parses the whole document first, then finds or creates the value of each
 * tag and sets it with ApplyValue.
 */
#include "VorpGame/VorpSaveGame.h"

#include "Tools/Engine/Data/MemoryOutputStream.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Data/XMLBuilder.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// These two switches only turn on the line-by-line trace of values. Warnings about skipped values
// or a document that does not fit are printed regardless.
RegistryBool s_ShowSavingLoadingInfo("Debug", "ShowSavingLoadingInfo", false);
RegistryBool s_ShowSharedSavingLoadingInfo("Debug", "ShowSharedSavingLoadingInfo", false);

// Kept as an array, not a pointer, because FindOrCreate takes its length with sizeof: ten bytes
// less the terminator gives the nine characters to compare.
const char kSavePrefix[] = "SaveData\\";
const char kSharedPrefix[] = "\\Shared_Game_Data\\";
/// The longest full path a file may carry: the registry looks paths up in 256 bytes and would
/// cut a longer one into another value's name.
const size_t kMaxPathLength = Registry::PATH_SIZE - 1;

// Consulted only for paths the registry does not have; a value that exists is set under either
// policy.
enum UnknownKeyPolicy
{
    /// Unsigned ints under "SaveData\" are created; everything else the registry lacks is dropped.
    UnknownKeyPolicy_CreateSaveCounters,
    UnknownKeyPolicy_Drop,
};

/// 32-byte aligned, as the NAND streams require, from the heap "Engine".
char* AllocateBuffer(unsigned int size, void** ppAllocation)
{
    // The block is 32 bytes larger than asked, because aligning can move the start by up to 31.
    // The caller must keep `*ppAllocation`, the address VQmalloc gave, since that is the one to
    // free.
    AllocationScope heap("Engine", "VorpSaveGame");
    *ppAllocation = VQmalloc(size + 32, __FILE__, __LINE__);
    if (!*ppAllocation)
        return nullptr;
    uintptr_t address = reinterpret_cast<uintptr_t>(*ppAllocation);
    // An address with remainder 8 moves up by 24. The outer modulo turns the 32 of an already
    // aligned address into 0.
    char* pBuffer = static_cast<char*>(*ppAllocation) + ((32 - address % 32) % 32);
    std::memset(pBuffer, 0, size);
    return pBuffer;
}

// Used for the log text alone; both vector forms share one name.
const char* TagTypeName(IXMLReader& reader, void* pTag)
{
    if (reader.IsStringValueType(pTag))
        return "string";
    if (reader.IsIntValueType(pTag))
        return "int";
    if (reader.IsUnsignedIntValueType(pTag))
        return "unsigned int";
    if (reader.IsBOOLValueType(pTag))
        return "bool";
    if (reader.IsFloatValueType(pTag))
        return "float";
    if (reader.IsVectorValueType(pTag) || reader.IsVector3cValueType(pTag))
        return "vector";
    if (reader.IsMatrixValueType(pTag))
        return "matrix";
    return "unsupported";
}

/// Adds one "RegistryHandle" for the value; false when its path is too long to be a file's key.
bool AddValue(XMLBuilder& builder, void* pHandles, RegistryHandle* pHandle, bool showInfo)
{
    const char* pKey = pHandle->GetKeyName();
    const char* pValueName = pHandle->GetValueName();
    char path[Registry::PATH_SIZE];
    int length = std::snprintf(path, sizeof(path), "%s%s%s", pKey, RegistryHandle::GetSeparator(), pValueName);
    // snprintf returns the length the whole path needs, not what it wrote, so a cut path shows
    // here. With 256 bytes, 255 characters pass and 256 are refused. Checking before AddTag means
    // a skipped value leaves no tag behind.
    if (length < 0 || static_cast<size_t>(length) > kMaxPathLength)
    {
        StatusPrintf(SU_Engine, SI_Warning, "Save skips \"%s%s%s\": longer than %d characters\n", pKey,
                     RegistryHandle::GetSeparator(), pValueName, static_cast<int>(kMaxPathLength));
        return false;
    }
    void* pTag = builder.AddTag(pHandles, "RegistryHandle");
    builder.AddAttrib(pTag, "key", path);
    switch (pHandle->GetDataType())
    {
    case RegistryHandle::DataType_String:
    {
        const char* pText = nullptr;
        pHandle->GetValue(&pText);
        // A null string is saved as an empty one, so the two are the same after a load.
        builder.SetTagValue(pTag, pText ? pText : "");
        break;
    }
    case RegistryHandle::DataType_Int:
    {
        int value = 0;
        pHandle->GetValue(&value);
        builder.SetTagValue(pTag, &value, 1);
        break;
    }
    case RegistryHandle::DataType_UInt:
    {
        unsigned int value = 0;
        pHandle->GetValue(&value);
        builder.SetTagValue(pTag, &value, 1);
        break;
    }
    case RegistryHandle::DataType_Bool:
    {
        bool on = false;
        pHandle->GetValue(&on);
        // The builder takes its BOOL as an int, so the bool is widened to 0 or 1 rather than
        // passed by address.
        int value = on ? 1 : 0;
        builder.SetTagValueBOOL(pTag, &value, 1);
        break;
    }
    case RegistryHandle::DataType_Float:
    {
        float value = 0.0f;
        pHandle->GetValue(&value);
        builder.SetTagValue(pTag, &value, 1);
        break;
    }
    case RegistryHandle::DataType_Vector:
    {
        Vector value;
        pHandle->GetValue(&value);
        builder.SetTagValue(pTag, &value, 1);
        break;
    }
    case RegistryHandle::DataType_Matrix:
    {
        Matrix value;
        pHandle->GetValue(&value);
        builder.SetTagValue(pTag, &value, 1);
        break;
    }
    default:
        VQASSERT(false, "Unsupported registry key type: %s", pHandle->GetDataTypeName());
        break;
    }
    if (showInfo)
        StatusPrintf(SU_Engine, SI_Info, "Saved: [%s]\t%s\n", pHandle->GetDataTypeName(), path);
    return true;
}

int SaveRegistry(ISeekableOutputStream* pStream, const char* pPrefix, char* pBuffer, unsigned int bufferSize,
                 bool showInfo)
{
    if (!pStream || !pBuffer)
        return 0;
    // The builder, the handle list and the scratch block are working memory for this call, kept
    // apart from the lasting buffer, which AllocateBuffer takes from "Engine".
    AllocationScope heap("Overflow", "VorpSaveGame::SaveData");
    XMLBuilder builder;
    void* pRoot = builder.AddTag(nullptr, "SaveGame");
    void* pHandles = builder.AddTag(pRoot, "RegistryHandles");
    ContainerList<RegistryHandle*> handles;
    handles.Init(512, -1);
    Registry::Instance()->GetHandles(&handles, pPrefix);
    // The result of AddValue is ignored on purpose here: a path that is too long costs that one
    // value, not the save.
    for (int i = 0; i < handles.GetSize(); ++i)
        AddValue(builder, pHandles, handles[i], showInfo);

    // Written aside first: a document that does not fit must leave the buffer's last document,
    // which a load without a file applies again, as it was.
    char* pScratch = static_cast<char*>(VQmalloc(bufferSize, __FILE__, __LINE__));
    if (!pScratch)
        return 0;
    MemoryOutputStream scratch;
    // The scratch block is given exactly the size of the real buffer, so a document that fits here
    // fits there too.
    scratch.Initialize(pScratch, static_cast<int>(bufferSize));
    int written = builder.WriteBinaryXML(&scratch, ICompression::COMPLEVEL_NONE);
    // The document's real length, read before the stream is closed; only these bytes are passed
    // on.
    unsigned int length = scratch.Tell();
    int result = 0;
    if (written)
    {
        // Clears the old document before the new one goes in, and only once the new one is known
        // to fit. Without it, a 3000-byte document after one of 5000 bytes would be followed by
        // 2000 bytes of the old one.
        std::memset(pBuffer, 0, bufferSize);
        result = pStream->Write(pScratch, static_cast<int>(length)) ? 1 : 0;
    }
    else
    {
        // `result` stays 0 here, and the caller's stream has not been touched.
        StatusPrintf(SU_Engine, SI_Warning, "Save of \"%s\" does not fit its %u bytes, not saved\n", pPrefix,
                     bufferSize);
    }
    scratch.Close();
    VQfree(pScratch);
    return result;
}

/// Creates the unknown value when the policy allows it; null when the value is dropped.
RegistryHandle* FindOrCreate(IXMLReader& reader, void* pTag, const char* pPath, UnknownKeyPolicy policy, bool showInfo)
{
    Registry* pRegistry = Registry::Instance();
    if (RegistryHandle* pHandle = pRegistry->GetHandle(pPath, false))
        return pHandle;
    if (policy == UnknownKeyPolicy_Drop)
    {
        StatusPrintf(SU_Engine, SI_Warning, "Saved Key Discarded: \"%s\" Not Found!\n", pPath);
        return nullptr;
    }
    // Compares the first nine characters, backslash included and case sensitive:
    // "SaveData\Level\Coins" passes, "SaveDataOld\Coins" does not.
    if (std::strncmp(pPath, kSavePrefix, sizeof(kSavePrefix) - 1) != 0)
    {
        if (showInfo)
            StatusPrintf(SU_Engine, SI_Info, "Save Key Discarded: \"%s\" - Invalid Key Path!\n", pPath);
        return nullptr;
    }
    // The last backslash parts the key from the value name: "SaveData\Level\Coins" becomes key
    // "SaveData\Level" and name "Coins". A path that ends in the backslash has no name and is
    // refused.
    const char* pSeparator = std::strrchr(pPath, '\\');
    if (!reader.IsUnsignedIntValueType(pTag) || !pSeparator || !pSeparator[1])
    {
        if (showInfo)
            StatusPrintf(SU_Engine, SI_Info, "Saved Key Discarded: \"%s\" (%s) - Legacy Data\n", pPath,
                         TagTypeName(reader, pTag));
        return nullptr;
    }
    // Copies just the characters before the separator. They fit because LoadRegistry has already
    // turned away paths longer than kMaxPathLength.
    char key[Registry::PATH_SIZE];
    std::snprintf(key, sizeof(key), "%.*s", static_cast<int>(pSeparator - pPath), pPath);
    // The reference is the value's own from now on, like a registry file's values.
    RegistryHandle* pHandle = pRegistry->AllocHandle(key, pSeparator + 1);
    // Gives the new value an unsigned int to start from; it stays 0 if ApplyValue gets no number
    // out of the tag.
    pHandle->SetValue(0u);
    if (showInfo)
        StatusPrintf(SU_Engine, SI_Info, "Saved Key Created: \"%s\"\n", pPath);
    return pHandle;
}

/// Sets the value from the tag by the tag's type; a value the tag does not hold leaves it as it was.
void ApplyValue(IXMLReader& reader, void* pTag, RegistryHandle* pHandle)
{
    // The tag's type alone picks the branch and so the SetValue overload. The numeric branches
    // read into a local first and call SetValue only when the read succeeded.
    if (reader.IsStringValueType(pTag))
    {
        const char* pText = reader.GetTagValueString(pTag);
        pHandle->SetValue(pText ? pText : "");
    }
    else if (reader.IsIntValueType(pTag))
    {
        int value = 0;
        if (reader.GetTagValue(pTag, &value, 1))
            pHandle->SetValue(value);
    }
    else if (reader.IsUnsignedIntValueType(pTag))
    {
        unsigned int value = 0;
        if (reader.GetTagValue(pTag, &value, 1))
            pHandle->SetValue(value);
    }
    else if (reader.IsBOOLValueType(pTag))
    {
        int value = 0;
        // Read as an int, the form AddValue wrote; any nonzero number counts as true.
        if (reader.GetTagValueBOOL(pTag, &value, 1))
            pHandle->SetValue(value != 0);
    }
    else if (reader.IsFloatValueType(pTag))
    {
        float value = 0.0f;
        if (reader.GetTagValue(pTag, &value, 1))
            pHandle->SetValue(value);
    }
    else if (reader.IsVectorValueType(pTag) || reader.IsVector3cValueType(pTag))
    {
        // A three-float vector keeps the fourth float of the value it replaces.
        Vector value(0.0f, 0.0f, 0.0f, 0.0f);
        // With (1, 2, 3, 4) in the registry and a saved (5, 6, 7), the result is (5, 6, 7, 4). If
        // the value is not a vector yet, the fourth float is 0.
        if (pHandle->GetDataType() == RegistryHandle::DataType_Vector)
            pHandle->GetValue(&value);
        if (reader.GetTagValue(pTag, &value, 1))
            pHandle->SetValue(value);
    }
    else if (reader.IsMatrixValueType(pTag))
    {
        Matrix value;
        if (reader.GetTagValue(pTag, &value, 1))
            pHandle->SetValue(value);
    }
    else
    {
        VQASSERT(false, "Unsupported registry key type");
    }
}

int LoadRegistry(ISeekableInputStream* pStream, UnknownKeyPolicy policy, bool showInfo)
{
    // Every return of 0 comes before the first value is set, so a refused document leaves the
    // registry's values as they were. Once the loop runs the result is 1, even if some or all of
    // the tags were dropped.
    if (!pStream)
        return 0;
    AllocationScope heap("Overflow", "VorpSaveGame::LoadData");
    XMLBuilder builder;
    if (!builder.LoadFromBXML(pStream))
        return 0;
    void* pRoot = builder.GetRootTag();
    void* pHandles = pRoot ? builder.FindFirstChild(pRoot, "RegistryHandles") : nullptr;
    if (!pHandles)
        return 0;
    // Stays negative unless OpenChildSearch hands out a search, which is what the test before
    // CloseChildSearch relies on.
    int search = -1;
    for (void* pTag = builder.OpenChildSearch(pHandles, "RegistryHandle", &search); pTag;
         pTag = builder.GetNextChild(search))
    {
        unsigned long key = builder.FindFirstAttrib(pTag, "key");
        // The attribute must exist and be a string before its text is read; otherwise the path
        // stays null and the tag is skipped below.
        const char* pPath = key && builder.IsStringValueType(key) ? builder.GetAttribValueString(key) : nullptr;
        if (!pPath || !pPath[0])
        {
            StatusPrintf(SU_Engine, SI_Warning, "Saved value without a \"key\" skipped\n");
            continue;
        }
        // Must come before FindOrCreate, whose key buffer and registry lookup both work in 256
        // bytes. The message prints at most 64 characters of the path.
        if (std::strlen(pPath) > kMaxPathLength)
        {
            StatusPrintf(SU_Engine, SI_Warning, "Saved Key Discarded: \"%.64s...\" longer than %d characters\n", pPath,
                         static_cast<int>(kMaxPathLength));
            continue;
        }
        RegistryHandle* pHandle = FindOrCreate(builder, pTag, pPath, policy, showInfo);
        if (!pHandle)
            continue;
        ApplyValue(builder, pTag, pHandle);
        if (showInfo)
            StatusPrintf(SU_Engine, SI_Info, "Loaded: [%s]\t%s\n", pHandle->GetDataTypeName(), pPath);
    }
    // The `continue` statements above stay within the loop, so each way out of it passes here and
    // an opened search is closed.
    if (search >= 0)
        builder.CloseChildSearch(search);
    return 1;
}
} // namespace

VorpSaveGame::VorpSaveGame() : m_pAllocation(nullptr)
{
    // Two pointers into one block: m_pBuffer is the aligned address used for data, m_pAllocation
    // the one to free. If the allocation fails, the buffer is null with size 0 and SaveData
    // returns 0.
    m_pBuffer = AllocateBuffer(BUFFER_SIZE, &m_pAllocation);
    m_BufferSize = m_pBuffer ? BUFFER_SIZE : 0;
}

VorpSaveGame::~VorpSaveGame()
{
    // Frees the original address; m_pBuffer may lie up to 31 bytes inside the block and must not
    // be passed to VQfree.
    VQfree(m_pAllocation);
}

int VorpSaveGame::SaveData(ISeekableOutputStream* pStream)
{
    return SaveRegistry(pStream, kSavePrefix, m_pBuffer, m_BufferSize, s_ShowSavingLoadingInfo);
}

int VorpSaveGame::LoadData(ISeekableInputStream* pStream)
{
    return LoadRegistry(pStream, UnknownKeyPolicy_CreateSaveCounters, s_ShowSavingLoadingInfo);
}

VorpSharedGameData::VorpSharedGameData() : m_pAllocation(nullptr)
{
    // Same arrangement as VorpSaveGame, but BUFFER_SIZE is this class's own: 0x4000 is 16384 bytes
    // against the 131072 of the progress save.
    m_pBuffer = AllocateBuffer(BUFFER_SIZE, &m_pAllocation);
    m_BufferSize = m_pBuffer ? BUFFER_SIZE : 0;
}

VorpSharedGameData::~VorpSharedGameData()
{
    VQfree(m_pAllocation);
}

int VorpSharedGameData::SaveData(ISeekableOutputStream* pStream)
{
    return SaveRegistry(pStream, kSharedPrefix, m_pBuffer, m_BufferSize, s_ShowSharedSavingLoadingInfo);
}

int VorpSharedGameData::LoadData(ISeekableInputStream* pStream)
{
    // Nothing is created under this policy, so a shared value has to be in the registry before the
    // load to receive its saved content.
    return LoadRegistry(pStream, UnknownKeyPolicy_Drop, s_ShowSharedSavingLoadingInfo);
}
