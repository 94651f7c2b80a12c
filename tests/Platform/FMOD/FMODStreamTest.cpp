/*
 * Checks sounds opened from files on a temporary disc: a stream must play the same samples as the
 * same bank in memory, and an open that fails must report its error in the same way whether it
 * blocks or not. SetUp buries a bank inside a larger file, and Region describes where it lies. A
 * non-blocking open hands out a sound that stays in the loading state until an update completes
 * it, so the tests call Run(0) to finish an open without mixing a frame.
 */
#include "tests/Platform/FMOD/FMODTestKit.h"
#include "tests/Support/TempDisc.h"

#include <algorithm>

namespace
{
class FMODStreamTest : public KitTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first; the test that compares two runs calls this method again to
        // get a fresh system.
        KitTest::SetUp();
        // A package-like file: junk, a bank (at an offset no disc read may start at), junk.
        FMODBankSound sound = RampSound(20000, 44100, 2);
        // A loop start away from 0 makes a stream jump back into the middle of the sound, not just
        // to its beginning.
        sound.loopStart = 5000;
        m_Image = FMODBank_Write({sound});
        // The filler differs on the two sides, 101 bytes of 0xAA before the bank and 37 of 0xBB
        // after it, so a read that strays out of the region picks up bytes that are not the
        // bank's.
        std::vector<unsigned char> file(101 + m_Image.size() + 37, 0xBB);
        std::fill_n(file.begin(), 101, 0xAA);
        std::copy(m_Image.begin(), m_Image.end(), file.begin() + 101);
        m_Disc.AddFile("Audio/Pack.bin", file);
        m_Disc.AddFile("Audio/Junk.bin", std::vector<unsigned char>(4096, 0x5A));
    }

    FMOD_CREATESOUNDEXINFO Region(unsigned offset, unsigned length) const
    {
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = 112;
        exinfo.fileoffset = offset;
        exinfo.length = length;
        return exinfo;
    }

    /// Plays sub-sound 0 with two loops for 1.5 s and returns the output.
    std::vector<int16_t> PlayTwoLoops(FMOD::Sound* sound)
    {
        FMOD::Sound* sub = nullptr;
        EXPECT_EQ(FMOD_OK, sound->getSubSound(0, &sub));
        FMOD::Channel* channel = Play(sub, true);
        EXPECT_EQ(FMOD_OK, channel->setLoopCount(2));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        // 90 x 800 = 72000 frames are 1.5 s. Two loops take at most 20000 + 2 x 15000 = 50000
        // source frames, about 1.13 s at 44.1 kHz, so the end of the sound and the silence after
        // it are compared too.
        for (int i = 0; i < 90; ++i)
            Run(800);
        return Output();
    }

    TempDisc m_Disc;
    std::vector<uint8_t> m_Image;
};

TEST_F(FMODStreamTest, AStreamPlaysTheSameSamplesAsTheSoundInMemory)
{
    FMOD_CREATESOUNDEXINFO exinfo = Region(101, unsigned(m_Image.size()));
    FMOD::Sound* stream = nullptr;
    // The file was added as Audio/Pack.bin, so this open also needs backslashes and a different
    // case to be matched.
    ASSERT_EQ(FMOD_OK, m_System->createStream("Audio\\pack.bin", FMOD_NONBLOCKING | FMOD_LOOP_NORMAL | FMOD_LOWMEM,
                                              &exinfo, &stream));
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    ASSERT_EQ(FMOD_OK, stream->getOpenState(&state, nullptr, nullptr));
    EXPECT_EQ(FMOD_OPENSTATE_LOADING, state);
    FMOD::Sound* sub = nullptr;
    EXPECT_EQ(FMOD_ERR_NOTREADY, stream->getSubSound(0, &sub));
    EXPECT_EQ(FMOD_ERR_NOTREADY, m_System->playSound(FMOD_CHANNEL_FREE, stream, false, nullptr));
    Run(0);
    ASSERT_EQ(FMOD_OK, stream->getOpenState(&state, nullptr, nullptr));
    EXPECT_EQ(FMOD_OPENSTATE_READY, state);
    std::vector<int16_t> streamed = PlayTwoLoops(stream);
    ASSERT_EQ(FMOD_OK, stream->release());

    // Output grows from the start of a system, so the second run needs a new one for both
    // recordings to begin at frame 0. The old one goes first because two can't exist together.
    ASSERT_EQ(FMOD_OK, m_System->release());
    m_System = nullptr;
    SetUp();
    std::vector<int16_t> fromMemory = PlayTwoLoops(MemorySound({[]
                                                                {
                                                                    FMODBankSound s = RampSound(20000, 44100, 2);
                                                                    s.loopStart = 5000;
                                                                    return s;
                                                                }()},
                                                               FMOD_LOOP_NORMAL));
    EXPECT_EQ(fromMemory, streamed);
}

