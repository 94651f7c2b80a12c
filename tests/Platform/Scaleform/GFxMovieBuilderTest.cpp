// Movies MkData built at build time from Menu.movie.txt, loaded from host files through the
// loader's own file opener.
#include "tests/Platform/Scaleform/ScaleformTestKit.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using GFxMovieBuilderTest = ScaleformTest;

TEST_F(GFxMovieBuilderTest, TheBuiltMovieLoadsWithItsShapesFontsAndTimelines)
{
    GPtr<RecordingImageCreator> pCreator = new RecordingImageCreator;
    GPtr<GFxFontLib> pLib = new GFxFontLib;
    GFxLoader loader;
    loader.SetImageCreator(pCreator);
    loader.SetFontLib(pLib);
    // VQ_FIXTURES has to be a string literal, since the path is joined by the compiler. No opener
    // is set here, so the loader uses the one it was built with.
    GPtr<GFxMovieDef> pDef = loader.CreateMovie(VQ_FIXTURES "/Menu.gfx");
    ASSERT_NE(nullptr, pDef.GetPtr());
    ASSERT_EQ(2u, pCreator->m_Requests.size());
    // The order is the reverse of the sample movie's: here the logo is import 0 and the font atlas
    // import 1.
    EXPECT_EQ("Logo.png", pCreator->m_Requests[0].Name);
    EXPECT_EQ("Menu_fonts.png", pCreator->m_Requests[1].Name);
    EXPECT_EQ(256u, pCreator->m_Requests[1].Width);
    EXPECT_EQ(5u, pCreator->m_Requests[1].Height);
    // The atlas is only opened, not read: this shows that the build wrote it next to the movie
    // under the name the movie imports.
    std::FILE* pAtlas = std::fopen(VQ_FIXTURES "/Menu_fonts.png", "rb");
    EXPECT_NE(nullptr, pAtlas);
    if (pAtlas)
        std::fclose(pAtlas);

    pLib->AddFontsFrom(pDef);
    GFxFont font;
    ASSERT_TRUE(loader.FindFont("tiny", &font));
    ASSERT_EQ(3u, font.pData->Glyphs.size());
    // The glyphs are not sorted by character code: 'A' (65) comes first and '.' (46) last. In
    // both, the advance is the width plus one.
    const GFxGlyph& a = font.pData->Glyphs[0];
    const GFxGlyph& dot = font.pData->Glyphs[2];
    EXPECT_EQ('A', a.Code);
    EXPECT_EQ(4, a.Width);
    EXPECT_EQ(5, a.Advance);
    EXPECT_EQ('.', dot.Code);
    EXPECT_EQ(1, dot.Width);
    EXPECT_EQ(2, dot.Advance);
    EXPECT_EQ(10, dot.X);

    const GFxMovieData& m = pDef->GetData();
    EXPECT_EQ(30.0f, m.FrameRate);
    const GArray<GFxMesh>& meshes = m.Shapes[0].Meshes;
    // Must stop the test on a mismatch, because the loop below runs over the meshes and indexes a
    // table of seven rows.
    ASSERT_EQ(7u, meshes.size());
    // A filled polygon of n vertices is cut into n - 2 triangles of three indices, so 36 vertices
    // give 102 indices, 32 give 90, 5 give 9 and 4 give 6. Outlines carry no indices.
    const struct
    {
        int Kind, Fill;
        size_t Vertices, Indices;
    } expected[] = {{GFxMesh_Triangles, GFxFill_LinearGradient, 36, 102},
                    {GFxMesh_Outline, GFxFill_Solid, 37, 0},
                    {GFxMesh_Triangles, GFxFill_Solid, 32, 90},
                    {GFxMesh_Triangles, GFxFill_VertexColor, 5, 9},
                    {GFxMesh_Triangles, GFxFill_Bitmap, 4, 6},
                    {GFxMesh_Triangles, GFxFill_RadialGradient, 4, 6},
                    {GFxMesh_Outline, GFxFill_Solid, 3, 0}};
    for (size_t i = 0; i < meshes.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].Kind, meshes[i].Kind);
        EXPECT_EQ(expected[i].Fill, meshes[i].Fill);
        // Coords holds x and y in turn, so a vertex takes two entries.
        EXPECT_EQ(expected[i].Vertices, meshes[i].Coords.size() / 2);
        EXPECT_EQ(expected[i].Indices, meshes[i].Indices.size());
    }
    // Pixels become twips; the bitmap fill maps the rectangle onto the bitmap's target size.
    EXPECT_EQ(3000, meshes[4].Coords[0]);
    EXPECT_EQ(1, meshes[4].WrapClamp);
    // At 20 twips to the pixel, a point 640 by 320 twips from the corner at (3000, 400) is 32 by
    // 16 pixels into the bitmap, which is what the fill matrix must return.
    float x = 3000.0f + 640.0f, y = 400.0f + 320.0f;
    meshes[4].FillMatrix.Transform(&x, &y);
    EXPECT_FLOAT_EQ(32.0f, x);
    EXPECT_FLOAT_EQ(16.0f, y);
    EXPECT_EQ(30, meshes[6].LineWidth);

    ASSERT_EQ(4u, m.Characters.size());
    const GFxSprite& blink = m.Sprites[0];
    ASSERT_EQ(3u, blink.Frames.size());
    // A frame holds changes, not a full display list: frame 1 alters what is already placed and
    // frame 2 takes it away.
    EXPECT_EQ(GFxPlace_Move, blink.Frames[1].Placements[0].Op);
    EXPECT_EQ(GRenderer::Blend_Add, blink.Frames[1].Placements[0].Blend);
    EXPECT_EQ(GFxPlace_Remove, blink.Frames[2].Placements[0].Op);
    EXPECT_STREQ("fade", blink.Labels[0].Name.c_str());
    // Label frames count from zero, so "fade" marks the second frame, the one with the additive
    // blend.
    EXPECT_EQ(1, blink.Labels[0].Frame);
    EXPECT_EQ(2u, m.Buttons[0].Handlers.size());
    EXPECT_STREQ("fscommand(\"Start\")", m.Buttons[0].Handlers[0].Actions[0].c_str());
    const GFxPlacement& blinkOnRoot = m.Root.Frames[0].Placements[0];
    // Column 2 of the matrix is the translation; 2000 twips is 100 pixels.
    EXPECT_EQ(2000.0f, blinkOnRoot.Matrix.M_[0][2]);
    EXPECT_EQ(3, m.Root.Frames[0].Placements[1].MaskDepth);
    EXPECT_STREQ("$MENU_TITLE", m.Texts[0].Text.c_str());
    EXPECT_EQ(200, m.Texts[0].Size);
    // Key code 13 is Enter. These handlers belong to the movie itself, apart from those of its
    // button above.
    EXPECT_EQ(13, m.Handlers[0].Key);
    EXPECT_EQ(GFxEvent_MouseDown, m.Handlers[1].Event);
    EXPECT_STREQ("who", m.Functions[0].Params[0].c_str());
}

