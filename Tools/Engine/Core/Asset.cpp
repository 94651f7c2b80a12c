/*
 * Ties a resource to the package and database it came from, and gives derived assets a way to copy
 * their serialized bytes.
 */
#include "Tools/Engine/Core/Asset.h"

#include "Tools/Engine/Core/Database.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/MemoryInputStream.h"

VQ_DEFINE_RESOURCE_TYPE(Asset, "Asset", "Resource", nullptr)

Asset::Asset() : m_pNextAsset(nullptr), m_PackageID(0), m_pDatabase(nullptr) {}

Asset::~Asset() {}

void Asset::Init(ObjectSerializer*) {}

void Asset::SetPackageID(unsigned int packageID, Database* pDatabase)
{
    m_PackageID = packageID;
    m_pDatabase = pDatabase;
}

const char* Asset::GetDatabaseFilename() const
{
    return m_pDatabase ? m_pDatabase->GetFilename() : "";
}

// A missing serializer or stream counts as length 0 and leaves `pKept` untouched. Otherwise the
// buffer is sized first and then filled in place between Lock and Unlock.
void Asset::KeepBytes(ObjectSerializer* pSerializer, MemoryInputStream* pKept)
{
    IInputStream* pStream = pSerializer ? pSerializer->GetInputStream() : nullptr;
    const int length = pStream ? pStream->GetLength() : 0;
    if (length <= 0)
        return;
    pKept->Initialize(length);
    char* pData = nullptr;
    int dataLength = 0;
    pKept->Lock(&pData, &dataLength);
    if (pData)
        pStream->Read(pData, dataLength);
    pKept->Unlock();
}