TEST_F(FMODStreamTest, EveryBadStreamEndsInError)
{
    struct Case
    {
        const char* what;
        const char* path;
        unsigned offset, length;
        FMOD_RESULT result;
    };
    unsigned size = unsigned(m_Image.size());
    // A region that leaves the file is FMOD_ERR_FILE_BAD: the one that is 100 bytes too long
    // passes the 37 filler bytes by 63. A region inside the file whose content is no complete bank
    // is FMOD_ERR_FORMAT. Paths are looked up on the disc, so a host path is not found even where
    // the host has such a file.
    const Case cases[] = {
        {"missing file", "Audio/Missing.bin", 0, 0, FMOD_ERR_FILE_NOTFOUND},
        {"leaves the disc root", "../Audio/Pack.bin", 101, size, FMOD_ERR_FILE_NOTFOUND},
        {"host path", "/etc/passwd", 0, 0, FMOD_ERR_FILE_NOTFOUND},
        {"region starts past the file", "Audio/Pack.bin", 100000, 16, FMOD_ERR_FILE_BAD},
        {"region ends past the file", "Audio/Pack.bin", 101, size + 100, FMOD_ERR_FILE_BAD},
        {"region cuts the bank", "Audio/Pack.bin", 101, size - 2, FMOD_ERR_FORMAT},
        {"not a bank", "Audio/Junk.bin", 0, 0, FMOD_ERR_FORMAT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FMOD_CREATESOUNDEXINFO exinfo = Region(c.offset, c.length);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(c.result, m_System->createStream(c.path, FMOD_DEFAULT, &exinfo, &sound));
        EXPECT_EQ(nullptr, sound);

        // The non-blocking open succeeds at first; the error appears after the update and is then
        // what getSubSound and playSound return. The failed sound still has to be released.
        ASSERT_EQ(FMOD_OK, m_System->createStream(c.path, FMOD_NONBLOCKING, &exinfo, &sound));
        // Starts at a value that is not expected, so the check can't pass on an unwritten
        // variable.
        FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
        sound->getOpenState(&state, nullptr, nullptr);
        EXPECT_EQ(FMOD_OPENSTATE_LOADING, state);
        Run(0);
        sound->getOpenState(&state, nullptr, nullptr);
        EXPECT_EQ(FMOD_OPENSTATE_ERROR, state);
        FMOD::Sound* sub = nullptr;
        EXPECT_EQ(c.result, sound->getSubSound(0, &sub));
        EXPECT_EQ(c.result, m_System->playSound(FMOD_CHANNEL_FREE, sound, false, nullptr));
        EXPECT_EQ(FMOD_OK, sound->release());
    }
}

TEST_F(FMODStreamTest, HeldAndFailedOpens)
{
    FMOD_CREATESOUNDEXINFO exinfo = Region(101, unsigned(m_Image.size()));
    FMOD::Sound* sound = nullptr;
    // The hold takes no system argument and lasts until it is switched off; two updates pass
    // meanwhile without finishing the open.
    FMOD_Test_HoldOpens(true);
    ASSERT_EQ(FMOD_OK, m_System->createStream("Audio/Pack.bin", FMOD_NONBLOCKING, &exinfo, &sound));
    Run(100);
    Run(100);
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    sound->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(FMOD_OPENSTATE_LOADING, state);
    FMOD_Test_HoldOpens(false);
    Run(0);
    sound->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(FMOD_OPENSTATE_READY, state);

    // A second play of one stream takes it over from the first voice.
    FMOD::Channel* first = Play(sound);
    FMOD::Channel* second = Play(sound);
    bool playing = true;
    EXPECT_EQ(FMOD_OK, first->isPlaying(&playing));
    EXPECT_FALSE(playing);
    EXPECT_EQ(FMOD_OK, second->isPlaying(&playing));
    EXPECT_TRUE(playing);

    // Fails one open and no more: the createSound further down reads the same region and succeeds.
    FMOD_Test_FailOpens(1, FMOD_ERR_FILE_BAD);
    FMOD::Sound* failed = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->createStream("Audio/Pack.bin", FMOD_NONBLOCKING, &exinfo, &failed));
    Run(0);
    failed->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(FMOD_OPENSTATE_ERROR, state);

    // A sound from a file region (not streamed) is read whole.
    FMOD::Sound* whole = nullptr;
    ASSERT_EQ(FMOD_OK, m_System->createSound("Audio/Pack.bin", FMOD_DEFAULT, &exinfo, &whole));
    unsigned length = 0;
    ASSERT_EQ(FMOD_OK, whole->getLength(&length, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(20000u, length);
}
} // namespace
