/*
 * Exercises the base layer in four areas: allocation hooks, error reporting, the per-thread stack
 * and buffered stream reading. Most tests run in the kit's fixture, which has the base system up
 * before the body starts; the one that shuts the system down does its own init and quit. Results
 * are seen through shared global state, namely the allocation counters and the list of reported
 * texts, so tests take a baseline or clear the list before the step they measure.
 */
#include "tests/Platform/Havok/HavokTestKit.h"

#include "Platform/Havok/Common/hkArray.h"
#include "Platform/Havok/Common/hkStreamReader.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstring>

namespace
{
using HavokCommonTest = HavokKitTest;

class RecordingError : public hkDefaultError
{
public:
    RecordingError() : hkDefaultError(RecordError) {}
};

TEST_F(HavokCommonTest, InitRoutesBulletAndTheKitThroughTheHooksUntilQuit)
{
    int before = Counters().m_systemAllocs;
    void* p = btAlignedAlloc(100, 16);
    EXPECT_EQ(before + 1, Counters().m_systemAllocs);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 16);
    btAlignedFree(p);

    // A hundred pushes make the array grow, and the chunk count is read before the storage is
    // given back, while the array still holds memory.
    hkArray<int> items;
    for (int i = 0; i < 100; ++i)
        items.pushBack(i);
    EXPECT_GT(Counters().m_chunks, 0);
    items.clearAndDeallocate();

    // A second init while running fails and changes nothing.
    hkMemory* other = new hkMemory();
    EXPECT_EQ(HK_FAILURE, hkBaseSystem::init(other, nullptr, RecordError));
    other->removeReference();
}

// A plain TEST without the fixture, because the body must own both the init and the quit.
TEST(HavokBaseSystemTest, QuitRestoresBulletsAllocator)
{
    hkSystemMallocFunc oldMalloc = hkSystemMalloc;
    hkMemory* memory = new hkMemory();
    ASSERT_EQ(HK_SUCCESS, hkBaseSystem::init(memory, nullptr, RecordError));
    memory->removeReference();
    ASSERT_EQ(HK_SUCCESS, hkBaseSystem::quit());
    EXPECT_EQ(HK_FAILURE, hkBaseSystem::quit());
    // The counting hook goes in only after quit, so an unchanged count shows that Bullet no longer
    // allocates through it. The hook is global, hence the save above and the restore at the end.
    hkSystemMalloc = CountingSystemMalloc;
    int before = Counters().m_systemAllocs;
    void* p = btAlignedAlloc(32, 16);
    btAlignedFree(p);
    EXPECT_EQ(before, Counters().m_systemAllocs);
    hkSystemMalloc = oldMalloc;
}

TEST_F(HavokCommonTest, MessagesAreFormattedAndFilteredByTheErrorObject)
{
    struct Case
    {
        hkError::Message m_type;
        const char* m_expected;
    };
    const Case cases[] = {{hkError::MESSAGE_REPORT, "] Report : text"},
                          {hkError::MESSAGE_WARNING, "] Warning : text"},
                          {hkError::MESSAGE_ASSERT, "] Assert : text"},
                          {hkError::MESSAGE_ERROR, "] Error : text"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_expected);
        ReportedTexts().clear();
        hkError::raise(c.m_type, 0x1234, "file.cpp", 12, "%s", "text");
        ASSERT_EQ(1u, ReportedTexts().size());
        // Adding 2 skips the leading "] " of the expected text, so the first case compares with
        // "file.cpp(12): [0x00001234] Report : text".
        EXPECT_EQ(std::string("file.cpp(12): [0x00001234] ") + (c.m_expected + 2), ReportedTexts()[0]);
    }
    // The list was cleared again after the warning case, yet the warning is still counted, so this
    // count does not depend on that list.
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_WARNING, "text"));

    hkError* error = hkError::getInstancePtr();
    ReportedTexts().clear();
    error->setEnabled(0x99, false);
    HK_WARN(0x99, "dropped");
    EXPECT_TRUE(ReportedTexts().empty());
    // Id -1 takes the innermost section's id.
    error->sectionBegin(0x42, "outer");
    error->sectionBegin(0x99, "inner");
    // The id resolves to 0x99, which is disabled, so the message is dropped. After the inner
    // section ends, the same call resolves to 0x42 and is reported.
    error->message(hkError::MESSAGE_WARNING, -1, "in section", "f", 1);
    EXPECT_TRUE(ReportedTexts().empty());
    error->sectionEnd();
    error->message(hkError::MESSAGE_WARNING, -1, "in section", "f", 1);
    ASSERT_EQ(1u, ReportedTexts().size());
    EXPECT_NE(std::string::npos, ReportedTexts()[0].find("[0x00000042]"));
    error->sectionEnd();
    error->setEnabled(0x99, true);
    HK_WARN(0x99, "back");
    // The list was not cleared since the section message, so that one and "back" make two.
    EXPECT_EQ(2u, ReportedTexts().size());
}

TEST_F(HavokCommonTest, WithoutAnErrorObjectMessagesStillReachTheBaseFunction)
{
    hkError::replaceInstance(new RecordingError());
    hkError::replaceInstance(nullptr);
    EXPECT_EQ(nullptr, hkError::getInstancePtr());
    HK_WARN(0x7, "still reported");
    ASSERT_EQ(1u, ReportedTexts().size());
    EXPECT_NE(std::string::npos, ReportedTexts()[0].find("] Warning : still reported"));
    // Puts an error object back so that whatever runs after this body finds one.
    hkError::replaceInstance(new RecordingError());
}

