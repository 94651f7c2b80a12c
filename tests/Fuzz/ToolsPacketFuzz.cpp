// Drives the tools link's incoming queue and packet readers with arbitrary bytes: the input arrives
// in chunks whose sizes its first bytes choose, complete packets are enumerated and read with a mix
// of value reads chosen by their own bytes, in whichever byte order each packet's flag names.
// Asserts are answered Continue: only crashes, hangs and reads out of bounds count as findings.
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/ToolsLink/NetworkMessage.h"
#include "Tools/Engine/ToolsLink/NetworkMessageQueue.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
AssertAction ContinueQuietly(const AssertReport&)
{
    return AssertAction_Continue;
}

struct Chunks
{
    const uint8_t* m_pData;
    size_t m_Size;
    size_t m_Pos;
    unsigned int m_Chunk;
    static unsigned int Receive(void* pContext, void* pBytes, unsigned int size)
    {
        Chunks* pChunks = static_cast<Chunks*>(pContext);
        size_t n = pChunks->m_Size - pChunks->m_Pos;
        n = n < size ? n : size;
        n = n < pChunks->m_Chunk ? n : pChunks->m_Chunk;
        std::memcpy(pBytes, pChunks->m_pData + pChunks->m_Pos, n);
        pChunks->m_Pos += n;
        return static_cast<unsigned int>(n);
    }
};

void ReadPacket(const uint8_t* pPacket)
{
    NetworkMessage message(pPacket);
    // The reads follow the payload's own bytes, until one passes the end.
    for (int step = 0; step < 64 && !message.HasReadPastEnd(); ++step)
    {
        char kind = 0;
        message.Get(&kind, 1);
        int ints[3];
        float floats[2];
        Vector vector;
        Matrix matrix;
        ResourceID id;
        char text[8];
        switch (static_cast<unsigned char>(kind) % 7)
        {
        case 0:
            message.Get(ints, 3);
            break;
        case 1:
            message.Get(floats, 2);
            break;
        case 2:
            message.Get(&vector, 1);
            break;
        case 3:
            message.Get(&matrix, 1);
            break;
        case 4:
            message.Get(&id, 1);
            break;
        case 5:
            (void)std::strlen(message.GetString());
            break;
        default:
            message.GetString(text, sizeof(text));
            break;
        }
    }
    message.Rewind();
    message.Add(1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetAssertCaptureHook(ContinueQuietly);
    static const MemoryRegistryValue kValues[] = {
        {"Size", 8 << 20, nullptr}, {"Alignment", 32, nullptr}, {"Bank", 2, nullptr}};
    static const MemoryRegistryHeap kHeaps[] = {{"Debug", kValues, 3}};
    MemoryManager::Instance().Init(kHeaps, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x10000)
        return 0;
    static NetworkMessageQueue s_Queue;
    static bool s_Ready = s_Queue.Initialize();
    if (!s_Ready)
        return 0;
    s_Queue.Reset();
    // Small bounds keep a hostile size from asking for more than the heap has.
    s_Queue.SetBounds(2 << 20, 2 << 20);
    // A copy of exactly the input's size, so a read past the end is seen by the sanitizer.
    std::vector<uint8_t> bytes(data + 2, data + size);
    Chunks chunks = {bytes.data(), bytes.size(), 0, 1u + ((data[0] << 8) | data[1])};
    for (int pass = 0; pass < 256 && chunks.m_Pos < chunks.m_Size && !s_Queue.HasError(); ++pass)
    {
        const unsigned int held = s_Queue.GetSize();
        s_Queue.Read(&Chunks::Receive, &chunks);
        s_Queue.EnumReset();
        while (const uint8_t* pPacket = s_Queue.EnumNext())
            ReadPacket(pPacket);
        s_Queue.Flush();
        if (s_Queue.GetSize() == held && chunks.m_Pos == chunks.m_Size)
            break;
    }
    return 0;
}
