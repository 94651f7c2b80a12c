/*
 * Checks the packet format and the queue that cuts a byte stream into packets. Expected packets
 * come from PeerCodec and are compared with what NetworkMessage builds, or are handed to it to
 * read back. The queue tests push such packets through Feed, which plays the part of the socket,
 * and collect the names of those delivered. A packet is a 40-byte header, which starts with the
 * total size, followed by the payload.
 */
#include "Tools/Engine/ToolsLink/NetworkMessage.h"

#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/ToolsLink/NetworkMessageQueue.h"
#include "tests/Engine/ToolsLink/PeerCodec.h"
#include "tests/Engine/ToolsLink/ToolsLinkFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
class NetworkMessageTest : public ToolsLinkFixture
{
};

/// A received packet as the tools would send it.
std::vector<u8> Packet(const char* pName, const std::vector<u8>& payload, bool little = false)
{
    return PeerCodec::Encode(pName, payload, little);
}

std::vector<u8> Bytes(const NetworkMessage& message)
{
    // Copies the header along with the payload, so a comparison also covers the size and the name.
    const u8* p = message.GetStream().GetBytes();
    return std::vector<u8>(p, p + message.GetPacketSize());
}

/// Feeds a queue from a byte string, `chunk` bytes per call at most.
struct Feed
{
    std::vector<u8> m_Bytes;
    size_t m_Pos = 0;
    // Large enough to set no limit in practice, so by default a read is bounded by the space
    // offered and the bytes left.
    size_t m_Chunk = 1 << 30;
    static unsigned int Receive(void* pContext, void* pBytes, unsigned int size)
    {
        Feed* pFeed = static_cast<Feed*>(pContext);
        // Once everything has been handed out the smallest of the three is 0, which tells the
        // queue that nothing more is waiting.
        size_t n = std::min<size_t>({size, pFeed->m_Bytes.size() - pFeed->m_Pos, pFeed->m_Chunk});
        std::memcpy(pBytes, pFeed->m_Bytes.data() + pFeed->m_Pos, n);
        pFeed->m_Pos += n;
        return static_cast<unsigned int>(n);
    }
};
} // namespace

TEST_F(NetworkMessageTest, ABuiltPacketHasItsHeaderAndValuesToTheByte)
{
    NetworkMessage message(4);
    EXPECT_EQ(Bytes(message), std::vector<u8>(Packet("", {})));
    // A value is added before the name on purpose: the name has its own place in the header, so
    // setting it later must not disturb the payload.
    message.Add(7);
    message.SetName("A name of forty characters, far too long");
    message.AddString("ab");
    message.Add(1.0f);
    Matrix m;
    m.SetRow(0, Vector(1.0f, 0.0f, 0.0f));
    m.SetRow(1, Vector(0.0f, 1.0f, 0.0f));
    m.SetRow(2, Vector(0.0f, 0.0f, 1.0f));
    m.SetRow(3, Vector(2.0f, 3.0f, 4.0f));
    message.Add(m);
    message.AddResourceID(ResourceID("0123456789abcdef0123456789abcdef0123"));
    // The header keeps 31 characters of the name, which cuts this one after "far".
    EXPECT_STREQ(message.GetName(), "A name of forty characters, far");

    // Values go out with the high byte first: 7 becomes 0, 0, 0, 7 and 1.0f, whose bits are
    // 0x3F800000, becomes 0x3F, 0x80, 0, 0.
    std::vector<u8> payload = {0, 0, 0, 7, 'a', 'b', 0, 0x3F, 0x80, 0, 0};
    // A matrix is written as x, y and z of its four rows, 12 floats or 48 bytes, without the w
    // that a read expects.
    const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4};
    for (float f : rows)
    {
        u32 bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i)
            payload.push_back(static_cast<u8>(bits >> (24 - 8 * i)));
    }
    const char* pId = "0123456789abcdef0123456789abcdef0123";
    payload.insert(payload.end(), pId, pId + 37);
    EXPECT_EQ(Bytes(message), Packet("A name of forty characters, far", payload));
    // The sum is 136 bytes, so the id at the end still fits in the 190 bytes reached while the
    // matrix was added.
    EXPECT_EQ(message.GetPacketSize(), 40u + 4 + 3 + 4 + 48 + 37);
    // Past its capacity the buffer grows to twice what is needed: 44, then 2 x 47, then 2 x 95 (the
    // matrix's last float).
    EXPECT_EQ(message.GetCapacity(), 190u);

    message.Clear();
    EXPECT_EQ(Bytes(message), Packet("", {}));
}

