/*
 * Checks the text format that describes events, their categories and their parameters. Text goes
 * through the Parse helper into a project description, whose fields are compared with the text or
 * which is written out and parsed again. Damaged text must be refused with the number of the
 * offending line and a message. The last tests hold the parser to its size limits and to the byte
 * count it is given, since the image carries no terminator.
 */
#include "Platform/FMOD/FMODEventProject.h"
#include "Platform/FMOD/FMODEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// `error` may be left null when a test only needs to know whether the text was accepted.
bool Parse(const std::string& text, FMODEventProjectDesc* out, FMODEventProjectError* error = nullptr)
{
    // An exact-size copy, so a read past the end shows under the sanitizers.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[text.size() ? text.size() : 1]);
    // Empty text still gets a one-byte buffer, but the size passed on is 0, so the parser must not
    // read that byte.
    std::memcpy(bytes.get(), text.data(), text.size());
    return FMODEventProject_Parse(bytes.get(), text.size(), out, error);
}

// Mixes what the format allows: both line endings, a blank line, comments on their own and after a
// value, a tab between keys, a category named in another case than it was declared in, and a
// behaviour given by name in one event and by number in the other.
const char* const kProject = "# the sample's events\r\n"
                             "eventproject 1\r\n"
                             "\n"
                             "category sfx\n"
                             "category music   # comment\n"
                             "event sfx/door bank=Sounds.sbnk sound=creak mode=3d mindistance=2 maxdistance=40\t"
                             "rolloff=linear maxplaybacks=3 behaviour=just-fail-if-quietest volume=0.75 loop=yes "
                             "category=SFX\n"
                             "param open min=-1 max=2.5 value=0.5 volume=0.25:1\n"
                             "param speed min=0 max=1\n"
                             "event music/theme bank=Music.sbnk behaviour=2\n";

TEST(FMODEventProjectTest, ReadsEveryKeyAndWritesItBack)
{
    FMODEventProjectDesc project;
    FMODEventProjectError error{};
    ASSERT_TRUE(Parse(kProject, &project, &error)) << error.line << ": " << error.message;
    ASSERT_EQ(2u, project.categories.size());
    EXPECT_STREQ("music", project.categories[1].name);
    ASSERT_EQ(2u, project.events.size());
    const FMODEventDesc& door = project.events[0];
    EXPECT_STREQ("sfx/door", door.name);
    EXPECT_STREQ("Sounds.sbnk", door.bank);
    EXPECT_STREQ("creak", door.sound);
    // The name matches "sfx" without regard to case, but the event keeps the spelling of its own
    // line.
    EXPECT_STREQ("SFX", door.category);
    EXPECT_TRUE(door.is3D);
    EXPECT_TRUE(door.linearRolloff);
    EXPECT_TRUE(door.loop);
    EXPECT_EQ(2.0f, door.minDistance);
    EXPECT_EQ(40.0f, door.maxDistance);
    EXPECT_EQ(0.75f, door.volume);
    EXPECT_EQ(3u, door.maxPlaybacks);
    EXPECT_EQ(uint32_t(FMOD_EVENT_MAXPLAYBACKS_JUST_FAIL_IF_QUIETEST), door.behaviour);
    ASSERT_EQ(2u, door.paramCount);
    // The parameters of the events share one array. An event holds the index of its first and a
    // count, so `speed` is at firstParam + 1.
    const FMODEventParamDesc& open = project.params[door.firstParam];
    EXPECT_STREQ("open", open.name);
    EXPECT_EQ(-1.0f, open.rangeMin);
    EXPECT_EQ(2.5f, open.rangeMax);
    EXPECT_EQ(0.5f, open.value);
    EXPECT_TRUE(open.drivesVolume);
    EXPECT_EQ(0.25f, open.volumeAtMin);
    EXPECT_EQ(1.0f, open.volumeAtMax);
    EXPECT_EQ(0.0f, project.params[door.firstParam + 1].value); // defaults to its minimum
    EXPECT_FALSE(project.params[door.firstParam + 1].drivesVolume);
    const FMODEventDesc& theme = project.events[1];
    // This event gives only a bank and a behaviour, so the rest shows the defaults: the built-in
    // master category, 2D, distances 1 to 10000 and a single playback.
    EXPECT_STREQ("master", theme.category);
    EXPECT_FALSE(theme.is3D || theme.loop || theme.linearRolloff);
    EXPECT_EQ(1.0f, theme.minDistance);
    EXPECT_EQ(10000.0f, theme.maxDistance);
    EXPECT_EQ(1u, theme.maxPlaybacks);
    EXPECT_EQ(2u, theme.behaviour);
    EXPECT_EQ(0u, theme.paramCount);

    std::string written = FMODEventProject_Write(project);
    FMODEventProjectDesc again;
    ASSERT_TRUE(Parse(written, &again, &error)) << written;
    // Writing the parsed copy must give the same text again, which catches a value that changes a
    // little on each round trip.
    EXPECT_EQ(written, FMODEventProject_Write(again));
    ASSERT_EQ(project.events.size(), again.events.size());
    // Compares whole records, so bytes after the end of a name and any padding count too. The
    // parser has to leave them the same on each run.
    EXPECT_EQ(0, std::memcmp(&project.events[0], &again.events[0], sizeof(FMODEventDesc)));
    EXPECT_EQ(0, std::memcmp(&project.params[0], &again.params[0], sizeof(FMODEventParamDesc) * 2));
}