TEST_F(HavokCommonTest, StackAreaIsLifoAndFallsBackToTheMemoryObject)
{
    hkThreadMemory* thread = hkThreadMemory::getInstancePtr();
    ASSERT_NE(nullptr, thread);
    // The alignment matters because the offsets checked below assume that the area starts on a
    // 16-byte boundary.
    alignas(16) static char area[256];
    thread->setStackArea(area, sizeof(area));
    void* a = thread->allocateStack(100);
    void* b = thread->allocateStack(100);
    int chunks = Counters().m_chunks;
    // Each request of 100 is rounded up to 112, so two of them use 224 of the 256 bytes. The 32
    // left cannot hold a third, which comes from the memory object as one more chunk.
    void* c = thread->allocateStack(100); // does not fit
    EXPECT_EQ(area, a);
    EXPECT_EQ(area + 112, b);
    EXPECT_EQ(chunks + 1, Counters().m_chunks);
    thread->deallocateStack(a); // out of order: refused
    EXPECT_EQ(1, hkTestControl::countErrors(hkError::MESSAGE_ASSERT, "reverse order"));
    thread->deallocateStack(c);
    thread->deallocateStack(b);
    thread->deallocateStack(a);
    // With everything freed in reverse order the stack is empty again, so the next block starts at
    // the beginning of the area.
    EXPECT_EQ(a, thread->allocateStack(16));
    thread->deallocateStack(a);
    thread->setStackArea(nullptr, 0);
}

// Serves bytes 0, 1, 2, ... in reads of at most `m_chunk` bytes; fails the test on tell or seek.
class CountingReader : public hkStreamReader
{
public:
    CountingReader(int size, int chunk) : m_size(size), m_chunk(chunk) {}
    hkBool isOk() const override { return m_pos < m_size; }
    int read(void* buffer, int n) override
    {
        // The count is cut to the chunk size and then to what is left, so a short read is normal
        // and 0 means the end. Values wrap at 256: position 300 yields 44.
        int count = n < m_chunk ? n : m_chunk;
        if (count > m_size - m_pos)
            count = m_size - m_pos;
        for (int i = 0; i < count; ++i)
            static_cast<unsigned char*>(buffer)[i] = static_cast<unsigned char>(m_pos + i);
        m_pos += count;
        return count;
    }
    // Unlike read, a skip is not limited by the chunk size, only by the bytes left.
    int skip(int n) override
    {
        int count = n < m_size - m_pos ? n : m_size - m_pos;
        m_pos += count;
        return count;
    }
    hkResult seek(int, SeekWhence) override
    {
        ADD_FAILURE() << "seek called";
        return HK_FAILURE;
    }
    int tell() const override
    {
        ADD_FAILURE() << "tell called";
        return -1;
    }
    int m_size, m_chunk, m_pos = 0;
};

TEST_F(HavokCommonTest, BufferedReaderReadsSkipsPeeksAndRewindsWithinItsBuffer)
{
    // Chunks of 7 make even the first read of 10 need more than one source read, so the buffered
    // reader has to keep asking.
    CountingReader* source = new CountingReader(1000, 7);
    hkBufferedStreamReader* reader = new hkBufferedStreamReader(source, 64);
    source->removeReference();

    unsigned char bytes[300];
    ASSERT_EQ(10, reader->read(bytes, 10));
    EXPECT_EQ(9, bytes[9]);
    EXPECT_EQ(4, reader->peek(bytes, 4));
    EXPECT_EQ(10, bytes[0]);
    // The mark sits at position 10 with a limit of 50. Reading exactly 50 keeps it; after the
    // rewind, reads of 3 and 60 end at 73, which is 63 past the mark, so it is lost.
    ASSERT_EQ(HK_SUCCESS, reader->setMark(50));
    ASSERT_EQ(50, reader->read(bytes, 50));
    ASSERT_EQ(HK_SUCCESS, reader->rewindToMark());
    ASSERT_EQ(3, reader->read(bytes, 3));
    EXPECT_EQ(10, bytes[0]);
    ASSERT_EQ(60, reader->read(bytes, 60)); // past the limit: the mark is gone
    EXPECT_EQ(HK_FAILURE, reader->rewindToMark());
    // One byte more than the 64-byte buffer cannot be marked.
    EXPECT_EQ(HK_FAILURE, reader->setMark(65));
    EXPECT_EQ(100, reader->skip(100));
    ASSERT_EQ(300, reader->read(bytes, 300)); // larger than the buffer
    // The skip moved from 73 to 173, so this read covers 173 to 472. The casts wrap as the source
    // does: 472 becomes 216.
    EXPECT_EQ(static_cast<unsigned char>(173), bytes[0]);
    EXPECT_EQ(static_cast<unsigned char>(472), bytes[299]);
    EXPECT_EQ(1000 - 473, reader->skip(2000));
    EXPECT_EQ(0, reader->read(bytes, 1));
    EXPECT_FALSE(reader->isOk());
    reader->removeReference();
}

TEST_F(HavokCommonTest, BufferedReaderMarkHoldsAFullBuffer)
{
    // The source could hand over all 100 bytes at once, so the 32-byte buffer is what bounds the
    // mark here.
    CountingReader* source = new CountingReader(100, 100);
    hkBufferedStreamReader* reader = new hkBufferedStreamReader(source, 32);
    source->removeReference();
    unsigned char bytes[40];
    ASSERT_EQ(HK_SUCCESS, reader->setMark(32));
    ASSERT_EQ(32, reader->read(bytes, 32));
    ASSERT_EQ(HK_SUCCESS, reader->rewindToMark());
    ASSERT_EQ(32, reader->read(bytes, 32));
    ASSERT_EQ(8, reader->read(bytes, 8)); // beyond the full buffer the mark is dropped
    EXPECT_EQ(32, bytes[0]);
    EXPECT_EQ(HK_FAILURE, reader->rewindToMark());
    reader->removeReference();
}
} // namespace
