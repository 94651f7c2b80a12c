// A data maker's round: a copy of the sample disc's sources, changed, made into a disc by
// `MkData disc` and booted; a second make with nothing changed rewrites nothing; a broken source
// stops the make with a message naming what to fix, and no database is written; a changed manifest
// line remakes the file it makes.
#include "Platform/Console/GX/GXCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Bytes come back exactly as stored, with no newline translation. A file that cannot be opened
// gives an empty string instead of an error, so a missing output shows up only in the comparison
// or search that follows.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Truncation matters when the new text is shorter than the old: no tail of the earlier contents
// stays behind.
void WriteAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Replaces the first `from` in the file with `to`; the test fails when it is not there.
void Edit(const fs::path& path, const std::string& from, const std::string& to)
{
    std::string text = ReadAll(path);
    size_t at = text.find(from);
    // A fatal assertion returns from Edit alone, before anything is written. The test is marked
    // failed, but its body runs on with the file unchanged.
    ASSERT_NE(std::string::npos, at) << from << " in " << path;
    WriteAll(path, text.replace(at, from.size(), to));
}

struct ProgramRun
{
    // Holds -1 when the command did not end by a normal exit, so comparing with 0 or 1 also
    // catches that.
    int exitCode;
    std::string out, err;
};

/// Pixels whose green stands well above red and blue: the sample's frame has none.
int GreenPixels(const std::string& png)
{
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
    EXPECT_TRUE(GXCaptureReadPng(png.c_str(), &rgba, &width, &height)) << png;
    int count = 0;
    // Four bytes a pixel. Writing the bound as i + 3 < size keeps an empty picture from wrapping
    // round, as size - 3 would.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    {
        // The bytes widen to int before the 80 is added, so bright channels do not wrap. Pure
        // green (0, 255, 0) passes with 255 > 80; the crate's old light square (150, 100, 50)
        // fails, as 100 is not above 230.
        if (rgba[i + 1] > rgba[i] + 80 && rgba[i + 1] > rgba[i + 2] + 80)
            ++count;
    }
    return count;
}

/// Modification times of every file under the folders.
std::map<std::string, fs::file_time_type> Times(const std::vector<fs::path>& folders)
{
    // Keyed by full path, so comparing two of these maps finds added and removed files as well as
    // rewritten ones, whatever order the folders are walked in.
    std::map<std::string, fs::file_time_type> times;
    for (const fs::path& folder : folders)
    {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        {
            if (entry.is_regular_file())
                times[entry.path().string()] = entry.last_write_time();
        }
    }
    return times;
}

class DiscCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vqdisccmdXXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated
        // buffer. Each test thereby gets a folder of its own.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        ASSERT_NE(nullptr, mkdtemp(buffer.data()));
        m_Root = buffer.data();
        m_Source = m_Root / "source";
        // Only named here, not created: each test starts with no disc, and the make has to produce
        // it.
        m_Disc = m_Root / "disc";
        fs::copy(VQ_DISC_SOURCE, m_Source, fs::copy_options::recursive);
        // The copy is a data maker's own folder: the build's CMake file is not part of it.
        fs::remove(m_Source / "CMakeLists.txt");
    }

    void TearDown() override
    {
        // With an error code passed, remove_all reports a failed removal there instead of
        // throwing, so cleaning up cannot fail a test.
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }

    // Runs the command through the shell, which is why callers may put VQ_ settings in front of
    // the program. Both output files are overwritten by the next call; the returned strings are
    // copies and stay valid.
    ProgramRun Shell(const std::string& command) const
    {
        const std::string out = (m_Root / "out.txt").string(), err = (m_Root / "err.txt").string();
        int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
        return ProgramRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    }

    ProgramRun MakeDisc() const
    {
        return Shell("'" VQ_MKDATA "' disc '" + m_Source.string() + "' '" + m_Disc.string() + "'");
    }

    fs::path m_Root, m_Source, m_Disc;
};

TEST_F(DiscCommandTest, ChangedSourcesShowInTheGameAndAnUnchangedRemakeRewritesNothing)
{
    // The baseline for the green count further down: as the unchanged sample has no such pixel,
    // green in the new frame must come from the edited texture.
    ASSERT_EQ(0, GreenPixels(VQ_GOLDEN_FRAME));
    Edit(m_Source / "Database/Crate.texture.txt", "pixels checker cell=4 from=150,100,50 to=110,70,30",
         "pixels solid color=0,255,0");
    Edit(m_Source / "Database/SampleScript.lua", "SampleScript = {}",
         "print(\"DiscCommandTest: hello from my disc\")\nSampleScript = {}");

    ProgramRun make = MakeDisc();
    ASSERT_EQ(0, make.exitCode) << make.err;
    EXPECT_NE(std::string::npos, make.out.find("files made, 0 warnings")) << make.out;
    EXPECT_EQ(std::string::npos, make.out.find("Memory:")) << "heap lines belong on standard error";
    EXPECT_NE(std::string::npos, make.err.find("Crate.texture")) << make.err;

    const fs::path capture = m_Root / "frames";
    // The script is the sample level's, which arrives within thirty frames.
    ProgramRun game = Shell("VQ_FRAMES=30 VQ_ASSERT=abort VQ_DISC='" + m_Disc.string() + "' VQ_NAND='" +
                            (m_Root / "nand").string() + "' VQ_CAPTURE='" + capture.string() + "' '" VQ_GAME "'");
    ASSERT_EQ(0, game.exitCode) << game.out << game.err;
    EXPECT_NE(std::string::npos, game.out.find("DiscCommandTest: hello from my disc")) << game.out;
    // The captures' frame numbers are zero-padded, so the greatest path as text is the latest
    // frame. The empty start sorts before every path.
    std::string last;
    for (const fs::directory_entry& entry : fs::directory_iterator(capture))
        last = std::max(last, entry.path().string());
    EXPECT_GT(GreenPixels(last), 200) << "the crate is not drawn in its new colour: " << last;

    // The work folder holds the intermediate files, so both stages of the make are watched. The
    // game's nand and capture folders lie outside these two and do not disturb the comparison.
    const std::vector<fs::path> outputs{m_Disc, m_Root / "disc.work"};
    const auto before = Times(outputs);
    ProgramRun again = MakeDisc();
    ASSERT_EQ(0, again.exitCode) << again.err;
    EXPECT_NE(std::string::npos, again.out.find(": 0 of ")) << again.out;
    EXPECT_EQ(before, Times(outputs));
}

