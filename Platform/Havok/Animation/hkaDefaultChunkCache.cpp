#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"

#include "Platform/Havok/Common/hkError.h"

void hkaDefaultChunkCacheCinfo::addCachePool(int numBuckets, int slotsPerBucket, int chunkSize)
{
    PoolCinfo pool;
    pool.m_numBuckets = numBuckets;
    pool.m_slotsPerBucket = slotsPerBucket;
    pool.m_chunkSize = chunkSize;
    m_cachePools.pushBack(pool);
}

hkaDefaultChunkCache::hkaDefaultChunkCache(const hkaDefaultChunkCacheCinfo& info) : m_pools(info.m_cachePools)
{
    for (int i = 0; i < m_pools.getSize(); ++i)
    {
        int size = getPoolSize(i);
        if (size <= 0)
            HK_WARN(0x5C0C0001, "chunk cache pool %d has no storage (%d buckets, %d slots, %d bytes)", i,
                    m_pools[i].m_numBuckets, m_pools[i].m_slotsPerBucket, m_pools[i].m_chunkSize);
        m_storage.pushBack(size > 0 ? hkMemAlloc(size, HK_MEMORY_CLASS_BASE) : nullptr);
    }
}

hkaDefaultChunkCache::~hkaDefaultChunkCache()
{
    for (int i = 0; i < m_storage.getSize(); ++i)
        hkMemFree(m_storage[i], getPoolSize(i), HK_MEMORY_CLASS_BASE);
}

int hkaDefaultChunkCache::getPoolSize(int pool) const
{
    const hkaDefaultChunkCacheCinfo::PoolCinfo& p = m_pools[pool];
    if (p.m_numBuckets <= 0 || p.m_slotsPerBucket <= 0 || p.m_chunkSize <= 0)
        return 0;
    long long size = static_cast<long long>(p.m_numBuckets) * p.m_slotsPerBucket * p.m_chunkSize;
    return size > 0x7FFFFFFF ? 0 : static_cast<int>(size);
}
