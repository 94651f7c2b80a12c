/*
 * Plays small movies against a recording renderer and compares the calls, vertex bytes, textures
 * and warnings that come out. A test loads a movie through the kit, advances it by zero time to
 * set up its first frame, calls Display and then takes the recorded calls, which also empties the
 * record for the next Display. Coordinates in the movies are in twips, 20 to a pixel, which is
 * where the factor 0.05 in the recorded matrices comes from.
 */
#include "tests/Platform/Scaleform/ScaleformTestKit.h"

#include <algorithm>
#include <cstring>

namespace
{
// The Display fixture with a translator and the video file it shows.
struct DisplayKit : MovieKit
{
    DisplayKit()
    {
        // The translator and the video file must be in place before Play, since the movie looks
        // for them while it is loaded and shown.
        pTranslator = new MapTranslator;
        pTranslator->m_Texts["$HELLO"] = "AB.";
        loader.SetTranslator(pTranslator);
        pOpener->m_Files["Intro.usm"] = {1, 2, 3};
        pView = Play("Display.gfx");
        // An ASSERT returns from its function and cannot be used in a constructor, so a failed
        // load is reported here and the null view stepped around below.
        EXPECT_NE(nullptr, pView.GetPtr());
        if (pView)
            pView->Advance(0.0f, 0);
        // Drops what loading and the first advance recorded, so a test sees only the calls of its
        // own Display.
        pRenderer->TakeCalls();
    }
    // The glyph codes a bitmap list shows, found by their place in the font's atlas.
    std::string Glyphs(const std::vector<GRenderer::BitmapDesc>& list, const GFxFont& font) const
    {
        std::string codes;
        for (const GRenderer::BitmapDesc& desc : list)
        {
            // Stays in the result when no glyph of the font begins at the drawn position, so a
            // wrong texture place shows up as a question mark.
            char code = '?';
            // Only the left edge is compared, and exactly, so the font's glyphs must all start at
            // different X. If two shared one, the later would win.
            for (const GFxGlyph& glyph : font.pData->Glyphs)
                if (float(glyph.X) / float(font.pAtlas->GetWidth()) == desc.TextureCoords.Left)
                    code = char(glyph.Code);
            codes.push_back(code);
        }
        return codes;
    }
    GPtr<MapTranslator> pTranslator;
    GPtr<GFxMovieView> pView;
};

// Gives the first call that begins with the given text, or "none", so a test can check with the
// same comparison that a call was not made.
std::string Line(const std::vector<std::string>& calls, const char* pStart)
{
    for (const std::string& call : calls)
        if (call.compare(0, std::strlen(pStart), pStart) == 0)
            return call;
    return "none";
}
} // namespace

using GFxDisplayTest = ScaleformTest;