TEST_F(DiscCommandTest, BrokenSourcesStopTheMakeNamingWhatToFix)
{
    struct Case
    {
        // Relative to the copied sources. The file edited need not be the one blamed: a bad
        // texture name in Crate.material.txt is expected to be reported against Engine.manifest.
        const char* m_pFile;
        const char* m_pFrom;
        const char* m_pTo;
        std::vector<std::string> m_Named; // what the message must name
    };
    const Case cases[] = {
        {"Database/Crate.material.txt",
         "sampler texture=Crate",
         "sampler texture=Nowhere",
         {"Engine.manifest:", "material Crate.material", "Nowhere.texture"}},
        {"Database/SampleScript.lua", "SampleScript = {}", "SampleScript = {", {"SampleScript.lua", ":"}},
        {"Database/UI_Greybox_v2.manifest",
         "CharacterEntity_Object.lua Boot.lua",
         "CharacterEntity_Object.lua Boot.lua Boot.lua",
         {"UI_Greybox_v2.manifest:", "Boot.lua twice"}},
        {"Database/Barrel.texture.txt", "size 16 16", "size 12 16\nmips 1", {"Barrel.texture.txt", "12 x 16"}},
        {"Database/EngineScene.xml",
         ">Crate.model<",
         ">Nowhere.model<",
         {"Engine.manifest:", "EngineScene.bxml, package Engine", "Nowhere.model", "\"ModelAsset\""}},
        {"Database/SampleCourse.xml",
         ">Barrel.material<",
         ">Nowhere.material<",
         {"SampleCourse.manifest:", "package SampleCourse", "Nowhere.material", "\"Materials\""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_pFile) + ": " + c.m_pTo);
        // Taken before the edit and written back at the end of the loop, so each case meets
        // exactly one fault.
        const std::string original = ReadAll(m_Source / c.m_pFile);
        Edit(m_Source / c.m_pFile, c.m_pFrom, c.m_pTo);
        ProgramRun make = MakeDisc();
        EXPECT_EQ(1, make.exitCode);
        EXPECT_NE(std::string::npos, make.err.find("MkData: error: ")) << make.err;
        for (const std::string& name : c.m_Named)
            EXPECT_NE(std::string::npos, make.err.find(name)) << name << " in " << make.err;
        // No make in this test succeeds, so a database found here could only have been written by
        // a failing one.
        EXPECT_FALSE(fs::exists(m_Disc / "Database/Engine.wii.database"));
        WriteAll(m_Source / c.m_pFile, original);
    }
}

TEST_F(DiscCommandTest, AChangedManifestLineRemakesItsFile)
{
    ProgramRun make = MakeDisc();
    ASSERT_EQ(0, make.exitCode) << make.err;
    // One file from each stage: the script's intermediate in the work folder, and the database
    // expected to change with it.
    const fs::path script = m_Root / "disc.work/Boot.luaasset",
                   database = m_Disc / "Database/UI_Greybox_v2.wii.database";
    const std::string compiled = ReadAll(script), before = ReadAll(database);

    // The same source, now stored as source rather than bytecode.
    Edit(m_Source / "Disc.manifest", "Boot.luaasset -c", "Boot.luaasset");
    ProgramRun again = MakeDisc();
    ASSERT_EQ(0, again.exitCode) << again.err;
    // The expected count matches the two files compared below; a higher number would mean that
    // unrelated files were remade too.
    EXPECT_NE(std::string::npos, again.out.find(": 2 of ")) << again.out;
    EXPECT_NE(compiled, ReadAll(script));
    EXPECT_NE(before, ReadAll(database));

    // A third make shows that the changed line has been taken in: it counts as a change once, not
    // on every later make.
    ProgramRun unchanged = MakeDisc();
    EXPECT_NE(std::string::npos, unchanged.out.find(": 0 of ")) << unchanged.out;
}

TEST(MkDataHelp, HelpGoesToStandardOutput)
{
    for (const char* pArgs : {"--help", "disc --help", "texture --help"})
    {
        SCOPED_TRACE(pArgs);
        // The process id keeps test programs running side by side from sharing the file; within
        // the loop it is removed after each read.
        const std::string out = (fs::temp_directory_path() / ("vq-mkdata-help-" + std::to_string(getpid()))).string();
        // Only standard output is redirected, so help printed to standard error would leave the
        // file empty and fail the search below.
        int status = std::system(("'" VQ_MKDATA "' " + std::string(pArgs) + " >'" + out + "'").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string text = ReadAll(out);
        std::remove(out.c_str());
        // Position 0 means the text must begin with the usage line; finding it further down fails
        // as well.
        EXPECT_EQ(0u, text.find("usage: MkData ")) << text;
    }
}
} // namespace
