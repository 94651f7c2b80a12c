/*
 * Turns the registry document into an array of heap descriptions and passes it to
 * MemoryManager::Init. The root key leads to the platform's key, whose sub-keys are read one by
 * one into two lists, one of heaps and one shared by the values of all heaps. Lookups start from
 * the reader's current tag, so the helpers move that tag down to search and put it back before
 * returning. Init runs even when nothing was loaded, with a null array and a count of 0.
 */
#include "Tools/Engine/Data/MemoryRegistry.h"

#include "Tools/Engine/Data/ObjectData.h"
#include "Tools/Engine/Data/XMLReader.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Wii/WiiFileInputStream.h"

#include <cstring>

namespace
{
const char* GetString(IXMLReader* pReader, const char* pName)
{
    void* hTag = ObjectData::FindObject(pReader, pName, "System.String", 0);
    return hTag ? pReader->GetTagValueString(hTag) : nullptr;
}

/// The key of the reader's current element's "Keys" list named `pName`, or null.
void* FindKey(IXMLReader* pReader, const char* pName)
{
    void* hParent = pReader->GetCurrentTag();
    void* hKeys = ObjectData::FindObject(pReader, "Keys", nullptr, 0);
    void* hFound = nullptr;
    for (int i = 0; hKeys && !hFound; ++i)
    {
        // Set again on each pass, because reading the key's name left the current tag on the key.
        pReader->SetCurrentTag(hKeys);
        void* hKey = ObjectData::FindObject(pReader, nullptr, nullptr, i);
        if (!hKey)
            break;
        pReader->SetCurrentTag(hKey);
        const char* pKeyName = GetString(pReader, "Name");
        if (pKeyName && std::strcmp(pKeyName, pName) == 0)
            hFound = hKey;
    }
    pReader->SetCurrentTag(hParent);
    return hFound;
}

/// Appends the values of the heap key that is the reader's current element.
void ReadHeapValues(IXMLReader* pReader, ContainerList<MemoryRegistryValue>* pValues)
{
    void* hKey = pReader->GetCurrentTag();
    void* hValues = ObjectData::FindObject(pReader, "Values", nullptr, 0);
    for (int i = 0; hValues; ++i)
    {
        pReader->SetCurrentTag(hValues);
        void* hValue = ObjectData::FindObject(pReader, nullptr, nullptr, i);
        if (!hValue)
            break;
        pReader->SetCurrentTag(hValue);
        MemoryRegistryValue value = {GetString(pReader, "Name"), 0, nullptr};
        // A value without a name is left out, but the index still moves on to the next one.
        if (!value.m_pName)
            continue;
        // "Data" is looked up once as an integer and once as a string. An entry has one type, so
        // the other field keeps its default, 0 or null.
        void* hInt = ObjectData::FindObject(pReader, "Data", "System.Int32", 0);
        if (hInt)
            pReader->GetTagValue(hInt, &value.m_IntData, 1);
        value.m_pStringData = GetString(pReader, "Data");
        pValues->Add(value);
    }
    pReader->SetCurrentTag(hKey);
}
} // namespace

void LoadMemoryRegistry(MemoryManager& manager)
{
    FileInputStream stream;
    int result = stream.Open("Memory.registry");
    VQASSERT(result, "Unable to load Memory.registry");
    LoadMemoryRegistry(manager, result ? &stream : nullptr);
    stream.Close();
}

void LoadMemoryRegistry(MemoryManager& manager, IInputStream* pStream)
{
    XMLReader reader;
    ContainerList<MemoryRegistryHeap> heaps(MemoryManager::MAX_HEAPS, -1);
    ContainerList<MemoryRegistryValue> values(64, -1);
    ContainerList<int> firstValues(MemoryManager::MAX_HEAPS, -1);

    if (pStream && reader.LoadFromBXML(pStream) == 1)
    {
        // Called for its effect on the reader: the lookup below needs a current tag, and nothing
        // else here sets one.
        reader.GetRootTag();
        void* hRootKey = ObjectData::FindObject(&reader, nullptr, "RootKey", 0);
        if (!hRootKey)
            hRootKey = ObjectData::FindObject(&reader, "RootKey", nullptr, 0);
        void* hPlatform = nullptr;
        if (hRootKey)
        {
            reader.SetCurrentTag(hRootKey);
            hPlatform = FindKey(&reader, "Wii");
        }
        bool found = hPlatform != nullptr;
        VQASSERT(found, "Could not find heaps in Memory.registry for this platform");

        reader.SetCurrentTag(hPlatform);
        void* hKeys = hPlatform ? ObjectData::FindObject(&reader, "Keys", nullptr, 0) : nullptr;
        for (int i = 0; hKeys; ++i)
        {
            reader.SetCurrentTag(hKeys);
            void* hHeap = ObjectData::FindObject(&reader, nullptr, nullptr, i);
            if (!hHeap)
                break;
            reader.SetCurrentTag(hHeap);
            MemoryRegistryHeap heap = {GetString(&reader, "Name"), nullptr, 0};
            // Remembers an index rather than a pointer, as the list is still growing. Heaps with
            // 3, 0 and 2 values get the starts 0, 3 and 3.
            firstValues.Add(values.GetSize());
            ReadHeapValues(&reader, &values);
            heap.m_NumValues = static_cast<unsigned int>(values.GetSize() - firstValues[firstValues.GetSize() - 1]);
            heaps.Add(heap);
        }
    }

    // The value list has stopped growing: point each heap at its values now.
    for (int i = 0; i < heaps.GetSize(); ++i)
        heaps[i].m_pValues = heaps[i].m_NumValues ? values.GetAsPointer(firstValues[i]) : nullptr;
    // The arrays belong to the local lists, so the pointers are valid only until this function
    // returns.
    manager.Init(heaps.GetSize() ? heaps.GetAsPointer(0) : nullptr, static_cast<unsigned int>(heaps.GetSize()));
}
