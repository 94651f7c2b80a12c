/*
 * Sends the renderer's triangles, lines and bitmap quads to the GX pipe vertex by vertex, and
 * keeps a nested mask level in the frame buffer's alpha. A draw checks its inputs, lets a fill
 * style program the texture stages, binds a vertex layout, sends the vertices and updates the
 * statistics. Mask shapes go between BeginSubmitMask and EndSubmitMask, which turn DrawingMasks on
 * and off; the end call copies the alpha into a texture that later draws are tested against.
 * StencilCounter is the shared level: fills are masked while it is above 0, until decrements or
 * DisableMask bring it back to 0.
 */
#include "Tools/Engine/Wii/PlatformGFXRenderer.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Core/IViewport.h"
#include "Tools/Engine/Render/GpuValidate.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/WiiVertexManager.h"

#include <cstring>

namespace
{
enum
{
    /// Triangles per GXBegin: the vertex count of one primitive is 16 bits.
    MaxTrianglesPerDraw = 15000,
    /// The deepest mask level the frame buffer's alpha can count (4 per level in 8 bits).
    MaxMaskLevel = 63,
};

/// Binds attribute list `list` (one of the seven InitShaders builds), every attribute sent directly.
GXVtxFmt UseAttributeList(int list)
{
    const GXVtxAttrFmtList* pList = PlatformGFXRendererBase::s_AttributeLists[list];
    GXVtxDescList desc[PlatformGFXRendererBase::MaxAttributes];
    unsigned count = 0;
    // The loop stops one entry early so that the GX_VA_NULL terminator written below fits in
    // `desc`, even for a list that fills the array.
    while (count < PlatformGFXRendererBase::MaxAttributes - 1 && pList[count].attr != GX_VA_NULL)
    {
        desc[count] = {pList[count].attr, GX_DIRECT};
        ++count;
    }
    desc[count] = {GX_VA_NULL, GX_NONE};
    WiiVertexManager* pVertexManager = WiiVertexManager::Instance();
    // Both sizes count the attributes without their terminator. The returned format must be the
    // one given to GXBegin, because the vertex data is read by that format's layout.
    GXVtxFmt format = pVertexManager->SetVertexFormat(pList, count * sizeof(pList[0]), nullptr);
    pVertexManager->SetVertexDesc(desc, count * sizeof(desc[0]));
    return format;
}

// Bytes from one vertex to the next: two 16-bit coordinates, then a colour word at offset 4 and,
// for XY16iCF32, a factor word at offset 8. A result of 0 marks a format the triangle draw
// refuses.
int VertexStride(GRenderer::VertexFormat format)
{
    switch (format)
    {
    case GRenderer::Vertex_XY16i:
        return 4;
    case GRenderer::Vertex_XY16iC32:
        return 8;
    case GRenderer::Vertex_XY16iCF32:
        return 12;
    default:
        return 0;
    }
}

/// The kit's ARGB colour word, read from unaligned kit memory, to the GX colour channels.
void SendColor(const u8* pWord)
{
    UInt32 word;
    std::memcpy(&word, pWord, sizeof(word));
    const GColor color(word);
    GXColor4u8(color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetAlpha());
}

// The text goes through "%s", so a percent sign in it is printed and not read as a format. Draws
// return this void call to warn and leave in one statement.
void Warn(const char* pText)
{
    GDebug::Message(GDebug::Message_Warning, "%s", pText);
}
} // namespace