TEST_F(GFxDisplayTest, NestedMasksBlendsAndEveryFillKindMakeTheseRendererCalls)
{
    DisplayKit kit;
    // A mask inside a mask is drawn twice: once to raise the mask level before its content, and
    // once more to lower it, so that what follows is again clipped by the outer mask alone. Only
    // the outermost mask ends with DisableMask.
    kit.pView->Display();
    // Depth 1 masks depths 2 to 4; the sprite at depth 3 masks its own depth 2 inside it.
    const std::vector<std::string> expected = {
        "BeginFrame",
        "BeginDisplay FF000000 viewport=0,0,200x100 rect=0,0-200,100",
        "BeginSubmitMask clear",
        "SetMatrix 0.05 0 0 / 0 0.05 0",
        "SetCxform identity",
        "FillStyleColor FFFF0000",
        "SetVertexData XY16i 4",
        "SetIndexData 16 6",
        "DrawIndexedTriList 0 0 4 0 2",
        "EndSubmitMask",
        "PushBlendMode add",
        "SetMatrix 0.05 0 10 / 0 0.05 0",
        "SetCxform identity",
        "FillStyleGouraud color",
        "SetVertexData XY16iC32 3",
        "SetIndexData 16 3",
        "DrawIndexedTriList 0 0 3 0 1",
        "PopBlendMode",
        "BeginSubmitMask increment",
        "SetMatrix 0.05 0 20 / 0 0.05 0",
        "SetCxform identity",
        "FillStyleColor FFFF0000",
        "SetVertexData XY16i 4",
        "SetIndexData 16 6",
        "DrawIndexedTriList 0 0 4 0 2",
        "EndSubmitMask",
        "SetMatrix 0.05 0 22 / 0 0.05 0",
        "SetCxform identity",
        "FillStyleColor FFFF0000",
        "SetVertexData XY16i 4",
        "SetIndexData 16 6",
        "DrawIndexedTriList 0 0 4 0 2",
        "BeginSubmitMask decrement",
        "SetMatrix 0.05 0 20 / 0 0.05 0",
        "SetCxform identity",
        "FillStyleColor FFFF0000",
        "SetVertexData XY16i 4",
        "SetIndexData 16 6",
        "DrawIndexedTriList 0 0 4 0 2",
        "EndSubmitMask",
        "PushBlendMode multiply",
        "SetMatrix 0.05 0 0 / 0 0.05 20",
        "SetCxform identity",
        "FillStyleBitmap Logo.png clamp",
        "SetVertexData XY16i 4",
        "SetIndexData 16 6",
        "DrawIndexedTriList 0 0 4 0 2",
        "PopBlendMode",
        "DisableMask",
        "SetMatrix 0.05 0 50 / 0 0.05 0",
        "SetCxform identity",
        "CreateTexture texture 1",
        "InitTexture texture 1 256x1 ARGB_8888",
        "Update texture 1 0 1",
        "FillStyleGouraud 1texture texture 1 clamp",
        "SetVertexData XY16iCF32 4",
        "SetIndexData 16 6",
        "DrawIndexedTriList 0 0 4 0 2",
        "SetMatrix 0.05 0 70 / 0 0.05 0",
        "SetCxform 1+0 1+0 1+0 0.5+0",
        "CreateTexture texture 2",
        "InitTexture texture 2 64x64 ARGB_8888",
        "Update texture 2 0 1",
        "FillStyleGouraud 1texture texture 2 clamp",
        "SetVertexData XY16iCF32 4",
        "SetIndexData 16 6",
        "DrawIndexedTriList 0 0 4 0 2",
        "SetMatrix 0.05 0 0 / 0 0.05 0",
        "SetCxform identity",
        "LineStyleColor FF00FF00",
        "SetVertexData XY16i 3",
        "DrawLineStrip 0 2",
        "SetMatrix 0.05 0 0 / 0 0.05 80",
        "SetCxform 1+0 1+0 0+0 1+0",
        "DrawBitmaps 3 Display_fonts.png",
        "EndDisplay",
        "EndFrame",
    };
    std::vector<std::string> calls = kit.pRenderer->TakeCalls();
    EXPECT_EQ(expected, calls);
    EXPECT_TRUE(TakeMessages(GDebug::Message_Warning).empty());

    // Vertex colours go with their vertices; textured fills carry an opaque per-vertex alpha.
    const std::vector<std::vector<UByte>>& vertices = kit.pRenderer->m_VertexData;
    // One entry for each SetVertexData above: six shapes and masks, two gradients and the line
    // strip.
    ASSERT_EQ(9u, vertices.size());
    // Three vertices of 8 bytes, two 16-bit coordinates and a 32-bit colour. The second vertex
    // starts at 8, so its colour is at 12.
    ASSERT_EQ(24u, vertices[1].size());
    UInt32 second;
    std::memcpy(&second, &vertices[1][12], 4);
    EXPECT_EQ(0xFF00FF00u, second);
    // Four vertices of 12 bytes: 4 for the position, then two 32-bit values, the second of which
    // is at offset 8.
    ASSERT_EQ(48u, vertices[6].size());
    UInt32 factor;
    std::memcpy(&factor, &vertices[6][8], 4);
    EXPECT_EQ(0xFFFFFFFFu, factor);

    // The radial ramp (the last fill): white and opaque at its centre, clear at its corner.
    auto* pRadial = dynamic_cast<GFxTestTexture*>(kit.pRenderer->m_LastFill.pTexture);
    ASSERT_NE(nullptr, pRadial);
    EXPECT_EQ("texture 2", pRadial->m_Name);
    // Row 32, column 32 of a 64 x 64 texture with four bytes a texel, alpha last: byte 8320 + 3.
    // The true centre lies between texels 31 and 32, so the alpha may be a little under 255.
    EXPECT_GT(pRadial->m_Texels[(32 * 64 + 32) * 4 + 3], 245);
    EXPECT_EQ(255, pRadial->m_Texels[(32 * 64 + 32) * 4 + 0]);
    EXPECT_EQ(0, pRadial->m_Texels[3]);
    // The gradient's fill maps the shape's box (0 to 200 twips) onto the ramp.
    float u = 200.0f, v = 0.0f;
    // The matrix gives texels, not a range of 0 to 1: 200 twips become 64, the ramp's full width.
    kit.pRenderer->m_LastFill.TextureMatrix.Transform(&u, &v);
    EXPECT_FLOAT_EQ(64.0f, u);
    EXPECT_FLOAT_EQ(0.0f, v);

    // The video item opened its file once; gradients are made once.
    kit.pView->Display();
    calls = kit.pRenderer->TakeCalls();
    EXPECT_EQ("none", Line(calls, "CreateTexture"));
    // Two gradients at three calls each (create, init, update) make the six that are absent the
    // second time. Everything else is sent again.
    EXPECT_EQ(expected.size() - 6, calls.size());
    EXPECT_EQ(1, int(std::count(kit.pOpener->m_Opened.begin(), kit.pOpener->m_Opened.end(), "Intro.usm")));
}

