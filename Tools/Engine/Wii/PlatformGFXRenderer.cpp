/*
 * Keeps the UI renderer's state between draws and loads what holds for a whole movie into GX.
 * SetDependentVideoMode must succeed first, since it creates the mask alpha texture that
 * BeginDisplay measures its viewport against. BeginDisplay then derives the movie-to-clip and
 * movie-to-texture matrices and resets the pipeline. After it, the setters store matrices, styles
 * and data pointers, while ApplyMatrix and ApplyBlendMode send theirs to the hardware at once.
 */
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"

#include "Platform/Console/GX/VI.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <algorithm>
#include <cstring>

GXVtxAttrFmtList PlatformGFXRendererBase::s_AttributeLists[AttributeListCount][MaxAttributes];

namespace
{
// GX_BM_NONE does not blend and GX_BM_SUBTRACT takes the source from the destination, so the two
// factors count only in the GX_BM_BLEND rows.
struct BlendRow
{
    GXBlendMode Type;
    GXBlendFactor Source;
    GXBlendFactor Destination;
};

// One row per kit blend type, then row 15 for the mask clear's overwrite.
const BlendRow s_BlendTable[16] = {
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // None
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Normal
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Layer
    {GX_BM_BLEND, GX_BL_DSTCLR, GX_BL_INVSRCALPHA},   // Multiply
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},  // Screen
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},  // Lighten
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},  // Darken
    {GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},  // Difference
    {GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE},              // Add
    {GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE},           // Subtract
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Invert
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Alpha
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Erase
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // Overlay
    {GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA}, // HardLight
    {GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO},              // overwrite
};

const GXColor s_White = {255, 255, 255, 255};
} // namespace

PlatformGFXRendererBase* PlatformGFXRendererBase::CreateRenderer()
{
    GXSetVerifyLevel(GX_WARN_SEVERE);
    return new PlatformGFXRenderer;
}

// Unused places are filled with the terminator, and a list has at most three attributes, so its
// end lies within the four entries. The S16 positions have 0 fraction bits: they are whole units,
// scaled by the position matrix alone.
void PlatformGFXRendererBase::InitShaders()
{
    const GXVtxAttrFmtList end = {GX_VA_NULL, GX_POS_XY, GX_F32, 0};
    const GXVtxAttrFmtList posS16 = {GX_VA_POS, GX_POS_XY, GX_S16, 0};
    const GXVtxAttrFmtList posF32 = {GX_VA_POS, GX_POS_XY, GX_F32, 0};
    const GXVtxAttrFmtList posXYZ = {GX_VA_POS, GX_POS_XYZ, GX_S16, 0};
    const GXVtxAttrFmtList color0 = {GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0};
    const GXVtxAttrFmtList color1 = {GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA8, 0};
    const GXVtxAttrFmtList tex0 = {GX_VA_TEX0, GX_TEX_ST, GX_F32, 0};
    const GXVtxAttrFmtList lists[AttributeListCount][MaxAttributes] = {
        {posS16, end, end, end},  {posS16, color0, end, end},  {posS16, color0, color1, end}, {posF32, end, end, end},
        {posF32, tex0, end, end}, {posF32, tex0, color0, end}, {posXYZ, end, end, end},
    };
    std::memcpy(s_AttributeLists, lists, sizeof(lists));
}

PlatformGFXRenderer::PlatformGFXRenderer()
    : EnableAntialias(false), ModeSet(false), RenderMode(0), TextureVMem(0), BufferVMem(0), TextureUploadCnt(0),
      TextureUpdateCnt(0), DPLineCnt(0), DPTriangleCnt(0), LineCnt(0), TriangleCnt(0), MaskCnt(0), pIndexData(nullptr),
      pVertexData(nullptr), IndexBufferSize(0), VertexBufferSize(0), VertexFmt(Vertex_None), IndexFmt(Index_None),
      StencilCounter(0), DrawingMasks(0), BlendMode(Blend_None), pRmode(nullptr), pRenderSync(nullptr),
      AlphaBuffer(nullptr), AlphaTexWidth(0), AlphaTexHeight(0)
{
    std::memset(&AlphaTexture, 0, sizeof(AlphaTexture));
    BlendModeStack.reserve(BlendStackSize);
}

