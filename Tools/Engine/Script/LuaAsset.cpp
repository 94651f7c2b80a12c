/*
 * Loads a length-prefixed script chunk from an asset's stream and registers it with the Lua system
 * under the asset's resource handle. Init goes through the static loader, which checks the size,
 * reads the chunk into a temporary buffer and reports failure as false; Init drops that result.
 * Unbind looks up the same resource ID to unload the chunk.
 */
#include "Tools/Engine/Script/LuaAsset.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/Stream.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Endian.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Script/LuaSystem.h"

#include <cstring>

Resource::DefaultSerializer<LuaAsset> LuaAsset::s_Serializer("LuaAsset");

VQ_DEFINE_RESOURCE_TYPE(LuaAsset, "LuaAsset", "Asset", &LuaAsset::s_Serializer)

bool LuaAsset::LoadChunkFrom(Asset* pAsset, ObjectSerializer* pSerializer, const char* pTag)
{
    AllocationScope scope(MemoryManager::Instance().GetCurrentHeap()->GetHeapID(), pTag);
    IInputStream* pStream = pSerializer ? pSerializer->GetInputStream() : nullptr;
    if (!pStream)
        return false;
    unsigned char sizeBytes[4] = {};
    pStream->Read(sizeBytes, 4);
    if (pStream->GetLastNumBytesRead() != 4)
    {
        VQASSERT(FALSE, "%s %s: the chunk size is missing", pTag, pAsset->GetName());
        return false;
    }
    const int size = static_cast<int>(Endian::ReadBigU32(sizeBytes));
    // A negative length skips the upper bound below, leaving the read count to catch a short
    // chunk. With a length of 260, a size of 256 passes and 257 is refused.
    const int length = pStream->GetLength();
    // The size comes from the file: it must fit what the asset's stream holds after it.
    if (size < 0 || (length >= 0 && size > length - 4))
    {
        VQASSERT(FALSE, "%s %s: chunk size %d does not fit the asset's %d bytes", pTag, pAsset->GetName(), size,
                 length);
        return false;
    }
    // An empty chunk still gets one byte, so it reaches LoadChunk with a valid pointer and size 0.
    char* pBytes = static_cast<char*>(VQmalloc(static_cast<unsigned long>(size > 0 ? size : 1), __FILE__, __LINE__));
    if (!pBytes)
        return false;
    if (size > 0)
        pStream->Read(pBytes, size);
    bool loaded = false;
    // For an empty chunk nothing was read after the header, so the last count is still 4 and must
    // not be compared.
    if (size > 0 && pStream->GetLastNumBytesRead() != size)
        VQASSERT(FALSE, "%s %s: the chunk is cut short", pTag, pAsset->GetName());
    else
    {
        ResourceHandleScope handle(pAsset->GetResourceID());
        // Chunks the tools push come from outside any package: source only.
        const bool fromPackage = pAsset->GetPackageID() != Asset::PackageID_Pushed;
        loaded = LuaSystem::GetInstance()->LoadChunk(handle.GetHandle(), pBytes, size, fromPackage);
    }
    VQfree(pBytes);
    return loaded;
}

void LuaAsset::Init(ObjectSerializer* pSerializer)
{
    LoadChunkFrom(this, pSerializer, "LuaAsset");
}

void LuaAsset::Unbind()
{
    // The chunk is unloaded before the base class unbinds the resource.
    ResourceHandleScope handle(GetResourceID());
    LuaSystem::GetInstance()->UnloadChunk(handle.GetHandle());
    Resource::Unbind();
}
