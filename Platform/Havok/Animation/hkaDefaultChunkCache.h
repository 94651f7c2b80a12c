#pragma once
// The cache sampled animations go through: pools of fixed-size chunks, each pool split into buckets
// of a few slots. Our animations are stored uncompressed, so nothing is decompressed into the
// chunks; the cache still sees every lookup (animation and frame) and keeps the keys it has seen,
// so hits and misses show how sampling walks the clips.
#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkReferencedObject.h"

/// A text stream into a caller's buffer of fixed size: output past its end is dropped and the
/// text stays terminated.
class hkOstream
{
public:
    hkOstream(char* buffer, int size);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    hkOstream& operator<<(const char* text);
    hkOstream& operator<<(int value);
    int getLength() const { return m_length; }

private:
    char* m_buffer;
    int m_size;
    int m_length = 0;
};

class hkaChunkCache : public hkReferencedObject
{
public:
    /// One sampling of `frame` of the animation identified by `key`; true when the cache held it.
    virtual hkBool lookup(hkUlong key, int frame) = 0;
    virtual void printCacheStats(hkOstream* out) const = 0;
};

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

class hkaDefaultChunkCache : public hkaChunkCache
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

    /// Keys live in the first pool with storage: its bucket by the key's hash, the oldest slot of
    /// the bucket replaced on a miss. Without such a pool every lookup misses.
    hkBool lookup(hkUlong key, int frame) override;
    /// "Lookups: N, hits: H, misses: M" and a line per pool.
    void printCacheStats(hkOstream* out) const override;

    int getNumLookups() const { return m_numLookups; }
    int getNumHits() const { return m_numHits; }
    int getNumMisses() const { return m_numLookups - m_numHits; }

private:
    hkArray<hkaDefaultChunkCacheCinfo::PoolCinfo> m_pools;
    hkArray<void*> m_storage;
    hkArray<hkUint64> m_keys; // buckets x slots of the key pool; 0 is empty
    hkArray<int> m_nextSlot;  // per bucket, the slot a miss replaces
    int m_keyPool = -1;
    int m_numLookups = 0;
    int m_numHits = 0;
};
