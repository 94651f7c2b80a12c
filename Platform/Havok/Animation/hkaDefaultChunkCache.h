#pragma once
// The cache compressed animations are decompressed into: pools of fixed-size chunks, each pool
// split into buckets of a few slots. Until the animation kit's decompression exists this holds the
// description it was made from and the storage of its pools.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkReferencedObject.h"

struct hkaDefaultChunkCacheCinfo
{
    struct PoolCinfo
    {
        int m_numBuckets = 0;
        int m_slotsPerBucket = 0;
        /// Bytes per chunk.
        int m_chunkSize = 0;
    };

    /// Adds a pool of `numBuckets` buckets of `slotsPerBucket` chunks of `chunkSize` bytes.
    void addCachePool(int numBuckets, int slotsPerBucket, int chunkSize);

    hkArray<PoolCinfo> m_cachePools;
};

class hkaDefaultChunkCache : public hkReferencedObject
{
public:
    /// Allocates every pool from the kit's memory object; a pool with a non-positive count or size
    /// gets no storage (and a kit warning).
    explicit hkaDefaultChunkCache(const hkaDefaultChunkCacheCinfo& info);
    ~hkaDefaultChunkCache() override;

    int getNumPools() const { return m_pools.getSize(); }
    const hkaDefaultChunkCacheCinfo::PoolCinfo& getPoolCinfo(int pool) const { return m_pools[pool]; }
    /// Bytes of the pool's storage: buckets x slots x chunk size.
    int getPoolSize(int pool) const;
    void* getPoolStorage(int pool) const { return m_storage[pool]; }

private:
    hkArray<hkaDefaultChunkCacheCinfo::PoolCinfo> m_pools;
    hkArray<void*> m_storage;
};
