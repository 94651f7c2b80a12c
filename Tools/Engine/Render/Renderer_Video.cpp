#include "Platform/Console/GX/VI.h"
#include "Platform/Console/SC.h"
#include "Tools/Engine/Render/PerfGraph.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstdint>

namespace
{
RegistryBool s_IsWidescreen("Renderer", "IsWidescreen", true);
RegistryBool s_TVisPAL("Renderer", "TVisPAL", false);

const u32 kFifoSize = 128 * 1024;

/// The picture geometry by aspect setting and TV standard.
struct Geometry
{
    u16 viWidth;
    u16 viHeight;
    u16 xfbHeight;
};
const Geometry kGeometry[2][2] = {
    // standard: not PAL, PAL
    {{670, 456, 456}, {666, 542, 542}},
    // wide: not PAL, PAL
    {{686, 456, 456}, {682, 542, 542}},
};

[[noreturn]] void InvalidTvFormat()
{
    OSPanic(__FILE__, __LINE__, "VIGetTvFormat() - Invalid TV format!\n");
}
} // namespace

void Renderer::InitVideo()
{
    VIInit();
    // The TV mode and the largest picture of the TV standard.
    bool progressive = VIGetDTVStatus() != 0 && VIGetScanMode() == VI_PROGRESSIVE;
    bool isPAL = false;
    u16 maxWidth = 720;
    u16 maxHeight = 480;
    switch (VIGetTvFormat())
    {
    case VI_NTSC:
        m_RenderMode = progressive ? GXNtsc480Prog : GXNtsc480IntDf;
        break;
    case VI_EURGB60:
        m_RenderMode = progressive ? GXEurgb60Hz480Prog : GXEurgb60Hz480IntDf;
        break;
    case VI_MPAL:
        m_RenderMode = progressive ? GXMpal480Prog : GXMpal480IntDf;
        break;
    case VI_PAL:
        if (progressive)
            InvalidTvFormat();
        m_RenderMode = GXPal528IntDf;
        maxHeight = 574;
        isPAL = true;
        s_TVisPAL = true;
        break;
    default:
        InvalidTvFormat();
    }

    bool wide = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
    if (wide)
        StatusPrintf(SU_Engine, SI_Info, "\n\nVideo Mode: Wide Screen\n\n");
    else
        StatusPrintf(SU_Engine, SI_Info, "\n\nVideo Mode: Standard\n\n");
    s_IsWidescreen = wide;
    m_AspectRatio = wide ? 16.0f / 9.0f : 4.0f / 3.0f;
    const Geometry& geometry = kGeometry[wide ? 1 : 0][isPAL ? 1 : 0];
    m_RenderMode.viWidth = geometry.viWidth;
    m_RenderMode.viHeight = geometry.viHeight;
    m_RenderMode.xfbHeight = geometry.xfbHeight;
    m_RenderMode.fbWidth = 640;
    m_RenderMode.efbHeight = 456;
    m_RenderMode.viXOrigin = static_cast<u16>((maxWidth - geometry.viWidth) / 2);
    m_RenderMode.viYOrigin = static_cast<u16>((maxHeight - geometry.viHeight) / 2);
    VIConfigure(&m_RenderMode);

    // The FIFO and the one external frame buffer in one block.
    m_XfbSize = static_cast<unsigned long>((m_RenderMode.fbWidth + 15u) & ~15u) * m_RenderMode.xfbHeight * 2u;
    void* pFifoBuffer = VQmalloc(kFifoSize + 128 + m_XfbSize, __FILE__, __LINE__);
    VQASSERT(pFifoBuffer, "Could not allocate GXInit buffer");
    VQASSERT((((uintptr_t)pFifoBuffer) % 32) == 0, "Gfx fifo buffer must be allocated on a 32 byte boundary");
    m_pFifoBuffer = pFifoBuffer;
    if (!pFifoBuffer)
        return;
    GXInit(pFifoBuffer, kFifoSize);
    // GXInit clears the vertex formats and descriptors the vertex manager remembers sending: a
    // renderer set up again must send them anew.
    WiiVertexManager::Instance()->InvalidateVertexFormats();
    uintptr_t frameBuffer = (reinterpret_cast<uintptr_t>(pFifoBuffer) + kFifoSize + 31u) & ~static_cast<uintptr_t>(31u);
    m_pFrontBuffer = reinterpret_cast<void*>(frameBuffer);

    // Initial graphics state.
    GXSetViewport(0.0f, 0.0f, m_RenderMode.fbWidth, m_RenderMode.efbHeight, 0.0f, 1.0f);
    GXSetScissor(0, 0, m_RenderMode.fbWidth, m_RenderMode.efbHeight);
    GXSetDispCopySrc(0, 0, m_RenderMode.fbWidth, m_RenderMode.efbHeight);
    f32 yScale = GXGetYScaleFactor(m_RenderMode.efbHeight, m_RenderMode.xfbHeight);
    u32 lines = GXSetDispCopyYScale(yScale);
    GXSetDispCopyDst(m_RenderMode.fbWidth, static_cast<u16>(lines));
    GXSetCopyFilter(m_RenderMode.aa, m_RenderMode.sample_pattern, TRUE, m_RenderMode.vfilter);
    GXSetDispCopyGamma(GX_GM_1_0);
    ApplyPixelFormat();
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
    GXSetFieldMode(m_RenderMode.field_rendering, m_RenderMode.xfbHeight < m_RenderMode.viHeight ? TRUE : FALSE);

    // The first pictures: the cleared frame, shown black until the video settles.
    m_RetraceCount = 0;
    m_MissedVerticalSync = false;
    m_SwapInterval = 1;
    GXCopyDisp(m_pFrontBuffer, TRUE);
    GXCopyDisp(m_pFrontBuffer, TRUE);
    VISetNextFrameBuffer(m_pFrontBuffer);
    VISetBlack(TRUE);
    VIFlush();
    PerfInit();
    PerfStartFrame();
    VIWaitForRetrace();
    VIWaitForRetrace();
    // Double-strike (non-interlaced) modes take one retrace more.
    if (m_RenderMode.viTVmode & 1)
        VIWaitForRetrace();
    VISetBlack(FALSE);
    VIFlush();
    // The set-up's own picture counts as the last copy: the first frame may go at the next retrace
    // and is not reported late, so the engine's first frames keep the fixed time step.
    m_RetraceCount = VIGetRetraceCount() + m_SwapInterval;
}
