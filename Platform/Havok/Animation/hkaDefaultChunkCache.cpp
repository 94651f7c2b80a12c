/*
 * Writes bounded text into a caller's buffer and keeps a record of animation lookups. The cache
 * constructor allocates a block for each usable pool, and the first usable pool also fixes the
 * dimensions of the key table. Lookups work on that table and the counters alone, without touching
 * the chunk storage, and the statistics are printed from the counters and pool descriptions.
 */
#include "Platform/Havok/Animation/hkaDefaultChunkCache.h"

#include "Platform/Havok/Common/hkError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// A null buffer or a size of 0 or less is stored as size 0, which makes printf return before it
// touches the buffer.
hkOstream::hkOstream(char* buffer, int size) : m_buffer(buffer), m_size(buffer && size > 0 ? size : 0)
{
    if (m_size > 0)
        m_buffer[0] = 0;
}

void hkOstream::printf(const char* format, ...)
{
    if (m_length >= m_size - 1)
        return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(m_buffer + m_length, static_cast<size_t>(m_size - m_length), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needed, not what fitted. With size 8 and length
    // 5, a 6-character text has room for 2 characters and the terminator, so the length becomes 7,
    // and later calls return at once.
    if (n > 0)
        m_length = n < m_size - m_length ? m_length + n : m_size - 1;
}

hkOstream& hkOstream::operator<<(const char* text)
{
    // Passing the text as an argument keeps percent signs in it from being read as format codes.
    printf("%s", text ? text : "");
    return *this;
}

hkOstream& hkOstream::operator<<(int value)
{
    printf("%d", value);
    return *this;
}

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
        // The null entry keeps m_storage index for index with m_pools, which getPoolStorage and
        // the destructor depend on.
        m_storage.pushBack(size > 0 ? hkMemAlloc(size, HK_MEMORY_CLASS_BASE) : nullptr);
        // Only the first usable pool gets here. If pool 0 has no buckets and pool 1 is 4 x 2 x 64,
        // m_keyPool becomes 1, with 8 keys and 4 next-slot entries.
        if (size > 0 && m_keyPool < 0)
        {
            m_keyPool = i;
            m_keys.setSize(m_pools[i].m_numBuckets * m_pools[i].m_slotsPerBucket);
            std::memset(m_keys.begin(), 0, sizeof(hkUint64) * static_cast<size_t>(m_keys.getSize()));
            m_nextSlot.setSize(m_pools[i].m_numBuckets);
            std::memset(m_nextSlot.begin(), 0, sizeof(int) * static_cast<size_t>(m_nextSlot.getSize()));
        }
    }
}

hkaDefaultChunkCache::~hkaDefaultChunkCache()
{
    // Sizes are worked out again from m_pools, so the pool descriptions must stay as they were at
    // allocation.
    for (int i = 0; i < m_storage.getSize(); ++i)
        hkMemFree(m_storage[i], getPoolSize(i), HK_MEMORY_CLASS_BASE);
}

int hkaDefaultChunkCache::getPoolSize(int pool) const
{
    const hkaDefaultChunkCacheCinfo::PoolCinfo& p = m_pools[pool];
    if (p.m_numBuckets <= 0 || p.m_slotsPerBucket <= 0 || p.m_chunkSize <= 0)
        return 0;
    // Widened before multiplying, so that a product too big for int is seen: 65536 x 16 x 4096 is
    // 4294967296, which counts as no storage.
    long long size = static_cast<long long>(p.m_numBuckets) * p.m_slotsPerBucket * p.m_chunkSize;
    return size > 0x7FFFFFFF ? 0 : static_cast<int>(size);
}

hkBool hkaDefaultChunkCache::lookup(hkUlong key, int frame)
{
    // Counted before the early return, so lookups without a key pool still show up as misses.
    ++m_numLookups;
    if (m_keyPool < 0)
        return false;
    // Mix the two into a non-zero key (0 marks an empty slot).
    hkUint64 k = (static_cast<hkUint64>(key) * 0x9E3779B97F4A7C15ull) ^ static_cast<hkUint32>(frame);
    k = (k ^ (k >> 29)) | 1;
    const hkaDefaultChunkCacheCinfo::PoolCinfo& pool = m_pools[m_keyPool];
    int bucket = static_cast<int>(k % static_cast<hkUint64>(pool.m_numBuckets));
    hkUint64* slots = m_keys.begin() + bucket * pool.m_slotsPerBucket;
    for (int s = 0; s < pool.m_slotsPerBucket; ++s)
        if (slots[s] == k)
        {
            ++m_numHits;
            return true;
        }
    // Misses fill the bucket as a ring: with 2 slots they write 0, 1, 0 and so on. A hit does not
    // move the ring, so age since insertion decides what is replaced, not recent use.
    slots[m_nextSlot[bucket]] = k;
    m_nextSlot[bucket] = (m_nextSlot[bucket] + 1) % pool.m_slotsPerBucket;
    return false;
}

void hkaDefaultChunkCache::printCacheStats(hkOstream* out) const
{
    if (!out)
        return;
    out->printf("Lookups: %d, hits: %d, misses: %d\n", m_numLookups, m_numHits, getNumMisses());
    for (int i = 0; i < m_pools.getSize(); ++i)
        out->printf("Pool %d: %d buckets x %d slots x %d bytes\n", i, m_pools[i].m_numBuckets,
                    m_pools[i].m_slotsPerBucket, m_pools[i].m_chunkSize);
}