TEST_F(GFxMovieBuilderTest, TheCompressedBuildLoadsToTheSameMovie)
{
    GPtr<RecordingImageCreator> pCreator = new RecordingImageCreator;
    GFxLoader loader;
    loader.SetImageCreator(pCreator);
    GPtr<GFxMovieDef> pPlain = loader.CreateMovie(VQ_FIXTURES "/Menu.gfx");
    GPtr<GFxMovieDef> pPacked = loader.CreateMovie(VQ_FIXTURES "/MenuZ.gfx");
    ASSERT_TRUE(pPlain && pPacked);
    // The atlas is named after each output; the rest is the same.
    GFxMovieData packed = pPacked->GetData();
    // Done on a copy, as the definition's own data must stay as loaded. Without this the two
    // writes would differ in the atlas name alone.
    packed.Imports[1].Name = pPlain->GetData().Imports[1].Name;
    const char* pError = nullptr;
    EXPECT_EQ(GFxMovieFormat::Write(pPlain->GetData(), 0, &pError), GFxMovieFormat::Write(packed, 0, &pError));
}

// Runs the builder as a separate process on one bad description after another. It needs no loader
// or kit memory, hence a plain TEST without the fixture.
TEST(GFxMovieBuilderRefusals, BadDescriptionsFailWithAnErrorAndNoOutput)
{
    // Most texts are valid up to one mistake. The crossing polygon's two diagonals meet at (5, 5);
    // in the next one the edge from (8, 0) to (3, 0) runs back over the edge from (0, 0) to (10,
    // 0). The far coordinate, 2000 pixels, would be 40000 twips.
    const struct
    {
        const char* pName;
        const char* pText;
    } cases[] = {
        {"no stage", "frame\n"},
        {"unknown line", "stage 10 10 30\nwobble 1\n"},
        {"zero frame rate", "stage 10 10 0\n"},
        {"bad colour", "stage 10 10 30\nshape S\nfill solid red\nrect 0 0 1 1\nend\n"},
        {"crossing polygon", "stage 10 10 30\nshape S\npolygon 0 0 10 10 10 0 0 10\nend\n"},
        {"polygon running back along one of its edges",
         "stage 10 10 30\nshape S\npolygon 0 0 10 0 10 5 8 5 8 0 3 0 3 5 0 5\nend\n"},
        {"coordinate too far", "stage 10 10 30\nshape S\nrect 0 0 2000 1\nend\n"},
        {"character placed before it is defined", "stage 10 10 30\nframe\nplace 1 S\nshape S\nrect 0 0 1 1\nend\n"},
        {"unknown blend", "stage 10 10 30\nshape S\nrect 0 0 1 1\nend\nframe\nplace 1 S blend=glow\n"},
        {"block without end", "stage 10 10 30\nsprite T\nframe\n"},
        {"bitmap not imported", "stage 10 10 30\nshape S\nfill bitmap Nope.png\nrect 0 0 1 1\nend\n"},
        {"missing glyph table", "stage 10 10 30\nfont F Missing.font.txt\n"},
    };
    // The process id keeps test runs going on at the same time from overwriting each other's
    // files.
    std::string stem = "/tmp/vq-movie-refused-" + std::to_string(getpid());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the builder opens the file.
        std::ofstream(stem + ".txt") << c.pText;
        // The builder's error text is expected here and dropped to keep the test output readable.
        std::string command = std::string(VQ_MKDATA) + " movie " + stem + ".txt " + stem + ".gfx 2>/dev/null";
        int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code. Asking for a normal exit with
        // exactly 1 tells a refusal from a crash, and from the shell's 127 for a command it cannot
        // find.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        std::FILE* pOutput = std::fopen((stem + ".gfx").c_str(), "rb");
        EXPECT_EQ(nullptr, pOutput);
        // A leftover output is removed so that it cannot make the following cases fail as well,
        // since they all share one file name.
        if (pOutput)
        {
            std::fclose(pOutput);
            std::remove((stem + ".gfx").c_str());
        }
    }
    std::remove((stem + ".txt").c_str());
}