TEST_F(NetworkMessageTest, ValuesAreReadInTheOrderTheFlagNames)
{
    for (bool little : {false, true})
    {
        SCOPED_TRACE(little);
        std::vector<u8> payload;
        // The last value has its top bit set and must come back as -2, which shows that the sign
        // survives in both byte orders.
        for (u32 v : {1u, 2u, 0xFFFFFFFEu})
            for (int i = 0; i < 4; ++i)
                payload.push_back(static_cast<u8>(little ? v >> (8 * i) : v >> (24 - 8 * i)));
        // A read matrix: four rows of x, y, z, w; w is ignored.
        for (int row = 0; row < 4; ++row)
            for (int c = 0; c < 4; ++c)
            {
                // Numbering the floats 0 to 15 makes each position recognisable: row 3 holds 12,
                // 13, 14 and 15, so x is 12, z is 14 and the ignored w is 15.
                const float f = static_cast<float>(row * 4 + c);
                u32 bits;
                std::memcpy(&bits, &f, 4);
                for (int i = 0; i < 4; ++i)
                    payload.push_back(static_cast<u8>(little ? bits >> (8 * i) : bits >> (24 - 8 * i)));
            }
        std::vector<u8> bytes = Packet("Three", payload, little);
        NetworkMessage message(bytes.data());
        EXPECT_EQ(message.GetPacketSize(), bytes.size());
        EXPECT_STREQ(message.GetName(), "Three");
        int values[3];
        message.Get(values, 3);
        EXPECT_EQ(values[0], 1);
        EXPECT_EQ(values[1], 2);
        EXPECT_EQ(values[2], -2);
        Matrix m;
        message.Get(&m, 1);
        Vector translation;
        m.GetRow(3, &translation);
        EXPECT_EQ(translation.GetX(), 12.0f);
        EXPECT_EQ(translation.GetZ(), 14.0f);
        // The 64 bytes are all 16 floats: w is dropped from the result but still consumed, or the
        // next read would start in the wrong place.
        EXPECT_EQ(message.GetReadPos(), 40u + 12 + 64);
        EXPECT_FALSE(message.HasReadPastEnd());
    }
}

TEST_F(NetworkMessageTest, ReadsStopAtThePacketsEnd)
{
    // A truncated int: two bytes where four are read.
    std::vector<u8> truncated = Packet("Cut", {0x12, 0x34});
    NetworkMessage cut(truncated.data());
    int value = -1;
    cut.Get(&value, 1);
    // The two bytes present keep their place at the top of the value and the missing ones read as
    // zero. The position stops at 42, the end of the packet, and not at 44.
    EXPECT_EQ(value, 0x12340000);
    EXPECT_TRUE(cut.HasReadPastEnd());
    EXPECT_EQ(cut.GetReadPos(), 42u);

    // A string without its NUL inside the packet reads as "" and skips to the end.
    std::vector<u8> open = Packet("Open", {'a', 'b', 'c'});
    NetworkMessage unterminated(open.data());
    EXPECT_STREQ(unterminated.GetString(), "");
    EXPECT_TRUE(unterminated.HasReadPastEnd());
    // Starts out as "x" so that the empty result proves the buffer was written even though nothing
    // was left to read.
    char text[8] = "x";
    unterminated.GetString(text, sizeof(text));
    EXPECT_STREQ(text, "");

    // An id read ends at its 36th character whatever the 37th byte holds.
    std::vector<u8> idBytes(37, 'z');
    std::vector<u8> idPacket = Packet("Id", idBytes);
    NetworkMessage id(idPacket.data());
    ResourceID read;
    id.Get(&read, 1);
    EXPECT_EQ(std::string(read.ToString()), std::string(36, 'z'));
    EXPECT_FALSE(id.HasReadPastEnd());

    // A destination shorter than the string still moves past all of it.
    std::vector<u8> two = Packet("Two", {'l', 'o', 'n', 'g', 0, 'b', 0});
    NetworkMessage strings(two.data());
    char small[3];
    strings.GetString(small, sizeof(small));
    // Three bytes hold two characters and the NUL. The next read gives "b" and not "ng", since the
    // position moved past the whole of "long".
    EXPECT_STREQ(small, "lo");
    EXPECT_STREQ(strings.GetString(), "b");
}