TEST(FMODEventProjectTest, RefusesDamagedText)
{
    const std::string head = "eventproject 1\n";
    const std::string ev = "event e bank=b";
    // Each text breaks one rule, and `line` is where the parser must notice it. Lines count from
    // 1, and 0 means that no line is at fault because the text holds no statement at all. For
    // duplicates the second one is blamed, and names that differ only in case are duplicates.
    struct Case
    {
        // A std::string and not a C string, because one case holds a zero byte in mid-line that
        // must reach the parser. Another pads the 14 characters of `ev` with 1020 spaces, giving a
        // line of 1034 that is refused for its length alone.
        std::string text;
        uint32_t line;
    } cases[] = {
        {"", 0},
        {"# nothing\n\n", 0},
        {"eventproject 2\n", 1},
        {"eventproject\n", 1},
        {"event e bank=b\n", 1},
        {head + "category master\n", 2},
        {head + "category sfx\ncategory SFX\n", 3},
        {head + "category a/b\n", 2},
        {head + "category " + std::string(64, 'c') + "\n", 2},
        {head + "speaker left\n", 2},
        {head + "event e\n", 2},
        {head + "event e bank=\n", 2},
        {head + "event /e bank=b\n", 2},
        {head + "event a//b bank=b\n", 2},
        {head + "event " + std::string(128, 'e') + " bank=b\n", 2},
        {head + "event e bank=" + std::string(71, 'b') + "\n", 2},
        {head + "event e bank=b sound=" + std::string(32, 's') + "\n", 2},
        {head + ev + "\nevent E bank=b\n", 3},
        {head + ev + " bank=c\n", 2},
        {head + ev + " volume=2\n", 2},
        {head + ev + " volume=nan\n", 2},
        {head + ev + " volume=0.5x\n", 2},
        {head + ev + " mindistance=5 maxdistance=4\n", 2},
        {head + ev + " mindistance=-1\n", 2},
        {head + ev + " maxdistance=inf\n", 2},
        {head + ev + " maxplaybacks=0\n", 2},
        {head + ev + " maxplaybacks=65\n", 2},
        {head + ev + " behaviour=6\n", 2},
        {head + ev + " behaviour=steal-loudest\n", 2},
        {head + ev + " mode=4d\n", 2},
        {head + ev + " loop=1\n", 2},
        {head + ev + " rolloff=inverse\n", 2},
        {head + ev + " category=music\n", 2},
        {head + ev + " colour=red\n", 2},
        {head + ev + " =3\n", 2},
        {head + ev + " plain\n", 2},
        {head + "param p min=0 max=1\n", 2},
        {head + ev + "\nparam p min=1 max=1\n", 3},
        {head + ev + "\nparam p max=1\n", 3},
        {head + ev + "\nparam p min=0 max=1 value=2\n", 3},
        {head + ev + "\nparam p min=0 max=1 volume=0.5\n", 3},
        {head + ev + "\nparam p min=0 max=1 volume=0:1.5\n", 3},
        {head + ev + "\nparam p min=0 max=1\nparam P min=0 max=1\n", 4},
        {head + ev + std::string(" volume=0") + '\0' + "\n", 2},
        {head + ev + " sound=\xe9t\xe9\n", 2},
        {head + ev + std::string(1020, ' ') + "\n", 2},
        {head + ev + " a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10 k=11 l=12 m=13 n=14\n", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        FMODEventProjectDesc project;
        FMODEventProjectError error{};
        EXPECT_FALSE(Parse(c.text, &project, &error));
        EXPECT_EQ(c.line, error.line);
        // A refusal must also explain itself, so an empty message fails.
        EXPECT_GT(std::strlen(error.message), 0u);
    }
}

TEST(FMODEventProjectTest, LimitsHoldAtTheirEdges)
{
    // Each limit is tested from both sides: exactly the maximum is accepted, and one more of the
    // same kind is refused.
    std::string text = "eventproject 1\nevent e bank=b\n";
    for (uint32_t i = 0; i < kFMODEventMaxParams; ++i)
        text += "param p" + std::to_string(i) + " min=0 max=1\n";
    FMODEventProjectDesc project;
    EXPECT_TRUE(Parse(text, &project));
    EXPECT_FALSE(Parse(text + "param extra min=0 max=1\n", &project));

    text = "eventproject 1\n";
    // The built-in master category takes none of these places, as the full number can still be
    // declared.
    for (uint32_t i = 0; i < kFMODEventMaxCategories; ++i)
        text += "category c" + std::to_string(i) + "\n";
    EXPECT_TRUE(Parse(text, &project));
    EXPECT_FALSE(Parse(text + "category extra\n", &project));

    text = "eventproject 1\n";
    for (uint32_t i = 0; i < kFMODEventMaxEvents; ++i)
        text += "event e" + std::to_string(i) + " bank=b\n";
    EXPECT_TRUE(Parse(text, &project));
    EXPECT_FALSE(Parse(text + "event extra bank=b\n", &project));
    // Only the byte count is too large here. It must be refused before the text is read, since
    // nothing makes the buffer that long.
    EXPECT_FALSE(FMODEventProject_Parse(reinterpret_cast<const uint8_t*>(text.data()), kFMODEventProjectMaxBytes + 1,
                                        &project, nullptr));
}

TEST(FMODEventProjectTest, ReadsOnlyTheBytesOfTheImage)
{
    // The image ends inside a line; what follows in memory would make the line invalid.
    std::string memory = "eventproject 1\nevent e bank=b volume=0.5 maxplaybacks=99\n";
    size_t size = memory.find(" maxplaybacks");
    FMODEventProjectDesc project;
    ASSERT_TRUE(FMODEventProject_Parse(reinterpret_cast<const uint8_t*>(memory.data()), size, &project, nullptr));
    ASSERT_EQ(1u, project.events.size());
    // The default of 1 shows that the key after the end was not seen. Reading on would have met
    // 99, which is above the allowed range, and failed the parse.
    EXPECT_EQ(1u, project.events[0].maxPlaybacks);
    // And a number cut at the end is read as far as the image goes.
    size = memory.find(".5");
    ASSERT_TRUE(FMODEventProject_Parse(reinterpret_cast<const uint8_t*>(memory.data()), size, &project, nullptr));
    // The image now ends in "volume=0". A number reader that looks for a terminator would run on
    // and answer 0.5.
    EXPECT_EQ(0.0f, project.events[0].volume);
}
} // namespace