TEST(GFxMovieBuilderAccepts, NonConvexPolygonsWithEdgesOnOneLineBuild)
{
    // Edges that lie on one line without meeting do not cross: a "C" whose arm ends line up, an
    // "E" whose three arms end on one line and a "U".
    const struct
    {
        const char* pName;
        const char* pPolygon;
    } cases[] = {
        {"C", "0 0 10 0 10 2 2 2 2 8 10 8 10 10 0 10"},
        {"E", "0 0 10 0 10 2 2 2 2 4 10 4 10 6 2 6 2 8 10 8 10 10 0 10"},
        {"U", "0 0 2 0 2 8 8 8 8 0 10 0 10 10 0 10"},
    };
    std::string stem = "/tmp/vq-movie-accepted-" + std::to_string(getpid());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        std::ofstream(stem + ".txt") << "stage 10 10 30\nshape S\npolygon " << c.pPolygon << "\nend\n";
        // Error output is left visible here, so a refusal explains itself in the test log.
        std::string command = std::string(VQ_MKDATA) + " movie " + stem + ".txt " + stem + ".gfx";
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::remove((stem + ".gfx").c_str());
        // The builder names an atlas after its output. If there is none, std::remove just returns
        // an error, which is ignored.
        std::remove((stem + "_fonts.png").c_str());
    }
    std::remove((stem + ".txt").c_str());
}
