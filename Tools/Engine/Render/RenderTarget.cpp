/*
 * Draws into a corner of the embedded frame buffer and copies the result into a texture that can
 * be looked up as a resource. Init allocates the pixel memory, wraps it in a TextureAsset and
 * registers that; SetRenderTarget, the drawing and Resolve then follow for each picture, and
 * RestoreRenderTarget hands the viewport back to the active renderer. The texture does not own its
 * pixels, so the target keeps buffer, texture and handle together and frees them together in
 * Uninit.
 */
#include "Tools/Engine/Render/RenderTarget.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstdint>

namespace
{
// The two formats differ where the copy takes a single channel: Alpha8Bit copies with GX_CTF_A8,
// yet the result is sampled as plain GX_TF_I8.
struct FormatPair
{
    GXTexFmt texture;
    GXTexFmt copy;
};

// By RenderTarget::Format: the texture as sampled, and what the copy unit writes into it.
const FormatPair kFormats[] = {
    {GX_TF_I8, GX_CTF_A8},          {GX_TF_I8, GX_TF_Z8},         {GX_TF_Z16, GX_TF_Z16},     {GX_TF_Z24X8, GX_TF_Z24X8},
    {GX_TF_I8, GX_CTF_R8},          {GX_TF_RGB565, GX_TF_RGB565}, {GX_TF_RGBA8, GX_TF_RGBA8},
};

// Gives null while no render system is active, so callers need their own fallback.
Renderer* ActiveRendererOrNull()
{
    RenderSystem* pSystem = RenderSystem::Instance();
    return pSystem ? pSystem->GetRenderer() : nullptr;
}
} // namespace

// The null buffer and handle are what make the other methods return early before Init.
RenderTarget::RenderTarget()
    : m_pResourceHandle(nullptr), m_pShadowBuffer(nullptr), m_Format(GX_TF_RGBA8), m_CopyFormat(GX_TF_RGBA8),
      m_ViewportWidth(0), m_ViewportHeight(0), m_TextureWidth(0), m_TextureHeight(0), m_PixelBorderX(0),
      m_PixelBorderY(0), m_UseBoxFilter(0), m_pTexture(nullptr)
{
}

RenderTarget::~RenderTarget()
{
    Uninit();
}

void RenderTarget::Init(u16 viewportWidth, u16 viewportHeight, u16 textureWidth, u16 textureHeight, u16 borderX,
                        u16 borderY, Format format, int useBoxFilter, const char* pName)
{
    // The table has seven entries, 0 to 6, so the range must be checked before it is indexed, even
    // where the assert lets execution go on.
    bool known = format >= Alpha8Bit && format <= Rgba32Bit;
    VQASSERT(known, "Depth format %d not supported on Wii", static_cast<int>(format));
    if (!known)
        return;
    m_Format = kFormats[format].texture;
    m_CopyFormat = kFormats[format].copy;
    m_ViewportWidth = viewportWidth;
    m_ViewportHeight = viewportHeight;
    m_TextureWidth = textureWidth;
    m_TextureHeight = textureHeight;
    m_PixelBorderX = borderX;
    m_PixelBorderY = borderY;
    m_UseBoxFilter = useBoxFilter;

    // Sized from the sampled format with no mipmaps: 320 x 240 in RGB565 takes 80 x 60 tiles of 32
    // bytes, 153600 bytes.
    u32 size = GXGetTexBufferSize(textureWidth, textureHeight, m_Format, FALSE, 0);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pShadowBuffer = static_cast<unsigned char*>(VQmalloc(size, __FILE__, __LINE__));
    if (!m_pShadowBuffer)
        return;
    VQASSERT((reinterpret_cast<uintptr_t>(m_pShadowBuffer)) % 32 == 0, "Invalid Alignment for render target %s", pName);
    // Writes back and drops the CPU's cached lines for the block, so that none is written out
    // later over pixels the GPU has copied there.
    DCFlushRange(m_pShadowBuffer, size);
    WiiVertexManager::Instance()->NeedsPPCSync();

    // A second renderer (a level's own render system) makes targets of the same names while the
    // first still holds them: its textures take run-time ids, and the first keeps the names.
    ResourceHandleScope existing{ResourceID(pName)};
    const char* pId = existing.IsLoaded() ? nullptr : pName;
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pTexture = new TextureAsset;
    m_pTexture->Init(textureWidth, textureHeight, m_Format, m_pShadowBuffer, false, pId);
    GXTexObj* pObj = m_pTexture->GetTexture();
    // Clamping keeps samples at the edge from wrapping to the opposite side; the LOD range is zero
    // because the buffer holds one level only.
    GXInitTexObjWrapMode(pObj, GX_CLAMP, GX_CLAMP);
    GXInitTexObjLOD(pObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, FALSE, FALSE, GX_ANISO_1);
    ResourceSystem::Instance()->AddResource(m_pTexture);
    // Looked up by the texture's own id, not by pName, because the texture may have been given a
    // run-time id.
    m_pResourceHandle = ResourceSystem::Instance()->GetHandle(m_pTexture->GetResourceID());
}