PlatformGFXRenderer::~PlatformGFXRenderer()
{
    Clear();
}

// Run by ReleaseResources and again by the destructor. The second pass may find no textures and no
// mode, which both steps accept, but the handlers are told each time.
void PlatformGFXRenderer::Clear()
{
    {
        GLock::Locker lock(&TexturesLock);
        // RemoveFromRenderer has to unlink the texture, as the loop ends only when the list is
        // empty.
        while (!Textures.IsEmpty())
            static_cast<PlatformGFXTexture*>(Textures.pNext)->RemoveFromRenderer();
    }
    if (ModeSet)
        ResetVideoMode();
    CallHandlers(Event_RendererReleased);
}

void PlatformGFXRenderer::ReleaseResources()
{
    Clear();
}

bool PlatformGFXRenderer::GetRenderCaps(RenderCaps* pCaps)
{
    if (!ModeSet)
    {
        GDebug::Message(GDebug::Message_Warning, "GRendererWii::GetRenderCaps fails - video mode not set");
        return false;
    }
    // Without a render sync there are no fences to tell when the graphics processor is done with a
    // texture, so overwriting texels is reported as unsupported.
    pCaps->CapBits = CapBits | (pRenderSync ? 0 : Cap_NoTexOverwrite);
    pCaps->VertexFormats = CapVertexFormats;
    pCaps->BlendModes = CapBlendModes;
    pCaps->MaxTextureSize = 1024;
    return true;
}

GTexture* PlatformGFXRenderer::CreateTexture()
{
    PlatformGFXTexture* pTexture = new PlatformGFXTexture(this);
    GLock::Locker lock(&TexturesLock);
    pTexture->AddAfter(&Textures);
    return pTexture;
}

GRenderSyncWii* PlatformGFXRenderer::CreateRenderSync_DrawSync()
{
    return new GRenderSyncWii_DrawSync;
}

GRenderSyncWii* PlatformGFXRenderer::CreateRenderSync_DrawDone()
{
    return new GRenderSyncWii_DrawDone;
}