TEST_F(GFxDisplayTest, TheTranslatorsResultIsWhatIsDrawn)
{
    DisplayKit kit;
    // The translator was asked once, while the kit was set up, with the text and the name of the
    // field that shows it.
    EXPECT_EQ(std::vector<std::string>{"$HELLO@label"}, kit.pTranslator->m_Requests);
    GFxFont font;
    ASSERT_TRUE(kit.pView->GetMovieDef()->GetFont("Tiny", &font));
    const struct
    {
        const char* pText;
        const char* pDrawn;
        size_t Warnings;
    } cases[] = {
        {"$HELLO", "AB.", 0},
        {"BA", "BA", 0},
        // A glyph the font lacks draws nothing and warns.
        {"AZ", "A", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pText);
        ASSERT_TRUE(kit.pView->SetVariable("label.text", GFxValue(c.pText), GFxMovieView::SV_Normal));
        // The renderer adds a list for each DrawBitmaps, so the old ones are cleared to make entry
        // 0 belong to this text.
        kit.pRenderer->m_Bitmaps.clear();
        kit.pView->Display();
        ASSERT_EQ(1u, kit.pRenderer->m_Bitmaps.size());
        EXPECT_EQ(c.pDrawn, kit.Glyphs(kit.pRenderer->m_Bitmaps[0], font));
        EXPECT_EQ(c.Warnings, TakeMessages(GDebug::Message_Warning).size());
    }
    // Glyphs stand one after the other at the field's size: Tiny's cells are 5 pixels high, the
    // field's glyphs 10.
    kit.pView->SetVariable("label.text", GFxValue("AB"), GFxMovieView::SV_Normal);
    kit.pRenderer->m_Bitmaps.clear();
    kit.pView->Display();
    const std::vector<GRenderer::BitmapDesc>& glyphs = kit.pRenderer->m_Bitmaps.at(0);
    ASSERT_EQ(2u, glyphs.size());
    EXPECT_FLOAT_EQ(0.0f, glyphs[0].Coords.Left);
    // 10 pixels of glyph height are 200 twips.
    EXPECT_FLOAT_EQ(200.0f, glyphs[0].Coords.Bottom);
    // The advance is in the font's own pixels. Cells of 5 drawn 10 high double it, and 20 twips to
    // the pixel make the factor 40.
    EXPECT_FLOAT_EQ(float(font.pData->Glyphs[0].Advance) * 40.0f, glyphs[1].Coords.Left);
    EXPECT_EQ(0xFFFFFFFFu, glyphs[0].Color.Raw);
}

