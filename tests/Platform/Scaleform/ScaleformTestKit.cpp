/*
 * Supplies the memory, messages, movies and recorders that the kit's tests are built on. Start
 * puts kit memory on the counting allocator and routes kit messages into a list in this file,
 * which TakeMessages empties by type. TearDown then checks that the allocator got everything back.
 * MovieKit fills an in-memory file opener from the fixtures on disk, and Play turns one of those
 * files into a view. The interface and the translator note what the movie asks of them, as text
 * that tests compare.
 */
#include "tests/Platform/Scaleform/ScaleformTestKit.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Guards s_Messages. The list is static because the handler is a plain function that gets no
// pointer to the running test.
std::mutex s_MessageLock;
std::vector<std::pair<GDebug::MessageType, std::string>> s_Messages;

void CaptureMessage(GDebug::MessageType type, const char* pFormat, va_list args)
{
    // Longer messages are cut to 511 characters and still end in a null. Formatting is done before
    // the lock is taken.
    char text[512];
    std::vsnprintf(text, sizeof(text), pFormat, args);
    std::lock_guard<std::mutex> lock(s_MessageLock);
    s_Messages.emplace_back(type, text);
}

GString Text(const char* pText)
{
    return GString(pText);
}

// The character is an index into the movie's list of characters; fields not set here keep their
// defaults.
GFxPlacement Place(UInt16 depth, UInt16 character, const char* pName)
{
    GFxPlacement p;
    p.Depth = depth;
    p.Character = character;
    p.Name = pName;
    return p;
}
} // namespace

void CountingSysAlloc::GetInfo(Info* pInfo) const
{
    *pInfo = Info{32, 32, 8192, 0, 0, false};
}

// The size is rounded up to a multiple of 32, as aligned_alloc wants: 100 becomes 128. The
// counters use the size asked for, so Free must be given that same size for m_Bytes to return to
// 0. A larger alignment is counted as an error for TearDown to report, but is still served at 32.
void* CountingSysAlloc::Alloc(UPInt size, UPInt align)
{
    ++m_Calls;
    if (align > 32)
        ++m_BadAlign;
    void* pBlock = std::aligned_alloc(32, (size + 31) & ~UPInt(31));
    if (pBlock)
    {
        m_Bytes += size;
        ++m_Blocks;
    }
    return pBlock;
}

bool CountingSysAlloc::Free(void* pBlock, UPInt size, UPInt)
{
    // Tested before the subtraction, because m_Bytes is unsigned and would wrap below zero.
    if (size > m_Bytes)
        ++m_BadFree;
    m_Bytes -= size;
    --m_Blocks;
    std::free(pBlock);
    return true;
}

void ScaleformTest::Start(UPInt limit)
{
    // Running memory must go before new memory is started on the same allocator, so a test can
    // call this again after SetUp.
    if (GSystem::IsStarted())
        GSystem::Destroy();
    GMemoryHeap::HeapDesc desc = {0, 32, 0x2000, 0x2000, ~UPInt(0), limit, 0};
    GSystem::Init(desc, &m_Alloc);
    GDebug::SetMessageHandler(CaptureMessage);
    std::lock_guard<std::mutex> lock(s_MessageLock);
    // The list outlives each test, so messages from an earlier one are dropped here.
    s_Messages.clear();
}

void ScaleformTest::TearDown()
{
    // Asked while the system still runs. The allocator's counters are read after Destroy, when the
    // kit must have returned its last block. Locals of the test body are gone by now, so a
    // reference still held shows up as a leak.
    EXPECT_EQ(0u, GMemory::GetHeldBytes());
    GSystem::Destroy();
    GDebug::SetMessageHandler(nullptr);
    EXPECT_EQ(0, m_Alloc.m_Blocks.load());
    EXPECT_EQ(0, m_Alloc.m_BadAlign.load());
    EXPECT_EQ(0, m_Alloc.m_BadFree.load());
}

// Messages of other types stay in their order: after a warning, an error and a warning, taking the
// warnings leaves the error for a later call.
std::vector<std::string> ScaleformTest::TakeMessages(GDebug::MessageType type)
{
    std::lock_guard<std::mutex> lock(s_MessageLock);
    std::vector<std::string> taken;
    std::vector<std::pair<GDebug::MessageType, std::string>> rest;
    for (auto& message : s_Messages)
        if (message.first == type)
            taken.push_back(message.second);
        else
            rest.push_back(message);
    s_Messages.swap(rest);
    return taken;
}