void PlatformGFXRenderer::DrawIndexedTriList(int baseVertexIndex, int minVertexIndex, int vertexCount, int startIndex,
                                             int triangleCount)
{
    // Larger lists are cut up by recursion: 32000 triangles become draws of 15000, 15000 and 2000.
    // Each cut moves startIndex on by 45000 indices, which still fits the 16-bit count of GXBegin,
    // while the base vertex stays the same.
    if (triangleCount > MaxTrianglesPerDraw)
    {
        DrawIndexedTriList(baseVertexIndex, minVertexIndex, vertexCount, startIndex, MaxTrianglesPerDraw);
        DrawIndexedTriList(baseVertexIndex, minVertexIndex, vertexCount, startIndex + 3 * MaxTrianglesPerDraw,
                           triangleCount - MaxTrianglesPerDraw);
        return;
    }
    GpuValidateScope validate("DrawIndexedTriList");
    // EndSubmitMask may have refreshed the alpha texture since the cache last read it.
    if (StencilCounter > 0 && !DrawingMasks)
        GXInvalidateTexAll();
    if (!ModeSet)
        return;
    if (!pVertexData)
        return Warn("GRendererWii::DrawIndexedTriList failed, vertex data not specified");
    if (!pIndexData)
        return Warn("GRendererWii::DrawIndexedTriList failed, index data not specified");
    if (IndexFmt == Index_None)
        return Warn("GRendererWii::DrawIndexedTriList failed, index buffer format not specified");
    if (IndexFmt == Index_32)
        return Warn("GRendererWii::DrawIndexedTriList failed, 32bit index buffer format not supported");
    // The stride doubles as the format check, so a new vertex format needs an entry in
    // VertexStride as well as an attribute list and a branch in the send loop.
    const int stride = VertexStride(VertexFmt);
    if (!stride)
        return Warn("GRendererWii::DrawIndexedTriList failed, vertex format not supported");
    if (triangleCount <= 0 || vertexCount < 0 || startIndex < 0 || baseVertexIndex < 0)
        return;

    const GFxFillStyle& style = CurrentStyles[0];
    // Apply looks at VertexFmt, DrawingMasks, StencilCounter and BlendMode, so these must be final
    // by now. It returns false for a disabled or unusable style, and then nothing is drawn.
    if (!style.Apply(this, CurrentMatrix))
        return;
    // The clearing quad of Mask_Clear loads an identity position matrix, so a draw has to apply
    // its own matrix again.
    ApplyMatrix(CurrentMatrix);

    // Indices count from the base vertex. With base 10 and a stride of 8, index 0 reads the vertex
    // at byte 80.
    const u8* pVertices = static_cast<const u8*>(pVertexData) + baseVertexIndex * stride;
    DCFlushRange(const_cast<u8*>(pVertices), static_cast<u32>(vertexCount * stride));
    GXInvalidateVtxCache();

    // A one-texture Gouraud fill weighs its texture by the factor colour alone.
    const bool factorOnly =
        VertexFmt == Vertex_XY16iCF32 && style.Mode == FM_Gouraud && style.GouraudType == GFill_1Texture;
    // Lists 0, 1 and 2 carry a position with no, one or two colours. The choice must agree with
    // the GXColor4u8 calls in the loop below, since a missing or extra colour would shift all the
    // data that follows in the pipe.
    const int list = VertexFmt == Vertex_XY16i ? 0 : (VertexFmt == Vertex_XY16iC32 || factorOnly) ? 1 : 2;
    const GXVtxFmt format = UseAttributeList(list);
    const u16* pIndices = static_cast<const u16*>(pIndexData) + startIndex;
    const int count = 3 * triangleCount;
    GXBegin(GX_TRIANGLES, format, static_cast<u16>(count));
    for (int i = 0; i < count; ++i)
    {
        u16 index;
        // Indices and vertices are copied out with memcpy because the kit's buffers need not be
        // aligned for direct loads.
        std::memcpy(&index, pIndices + i, sizeof(index));
        const u8* pVertex = pVertices + index * stride;
        s16 xy[2];
        std::memcpy(xy, pVertex, sizeof(xy));
        GXPosition2s16(xy[0], xy[1]);
        if (VertexFmt == Vertex_XY16iC32)
            SendColor(pVertex + 4);
        else if (VertexFmt == Vertex_XY16iCF32)
        {
            // With factorOnly the word at offset 4 is skipped, so the factor word arrives as the
            // first colour. That is the channel the GFill_1Texture case of Apply reads its weight
            // from.
            if (!factorOnly)
                SendColor(pVertex + 4);
            SendColor(pVertex + 8);
        }
    }
    GXEnd();

    RenderStats.Triangles += static_cast<UInt>(triangleCount);
    RenderStats.Primitives += 1;
    TriangleCnt += static_cast<UPInt>(triangleCount);
    DPTriangleCnt += 1;
    // Takes back the alpha test that Apply sets for masked fills, so that it does not discard
    // pixels of later draws.
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
}

void PlatformGFXRenderer::DrawLineStrip(int baseVertexIndex, int lineCount)
{
    GpuValidateScope validate("DrawLineStrip");
    if (!ModeSet)
        return;
    if (!pVertexData)
        return Warn("GRendererWii::DrawLineStrip failed, vertex data not specified");
    if (!CurrentStyles[1].Apply(this, CurrentMatrix))
        return;
    ApplyMatrix(CurrentMatrix);
    if (VertexFmt != Vertex_XY16i)
        return Warn("GRendererWii::DrawLineStrip failed, vertex format not supported");
    if (lineCount <= 0 || baseVertexIndex < 0)
        return;

    // List 6 is a position with three 16-bit components, hence the z of 0 sent with every point.
    const GXVtxFmt format = UseAttributeList(6);
    const s16* pVertices = static_cast<const s16*>(pVertexData) + 2 * baseVertexIndex;
    // A strip of n lines needs n + 1 points: 3 lines send 4 vertices.
    const int count = lineCount + 1;
    GXBegin(GX_LINESTRIP, format, static_cast<u16>(count));
    for (int i = 0; i < count; ++i)
    {
        s16 xy[2];
        std::memcpy(xy, pVertices + 2 * i, sizeof(xy));
        GXPosition3s16(xy[0], xy[1], 0);
    }
    GXEnd();

    RenderStats.Lines += static_cast<UInt>(lineCount);
    RenderStats.Primitives += 1;
    LineCnt += static_cast<UPInt>(lineCount);
    DPLineCnt += 1;
}

