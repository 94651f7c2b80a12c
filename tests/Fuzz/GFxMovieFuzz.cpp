// Loads arbitrary bytes as a UI kit movie through the loader, with kit memory capped, walks what
// loaded and plays it: every count, offset and length the reader let through must hold for the
// player, and whatever its actions say, the player must neither crash nor hang.
#include "Platform/Scaleform/GFxLoader.h"
#include "Platform/Scaleform/GFxMovieView.h"
#include "Platform/Scaleform/GFxTest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Presents the input to the loader as a file in memory, then uses the loaded movie in two ways:
// Walk follows the indices stored in its data, and Play drives a view with time, input and script
// calls. Small replacements for the allocator, file opener and image creator keep disk access and
// picture decoding out of the run. The kit is started and destroyed for each input, while the
// allocator beneath it is static and outlives every cycle.
class FuzzSysAlloc : public GSysAlloc
{
public:
    void GetInfo(Info* pInfo) const override { *pInfo = Info{32, 32, 8192, 0, 0, false}; }
    void* Alloc(UPInt size, UPInt align) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up: 100 bytes at alignment 32 become 128. The mask works only for alignments that are
        // powers of two.
        return std::aligned_alloc(align, (size + align - 1) & ~(align - 1));
    }
    bool Free(void* pBlock, UPInt, UPInt) override
    {
        std::free(pBlock);
        return true;
    }
};

// A read-only view of the input. It borrows the bytes, which must outlive it, and it moves forward
// only through Read, since skipping and seeking report failure.
class BytesFile : public GFile
{
public:
    BytesFile(const uint8_t* pData, size_t size) : m_pData(pData), m_Size(SInt(size)) {}
    const char* GetFilePath() override { return "fuzz.gfx"; }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    SInt Tell() override { return m_Position; }
    SInt64 LTell() override { return m_Position; }
    SInt GetLength() override { return m_Size; }
    SInt64 LGetLength() override { return m_Size; }
    SInt GetErrorCode() override { return 0; }
    SInt Write(const UByte*, SInt) override { return 0; }
    SInt Read(UByte* pBuffer, SInt count) override
    {
        // Clamps the request to what is left: with 10 bytes in all and the position at 8, asking
        // for 4 copies 2, and the next call returns 0.
        SInt n = count < m_Size - m_Position ? count : m_Size - m_Position;
        std::memcpy(pBuffer, m_pData + m_Position, size_t(n));
        m_Position += n;
        return n;
    }
    SInt SkipBytes(SInt) override { return -1; }
    SInt BytesAvailable() override { return m_Size; }
    bool Flush() override { return false; }
    SInt Seek(SInt, SInt) override { return -1; }
    SInt64 LSeek(SInt64, SInt) override { return -1; }
    bool ChangeSize(SInt) override { return false; }
    SInt CopyFromStream(GFile*, SInt) override { return 0; }
    bool Close() override { return true; }

private:
    const uint8_t* m_pData;
    SInt m_Size;
    SInt m_Position = 0;
};

class BytesOpener : public GFxFileOpener
{
public:
    // The path is ignored, so every file the loader asks for holds the same input, read from its
    // start by a new object.
    GFile* OpenFile(const char*, SInt, SInt) override { return new BytesFile(pData, size); }
    const uint8_t* pData = nullptr;
    size_t size = 0;
};

class NullImageCreator : public GFxImageCreator
{
public:
    // Makes an image without pixels that still carries the target size from the movie, which is
    // enough for Walk to ask for widths and heights.
    GImageInfoBase* CreateImage(const GFxImageCreateInfo& info) override
    {
        return new GImageInfo(nullptr, info.pFileInfo->TargetWidth, info.pFileInfo->TargetHeight);
    }
};

void Quiet(GDebug::MessageType, const char*, va_list) {}