// An earlier mode is given up before the allocation, so a failed one leaves the renderer with no
// mode. `pMode` is kept as a pointer and read again in BeginDisplay, so it must outlive the mode;
// the sync object gets a reference that ResetVideoMode gives back.
bool PlatformGFXRenderer::SetDependentVideoMode(const GXRenderModeObj* pMode, GRenderSyncWii* pSync, int width,
                                                int height)
{
    if (!pMode)
        return false;
    if (ModeSet)
        ResetVideoMode();
    // A side of 0 or less takes the mode's own: with a 640 x 528 mode and both sides 0, the 8-bit
    // texture needs 640 * 528 = 337920 bytes.
    const unsigned alphaWidth = width > 0 ? static_cast<unsigned>(width) : pMode->fbWidth;
    const unsigned alphaHeight = height > 0 ? static_cast<unsigned>(height) : pMode->efbHeight;
    const u32 size =
        GXGetTexBufferSize(static_cast<u16>(alphaWidth), static_cast<u16>(alphaHeight), GX_TF_I8, FALSE, 0);
    AlphaBuffer = static_cast<unsigned char*>(GMemory::Alloc(size, 32));
    if (!AlphaBuffer)
        return false;
    std::memset(AlphaBuffer, 0, size);
    AlphaTexWidth = alphaWidth;
    AlphaTexHeight = alphaHeight;
    GXInitTexObj(&AlphaTexture, AlphaBuffer, static_cast<u16>(alphaWidth), static_cast<u16>(alphaHeight), GX_TF_I8,
                 GX_CLAMP, GX_CLAMP, FALSE);
    // Nearest sampling keeps mask levels exact; filtering would mix the alphas of neighbouring
    // pixels.
    GXInitTexObjLOD(&AlphaTexture, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    pRmode = pMode;
    pRenderSync = pSync;
    if (pSync)
        pSync->AddRef();
    ModeSet = true;
    return true;
}

bool PlatformGFXRenderer::ResetVideoMode()
{
    if (!ModeSet)
        return true;
    pRmode = nullptr;
    if (pRenderSync)
        pRenderSync->Release();
    pRenderSync = nullptr;
    GMemory::Free(AlphaBuffer);
    AlphaBuffer = nullptr;
    AlphaTexWidth = AlphaTexHeight = 0;
    std::memset(&AlphaTexture, 0, sizeof(AlphaTexture));
    ModeSet = false;
    return true;
}

void PlatformGFXRenderer::BeginFrame()
{
    if (pRenderSync)
        pRenderSync->BeginFrame();
}

void PlatformGFXRenderer::EndFrame()
{
    if (pRenderSync)
        pRenderSync->EndFrame();
    CallHandlers(Event_EndFrame);
}

void PlatformGFXRenderer::BeginDisplay(GColor, const GViewport& viewport, float x0, float x1, float y0, float y1)
{
    if (!ModeSet)
    {
        GDebug::Message(GDebug::Message_Warning, "GRendererWii::BeginDisplay failed - video mode not set");
        return;
    }
    RenderMode = static_cast<int>(viewport.Flags & GViewport::View_AlphaComposite);
    Viewport = viewport;

    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_BLUE);

    const float movieWidth = std::max(x1 - x0, 1.0f), movieHeight = std::max(y1 - y0, 1.0f);
    GMatrix2D toClip;
    // Takes x0 to -1 and x1 to 1, and y likewise. For a movie from 100 to 500 the scale is 2 / 400
    // = 0.005 and the offset -1 - 0.5 = -1.5, so 100 gives -1 and 500 gives 1.
    toClip.M_[0][0] = 2.0f / movieWidth;
    toClip.M_[1][1] = 2.0f / movieHeight;
    toClip.M_[0][2] = -1.0f - 2.0f * x0 / movieWidth;
    toClip.M_[1][2] = -1.0f - 2.0f * y0 / movieHeight;
    ViewportMatrix = toClip;
    // The user matrix acts on movie coordinates before the scaling to clip space. It is folded in
    // here, so a later SetUserMatrix does not change ViewportMatrix before the next BeginDisplay.
    ViewportMatrix.Prepend(UserMatrix);

    // Even edges, the right and bottom ones moved out so the viewport stays covered.
    const int right = viewport.Left + viewport.Width, bottom = viewport.Top + viewport.Height;
    // Left 3 and width 10 end at 13: left becomes 2 and width (13 - 2 + 1) & ~1 = 12, which ends
    // at 14.
    Viewport.Left = viewport.Left & ~1;
    Viewport.Top = viewport.Top & ~1;
    Viewport.Width = ((right - Viewport.Left) + 1) & ~1;
    Viewport.Height = ((bottom - Viewport.Top) + 1) & ~1;
    VQASSERT(Viewport.Left >= 0 && Viewport.Top >= 0 &&
                 static_cast<unsigned>(Viewport.Left + Viewport.Width) <= AlphaTexWidth &&
                 static_cast<unsigned>(Viewport.Top + Viewport.Height) <= AlphaTexHeight,
             "Viewport %d,%d %dx%d larger than the mask alpha texture %ux%u", Viewport.Left, Viewport.Top,
             Viewport.Width, Viewport.Height, AlphaTexWidth, AlphaTexHeight);

    // Clip space onto the viewport's place in the alpha texture, after the movie-to-clip transform:
    // a masked pixel samples the alpha its own screen position received.
    GMatrix2D clipToTexture;
    // Takes clip -1 and 1 to the viewport's edges as fractions of the texture. For left 64, width
    // 512 and a 640 wide texture, the scale is 0.4 and the offset 0.5, so the edges land on 0.1
    // and 0.9.
    clipToTexture.M_[0][0] = 0.5f * Viewport.Width / AlphaTexWidth;
    clipToTexture.M_[0][2] = (Viewport.Left + 0.5f * Viewport.Width) / AlphaTexWidth;
    clipToTexture.M_[1][1] = 0.5f * Viewport.Height / AlphaTexHeight;
    clipToTexture.M_[1][2] = (Viewport.Top + 0.5f * Viewport.Height) / AlphaTexHeight;
    ViewportMatrix2 = clipToTexture;
    ViewportMatrix2.Prepend(ViewportMatrix);

    Mtx44 projection;
    // The first four bounds are top, bottom, left and right. With top -1 and bottom 1, y grows
    // downwards, so y0 lies at the top without a flip in the movie matrix.
    C_MTXOrtho(projection, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 255.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    const f32 left = static_cast<f32>(Viewport.Left), top = static_cast<f32>(Viewport.Top);
    const f32 width = static_cast<f32>(Viewport.Width), height = static_cast<f32>(Viewport.Height);
    // Field rendering shifts the viewport by half a line between fields; a render texture is not
    // shown as fields, so it gets the plain viewport.
    if (pRmode->field_rendering && !(viewport.Flags & GViewport::View_IsRenderTexture))
        GXSetViewportJitter(left, top, width, height, 0.0f, 1.0f, VIGetNextField());
    else
        GXSetViewport(left, top, width, height, 0.0f, 1.0f);

    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX2);
    GXSetCurrentMtx(GX_PNMTX2);

    BlendModeStack.clear();
    BlendMode = Blend_None;
    ApplyBlendMode(BlendMode);

    GXSetZMode(FALSE, GX_ALWAYS, FALSE);
    GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, s_White);
    GXSetClipMode(GX_CLIP_ENABLE);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetCullMode(GX_CULL_NONE);
    GXSetScissor(static_cast<u32>(std::max(Viewport.Left, 0)), static_cast<u32>(std::max(Viewport.Top, 0)),
                 static_cast<u32>(Viewport.Width), static_cast<u32>(Viewport.Height));
    StencilCounter = 0;
    DrawingMasks = 0;
    GXSetNumChans(1);
    // With lighting off a channel passes on its material colour, here the white register, so it
    // leaves what it is multiplied with unchanged until a style sets something else.
    GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanCtrl(GX_COLOR1A1, FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanAmbColor(GX_COLOR0A0, s_White);
    GXSetChanMatColor(GX_COLOR0A0, s_White);
    GXSetChanAmbColor(GX_COLOR1A1, s_White);
    GXSetChanMatColor(GX_COLOR1A1, s_White);
    GXSetNumTexGens(0);
    GXSetNumIndStages(0);
    for (int stage = 0; stage < 8; ++stage)
    {
        GXSetTevDirect(static_cast<GXTevStageID>(GX_TEVSTAGE0 + stage));
        GXSetTevSwapMode(static_cast<GXTevStageID>(GX_TEVSTAGE0 + stage), GX_TEV_SWAP0, GX_TEV_SWAP0);
        GXSetTexCoordGen(static_cast<GXTexCoordID>(GX_TEXCOORD0 + stage), GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    }
}

// `matrix` acts first, then the user and movie-to-clip transforms. For a vertex at z 0 the deepest
// mask level, 63, gives -252, which stays inside the projection's depth range of 0 to 255 and is
// not clipped.
void PlatformGFXRenderer::ApplyMatrix(const GMatrix2D& matrix)
{
    GMatrix2D m = ViewportMatrix;
    m.Prepend(matrix);
    Mtx position = {{m.M_[0][0], m.M_[0][1], 0.0f, m.M_[0][2]},
                    {m.M_[1][0], m.M_[1][1], 0.0f, m.M_[1][2]},
                    {0.0f, 0.0f, 1.0f, -4.0f * static_cast<f32>(StencilCounter)}};
    GXLoadPosMtxImm(position, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
}

void PlatformGFXRenderer::ApplyBlendMode(int mode)
{
    if (mode < 0 || mode > BlendRow_Overwrite)
    {
        VQASSERT(false, "Blend mode %d outside the table", mode);
        return;
    }
    const BlendRow& row = s_BlendTable[mode];
    GXBlendFactor source = row.Source;
    // A colour of 200 at half alpha already arrives as 100; multiplying by source alpha again
    // would make it 50.
    if (RenderMode)
    {
        // Alpha-target colours are premultiplied (the extra TEV stage), so the source adds whole.
        if (source == GX_BL_SRCALPHA)
            source = GX_BL_ONE;
        // This only turns alpha writes on; while masks are drawn, when alpha holds the mask
        // levels, and for Add, the setting stays as it was.
        if (!DrawingMasks && mode != Blend_Add)
            GXSetAlphaUpdate(TRUE);
    }
    GXSetBlendMode(row.Type, source, row.Destination, GX_LO_COPY);
}

// The stack holds the mode in force before the push, not the new one. None, Normal and Layer do
// not override: inside Multiply, a pushed Normal keeps Multiply.
void PlatformGFXRenderer::PushBlendMode(BlendType mode)
{
    BlendModeStack.push_back(BlendMode);
    if (mode > Blend_Layer && mode != BlendMode)
    {
        BlendMode = mode;
        ApplyBlendMode(BlendMode);
    }
}

void PlatformGFXRenderer::PopBlendMode()
{
    if (BlendModeStack.empty())
    {
        GDebug::Message(GDebug::Message_Warning, "GRendererWii::PopBlendMode - blend mode stack is empty");
        return;
    }
    BlendType mode = Blend_None;
    // Searched before the pop, since the top entry is the mode in force before the matching push.
    // Pushing Multiply and then Normal from None stacks None, Multiply: the first pop finds
    // Multiply and changes nothing, the second finds only None and applies it.
    for (auto it = BlendModeStack.rbegin(); it != BlendModeStack.rend(); ++it)
        if (*it > Blend_Layer)
        {
            mode = *it;
            break;
        }
    BlendModeStack.pop_back();
    if (mode != BlendMode)
    {
        BlendMode = mode;
        ApplyBlendMode(BlendMode);
    }
}

// Only the pointer and format are stored, so the vertices must stay valid until the draws that
// read them.
void PlatformGFXRenderer::SetVertexData(const void* pVertices, int, VertexFormat format, CacheProvider*)
{
    pVertexData = pVertices;
    VertexFmt = format;
}

void PlatformGFXRenderer::SetIndexData(const void* pIndices, int, IndexFormat format, CacheProvider*)
{
    pIndexData = pIndices;
    IndexFmt = format;
}

void PlatformGFXRenderer::LineStyleDisable()
{
    CurrentStyles[1].Disable();
}

// Style 1 is the line style and style 0 the fill. The colour transform is applied now, so a later
// SetCxform does not reach a colour already set.
void PlatformGFXRenderer::LineStyleColor(GColor color)
{
    CurrentStyles[1].SetColor(CurrentCxform.Transform(color));
}

void PlatformGFXRenderer::FillStyleDisable()
{
    CurrentStyles[0].Disable();
}

void PlatformGFXRenderer::FillStyleColor(GColor color)
{
    CurrentStyles[0].SetColor(CurrentCxform.Transform(color));
}

void PlatformGFXRenderer::FillStyleBitmap(const FillTexture* pFill)
{
    CurrentStyles[0].SetBitmap(pFill, CurrentCxform);
}

void PlatformGFXRenderer::FillStyleGouraud(GouraudFillType type, const FillTexture* pTexture0,
                                           const FillTexture* pTexture1, const FillTexture*)
{
    CurrentStyles[0].SetGouraud(type, pTexture0, pTexture1, CurrentCxform);
}

void PlatformGFXRenderer::GetRenderStats(Stats* pStats, bool reset)
{
    if (pStats)
        *pStats = RenderStats;
    if (reset)
        RenderStats.Clear();
}

void PlatformGFXRenderer::GetStats(GStatBag* pBag, bool reset)
{
    if (pBag)
    {
        pBag->Add(GStatBag::Stat_Mem_Texture, TextureVMem);
        pBag->Add(GStatBag::Stat_Mem_Buffer, BufferVMem);
        pBag->Add(GStatBag::Stat_TextureUploadCnt, TextureUploadCnt);
        pBag->Add(GStatBag::Stat_TextureUpdateCnt, TextureUpdateCnt);
        pBag->Add(GStatBag::Stat_DPLineCnt, DPLineCnt);
        pBag->Add(GStatBag::Stat_DPTriangleCnt, DPTriangleCnt);
        pBag->Add(GStatBag::Stat_LineCnt, LineCnt);
        pBag->Add(GStatBag::Stat_TriangleCnt, TriangleCnt);
        pBag->Add(GStatBag::Stat_MaskCnt, MaskCnt);
    }
    // The two memory figures are left out of the reset; only the counts restart, even when no bag
    // was given.
    if (reset)
        TextureUploadCnt = TextureUpdateCnt = DPLineCnt = DPTriangleCnt = LineCnt = TriangleCnt = MaskCnt = 0;
}

bool PlatformGFXRenderer::AddEventHandler(EventHandler* pHandler)
{
    if (!pHandler || std::find(Handlers.begin(), Handlers.end(), pHandler) != Handlers.end())
        return false;
    Handlers.push_back(pHandler);
    return true;
}

void PlatformGFXRenderer::RemoveEventHandler(EventHandler* pHandler)
{
    Handlers.erase(std::remove(Handlers.begin(), Handlers.end(), pHandler), Handlers.end());
}

void PlatformGFXRenderer::CallHandlers(EventType type)
{
    // A copy: a handler may remove itself.
    GArray<EventHandler*> handlers(Handlers);
    // The copy still lists a handler that another one removes during this loop, so it must exist
    // until the loop is over.
    for (EventHandler* pHandler : handlers)
        pHandler->OnEvent(this, type);
}

// The 4 x 2 level 10 20 30 40 / 30 40 50 60 becomes 25 45 as 2 x 1, and that becomes 35 as 1 x 1.
// An odd side above 1 loses its last column or row: 5 gives 2. A 1 x 1 level stays as it is, so
// the caller has to decide when to stop.
void PlatformGFXRenderer::MakeNextMiplevel(u32* pWidth, u32* pHeight, u8* pData, u32 bytesPerTexel)
{
    const u32 width = *pWidth, height = *pHeight;
    const u32 nextWidth = width > 1 ? width / 2 : 1, nextHeight = height > 1 ? height / 2 : 1;
    // Written in place: texel (x, y) of the next level lies at or before every texel it reads.
    for (u32 y = 0; y < nextHeight; ++y)
        for (u32 x = 0; x < nextWidth; ++x)
        {
            const u32 sx = width > 1 ? 2 * x : x, sy = height > 1 ? 2 * y : y;
            // A side of 1 reads the same texel twice, so the sum still has four terms and the
            // division by 4 holds.
            const u32 sx1 = width > 1 ? sx + 1 : sx, sy1 = height > 1 ? sy + 1 : sy;
            for (u32 c = 0; c < bytesPerTexel; ++c)
            {
                u32 sum = pData[(sy * width + sx) * bytesPerTexel + c] + pData[(sy * width + sx1) * bytesPerTexel + c] +
                          pData[(sy1 * width + sx) * bytesPerTexel + c] +
                          pData[(sy1 * width + sx1) * bytesPerTexel + c];
                pData[(y * nextWidth + x) * bytesPerTexel + c] = static_cast<u8>(sum / 4);
            }
        }
    *pWidth = nextWidth;
    *pHeight = nextHeight;
}
