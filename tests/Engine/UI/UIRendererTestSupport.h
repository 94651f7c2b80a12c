#pragma once
// What the UI renderer's tests share: kit memory on the C library's allocator, the kit's messages
// captured, a fresh graphics stand-in, and a renderer with a video mode and a draw-done fence.
#include "Platform/Console/GX/GX.h"
#include "Platform/Console/GX/GXState.h"
#include "Tools/Engine/Render/WiiVertexManager.h"
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"
#include "tests/Engine/UI/UITestSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

inline bool operator==(const GXColor& a, const GXColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
inline void PrintTo(const GXColor& c, std::ostream* pOut)
{
    *pOut << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

class HostKitAllocator : public GSysAlloc
{
public:
    void GetInfo(Info* pInfo) const override { *pInfo = Info{16, 64, 16, 0, 0, false}; }
    void* Alloc(UPInt size, UPInt align) override
    {
        return std::aligned_alloc(align, (size + align - 1) / align * align);
    }
    bool Free(void* pBlock, UPInt, UPInt) override
    {
        std::free(pBlock);
        return true;
    }
};

/// Records every change a texture reports.
class RecordingChangeHandler : public GTexture::ChangeHandler
{
public:
    void OnChange(GRenderer* pRenderer, GTexture::ChangeType change) override
    {
        m_Changes.push_back(change);
        m_Renderers.push_back(pRenderer);
    }
    std::vector<GTexture::ChangeType> m_Changes;
    std::vector<GRenderer*> m_Renderers;
};

class UIRendererTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        StartUIResourceSystem();
        GXTestResetSync();
        GXInit(nullptr, 0);
        GMemoryHeap::HeapDesc desc = {0, 32, 0x2000, 0x2000, ~UPInt(0), 0, 0};
        GSystem::Init(desc, &m_Allocator);
        GDebug::SetMessageHandler(Capture);
        s_Messages.clear();
        m_pRenderer = static_cast<PlatformGFXRenderer*>(PlatformGFXRendererBase::CreateRenderer());
        PlatformGFXRendererBase::InitShaders();
    }

    void TearDown() override
    {
        if (m_pRenderer)
            m_pRenderer->Release();
        if (m_pSync)
            m_pSync->Release();
        EXPECT_EQ(0u, GMemory::GetHeldBytes());
        GSystem::Destroy();
        GDebug::SetMessageHandler(nullptr);
        GXTraceEnable(false);
        GXTraceClear();
        GXTestResetSync();
        AssertCaptureTest::TearDown();
        StopResourceSystem();
    }

    /// The engine's video mode with a draw-done fence (the renderer keeps its own reference).
    void SetMode(const GXRenderModeObj* pMode = &GXNtsc480IntDf, int width = 0, int height = 0)
    {
        if (!m_pSync)
            m_pSync = m_pRenderer->CreateRenderSync_DrawDone();
        ASSERT_TRUE(m_pRenderer->SetDependentVideoMode(pMode, m_pSync, width, height));
    }

    /// For tests that look at pixels: the raster on, the frame buffer as the engine sets it up (6 bits
    /// a channel), the vertex manager told that GXInit forgot its formats, and the video mode.
    void StartRaster()
    {
        WiiVertexManager::Instance()->InvalidateVertexFormats();
        GXTestSetRasterEnabled(true);
        GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        SetMode();
    }

    PlatformGFXTexture* NewTexture() { return static_cast<PlatformGFXTexture*>(m_pRenderer->CreateTexture()); }

    /// Kit messages since the last call, each as "type:text", cleared.
    static std::vector<std::string> TakeMessages()
    {
        std::vector<std::string> taken;
        taken.swap(s_Messages);
        return taken;
    }

    /// The calls the trace recorded, in order.
    static std::vector<std::string> TraceCalls()
    {
        std::vector<std::string> calls;
        for (u32 i = 0; i < GXTraceGetCount(); ++i)
            calls.push_back(GXTraceGetCall(i));
        return calls;
    }

    HostKitAllocator m_Allocator;
    PlatformGFXRenderer* m_pRenderer = nullptr;
    GRenderSyncWii* m_pSync = nullptr;

private:
    static void Capture(GDebug::MessageType type, const char* pFormat, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof(text), pFormat, args);
        const char* pKind = type == GDebug::Message_Error     ? "error:"
                            : type == GDebug::Message_Warning ? "warning:"
                                                              : "note:";
        s_Messages.push_back(std::string(pKind) + text);
    }
    inline static std::vector<std::string> s_Messages;
};