// Draws `count` descriptors as textured quads with the matrix passed in, not CurrentMatrix. The
// colour transform is the renderer's current one.
void PlatformGFXRenderer::DrawBitmaps(BitmapDesc* pList, int listSize, int startIndex, int count,
                                      const GTexture* pTexture, const GMatrix2D& matrix, CacheProvider*)
{
    GpuValidateScope validate("DrawBitmaps");
    if (!ModeSet || !pList)
        return;
    // The const is cast away because the draw changes the texture: Apply sets its wrap mode and
    // the end of this method its LastUse fence.
    PlatformGFXTexture* pGxTexture = const_cast<PlatformGFXTexture*>(static_cast<const PlatformGFXTexture*>(pTexture));
    if (!pGxTexture || !pGxTexture->IsDataValid())
        return Warn("GRendererWii::DrawBitmaps failed, empty texture specified/could not recreate texture");
    // Descriptors outside the kit's list are never read.
    if (startIndex < 0 || count <= 0 || startIndex > listSize || count > listSize - startIndex)
        return;
    if (StencilCounter > 0 && !DrawingMasks)
        GXInvalidateTexAll();

    // Style slot 2 is rewritten on each call, so nothing stored in it survives from one bitmap
    // draw to the next.
    CurrentStyles[2].SetBitmapText(pGxTexture, CurrentCxform);
    if (!CurrentStyles[2].Apply(this, matrix))
        return;
    ApplyMatrix(matrix);

    const bool intensity = pGxTexture->IsAlpha;
    // Alpha-only textures take their colour from the descriptor and use the list that has one;
    // other textures bring their own colour and send none.
    const GXVtxFmt format = UseAttributeList(intensity ? 5 : 4);
    GXBegin(GX_QUADS, format, static_cast<u16>(4 * count));
    for (int i = startIndex; i < startIndex + count; ++i)
    {
        const BitmapDesc& desc = pList[i];
        // Corners run top left, top right, bottom right, bottom left. The texture arrays below
        // keep the same order so that each corner gets its own texel.
        const float x[4] = {desc.Coords.Left, desc.Coords.Right, desc.Coords.Right, desc.Coords.Left};
        const float y[4] = {desc.Coords.Top, desc.Coords.Top, desc.Coords.Bottom, desc.Coords.Bottom};
        const float s[4] = {desc.TextureCoords.Left, desc.TextureCoords.Right, desc.TextureCoords.Right,
                            desc.TextureCoords.Left};
        const float t[4] = {desc.TextureCoords.Top, desc.TextureCoords.Top, desc.TextureCoords.Bottom,
                            desc.TextureCoords.Bottom};
        for (int corner = 0; corner < 4; ++corner)
        {
            // The processor takes a vertex's attributes in its fixed order: colour before coordinates.
            GXPosition2f32(x[corner], y[corner]);
            if (intensity)
                GXColor4u8(desc.Color.GetRed(), desc.Color.GetGreen(), desc.Color.GetBlue(), desc.Color.GetAlpha());
            GXTexCoord2f32(s[corner], t[corner]);
        }
    }
    GXEnd();

    RenderStats.Triangles += static_cast<UInt>(2 * count);
    RenderStats.Primitives += 1;
    DPTriangleCnt += 1;
    TriangleCnt += static_cast<UPInt>(2 * count);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    // Texels the kit updates later must wait until this draw has read them.
    if (pRenderSync && pGxTexture->pTexData)
        pGxTexture->LastUse = pRenderSync->SetFence();
}

