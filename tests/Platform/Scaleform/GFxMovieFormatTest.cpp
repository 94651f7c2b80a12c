/*
 * Checks that GFxMovieFormat refuses bad movies, both as bytes and as structures. The byte tests
 * cut, patch or extend a file from SampleMovieFile and pass it to Read through ReadFile. The
 * structure tests break one reference in a fresh sample movie and expect Write to return nothing
 * and set an error.
 */
#include "tests/Platform/Scaleform/ScaleformTestKit.h"

using GFxMovieFormatTest = ScaleformTest;

namespace
{
// Reads into a movie that is thrown away, as callers want only the verdict and the error text.
bool ReadFile(const std::vector<UByte>& file, const char** pError)
{
    GFxMovieData movie;
    return GFxMovieFormat::Read(file.data(), file.size(), &movie, pError);
}
} // namespace

TEST_F(GFxMovieFormatTest, EveryCutOfAMovieIsRefused)
{
    for (int level : {0, 6})
    {
        std::vector<UByte> file = SampleMovieFile(level);
        // Starts at 0 bytes, where data() may be null, and stops one byte short of the whole file,
        // which would be valid.
        for (size_t size = 0; size < file.size(); ++size)
        {
            SCOPED_TRACE(testing::Message() << "level " << level << ", " << size << " bytes");
            // A copy of exactly the cut size, so that a read past its end leaves the vector's data
            // and cannot quietly find the rest of the movie.
            std::vector<UByte> cut(file.begin(), file.begin() + size);
            const char* pError = nullptr;
            EXPECT_FALSE(ReadFile(cut, &pError));
            EXPECT_NE(nullptr, pError);
        }
    }
}

// A plain body's fields at fixed offsets: the header is 12 bytes, the stage 12 more, so the
// import count is at 24.
TEST_F(GFxMovieFormatTest, DamagedMoviesAreRefused)
{
    // Numbers are stored high byte first: 00 10 00 00 is an import count of 1048576, and 7F C0 00
    // 00 is a float NaN. Offset 12 starts the stage in a plain file but holds a size in a packed
    // one, so the level decides what a patch hits.
    struct Case
    {
        const char* pName;
        int Level;
        size_t Offset;
        std::vector<UByte> Bytes;
    } cases[] = {
        {"wrong tag", 0, 0, {'S', 'W', 'F'}},
        {"unknown version", 0, 5, {2}},
        {"unknown flag", 0, 7, {2}},
        {"import count past the end", 0, 24, {0x00, 0x10, 0x00, 0x00}},
        {"huge import count", 0, 24, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"frame rate not a number", 0, 16, {0x7F, 0xC0, 0x00, 0x00}},
        {"body size past the file", 0, 8, {0x00, 0x00, 0x7F, 0xFF}},
        {"damaged packed body", 6, 30, {0x12, 0x34, 0x56, 0x78}},
        {"packed size wrong", 6, 12, {0x00, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        std::vector<UByte> file = SampleMovieFile(c.Level);
        // Keeps the patch inside the file, since std::copy does not check its target.
        ASSERT_LT(c.Offset + c.Bytes.size(), file.size());
        std::copy(c.Bytes.begin(), c.Bytes.end(), file.begin() + c.Offset);
        const char* pError = nullptr;
        EXPECT_FALSE(ReadFile(file, &pError));
    }
}

// The reader runs the same checks on what it read as the writer does before writing.
TEST_F(GFxMovieFormatTest, BrokenReferencesAreRefused)
{
    struct Case
    {
        const char* pName;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*Break)(GFxMovieData&);
    } cases[] = {
        {"index past the vertices", [](GFxMovieData& m) { m.Shapes[0].Meshes[0].Indices[2] = 4; }},
        {"partial triangle", [](GFxMovieData& m) { m.Shapes[0].Meshes[0].Indices.pop_back(); }},
        {"bitmap past the imports", [](GFxMovieData& m) { m.Shapes[0].Meshes[2].Bitmap = 2; }},
        {"glyph outside the atlas", [](GFxMovieData& m) { m.Fonts[0].Glyphs[1].X = 60; }},
        {"sprite places itself", [](GFxMovieData& m) { m.Sprites[0].Frames[0].Placements[0].Character = 2; }},
        {"root places nothing defined", [](GFxMovieData& m) { m.Root.Frames[0].Placements[0].Character = 4; }},
        {"label past the frames", [](GFxMovieData& m) { m.Sprites[0].Labels[0].Frame = 2; }},
        {"unknown blend", [](GFxMovieData& m) { m.Root.Frames[0].Placements[1].Blend = 15; }},
        {"unknown event", [](GFxMovieData& m) { m.Handlers[0].Event = GFxEvent_Count; }},
        {"sprite without character",
         [](GFxMovieData& m)
         {
             // Two entries have to go to reach character 2, the sprite, leaving the sprite's own
             // data with no character that refers to it.
             m.Characters.pop_back();
             m.Characters.pop_back();
         }},
        {"character twice", [](GFxMovieData& m) { m.Characters[1] = m.Characters[0]; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // Built anew for each case, so that one broken reference cannot hide behind an earlier
        // one.
        GFxMovieData movie;
        MakeSampleMovie(&movie);
        c.Break(movie);
        const char* pError = nullptr;
        // An empty result is how Write reports a refusal.
        EXPECT_TRUE(GFxMovieFormat::Write(movie, 0, &pError).empty());
        ASSERT_NE(nullptr, pError);
    }
}

TEST_F(GFxMovieFormatTest, TrailingBytesAreRefused)
{
    std::vector<UByte> file = SampleMovieFile(0);
    // Even a single zero byte counts: the file has to end exactly where its body does.
    file.push_back(0);
    const char* pError = nullptr;
    EXPECT_FALSE(ReadFile(file, &pError));
}
