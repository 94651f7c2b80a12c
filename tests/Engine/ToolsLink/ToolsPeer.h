#pragma once
// The PC tools' end of the link for tests: a loopback listener that accepts the game and reads its
// packets with the tools' own codec, and a bounded wait.
#include "tests/Engine/ToolsLink/PeerCodec.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace ToolsPeerDetail
{
// Far beyond what loopback needs, so a loaded machine slows a test down but never fails it.
inline const auto kPatience = std::chrono::seconds(30);

template <class Step> bool PollUntil(Step step)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!step())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(500);
    }
    return true;
}

} // namespace ToolsPeerDetail

using ToolsPeerDetail::PollUntil;

/// The PC tools: a loopback listener that accepts the game and reads packets with its own codec.
class ToolsPeer
{
public:
    ToolsPeer()
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_Listen, 4);
        socklen_t length = sizeof(addr);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&addr), &length);
        m_Port = ntohs(addr.sin_port);
        fcntl(m_Listen, F_SETFL, O_NONBLOCK);
    }
    ~ToolsPeer()
    {
        Close();
        close(m_Listen);
    }
    unsigned short GetPort() const { return m_Port; }
    bool TryAccept()
    {
        if (m_Peer >= 0)
            return true;
        m_Peer = accept(m_Listen, nullptr, nullptr);
        if (m_Peer >= 0)
            fcntl(m_Peer, F_SETFL, O_NONBLOCK);
        return m_Peer >= 0;
    }
    void Close()
    {
        if (m_Peer >= 0)
            close(m_Peer);
        m_Peer = -1;
        m_Stream.clear();
    }
    void SendBytes(const std::vector<uint8_t>& bytes)
    {
        size_t sent = 0;
        PollUntil(
            [&]
            {
                ssize_t n = send(m_Peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n > 0)
                    sent += static_cast<size_t>(n);
                return sent == bytes.size() || (n < 0 && errno != EAGAIN);
            });
    }
    /// Reads what has come; false once the game closed the connection.
    bool Receive()
    {
        uint8_t buffer[65536];
        for (;;)
        {
            ssize_t n = recv(m_Peer, buffer, sizeof(buffer), 0);
            if (n > 0)
            {
                m_Stream.insert(m_Stream.end(), buffer, buffer + n);
                continue;
            }
            return !(n == 0 || (n < 0 && errno != EAGAIN));
        }
    }
    std::vector<PeerCodec::Packet> TakePackets()
    {
        Receive();
        return PeerCodec::Decode(&m_Stream);
    }
    int GetPeer() const { return m_Peer; }

private:
    int m_Listen = -1;
    int m_Peer = -1;
    unsigned short m_Port = 0;
    std::vector<uint8_t> m_Stream;
};