// Starts a mask and moves StencilCounter before any shape is drawn, so the counter already holds
// the level that draws after EndSubmitMask are compared with.
void PlatformGFXRenderer::BeginSubmitMask(SubmitMaskMode mode)
{
    GpuValidateScope validate("BeginSubmitMask");
    if (!ModeSet)
        return;
    // Mask shapes may change only the alpha, where the level is counted; the picture itself must
    // stay as it is.
    GXSetColorUpdate(FALSE);
    GXSetAlphaUpdate(TRUE);
    if (RenderMode)
        Warn("Stencil conflicts with destination alpha. Use #define USE_DEPTH_BUFFER_FOR_STENCIL.");

    int blendRow = BlendMode;
    bool frozen = false;
    switch (mode)
    {
    case Mask_Increment:
    case Mask_Decrement:
    {
        // Level n is stored as alpha 4n, and Apply makes every mask shape output alpha 4. Going
        // from level 2 to 3 adds 4 where a shape covers, so pixels at 8 become 12 and those
        // outside stay at 8.
        const bool increment = mode == Mask_Increment;
        // Level 63 is alpha 252; a further step would need 256, which eight bits cannot hold.
        if (increment ? StencilCounter >= MaxMaskLevel : StencilCounter <= 0)
        {
            // The alpha cannot count past its ends: the level stays, and so does every alpha, so
            // the shapes submitted now change nothing.
            GDebug::Message(GDebug::Message_Warning, "GRendererWii::BeginSubmitMask - mask level %d cannot %s",
                            StencilCounter, increment ? "go above 63" : "go below 0");
            frozen = true;
        }
        else
            StencilCounter += increment ? 1 : -1;
        BlendMode = increment ? Blend_Add : Blend_Subtract;
        blendRow = BlendMode;
        break;
    }
    case Mask_Clear:
    {
        // Alpha 0 over the whole back buffer, then every mask shape writes level 1 whatever lay below.
        GXSetDstAlpha(TRUE, 0);
        Mtx identity;
        C_MTXIdentity(identity);
        GXLoadPosMtxImm(identity, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXSetNumChans(1);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_1);
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ONE);
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        ShortRect rect;
        ActiveRenderer::GetBackBufferRect(&rect);
        // The quad is centred on the origin: a rectangle of 640 by 480 gives corners from -320 to
        // 320 and from -240 to 240.
        const s16 halfWidth = static_cast<s16>((rect.m_Right - rect.m_Left) / 2);
        const s16 halfHeight = static_cast<s16>((rect.m_Bottom - rect.m_Top) / 2);
        GXBegin(GX_QUADS, UseAttributeList(6), 4);
        GXPosition3s16(static_cast<s16>(-halfWidth), static_cast<s16>(-halfHeight), 0);
        GXPosition3s16(halfWidth, static_cast<s16>(-halfHeight), 0);
        GXPosition3s16(halfWidth, halfHeight, 0);
        GXPosition3s16(static_cast<s16>(-halfWidth), halfHeight, 0);
        GXEnd();
        GXSetDstAlpha(FALSE, 0);
        // Only the blend row passed on below changes; the BlendMode member keeps its value. The
        // shapes replace the cleared 0 with 4, which is level 1.
        blendRow = BlendRow_Overwrite;
        StencilCounter = 1;
        break;
    }
    // An unknown mode leaves the level and blend mode alone but still sets DrawingMasks below, so
    // EndSubmitMask has to follow as usual.
    default:
        GDebug::Message(GDebug::Message_Warning, "GRendererWii::BeginSubmitMask - unknown mask mode %d",
                        static_cast<int>(mode));
        break;
    }
    ApplyBlendMode(blendRow);
    // Colour writes are already off, so with alpha off too the shapes leave no trace.
    if (frozen)
        GXSetAlphaUpdate(FALSE);
    DrawingMasks = 1;
    ++MaskCnt;
}

// Ends the mask shapes and publishes the result for sampling. BlendMode is left at Blend_None, so
// a blend mode chosen before the mask has to be set again.
void PlatformGFXRenderer::EndSubmitMask()
{
    DrawingMasks = 0;
    BlendMode = Blend_None;
    ApplyBlendMode(BlendMode);
    if (ModeSet && AlphaBuffer)
    {
        // Only the viewport's part of the frame buffer is copied. The copy does not clear its
        // source, so the next increment or decrement goes on from the alphas already there.
        GXSetTexCopySrc(static_cast<u16>(Viewport.Left), static_cast<u16>(Viewport.Top),
                        static_cast<u16>(Viewport.Width), static_cast<u16>(Viewport.Height));
        GXSetTexCopyDst(static_cast<u16>(AlphaTexWidth), static_cast<u16>(AlphaTexHeight), GX_CTF_A8, FALSE);
        GXCopyTex(AlphaBuffer, FALSE);
        // The copy must have landed before a masked draw samples it.
        GXPixModeSync();
        GXInvalidateTexAll();
    }
    GXSetColorUpdate(TRUE);
    // With RenderMode set, destination alpha is in use by the draws themselves, so its writes stay
    // on.
    if (!RenderMode)
        GXSetAlphaUpdate(FALSE);
}

// Drops masking by setting the level to 0, which makes Apply leave out its mask stage. The alphas
// in the frame buffer are not cleared here; Mask_Clear does that when a new mask starts.
void PlatformGFXRenderer::DisableMask()
{
    StencilCounter = 0;
    GXSetColorUpdate(TRUE);
    if (!RenderMode)
        GXSetAlphaUpdate(FALSE);
}
