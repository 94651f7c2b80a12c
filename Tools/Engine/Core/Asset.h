#pragma once
// The base of every resource loaded from a package database: the package and database it came
// from, and the chain of assets that carry the same id.
#include "Tools/Engine/Core/Resource.h"

class Database;
class MemoryInputStream;

class Asset : public Resource
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    enum : unsigned int
    {
        /// The package id of an asset pushed by the tools link.
        PackageID_Pushed = 0xFFFFFFFFu,
    };

    Asset();
    ~Asset() override;
    /// Does nothing: the id and name come from the database index, each asset type reads its own data.
    void Init(ObjectSerializer* pSerializer) override;
    using Resource::Init;
    /// Whether every asset this one refers to is loaded.
    virtual bool HasAllDependencies() { return true; }

    void SetPackageID(unsigned int packageID, Database* pDatabase);
    unsigned int GetPackageID() const { return m_PackageID; }
    Database* GetDatabase() const { return m_pDatabase; }
    /// The next asset of the same id; the registered asset heads the chain.
    Asset* GetNextAsset() const { return m_pNextAsset; }
    void SetNextAsset(Asset* pAsset) { m_pNextAsset = pAsset; }
    /// The database's file name, or "" for an asset made outside a database.
    const char* GetDatabaseFilename() const;

protected:
    /// Copies the serializer's whole input stream into `pKept` (in the current heap); nothing for
    /// an empty stream.
    static void KeepBytes(ObjectSerializer* pSerializer, MemoryInputStream* pKept);

    Asset* m_pNextAsset;
    unsigned int m_PackageID;
    Database* m_pDatabase;
};
