#pragma once
// Records the packets the tools link's sending operations hand over, with or without a peer, for
// tests of the systems that send them. One tap at a time; it lets go when it goes.
#include "Tools/Engine/ToolsLink/RealtimePreviewSystem.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

class ToolsLinkTap
{
public:
    ToolsLinkTap() { RealtimePreviewSystem::Instance()->SetSendTap(&Record, this); }
    ~ToolsLinkTap() { RealtimePreviewSystem::Instance()->SetSendTap(nullptr, nullptr); }
    ToolsLinkTap(const ToolsLinkTap&) = delete;
    ToolsLinkTap& operator=(const ToolsLinkTap&) = delete;

    int GetSentCount(const char* pName) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const Packet& packet : m_Packets)
            count += packet.m_Name == pName ? 1 : 0;
        return count;
    }
    /// The bytes after the 40-byte header of the last packet of that name (empty: none).
    std::vector<unsigned char> GetLastPayload(const char* pName) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (auto it = m_Packets.rbegin(); it != m_Packets.rend(); ++it)
            if (it->m_Name == pName)
                return it->m_Payload;
        return {};
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Packets.clear();
    }

private:
    struct Packet
    {
        std::string m_Name;
        std::vector<unsigned char> m_Payload;
    };

    static void Record(const NetworkMessage& message, void* pContext)
    {
        ToolsLinkTap* pTap = static_cast<ToolsLinkTap*>(pContext);
        const unsigned char* pBytes = message.GetStream().GetBytes();
        const unsigned int size = message.GetPacketSize();
        Packet packet;
        packet.m_Name = message.GetName();
        if (size > NetworkMessage::HeaderSize)
            packet.m_Payload.assign(pBytes + NetworkMessage::HeaderSize, pBytes + size);
        std::lock_guard<std::mutex> lock(pTap->m_Mutex);
        pTap->m_Packets.push_back(std::move(packet));
    }

    mutable std::mutex m_Mutex;
    std::vector<Packet> m_Packets;
};