TEST_F(NetworkMessageTest, AddingToAReceivedPacketAssertsAndChangesNothing)
{
    std::vector<u8> bytes = Packet("In", {1, 2, 3, 4});
    // The message works on a caller's bytes here, so a copy taken beforehand shows whether Add
    // wrote to them.
    const std::vector<u8> before = bytes;
    NetworkMessage message(bytes.data());
    message.Add(5);
    ExpectAssert("Cannot add to a message which was created with an incoming network stream");
    EXPECT_EQ(bytes, before);
}

TEST_F(NetworkMessageTest, EveryListenerRewindsToTheFirstValue)
{
    std::vector<u8> bytes = Packet("Twice", {0, 0, 0, 9, 'h', 'i', 0});
    NetworkMessage message(bytes.data());
    for (int listener = 0; listener < 2; ++listener)
    {
        SCOPED_TRACE(listener);
        // Needed before each listener reads: the first one leaves the position at the end of the
        // packet, and the second would find nothing there.
        message.Rewind();
        int value = 0;
        message.Get(&value, 1);
        EXPECT_EQ(value, 9);
        EXPECT_STREQ(message.GetString(), "hi");
    }
}

class NetworkMessageQueueTest : public ToolsLinkFixture
{
protected:
    void SetUp() override
    {
        ToolsLinkFixture::SetUp();
        ASSERT_TRUE(m_Queue.Initialize());
    }
    void Read(Feed* pFeed) { m_Queue.Read(&Feed::Receive, pFeed); }
    std::vector<std::string> Drain()
    {
        // Names are copied into strings because the packets lie in the queue's own buffer, which
        // Flush then reuses.
        std::vector<std::string> names;
        m_Queue.EnumReset();
        while (const u8* p = m_Queue.EnumNext())
            names.push_back(NetworkMessage(p).GetName());
        // Drops the packets just enumerated and moves an incomplete one to the front, where the
        // next Read continues it.
        m_Queue.Flush();
        return names;
    }

    NetworkMessageQueue m_Queue;
};

TEST_F(NetworkMessageQueueTest, CompletePacketsAreDeliveredAndAPartialOneWaits)
{
    Feed feed;
    feed.m_Bytes = Packet("One", {1});
    std::vector<u8> two = Packet("Two", {2, 2});
    feed.m_Bytes.insert(feed.m_Bytes.end(), two.begin(), two.end());
    std::vector<u8> three = Packet("Three", std::vector<u8>(20, 3));
    // Only 10 of this packet's 60 bytes arrive at first, too few even for its header, so its size
    // cannot be known yet.
    feed.m_Bytes.insert(feed.m_Bytes.end(), three.begin(), three.begin() + 10);
    Read(&feed);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"One", "Two"}));
    ASSERT_EQ(m_Queue.GetSize(), 10u);
    EXPECT_EQ(0, std::memcmp(m_Queue.GetBytes(), three.data(), 10));

    // Fewer than 40 bytes: nothing to enumerate, Flush keeps them.
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(m_Queue.GetSize(), 10u);

    feed.m_Bytes.insert(feed.m_Bytes.end(), three.begin() + 10, three.end());
    Read(&feed);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"Three"}));
    EXPECT_EQ(m_Queue.GetSize(), 0u);
    EXPECT_FALSE(m_Queue.HasError());
}

