// The one checker of the VQ_ settings: the edges of each kind of value, and the path settings'
// own checks (folders made with their parents, a scripted input file's size limit).
#include "Platform/Console/HostSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Gives each test a new folder under /tmp and a way to run the checker on one variable. The
// settings live in the process environment, so what a test sets has to be undone before the next
// one runs.
class HostSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the six X's, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/vq-hostsettings-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // A variable set with setenv stays for the life of the process, and a later test in the
        // same run would see it.
        for (const char* pName : {"VQ_FRAMES", "VQ_LANGUAGE", "VQ_ASPECT", "VQ_GX_THREADS", "VQ_REMOTES", "VQ_DISC_ID",
                                  "VQ_ASSERT", "VQ_INPUT", "VQ_CAPTURE", "VQ_AUDIO_WAV", "VQ_LEVEL", "VQ_WINDOW",
                                  "VQ_TOOLS", "VQ_TOOLS_REMOTE", "VQ_COUNT_FROM", "VQ_SEED"})
            unsetenv(pName);
        std::string command = "rm -rf '" + m_Folder + "'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }

    /// The checker's verdict on `name` set to `value`, with its message in `m_Message`.
    bool Check(const char* pName, const std::string& value)
    {
        // The last argument lets setenv overwrite, which the table below needs, as it tries the
        // same name with several values in a row.
        setenv(pName, value.c_str(), 1);
        // Emptied first, so that an empty message afterwards means this call wrote none.
        m_Message.clear();
        return VQCheckHostSetting(pName, &m_Message);
    }

    std::string m_Folder;
    std::string m_Message;
};

TEST_F(HostSettingsTest, ValuesAreCheckedAtTheEdgesOfWhatEachSettingAccepts)
{
    struct Case
    {
        const char* m_pName;
        const char* m_pValue;
        bool m_Accepted;
    };
    // Most pairs sit on both sides of a limit. 18446744073709551616 is 2^64, one more than an
    // unsigned 64-bit number holds, and 4294967296 is 2^32, one more than 32 bits hold. The long
    // VQ_COUNT_FROM name has 26 letters and 10 digits, 36 characters, and a 37th is refused. A
    // name the checker does not know is accepted.
    const Case cases[] = {
        {"VQ_FRAMES", "", true},
        {"VQ_FRAMES", "0", true},
        {"VQ_FRAMES", "9999999999999999999", true},
        {"VQ_FRAMES", "18446744073709551616", false},
        {"VQ_FRAMES", "+5", false},
        {"VQ_LANGUAGE", "Traditional-Chinese", true},
        {"VQ_LANGUAGE", "9", true},
        {"VQ_LANGUAGE", "10", false},
        {"VQ_ASPECT", "STANDARD", true},
        {"VQ_ASPECT", "widescreen", false},
        {"VQ_WINDOW", "1", true},
        {"VQ_WINDOW", "yes", false},
        {"VQ_ASSERT", "abort", true},
        {"VQ_ASSERT", "", true},
        {"VQ_GX_THREADS", "64", true},
        {"VQ_GX_THREADS", "65", false},
        {"VQ_REMOTES", "0", true},
        {"VQ_DISC_ID", "RVQP01", true},
        {"VQ_DISC_ID", "rvqe01", false},
        {"VQ_DISC_ID", "RVQE012", false},
        {"VQ_LEVEL", "SampleCourse", true},
        {"VQ_LEVEL", "SampleCourse:Start", true},
        {"VQ_LEVEL", "SampleCourse:", false},
        {"VQ_LEVEL", ":Start", false},
        {"VQ_LEVEL", "A:B:C", false},
        {"VQ_TOOLS", "127.0.0.1:9000", true},
        {"VQ_TOOLS", "127.0.0.1:0", false},
        {"VQ_TOOLS", "127.0.0.1:65536", false},
        {"VQ_TOOLS", "127.0.0:9000", false},
        {"VQ_TOOLS", "localhost:9000", false},
        {"VQ_TOOLS", "127.0.0.1:9000x", false},
        {"VQ_COUNT_FROM", "SampleLevel", true},
        {"VQ_COUNT_FROM", "abcdefghijklmnopqrstuvwxyz0123456789", true},
        {"VQ_COUNT_FROM", "abcdefghijklmnopqrstuvwxyz0123456789a", false},
        {"VQ_COUNT_FROM", "Sample Level", false},
        {"VQ_TOOLS_REMOTE", "1", true},
        {"VQ_TOOLS_REMOTE", "yes", false},
        {"VQ_SEED", "0", true},
        {"VQ_SEED", "4294967295", true},
        {"VQ_SEED", "4294967296", false},
        {"VQ_SEED", "-1", false},
        {"VQ_NOT_A_SETTING", "anything", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pName) + "=" + c.m_pValue);
        EXPECT_EQ(c.m_Accepted, Check(c.m_pName, c.m_pValue)) << m_Message;
        // The message must agree with the verdict: empty for an accepted value, filled in for a
        // refused one.
        EXPECT_EQ(c.m_Accepted, m_Message.empty()) << m_Message;
    }
    Check("VQ_ASPECT", "bogus");
    EXPECT_EQ("VQ_ASPECT: 'bogus' is not accepted (accepted: wide, standard)", m_Message);
}

TEST_F(HostSettingsTest, TheCaptureFolderIsMadeWithItsParents)
{
    // None of a, b and c exists yet, so making the last alone would fail.
    const std::string folder = m_Folder + "/a/b/c";
    EXPECT_TRUE(Check("VQ_CAPTURE", folder)) << m_Message;
    struct stat info;
    ASSERT_EQ(0, stat(folder.c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Made already: still fine.
    EXPECT_TRUE(Check("VQ_CAPTURE", folder + "/")) << m_Message;
}

TEST_F(HostSettingsTest, TheInputScriptMustBeARegularFileOfAtMost16MiB)
{
    const std::string script = m_Folder + "/script.txt";
    // The descriptor stays open so that the same file can be resized between two checks.
    const int fd = open(script.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: the size is all that counts.
    ASSERT_EQ(0, ftruncate(fd, 16 << 20));
    EXPECT_TRUE(Check("VQ_INPUT", script)) << m_Message;
    // 16 << 20 is 16777216 bytes, the largest size accepted, and a single byte more is refused.
    ASSERT_EQ(0, ftruncate(fd, (16 << 20) + 1));
    close(fd);
    EXPECT_FALSE(Check("VQ_INPUT", script));
    EXPECT_EQ("VQ_INPUT: " + script + ": larger than 16 MiB, too large for a remote script", m_Message);
    // The folder exists, so it is refused for its kind and not as a missing file.
    EXPECT_FALSE(Check("VQ_INPUT", m_Folder));
    EXPECT_EQ("VQ_INPUT: " + m_Folder + ": not a regular file", m_Message);
}

TEST_F(HostSettingsTest, TheSoundCaptureFileMustBeWritable)
{
    EXPECT_TRUE(Check("VQ_AUDIO_WAV", m_Folder + "/sound.wav")) << m_Message;
    // Unlike the capture folder, a missing parent is not made here. The message ends with the
    // system's own text for the error.
    EXPECT_FALSE(Check("VQ_AUDIO_WAV", m_Folder + "/missing/sound.wav"));
    EXPECT_EQ("VQ_AUDIO_WAV: " + m_Folder + "/missing/sound.wav: cannot write the file (No such file or directory)",
              m_Message);
}
} // namespace