TEST_F(GFxDisplayTest, FontsAreFoundWhenDrawnSoFontsAddedLaterAreUsed)
{
    MovieKit kit;
    GPtr<GFxMovieView> pView = kit.Play("Fonts.gfx");
    ASSERT_NE(nullptr, pView.GetPtr());
    pView->Advance(0.0f, 0);
    pView->Display();
    // A field whose font cannot be found draws nothing and leaves one warning; the movie itself
    // still loads and plays.
    EXPECT_EQ("none", Line(kit.pRenderer->TakeCalls(), "DrawBitmaps"));
    std::vector<std::string> warnings = TakeMessages(GDebug::Message_Warning);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("'Missing' is missing")) << warnings[0];

    GPtr<GFxFontLib> pLib = new GFxFontLib;
    GPtr<GFxFontMap> pMap = new GFxFontMap;
    kit.loader.SetFontLib(pLib);
    kit.loader.SetFontMap(pMap);
    // The movie goes on asking for "Missing"; the map sends that name to "Tiny", which the library
    // gets from the other movie below.
    pMap->MapFont("Missing", "Tiny");
    {
        // The block ends this pointer before the next Display, so the fonts have to stay usable
        // without the test holding their movie.
        GPtr<GFxMovieDef> pFonts = kit.loader.CreateMovie("Menu.gfx");
        ASSERT_NE(nullptr, pFonts.GetPtr());
        pLib->AddFontsFrom(pFonts, true);
    }
    // The same view, neither reloaded nor advanced, now finds the font, so the earlier failure was
    // not remembered for good.
    pView->Display();
    EXPECT_EQ("DrawBitmaps 2 Menu_fonts.png", Line(kit.pRenderer->TakeCalls(), "DrawBitmaps"));
    // Lets go of whatever is still pinned before the kit is taken down.
    kit.loader.UnpinAll();
}

TEST_F(GFxDisplayTest, ScaleModesAndAlignmentPlaceTheStageInTheViewport)
{
    DisplayKit kit;
    kit.pView->SetViewport(640, 456, 0, 0, 640, 456, 0);
    // The rectangle is the part of stage space that the viewport shows. Centred at its own size,
    // the 200 x 100 stage leaves (640 - 200) / 2 = 220 and (456 - 100) / 2 = 178 on each side,
    // hence -220 to 420 and -178 to 278. The probe is the bitmap's middle, (4, 24), moved by the
    // same margins to (224, 202). Under ExactFit it is scaled by 3.2 and 4.56 to (12.8, 109.44).
    const struct
    {
        GFxMovieView::ScaleModeType Mode;
        GFxMovieView::AlignType Align;
        const char* pDisplay;
        float PicX, PicY;
    } cases[] = {
        // The stage at its own size in the middle of the viewport.
        {GFxMovieView::SM_NoScale, GFxMovieView::Align_Center,
         "BeginDisplay FF000000 viewport=0,0,640x456 rect=-220,-178-420,278", 224.0f, 202.0f},
        {GFxMovieView::SM_NoScale, GFxMovieView::Align_TopLeft,
         "BeginDisplay FF000000 viewport=0,0,640x456 rect=0,0-640,456", 4.0f, 24.0f},
        {GFxMovieView::SM_NoScale, GFxMovieView::Align_BottomRight,
         "BeginDisplay FF000000 viewport=0,0,640x456 rect=-440,-356-200,100", 444.0f, 380.0f},
        // All of the stage over all of the viewport.
        {GFxMovieView::SM_ExactFit, GFxMovieView::Align_Center,
         "BeginDisplay FF000000 viewport=0,0,640x456 rect=0,0-200,100", 12.8f, 109.44f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pDisplay);
        kit.pView->SetViewScaleMode(c.Mode);
        kit.pView->SetViewAlignment(c.Align);
        kit.pView->Display();
        EXPECT_EQ(c.pDisplay, Line(kit.pRenderer->TakeCalls(), "BeginDisplay"));
        // The bitmap at (0, 20) to (8, 28) of the stage is hit where the viewport shows it.
        EXPECT_TRUE(kit.pView->HitTest(c.PicX, c.PicY, GFxMovieView::HitTest_Shapes));
        // The probe moves up by 22.8 viewport pixels. That takes stage y from 24 to 19 under
        // ExactFit and to 1.2 at the stage's own size, above the bitmap's top edge at 20 in either
        // case.
        EXPECT_FALSE(kit.pView->HitTest(c.PicX, c.PicY - 5.0f * 456.0f / 100.0f, GFxMovieView::HitTest_Shapes));
    }
}