TEST_F(NetworkMessageQueueTest, AFirstPacketLargerThanTheBufferGrowsIt)
{
    Feed feed;
    // The header's 40 bytes are taken off the payload so that the whole packet is exactly 3 MB,
    // the capacity expected after growth.
    feed.m_Bytes = Packet("Big", std::vector<u8>(3 * 1024 * 1024 - 40, 7));
    Read(&feed);
    EXPECT_EQ(m_Queue.GetCapacity(), 3u * 1024 * 1024);
    // The second read of the same call filled what the growth made room for.
    EXPECT_EQ(m_Queue.GetSize(), 3u * 1024 * 1024);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"Big"}));
}

TEST_F(NetworkMessageQueueTest, PacketSizesOutOfBoundsAreAProtocolError)
{
    const unsigned int bound = 2 * 1024 * 1024;
    // These are no size at all, one byte less than a header, and one byte more than the bound
    // allows.
    for (u32 size : {0u, 39u, bound + 1})
    {
        SCOPED_TRACE(size);
        // The queue still holds the error from the previous size, and it would refuse to read
        // until it is reset.
        m_Queue.Reset();
        m_Queue.SetBounds(bound, 0xFFFFFFFFu);
        Feed feed;
        feed.m_Bytes = Packet("Good", {});
        std::vector<u8> bad = Packet("Bad", std::vector<u8>(60, 0));
        // Overwrites the size field at the front of the packet, high byte first; 39 becomes 0, 0,
        // 0, 39. The real packet stays 100 bytes long.
        for (int i = 0; i < 4; ++i)
            bad[i] = static_cast<u8>(size >> (24 - 8 * i));
        feed.m_Bytes.insert(feed.m_Bytes.end(), bad.begin(), bad.end());
        Read(&feed);
        // The good packet in front is still delivered; nothing behind the bad one is.
        EXPECT_EQ(Drain(), (std::vector<std::string>{"Good"}));
        EXPECT_TRUE(m_Queue.HasError());
        // The announced size must be rejected before room is made for it, so the buffer never
        // grows past the bound.
        EXPECT_LE(m_Queue.GetCapacity(), bound);
        // An errored queue reads nothing more.
        const unsigned int held = m_Queue.GetSize();
        feed.m_Bytes.insert(feed.m_Bytes.end(), 100, 0);
        Read(&feed);
        EXPECT_EQ(m_Queue.GetSize(), held);
    }
    m_Queue.Reset();
    EXPECT_FALSE(m_Queue.HasError());
}

TEST_F(NetworkMessageQueueTest, AddRefusesAPacketPastTheHeldBoundWhole)
{
    // The second bound limits the bytes held. Two small packets of 40 make 80; the large one has
    // 40 + 30 = 70 and would bring the total to 150, so none of it is added.
    m_Queue.SetBounds(0xFFFFFFFFu, 100);
    NetworkMessage small(0u);
    small.SetName("Small");
    NetworkMessage large(64);
    large.SetName("Large");
    large.Add(std::vector<u8>(30, 1).data(), 30);
    EXPECT_TRUE(m_Queue.Add(small.GetStream()));
    EXPECT_TRUE(m_Queue.Add(small.GetStream()));
    EXPECT_FALSE(m_Queue.Add(large.GetStream()));
    EXPECT_EQ(m_Queue.GetSize(), 80u);
    std::vector<u8> sent;
    m_Queue.Write(
        [](void* pContext, void* pBytes, unsigned int size) -> unsigned int
        {
            auto* pSent = static_cast<std::vector<u8>*>(pContext);
            // Takes part of what is offered: the rest waits at the front.
            const unsigned int n = size > 50 ? 50 : size;
            pSent->insert(pSent->end(), static_cast<u8*>(pBytes), static_cast<u8*>(pBytes) + n);
            return n;
        },
        &sent);
    // The callback took 50 of the 80 bytes offered and was not called again, or the other 30 would
    // have been sent too: a partial take ends the Write.
    EXPECT_EQ(sent.size(), 50u);
    EXPECT_EQ(m_Queue.GetSize(), 30u);
    // The 50 bytes sent were the first packet and 10 bytes of the second, so what remains must
    // match the small packet from its byte 10 on.
    EXPECT_EQ(0, std::memcmp(m_Queue.GetBytes(), Bytes(small).data() + 10, 30));
}
