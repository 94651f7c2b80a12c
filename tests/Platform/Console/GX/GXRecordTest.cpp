/*
 * Records the GX calls made between GXRecordStart and GXRecordStop into a byte buffer, feeds it to
 * GXReplay and compares the frame buffer words of both runs. The fixture owns the arrays, texels
 * and copy targets that DrawFrame points GX at, so a recording has to capture memory as well as
 * arguments. Other tests build files by hand from a header and length-prefixed commands to check
 * how GXReplay refuses damage. Recording and replay both act on the global GX state, so GXInit
 * comes before the replays that compare pictures, and the refusal test watches g_GX.cullMode.
 */
#include "Platform/Console/GX/GXRecord.h"
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
const GXColor kClear = {20, 30, 40, 255};

class GXRecordTest : public GXStateFixture
{
protected:
    void TearDown() override
    {
        // A fatal assertion between GXRecordStart and GXRecordStop, such as the one on GXReplay in
        // the thread loop, leaves the test while still recording. Stopping here, before the base
        // class tears down, keeps that recording from running on into the next test.
        if (g_GXRecording)
            GXRecordStop();
        GXStateFixture::TearDown();
    }

    // A frame using each kind of captured memory: immediate primitives, a display list, indexed
    // position, texture-coordinate and matrix arrays, a mipmapped texture, a texture copy read back
    // as a texture, and a display copy.
    void DrawFrame()
    {
        SetPixelCamera(640, 456);
        SetColorFormat();
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
        const f32 tri[3][2] = {{10, 10}, {600, 40}, {200, 400}};
        for (const auto& v : tri)
        {
            GXPosition3f32(v[0], v[1], -0.25f);
            GXColor4u8(200, 100, 50, 255);
        }
        GXEnd();
        std::vector<u8> list = ScatteredTriangleList();
        GXCallDisplayList(list.data(), (u32)list.size());

        // Indexed quad, textured, through a matrix from the matrix array.
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
        GXSetVtxDesc(GX_VA_TEX0, GX_INDEX16);
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        // Four fraction bits: a stored 16 reads as 16 / 16 = 1.0, so the table filled in SetUp
        // spans the texture once.
        GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_S16, 4);
        // The strides are in bytes: three f32 make 12 and two s16 make 4.
        GXSetArray(GX_VA_POS, m_Positions, 12);
        GXSetArray(GX_VA_TEX0, m_TexCoords, 4);
        GXSetArray(GX_POS_MTX_ARRAY, m_Matrices, sizeof(Mtx));
        // Entry 1 shifts by (-150, -120), which puts the quad's x range of 300 to 500 at 150 to
        // 350. The second quad loads entry 0, the identity, into the same slot and so lands
        // elsewhere from the same positions.
        GXLoadPosMtxIndx(1, GX_PNMTX1);
        GXSetCurrentMtx(GX_PNMTX1);
        GXSetNumChans(0);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXTexObj tex;
        GXInitTexObj(&tex, m_Texels.data(), 16, 16, GX_TF_I8, GX_REPEAT, GX_REPEAT, 1);
        GXInitTexObjLOD(&tex, GX_LIN_MIP_LIN, GX_LINEAR, 0.0f, 4.0f, 0.0f, 0, 1, GX_ANISO_1);
        GXLoadTexObj(&tex, GX_TEXMAP0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
        GXBegin(GX_QUADS, GX_VTXFMT1, 4);
        for (u8 i = 0; i < 4; ++i)
        {
            GXPosition1x8(i);
            // Running the coordinate index backwards makes the two index streams differ: position
            // 0 takes coordinate 3, which is (0, 1), so the picture is flipped vertically.
            GXTexCoord1x16((u16)(3 - i));
        }
        GXEnd();

        // The top left corner copied into a texture and drawn again lower down.
        GXSetTexCopySrc(0, 0, 64, 64);
        GXSetTexCopyDst(64, 64, GX_TF_RGBA8, FALSE);
        GXCopyTex(m_Copy.data(), FALSE);
        GXTexObj copied;
        GXInitTexObj(&copied, m_Copy.data(), 64, 64, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
        GXLoadTexObj(&copied, GX_TEXMAP0);
        GXLoadPosMtxIndx(0, GX_PNMTX1);
        GXBegin(GX_QUADS, GX_VTXFMT1, 4);
        for (u8 i = 0; i < 4; ++i)
        {
            GXPosition1x8(i);
            GXTexCoord1x16(i);
        }
        GXEnd();
        GXSetDispCopySrc(0, 0, 640, 456);
        GXSetDispCopyDst(640, 456);
        // FALSE leaves the frame buffer uncleared, so EfbWords can still read the finished picture
        // after this call.
        GXCopyDisp(m_Xfb.data(), FALSE);
    }

    void SetUp() override
    {
        GXStateFixture::SetUp();
        const f32 quad[4][3] = {{300, 250, -0.1f}, {500, 250, -0.1f}, {500, 440, -0.1f}, {300, 440, -0.1f}};
        std::memcpy(m_Positions, quad, sizeof(quad));
        for (u32 i = 0; i < 4; ++i)
        {
            // The corners run (0, 0), (16, 0), (16, 16), (0, 16), in the same order as the
            // positions.
            m_TexCoords[i][0] = (s16)((i == 1 || i == 2) ? 16 : 0);
            m_TexCoords[i][1] = (s16)(i >= 2 ? 16 : 0);
        }
        C_MTXIdentity(m_Matrices[0]);
        C_MTXIdentity(m_Matrices[1]);
        m_Matrices[1][0][3] = -150.0f;
        m_Matrices[1][1][3] = -120.0f;
        // Five levels, 16, 8, 4, 2 and 1 texels wide, match the maximum LOD of 4 that DrawFrame
        // sets.
        m_Texels.resize(GXGetTexBufferSize(16, 16, GX_TF_I8, 1, 5));
        for (size_t i = 0; i < m_Texels.size(); ++i)
            m_Texels[i] = (u8)(i * 29 + 7);
        m_Copy.resize(GXGetTexBufferSize(64, 64, GX_TF_RGBA8, 0, 0));
        m_Xfb.resize(640 * 456 * 2);
    }

    f32 m_Positions[4][3];
    s16 m_TexCoords[4][2];
    Mtx m_Matrices[2];
    std::vector<u8> m_Texels, m_Copy, m_Xfb;
    // Frame buffer words kept from the tenth frame, for comparison with the replay.
    std::vector<u32> m_Recorded;
};

TEST_F(GXRecordTest, ReplayDrawsTheRecordedFrameByteForByteAtAnyThreadCount)
{
    ClearEfb(kClear);
    GXRecordStart();
    DrawFrame();
    std::vector<u8> file = GXRecordStop();
    std::vector<u32> recorded = EfbWords();
    // The caller's memory changes after recording: the file holds its own copies.
    std::fill(std::begin(m_Positions[0]), std::end(m_Positions[3]), 0.0f);
    std::fill(m_Texels.begin(), m_Texels.end(), 0);

    for (u32 threads : {1u, 4u})
    {
        SCOPED_TRACE(threads);
        // Starts the replay from a fresh GX state, so the picture can't lean on settings left over
        // from recording or from the previous thread count.
        GXInit(nullptr, 0);
        GXTestSetRasterThreads(threads);
        ClearEfb(kClear);
        // Recording is on while the replay runs, so the replayed calls are captured again. Equal
        // files show that no argument or memory block changed on the way through.
        GXRecordStart();
        std::string error;
        ASSERT_TRUE(GXReplay(file.data(), file.size(), &error)) << error;
        EXPECT_TRUE(GXRecordStop() == file) << "recording the replay gives another file";
        EXPECT_TRUE(EfbWords() == recorded);
    }
    GXTestSetRasterThreads(1);
}

TEST_F(GXRecordTest, SettingRecordsFromStartUpThroughTheTenthFrameShown)
{
    const std::string path = ::testing::TempDir() + "GXRecordTest.vqgr";
    std::remove(path.c_str());
    // GXInit picks the path up from the environment, so it must be set before that call. It is
    // unset straight after, or the second GXInit below would start another recording.
    setenv("VQ_GX_RECORD", path.c_str(), 1);
    GXInit(nullptr, 0);
    unsetenv("VQ_GX_RECORD");
    SetPixelCamera(640, 456);
    SetColorFormat();
    GXSetDispCopySrc(0, 0, 640, 456);
    GXSetDispCopyDst(640, 456);
    for (u32 frame = 0; frame < 11; ++frame)
    {
        GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
        for (u32 v = 0; v < 3; ++v)
        {
            // Each frame moves the triangle 40 pixels right and adds 20 to red, so the tenth
            // starts at x = 360 with red 180. The frames thus differ, and stopping one too early
            // or too late would change the picture.
            GXPosition3f32((f32)(frame * 40 + v * 30), (f32)(v == 2 ? 300 : 20), -0.5f);
            GXColor4u8((u8)(frame * 20), 90, 200, 255);
        }
        GXEnd();
        if (frame == 9)
            m_Recorded = EfbWords();
        GXCopyDisp(m_Xfb.data(), FALSE);
    }
    // The eleventh frame's first call ended the recording.
    EXPECT_FALSE(g_GXRecording);
    std::ifstream in(path, std::ios::binary);
    std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    GXInit(nullptr, 0);
    std::string error;
    ASSERT_TRUE(GXReplay(file.data(), file.size(), &error)) << error;
    EXPECT_TRUE(EfbWords() == m_Recorded);
    std::remove(path.c_str());
}

// Builds the 12-byte start of a file: four magic bytes, then version and command count with the
// high byte first. Header(1, 2) ends in 0 0 0 1 0 0 0 2.
std::vector<u8> Header(u32 version, u32 count)
{
    std::vector<u8> file = {'V', 'Q', 'G', 'R'};
    for (u32 v : {version, count})
        for (s32 sh = 24; sh >= 0; sh -= 8)
            file.push_back((u8)(v >> sh));
    return file;
}

// Appends one command: a 16-bit op, a 32-bit payload length, both high byte first, then the
// payload. The count in the header isn't touched, so the caller must pass Header the number of
// commands it will add.
void PutCommand(std::vector<u8>& file, u16 op, const std::vector<u8>& payload)
{
    file.push_back((u8)(op >> 8));
    file.push_back((u8)op);
    for (s32 sh = 24; sh >= 0; sh -= 8)
        file.push_back((u8)(payload.size() >> sh));
    file.insert(file.end(), payload.begin(), payload.end());
}

TEST_F(GXRecordTest, DamagedFilesAreRefusedBeforeAnyCommandRuns)
{
    GXRecordStart();
    GXSetCullMode(GX_CULL_ALL);
    std::vector<u8> good = GXRecordStop();
    ASSERT_EQ(g_GX.cullMode, GX_CULL_ALL);
    // Back to a value other than the recorded one, so that any command run from a refused file
    // would show in cullMode.
    GXSetCullMode(GX_CULL_NONE);

    GXRecordWriter cull;
    cull.U32(GX_CULL_ALL);
    GXRecordWriter tex;
    tex.U32(1);
    for (u32 v : {16u, 16u, (u32)GX_TF_I8, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        tex.U32(v);
    for (u32 i = 0; i < 3; ++i)
        tex.F32(0.0f);
    for (u32 i = 0; i < 3; ++i)
        tex.U32(0);
    // Four bytes of texels for a 16 by 16 I8 texture, which takes 256.
    tex.Blob("tiny", 4);
    tex.U32(GX_TEXMAP0);
    GXRecordWriter bigBlob;
    // A length with no bytes behind it, and so large that adding it to an offset in 32 bits would
    // wrap: 0xFFFFFFF0 + 0x20 gives 0x10.
    bigBlob.U32(0xFFFFFFF0u);

    struct Row
    {
        const char* name;
        std::vector<u8> file;
        const char* error;
    };
    std::vector<Row> rows = {
        {"empty", {}, "no VQGR header"},
        {"bad magic", {'V', 'Q', 'G', 'X', 0, 0, 0, 1, 0, 0, 0, 0}, "no VQGR header"},
        {"newer version", Header(2, 0), "version 2"},
        {"count past the end", Header(1, 2), "command 0 is cut off"},
        {"trailing byte", good, "1 bytes after the last command"},
        {"cut payload", std::vector<u8>(good.begin(), good.end() - 1), "3 left"},
        {"unknown op", Header(1, 1), "unknown op"},
        {"missing argument", Header(1, 2), "damaged arguments"},
        {"texture smaller than its size", Header(1, 1), "damaged arguments"},
        {"blob past the end", Header(1, 1), "damaged arguments"},
    };
    // The rows below are finished by index, so a row inserted in the table must shift these
    // numbers too.
    rows[4].file.push_back(0);
    PutCommand(rows[6].file, GXRecordOp_Count, {});
    PutCommand(rows[7].file, GXRecordOp_GXSetCullMode, cull.bytes);
    // The command before this one is valid and would set GX_CULL_ALL. The row passes only if the
    // second is checked before the first runs.
    PutCommand(rows[7].file, GXRecordOp_GXSetCullMode, {});
    PutCommand(rows[8].file, GXRecordOp_GXLoadTexObj, tex.bytes);
    PutCommand(rows[9].file, GXRecordOp_GXCallDisplayList, bigBlob.bytes);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_FALSE(GXReplay(row.file.data(), row.file.size(), &error));
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        EXPECT_EQ(g_GX.cullMode, GX_CULL_NONE);
    }
    // The undamaged file still replays, so the refusals above come from the damage and not from
    // the commands themselves.
    std::string error;
    EXPECT_TRUE(GXReplay(good.data(), good.size(), &error)) << error;
    EXPECT_EQ(g_GX.cullMode, GX_CULL_ALL);
}

TEST_F(GXRecordTest, ReplayedArraysStopAtTheirRecordedEnd)
{
    SetPixelCamera(64, 64);
    const f32 positions[2][3] = {{0, 0, -0.5f}, {30, 0, -0.5f}};
    GXRecordStart();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetArray(GX_VA_POS, positions, sizeof(positions[0]));
    const u8 list[] = {(u8)(GX_TRIANGLES | GX_VTXFMT0), 0, 3, 0, 1, 1};
    // Must stay the last recorded call: the list's final index is then the file's final byte,
    // which is overwritten below.
    GXCallDisplayList(list, sizeof(list));
    std::vector<u8> file = GXRecordStop();
    // The last index now points past the two recorded positions.
    file.back() = 200;
    std::string error;
    // The file's structure is still valid, so the replay succeeds and the bad index is met while
    // drawing. At 12 bytes a position, index 200 would lie 2400 bytes in, against 24 recorded.
    EXPECT_TRUE(GXReplay(file.data(), file.size(), &error)) << error;
    EXPECT_TRUE(TakeWarning("past the end of its array"));
}
} // namespace