// Follows the stored indices without checking them, so one that the reader wrongly let through
// shows up as a bad access here, before the player runs.
void Walk(const GFxMovieDef& def)
{
    const GFxMovieData& m = def.GetData();
    unsigned sum = 0;
    for (const GFxShape& shape : m.Shapes)
        for (const GFxMesh& mesh : shape.Meshes)
        {
            // Coords holds x and y in turn, so vertex 5 is read from elements 10 and 11.
            for (UInt16 index : mesh.Indices)
                sum += UInt16(mesh.Coords[index * 2u] + mesh.Coords[index * 2u + 1]);
            // Colours are stored per vertex, hence half as many as there are coordinates.
            if (mesh.Fill == GFxFill_VertexColor)
                for (size_t v = 0; v < mesh.Coords.size() / 2; ++v)
                    sum += mesh.Colors[v];
            if (mesh.Fill == GFxFill_Bitmap)
                sum += def.GetImportImage(mesh.Bitmap)->GetWidth();
        }
    for (const GFxFontData& font : m.Fonts)
        sum += def.GetImportImage(font.Atlas)->GetHeight();
    // Kind decides which table Index points into; for kinds other than sprite and button the index
    // is only added to the sum.
    for (const GFxCharacter& c : m.Characters)
        sum += c.Kind == GFxCharacter_Sprite   ? unsigned(m.Sprites[c.Index].Frames.size())
               : c.Kind == GFxCharacter_Button ? unsigned(m.Buttons[c.Index].Records.size())
                                               : c.Index;
    for (const GFxFrame& frame : m.Root.Frames)
        for (const GFxPlacement& p : frame.Placements)
            if (p.Op == GFxPlace_Add)
                sum += m.Characters[p.Character].Kind;
    // Using the sum keeps the reads above from being optimised away.
    if (sum == 0xDEADBEEF)
        std::abort();
}

void Play(GFxMovieDef* pDef)
{
    GPtr<GFxMovieView> pView = pDef->CreateInstance(GFxMovieDef::MemoryParams(), false);
    if (!pView)
        return;
    // A zero-length advance and a display come before the events, so input reaches a view that has
    // already been advanced once.
    pView->Advance(0.0f, 0);
    pView->Display();
    pView->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, 13, 0));
    // Clicks and hit tests run along the diagonal at 0, 16, 32 and 48.
    for (float x = 0.0f; x < 64.0f; x += 16.0f)
    {
        pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, x, x));
        pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseDown, 0, x, x));
        pView->HandleEvent(GFxMouseEvent(GFxEvent::MouseUp, 0, x, x));
        pView->HitTest(x, x, GFxMovieView::HitTest_Bounds);
    }
    pView->Advance(1.0f, 3);
    pView->Display();
    GFxValue result;
    // Each function is called by name with no arguments, whatever number it expects.
    for (const GFxFunction& function : pDef->GetData().Functions)
        pView->Invoke(function.Name.c_str(), &result, nullptr, 0);
    // Restarting after the script calls checks that the movie can begin again from whatever state
    // they left.
    pView->Restart();
    pView->Advance(0.0f, 0);
    pView->Display();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSysAlloc s_Alloc;
    GDebug::SetMessageHandler(Quiet);
    // The cap of 16u << 20 is 16 MiB, so a huge count in the input runs into the heap limit
    // instead of using up the machine's memory.
    GSystem::Init(GMemoryHeap::HeapDesc{0, 32, 8192, 8192, 0xFFFFFFFFu, 16u << 20, 0}, &s_Alloc);
    {
        // This scope ends before GSystem::Destroy, so the loader, the movie and the helpers are
        // released while the kit's heap still exists.
        GPtr<BytesOpener> pOpener = new BytesOpener;
        pOpener->pData = data;
        pOpener->size = size;
        GPtr<NullImageCreator> pCreator = new NullImageCreator;
        GPtr<GFxTestRenderer> pRenderer = new GFxTestRenderer;
        GPtr<GFxRenderConfig> pConfig = new GFxRenderConfig(pRenderer, 0);
        GFxLoader loader;
        loader.SetFileOpener(pOpener);
        loader.SetImageCreator(pCreator);
        loader.SetRenderConfig(pConfig);
        GPtr<GFxMovieDef> pDef = loader.CreateMovie("fuzz.gfx");
        if (pDef)
        {
            Walk(*pDef);
            Play(pDef);
        }
    }
    GSystem::Destroy();
    return 0;
}