// Seventy sprites, each masking the one inside it: deeper than the renderer's 63 mask levels and the
// kit's nesting.
TEST_F(GFxDisplayTest, MasksAndSpritesNestedTooDeepAreLeftOutWithAWarning)
{
    GFxMovieData movie;
    movie.Width = movie.Height = 100;
    movie.FrameRate = 30.0f;
    GFxMesh mesh;
    mesh.Coords = {0, 0, 200, 0, 0, 200};
    mesh.Indices = {0, 1, 2};
    movie.Shapes.resize(1);
    movie.Shapes[0].Meshes.push_back(mesh);
    movie.Characters.push_back({GFxCharacter_Shape, 0, GString("Box")});
    const int kSprites = 70;
    movie.Sprites.resize(kSprites);
    for (int i = 0; i < kSprites; ++i)
    {
        GFxPlacement mask, inner;
        mask.Depth = 1;
        mask.MaskDepth = 2;
        inner.Depth = 2;
        // Character 0 is the shape, so sprite i is character i + 1. Sprite 0 thus holds the shape,
        // and each later sprite holds the one before it.
        inner.Character = UInt16(i);
        movie.Sprites[size_t(i)].Frames.resize(1);
        movie.Sprites[size_t(i)].Frames[0].Placements = {mask, inner};
        movie.Characters.push_back({GFxCharacter_Sprite, UInt16(i), GString("S")});
    }
    GFxPlacement outer;
    outer.Depth = 1;
    // Character 70 is the last sprite, the outermost of the chain; placing it alone on the root
    // brings in the others.
    outer.Character = UInt16(kSprites);
    movie.Root.Frames.resize(1);
    movie.Root.Frames[0].Placements = {outer};
    const char* pError = nullptr;
    MovieKit kit;
    // The movie is written to bytes and loaded by name like a file, so it goes through the normal
    // loading path.
    kit.pOpener->m_Files["Deep.gfx"] = GFxMovieFormat::Write(movie, 0, &pError);
    GPtr<GFxMovieView> pView = kit.Play("Deep.gfx");
    ASSERT_NE(nullptr, pView.GetPtr());
    pView->Advance(0.0f, 0);
    pView->Display();
    std::vector<std::string> calls = kit.pRenderer->TakeCalls();
    // One clear and 62 increments make the 63 levels. Each increment has its decrement, and
    // DisableMask ends the first level, so the mask state is balanced even though deeper masks
    // were left out.
    EXPECT_EQ(1, int(std::count(calls.begin(), calls.end(), "BeginSubmitMask clear")));
    EXPECT_EQ(62, int(std::count(calls.begin(), calls.end(), "BeginSubmitMask increment")));
    EXPECT_EQ(62, int(std::count(calls.begin(), calls.end(), "BeginSubmitMask decrement")));
    EXPECT_EQ(1, int(std::count(calls.begin(), calls.end(), "DisableMask")));
    std::vector<std::string> warnings = TakeMessages(GDebug::Message_Warning);
    // Seventy levels pass both limits, the nesting of sprites and the depth of masks, and each is
    // reported once, not for every level left out.
    ASSERT_EQ(2u, warnings.size());
    EXPECT_NE(std::string::npos, warnings[0].find("nest deeper than 64")) << warnings[0];
    EXPECT_NE(std::string::npos, warnings[1].find("deeper than 63 levels")) << warnings[1];
}
