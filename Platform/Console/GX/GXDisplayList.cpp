#include "Platform/Console/GX/GXDisplayList.h"
#include "Platform/Console/GX/GXRecord.h"

#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/GX/GXTransform.h"
#include "Platform/Console/GX/GXVertex.h"
#include "Platform/Console/HostAllocator.h"

#include <cstring>
#include <vector>

namespace
{
const u32 kCacheEntries = 1024;
const u32 kCacheKeyBytes = 32;

bool IsPrimitive(u8 op)
{
    switch (op & GX_PRIMITIVE_MASK)
    {
    case GX_QUADS:
    case GX_TRIANGLES:
    case GX_TRIANGLESTRIP:
    case GX_TRIANGLEFAN:
    case GX_LINES:
    case GX_LINESTRIP:
    case GX_POINTS:
        return true;
    default:
        return false;
    }
}

// Post-transform vertex cache. No state can change inside one command stream call, so a vertex
// whose bytes (and format) match a cached one transforms to the same result: indexed meshes then
// decode and light each shared vertex once. Entries of earlier calls are told apart by generation.
struct CachedVertex
{
    u64 generation;
    u32 size;
    u8 fmt;
    u8 key[kCacheKeyBytes];
    GXVertexOut out;
};

// One cache per thread (geometry may run on the raster threads); the generation is bumped by the
// graphics thread before any of them starts.
thread_local HostVector<CachedVertex> t_Cache;
u64 s_CacheGeneration = 1;

u32 HashKey(const u8* bytes, u32 size, u8 fmt)
{
    u32 h = 2166136261u ^ fmt;
    for (u32 i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 16777619u;
    return h & (kCacheEntries - 1);
}
} // namespace

void GXVertexCacheInvalidate()
{
    ++s_CacheGeneration;
}

u32 GXRunPrimitive(u8 prim, GXVtxFmt fmt, const u8* data, u32 avail, u32 count)
{
    static thread_local HostVector<GXVertexOut> s_Verts;
    s_Verts.resize(count);
    if (t_Cache.empty())
        t_Cache.resize(kCacheEntries);
    u32 size = GXGetVtxSize(fmt);
    if ((u64)size * count > avail)
        return 0;
    bool cacheable = size > 0 && size <= kCacheKeyBytes;
    u32 used = 0;
    u32 misses = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const u8* bytes = data + used;
        CachedVertex* entry = nullptr;
        if (cacheable)
        {
            entry = &t_Cache[HashKey(bytes, size, (u8)fmt)];
            if (entry->generation == s_CacheGeneration && entry->size == size && entry->fmt == (u8)fmt &&
                std::memcmp(entry->key, bytes, size) == 0)
            {
                s_Verts[i] = entry->out;
                used += size;
                continue;
            }
        }
        ++misses;
        GXDecodedVertex in;
        u32 n = GXVertexDecode(fmt, bytes, avail - used, &in);
        if (n == 0 && size != 0)
            return 0;
        used += n;
        GXTransformVertex(in, &s_Verts[i]);
        if (entry)
        {
            entry->generation = s_CacheGeneration;
            entry->size = size;
            entry->fmt = (u8)fmt;
            std::memcpy(entry->key, bytes, size);
            entry->out = s_Verts[i];
        }
    }
    GXSyncCount(GXSyncCounter_Vertices, count);
    if (cacheable)
    {
        GXSyncCount(GXSyncCounter_VCacheCheck, count);
        GXSyncCount(GXSyncCounter_VCacheMiss, misses);
    }
    GXRasterPrimitive(prim & GX_PRIMITIVE_MASK, s_Verts.data(), count);
    return used;
}

namespace
{
struct Command
{
    u8 op;
    u32 offset;
    u32 count;
    u32 bytes;
};

// Below this many vertices a list is not worth handing to other threads.
const u32 kParallelVertices = 2048;

struct ParallelList
{
    const u8* data;
    const std::vector<Command>* commands;
    // Commands [chunkStart[i], chunkStart[i + 1]) belong to thread i.
    std::vector<size_t> chunkStart;
    std::vector<GXRasterQueue*> queues;
};

void RunCommands(const u8* data, const std::vector<Command>& commands, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
    {
        const Command& c = commands[i];
        GXRunPrimitive(c.op, (GXVtxFmt)(c.op & GX_VAT_MASK), data + c.offset, c.bytes, c.count);
    }
}

void RunChunk(u32 index, void* ctx)
{
    ParallelList& job = *(ParallelList*)ctx;
    GXRasterSetThreadQueue(job.queues[index]);
    RunCommands(job.data, *job.commands, job.chunkStart[index], job.chunkStart[index + 1]);
    GXRasterSetThreadQueue(nullptr);
}
} // namespace

void GXCallDisplayList(const void* list, u32 nbytes)
{
    GXTraceCall("GXCallDisplayList");
    if (g_GXRecording)
        GXRecordDisplayList(list, nbytes);
    const u8* p = (const u8*)list;
    if (!p && nbytes)
    {
        GXWarn(20, "GXCallDisplayList: null list of %u bytes", nbytes);
        return;
    }
    // Parse first: a damaged list draws its primitives up to the first fault.
    static std::vector<Command> s_Commands;
    s_Commands.clear();
    u64 vertices = 0;
    u32 pos = 0;
    while (pos < nbytes)
    {
        u8 op = p[pos];
        if (op == GX_CMD_NOP || op == GX_CMD_INVL_VC)
        {
            ++pos;
            continue;
        }
        if (!IsPrimitive(op))
        {
            GXWarn(21, "GXCallDisplayList: unknown command 0x%02X at byte %u; the rest of the list is skipped", op,
                   pos);
            break;
        }
        if (pos + 3 > nbytes)
        {
            GXWarn(22, "GXCallDisplayList: primitive header cut off at byte %u", pos);
            break;
        }
        u32 count = ((u32)p[pos + 1] << 8) | p[pos + 2];
        GXVtxFmt fmt = (GXVtxFmt)(op & GX_VAT_MASK);
        pos += 3;
        u32 need = count * GXGetVtxSize(fmt);
        if (need > nbytes - pos)
        {
            GXWarn(23, "GXCallDisplayList: %u vertices need %u bytes, %u left", count, need, nbytes - pos);
            break;
        }
        s_Commands.push_back(Command{op, pos, count, need});
        vertices += count;
        pos += need;
    }

    GXVertexCacheInvalidate();
    u32 threads = GXTestGetRasterThreads();
    if (threads <= 1 || vertices < kParallelVertices || s_Commands.size() < threads)
    {
        RunCommands(p, s_Commands, 0, s_Commands.size());
        GXRasterEndDraw();
        return;
    }

    // Contiguous runs of commands with about equal vertex counts, one per thread; their queues
    // join the batch in command order, so the picture is the one a single thread draws.
    GXRasterFlush();
    ParallelList job;
    job.data = p;
    job.commands = &s_Commands;
    for (u32 i = 0; i < threads; ++i)
        job.queues.push_back(GXRasterGetQueue(i));
    job.chunkStart.push_back(0);
    u64 done = 0;
    for (size_t i = 0; i < s_Commands.size() && job.chunkStart.size() < threads; ++i)
    {
        done += s_Commands[i].count;
        if (done * threads >= vertices * job.chunkStart.size())
            job.chunkStart.push_back(i + 1);
    }
    while (job.chunkStart.size() <= threads)
        job.chunkStart.push_back(s_Commands.size());
    GXRasterParallel(threads, &RunChunk, &job);
    for (u32 i = 0; i < threads; ++i)
        GXRasterAppendQueue(job.queues[i]);
    GXRasterFlush();
}