void MakeSampleMovie(GFxMovieData* pMovie)
{
    GFxMovieData& m = *pMovie;
    m.Width = 640;
    m.Height = 480;
    m.FrameRate = 30.0f;
    m.Background = 0xFF102030u;
    m.Imports.resize(2);
    m.Imports[0].Name = Text("Menu_fonts.png");
    m.Imports[0].TargetWidth = 64;
    m.Imports[0].TargetHeight = 32;
    m.Imports[1].Name = Text("Logo.png");
    m.Imports[1].TargetWidth = 16;
    m.Imports[1].TargetHeight = 16;
    m.Fonts.resize(1);
    m.Fonts[0].Name = Text("VQ Sans");
    m.Fonts[0].Height = 9;
    m.Fonts[0].Glyphs.push_back({'A', 0, 0, 5, 9, 6});
    m.Fonts[0].Glyphs.push_back({'B', 6, 0, 5, 9, 6});
    m.Shapes.resize(1);
    // Makes one mesh for each fill, all with the same rectangle: four corners as x, y pairs, and
    // two triangles that share the diagonal from corner 0 to corner 2.
    for (int fill = 0; fill < GFxFill_Count; ++fill)
    {
        GFxMesh mesh;
        mesh.Fill = UByte(fill);
        mesh.Coords = {0, 0, 2000, 0, 2000, 1000, 0, 1000};
        mesh.Indices = {0, 1, 2, 0, 2, 3};
        if (fill == GFxFill_VertexColor)
            mesh.Colors = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        if (fill == GFxFill_Bitmap)
            mesh.Bitmap = 1;
        // Relies on the gradient fills standing last in the enum; a fill added after them would
        // get stops as well.
        if (fill >= GFxFill_LinearGradient)
            mesh.Stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
        m.Shapes[0].Meshes.push_back(mesh);
    }
    GFxMesh outline;
    outline.Kind = GFxMesh_Outline;
    outline.LineWidth = 40;
    outline.Coords = {0, 0, 2000, 0, 2000, 1000};
    m.Shapes[0].Meshes.push_back(outline);
    m.Texts.resize(1);
    m.Texts[0].Font = Text("$Body");
    m.Texts[0].Size = 360;
    m.Texts[0].Right = 4000;
    m.Texts[0].Bottom = 400;
    m.Texts[0].Text = Text("$MENU_START");
    m.Sprites.resize(1);
    m.Sprites[0].Frames.resize(2);
    m.Sprites[0].Frames[0].Placements.push_back(Place(1, 0, "box"));
    m.Sprites[0].Frames[1].Actions.push_back(Text("stop()"));
    m.Sprites[0].Labels.push_back({Text("end"), 1});
    m.Buttons.resize(1);
    m.Buttons[0].Records.push_back({GFxButton_Up | GFxButton_Hit, Place(1, 0, "")});
    m.Buttons[0].Handlers.push_back({GFxEvent_Release, 0, {Text("fscommand(\"Start\")")}});
    // The order matters, because placements refer to characters by index: "box" uses 0, "title" 1,
    // "blink" 2 and "start" 3.
    m.Characters.push_back({GFxCharacter_Shape, 0, Text("Box")});
    m.Characters.push_back({GFxCharacter_Text, 0, Text("Title")});
    m.Characters.push_back({GFxCharacter_Sprite, 0, Text("Blink")});
    m.Characters.push_back({GFxCharacter_Button, 0, Text("StartButton")});
    m.Root.Frames.resize(1);
    // Built apart from the others since Place sets no colour or blend. It gives the file a
    // placement with half alpha and additive blending.
    GFxPlacement title = Place(2, 1, "title");
    title.ColorTransform.M_[Cxform::A][0] = 0.5f;
    title.Blend = GRenderer::Blend_Add;
    m.Root.Frames[0].Placements = {Place(1, 2, "blink"), title, Place(3, 3, "start")};
    m.Root.Frames[0].Actions.push_back(Text("stop()"));
    m.Handlers.push_back({GFxEvent_KeyDown, 13, {Text("Start()")}});
    GFxFunction start;
    start.Name = Text("Start");
    start.Actions.push_back(Text("gotoAndPlay(\"end\")"));
    m.Functions.push_back(start);
}

