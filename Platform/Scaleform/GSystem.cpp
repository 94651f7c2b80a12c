/*
 * Hands out aligned blocks from an installed allocator while counting the bytes held against a
 * cap, and sends formatted diagnostics to a replaceable handler. Init has to run before the first
 * allocation. Alloc reserves bytes in the shared atomic count, then asks the allocator; Free reads
 * the block's header to undo both. A refused request is reported through GDebug::Message and comes
 * back as null.
 */
#include "Platform/Scaleform/GSystem.h"

#include <cstdio>
#include <cstring>

namespace
{
// Blocks carry a header of their alignment (at least 16 bytes); its last 16 bytes hold the byte
// count asked of the allocator and the header size, so Free needs no size from its caller.
const UPInt kMinHeader = 16;

std::atomic<GSysAlloc*> s_pAllocator{nullptr};
std::atomic<UPInt> s_Held{0};
UPInt s_Limit = 0;
UPInt s_MaxAlign = 0;
std::atomic<GDebug::MessageHandler> s_Handler{nullptr};

void DefaultHandler(GDebug::MessageType type, const char* pFormat, va_list args)
{
    static const char* const kNames[] = {"Note", "Warning", "Error", "Assert"};
    std::fprintf(stderr, "GFx %s: ", type <= GDebug::Message_Assert ? kNames[type] : "Message");
    std::vfprintf(stderr, pFormat, args);
    std::fputc('\n', stderr);
}
} // namespace

void GDebug::SetMessageHandler(MessageHandler handler)
{
    s_Handler.store(handler);
}

GDebug::MessageHandler GDebug::GetMessageHandler()
{
    return s_Handler.load();
}

void GDebug::Message(MessageType type, const char* pFormat, ...)
{
    // Read once, so a change on another thread between the null test and the call cannot leave a
    // null to call.
    MessageHandler handler = s_Handler.load();
    va_list args;
    va_start(args, pFormat);
    (handler ? handler : DefaultHandler)(type, pFormat, args);
    va_end(args);
}

void GSystem::Init(const GMemoryHeap::HeapDesc& desc, GSysAlloc* pAllocator)
{
    GSysAlloc::Info info{};
    if (pAllocator)
        pAllocator->GetInfo(&info);
    s_Limit = desc.Limit;
    s_MaxAlign = info.MaxAlign ? info.MaxAlign : 16;
    s_Held.store(0);
    // Stored last: a thread that sees the new allocator also sees the limit and alignment set
    // above.
    s_pAllocator.store(pAllocator);
}

void GSystem::Destroy()
{
    UPInt held = s_Held.load();
    if (held)
        GDebug::Message(GDebug::Message_Error, "kit memory still held at GSystem::Destroy: %zu bytes", size_t(held));
    s_pAllocator.store(nullptr);
}

bool GSystem::IsStarted()
{
    return s_pAllocator.load() != nullptr;
}

void* GMemory::Alloc(UPInt size, UPInt align)
{
    GSysAlloc* pAllocator = s_pAllocator.load();
    if (!pAllocator)
    {
        GDebug::Message(GDebug::Message_Error, "kit memory used before GSystem::Init");
        return nullptr;
    }
    UPInt header = align < kMinHeader ? kMinHeader : align;
    if (!align || (align & (align - 1)) || align > s_MaxAlign)
    {
        GDebug::Message(GDebug::Message_Error, "alignment %zu is beyond the allocator's", size_t(align));
        return nullptr;
    }
    // With size at most SIZE_MAX / 2 and a power of two as header, the sum below cannot wrap.
    if (size > SIZE_MAX / 2)
    {
        GDebug::Message(GDebug::Message_Error, "allocation of %zu bytes refused", size_t(size));
        return nullptr;
    }
    UPInt total = size + header;
    UPInt held = s_Held.load();
    do
    {
        // Testing total first keeps the subtraction from wrapping. With a limit of 1000 and a
        // total of 164, the request fails once held exceeds 836. A failed exchange reloads held,
        // so the cap is tested again.
        if (s_Limit && (total > s_Limit || held > s_Limit - total))
        {
            GDebug::Message(GDebug::Message_Error, "kit memory limit of %zu bytes reached (%zu held, %zu asked)",
                            size_t(s_Limit), size_t(held), size_t(total));
            return nullptr;
        }
    } while (!s_Held.compare_exchange_weak(held, held + total));
    UPInt sysAlign = header < s_MaxAlign ? header : s_MaxAlign;
    UByte* pRaw = static_cast<UByte*>(pAllocator->Alloc(total, sysAlign));
    if (!pRaw)
    {
        s_Held.fetch_sub(total);
        GDebug::Message(GDebug::Message_Error, "the system allocator gave no block of %zu bytes", size_t(total));
        return nullptr;
    }
    // For size 100 and align 64 the header is 64 and total is 164: the caller gets pRaw + 64, and
    // the two fields fill bytes 48 to 63.
    UByte* pUser = pRaw + header;
    uint64_t fields[2] = {total, header};
    std::memcpy(pUser - sizeof(fields), fields, sizeof(fields));
    return pUser;
}

void GMemory::Free(void* pBlock)
{
    if (!pBlock)
        return;
    UByte* pUser = static_cast<UByte*>(pBlock);
    uint64_t fields[2];
    std::memcpy(fields, pUser - sizeof(fields), sizeof(fields));
    UPInt total = UPInt(fields[0]);
    UPInt header = UPInt(fields[1]);
    // Null after Destroy: a late free then only lowers the count.
    GSysAlloc* pAllocator = s_pAllocator.load();
    s_Held.fetch_sub(total);
    if (pAllocator)
        pAllocator->Free(pUser - header, total, header < s_MaxAlign ? header : s_MaxAlign);
}

UPInt GMemory::GetHeldBytes()
{
    return s_Held.load();
}

void* GNewOverrideBase::operator new(size_t size)
{
    void* pBlock = GMemory::Alloc(size, alignof(std::max_align_t) < 16 ? 16 : alignof(std::max_align_t));
    // A throwing operator new must not return null, or the constructor would run on it.
    if (!pBlock)
        throw std::bad_alloc();
    return pBlock;
}