void RenderTarget::Uninit()
{
    // The handle is the last thing Init sets, so null means there is nothing to release; this also
    // makes a second call, such as the destructor's, do nothing.
    if (!m_pResourceHandle)
        return;
    ResourceSystem::Instance()->RemoveResource(m_pTexture);
    m_pTexture->Uninit();
    delete m_pTexture;
    m_pTexture = nullptr;
    VQfree(m_pShadowBuffer);
    m_pShadowBuffer = nullptr;
    ResourceSystem::Instance()->ReleaseHandle(m_pResourceHandle);
    m_pResourceHandle = nullptr;
}

void RenderTarget::SetRenderTarget()
{
    if (!m_pShadowBuffer)
        return;
    GXSetViewport(0.0f, 0.0f, m_ViewportWidth, m_ViewportHeight, 0.0f, 1.0f);
    // The border comes off both sides: a 256 x 256 viewport with a border of 2 gives a scissor of
    // 252 x 252 starting at (2, 2).
    GXSetScissor(m_PixelBorderX, m_PixelBorderY, m_ViewportWidth - 2 * m_PixelBorderX,
                 m_ViewportHeight - 2 * m_PixelBorderY);
    GXSetScissorBoxOffset(0, 0);
}

void RenderTarget::RestoreRenderTarget(bool isFirstCamera)
{
    if (Renderer* pRenderer = ActiveRendererOrNull())
        pRenderer->RestoreViewport(isFirstCamera);
}

void RenderTarget::Resolve(int clear, int sync)
{
    if (!m_pShadowBuffer)
        return;
    // Only Rgb16Bit targets pass through the vertical filter; the other formats are copied without
    // blending neighbouring lines.
    if (m_Format == GX_TF_RGB565)
        GXSetCopyFilter(GXNtsc480ProgSoft.aa, GXNtsc480ProgSoft.sample_pattern, TRUE, GXNtsc480ProgSoft.vfilter);
    else
        GXSetCopyFilter(FALSE, GXNtsc480ProgSoft.sample_pattern, FALSE, GXNtsc480ProgSoft.vfilter);
    GXSetTexCopySrc(0, 0, m_ViewportWidth, m_ViewportHeight);
    // The box filter averages 2 x 2 pixels into one, so it suits a texture half the size of the
    // viewport, such as 320 x 240 into 160 x 120.
    GXSetTexCopyDst(m_TextureWidth, m_TextureHeight, m_CopyFormat, m_UseBoxFilter ? TRUE : FALSE);
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
    // The clear done by GXCopyTex obeys the depth and alpha write masks, so both must be on before
    // the copy or old depth and alpha would survive it. 0xFFFFFF is the farthest depth.
    GXSetZMode(FALSE, GX_ALWAYS, TRUE);
    GXSetAlphaUpdate(TRUE);
    GXCopyTex(m_pShadowBuffer, clear ? TRUE : FALSE);
    GXSetAlphaUpdate(FALSE);
    // Any value other than 1 skips the wait, other non-zero values included.
    if (sync == 1)
    {
        if (Renderer* pRenderer = ActiveRendererOrNull())
            pRenderer->PixModeSync();
        else
            GXPixModeSync();
    }
}
