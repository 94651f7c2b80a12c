/*
 * Gives graphics tests a freshly initialised state and turns warnings nobody asked for into
 * failures. The warning callback fills one static list; a test takes the entries it expects, and
 * TearDown reports what is left. The camera and format helpers only change state, while the frame
 * buffer helpers flush queued drawing before they touch the buffers directly. The comparison
 * helper builds on these: it draws twice from one saved picture and compares words and counters.
 */
#include "tests/Platform/Console/GX/GXStateFixture.h"

#include <algorithm>
#include <cstring>

// Static because the callback is a plain function pointer that carries no fixture; SetUp empties
// it so nothing passes from one test to the next.
std::vector<std::string> GXStateFixture::s_Warnings;

void GXStateFixture::OnWarning(GXWarningLevel, u32, const char* msg)
{
    s_Warnings.push_back(msg);
}

void GXStateFixture::SetUp()
{
    s_Warnings.clear();
    // Installed before GXInit so that warnings raised during initialisation are recorded as well.
    GXSetVerifyCallback(&GXStateFixture::OnWarning);
    GXInit(nullptr, 0);
    GXTestSetRasterThreads(1);
}

void GXStateFixture::TearDown()
{
    for (const std::string& w : s_Warnings)
        ADD_FAILURE() << "unexpected warning: " << w;
    GXSetVerifyCallback(nullptr);
}

void GXStateFixture::SetPixelCamera(u32 width, u32 height)
{
    GXSetViewport(0.0f, 0.0f, (f32)width, (f32)height, 0.0f, 1.0f);
    GXSetScissor(0, 0, width, height);
    Mtx44 p;
    // Top is 0 and bottom is the height, so y grows downwards: with a height of 16, y = 0 maps to
    // 1 and y = 16 to -1.
    C_MTXOrtho(p, 0.0f, (f32)height, 0.0f, (f32)width, 0.0f, 1.0f);
    GXSetProjection(p, GX_ORTHOGRAPHIC);
    Mtx id;
    C_MTXIdentity(id);
    GXLoadPosMtxImm(id, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
}

void GXStateFixture::SetColorFormat()
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
}

void GXStateFixture::ClearEfb(GXColor color)
{
    GXRasterFlush();
    GXEfbFill(0, 0, GX_EFB_WIDTH, GX_EFB_HEIGHT, color, GX_MAX_Z24);
}

// Removes only the first match, so a warning reported twice has to be taken twice or TearDown
// fails the test.
bool GXStateFixture::TakeWarning(const char* text)
{
    for (size_t i = 0; i < s_Warnings.size(); ++i)
    {
        if (s_Warnings[i].find(text) != std::string::npos)
        {
            s_Warnings.erase(s_Warnings.begin() + (long)i);
            return true;
        }
    }
    return false;
}

std::vector<u32> GXStateFixture::EfbWords()
{
    GXRasterFlush();
    const size_t n = (size_t)GX_EFB_WIDTH * GX_EFB_HEIGHT;
    std::vector<u32> words(GXEfbColorData(), GXEfbColorData() + n);
    words.insert(words.end(), GXEfbDepthData(), GXEfbDepthData() + n);
    return words;
}

std::vector<u32> GXStateFixture::EfbWordsAfter(void (*draw)(void*), void* ctx)
{
    GXClearPixMetric();
    GXSetGPMetric(GX_PERF0_TRIANGLES, GX_PERF1_TEXELS);
    GXClearGPMetric();
    u64 fragments = GXTestGetFragmentCount();
    draw(ctx);
    // Flushes, so the metrics read below include drawing that was still queued.
    std::vector<u32> words = EfbWords();
    u32 m[6] = {};
    GXReadPixMetric(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    words.insert(words.end(), m, m + 6);
    u32 triangles = 0, texels = 0;
    GXReadGPMetric(&triangles, &texels);
    words.insert(words.end(), {triangles, texels});
    words.push_back((u32)(GXTestGetFragmentCount() - fragments));
    return words;
}

std::vector<u8> GXStateFixture::ScatteredTriangleList()
{
    std::vector<u8> list;
    // Appends the float's bits highest byte first: 1.0f becomes 3F 80 00 00.
    auto put32 = [&](f32 f)
    {
        u32 bits;
        std::memcpy(&bits, &f, 4);
        for (s32 sh = 24; sh >= 0; sh -= 8)
            list.push_back((u8)(bits >> sh));
    };
    for (u32 prim = 0; prim < 40; ++prim)
    {
        // The vertex count is a big-endian u16: 30 triangles of 3 vertices give 0, 90.
        list.insert(list.end(), {(u8)(GX_TRIANGLES | GX_VTXFMT0), 0, 90});
        for (u32 t = 0; t < 30; ++t)
        {
            // Runs from 0 to 1199; i = 8 gives the centre (136, 424) and z = -0.125.
            u32 i = prim * 30 + t;
            f32 cx = (f32)((i * 97) % 640), cy = (f32)((i * 53) % 480);
            f32 z = -(f32)(i % 7) / 8.0f;
            const f32 d[3][2] = {{-60, -40}, {70, -10}, {-20, 80}};
            for (const auto& k : d)
            {
                put32(cx + k[0] + 0.3f * (f32)(i % 50));
                put32(cy + k[1]);
                put32(z);
                list.insert(list.end(), {(u8)(i * 37), (u8)(i * 11), (u8)(255 - i), 255});
            }
        }
    }
    return list;
}

// Only the frame buffer is restored between the two runs, so `draw` must itself set any other
// state it changes.
void GXStateFixture::ExpectSameBytesWithoutSpans(void (*draw)(void*), void* ctx)
{
    const size_t n = (size_t)GX_EFB_WIDTH * GX_EFB_HEIGHT;
    GXRasterFlush();
    std::vector<u32> start(GXEfbColorData(), GXEfbColorData() + n);
    start.insert(start.end(), GXEfbDepthData(), GXEfbDepthData() + n);
    auto restore = [&]
    {
        std::copy(start.begin(), start.begin() + (long)n, GXEfbColorData());
        std::copy(start.begin() + (long)n, start.end(), GXEfbDepthData());
    };
    std::vector<u32> spans = EfbWordsAfter(draw, ctx);
    restore();
    GXTestSetSpanShading(false);
    std::vector<u32> general = EfbWordsAfter(draw, ctx);
    // Switched back on before the assertion, which leaves the function when it fails.
    GXTestSetSpanShading(true);
    ASSERT_EQ(spans.size(), general.size());
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i] != general[i] && differing++ == 0)
            first = i;
    // Past both planes the printed word number counts metrics: 0 to 5 pixel, 6 triangles, 7
    // texels, 8 fragments.
    const char* what = first < n ? "colour" : (first < 2 * n ? "depth" : "metric");
    EXPECT_EQ(differing, 0u) << "first at " << what << " word " << (first % n) << ": span 0x" << std::hex
                             << spans[first] << ", general 0x" << general[first];
}