std::vector<UByte> SampleMovieFile(int level)
{
    GFxMovieData movie;
    MakeSampleMovie(&movie);
    const char* pError = nullptr;
    std::vector<UByte> file = GFxMovieFormat::Write(movie, level, &pError);
    // A failed write is reported here, and the caller gets an empty file.
    EXPECT_FALSE(file.empty()) << pError;
    return file;
}

// The loader is the last member and so is destroyed first, while the kit still holds the objects
// it was given.
MovieKit::MovieKit()
{
    pOpener = new GFxTestFileOpener;
    pCreator = new GFxTestImageCreator;
    pRenderer = new GFxTestRenderer;
    pConfig = new GFxRenderConfig(pRenderer, 0);
    loader.SetFileOpener(pOpener);
    loader.SetImageCreator(pCreator);
    loader.SetRenderConfig(pConfig);
    for (const char* pName : {"Menu.gfx", "Timeline.gfx", "Display.gfx", "Fonts.gfx"})
    {
        std::ifstream file(std::string(VQ_FIXTURES "/") + pName, std::ios::binary);
        // A fixture that cannot be opened is reported by name and becomes an empty file in the
        // opener.
        EXPECT_TRUE(file.good()) << pName;
        pOpener->m_Files[pName].assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
}

GPtr<GFxMovieView> MovieKit::Play(const char* pName)
{
    // Waits for the whole movie, so a null definition is the one sign of failure to check before
    // making the instance.
    GPtr<GFxMovieDef> pDef = loader.CreateMovie(pName, GFxLoader::LoadWaitCompletion);
    if (!pDef)
        return nullptr;
    return pDef->CreateInstance(GFxMovieDef::MemoryParams(), false);
}

std::string Describe(const GFxValue& value)
{
    char number[32];
    switch (value.GetType())
    {
    case GFxValue::VT_Boolean:
        return value.GetBool() ? "true" : "false";
    case GFxValue::VT_Number:
        // %g keeps six significant digits: 2.5 stays "2.5" and 5 has no decimals, but 16777216
        // becomes "1.67772e+07". Tests that need exact large numbers compare GetNumber instead.
        std::snprintf(number, sizeof(number), "%g", double(value.GetNumber()));
        return number;
    case GFxValue::VT_String:
        return std::string("\"") + value.GetString() + "\"";
    case GFxValue::VT_Null:
        return "null";
    // Types without a case of their own, wide strings among them, also read as undefined.
    default:
        return "undefined";
    }
}

void RecordingInterface::Callback(GFxMovieView* pView, const char* pMethodName, const GFxValue* pArgs, UInt argCount)
{
    std::string call = std::string(pMethodName) + "(";
    for (UInt i = 0; i < argCount; ++i)
        call += (i ? ", " : "") + Describe(pArgs[i]);
    m_Calls.push_back(call + ")");
    // The answer has to be set during the call. For other names nothing is set, and the movie sees
    // undefined.
    if (std::string(pMethodName) == "Ask")
        pView->SetExternalInterfaceRetVal(GFxValue(m_Answer.c_str()));
}

// The swap leaves the recorder empty, so calls are handed out once.
std::vector<std::string> RecordingInterface::TakeCalls()
{
    std::vector<std::string> calls;
    calls.swap(m_Calls);
    return calls;
}

void MapTranslator::Translate(TranslateInfo* pInfo)
{
    std::string key;
    // Narrows each wide character to one char, which keeps ASCII keys such as "$TITLE" intact.
    for (const wchar_t* p = pInfo->GetKey(); *p; ++p)
        key.push_back(char(*p));
    // Recorded before the lookup, so requests for keys that the map lacks are seen too. For those
    // no result is set.
    m_Requests.push_back(key + "@" + pInfo->GetInstanceName());
    auto found = m_Texts.find(key);
    if (found != m_Texts.end())
        pInfo->SetResult(found->second.c_str());
}
