/*
 * Keeps the state of the current draw and turns it into GX calls. SetMaterial and SetMatrices
 * store the inputs, SubmitMaterial sends the material's states and the matrices (SubmitMatrices
 * sends the matrices alone), Draw picks a vertex format and calls the sub-surfaces' display lists,
 * and Done drops the handles and the skin. Vertex formats and the vertex descriptor are remembered
 * across draws, so GX is told only about changes. The state lives in one shared instance, so one
 * draw must reach Done before the next is set up.
 */
#include "Tools/Engine/Render/WiiVertexManager.h"

#include "Platform/Console/OSCache.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceID.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/ProfilerCounter.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/GpuSurfaceSkin.h"
#include "Tools/Engine/Model/ShaderSubSurface.h"
#include "Tools/Engine/Model/ShaderSurface.h"
#include "Tools/Engine/Model/TextureAsset.h"
#include "Tools/Engine/Render/GpuValidate.h"
#include "Tools/Engine/Render/Octree.h"
#include "Tools/Engine/Render/RenderHooks.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"
#include "Tools/Engine/Render/WiiBaseShader.h"

#include <cstring>

namespace
{
bool SameFormatEntry(const GXVtxAttrFmtList& a, const GXVtxAttrFmtList& b)
{
    return a.attr == b.attr && a.cnt == b.cnt && a.type == b.type && a.frac == b.frac;
}

/// Entries of a list of `size` bytes, cut at a GX_VA_NULL entry and at the hardware's limit.
template <typename Entry>
unsigned int CountEntries(const Entry* pList, unsigned int size)
{
    // With four 8-byte entries and a GX_VA_NULL entry, size is 40 and the count starts at 5; the
    // scan then stops at the terminator and returns 4. The cap leaves room for the terminator that
    // the callers write at index count.
    unsigned int count = size / sizeof(Entry);
    if (count > WiiVertexManager::MaxListEntries)
        count = WiiVertexManager::MaxListEntries;
    for (unsigned int i = 0; i < count; ++i)
        if (pList[i].attr == GX_VA_NULL)
            return i;
    return count;
}

/// The handle's resource as a T, or null when it is not loaded or not a T (no assert).
template <class T> T* LoadedAs(ResourceHandle* pHandle)
{
    return pHandle && pHandle->m_pResource ? dynamic_cast<T*>(pHandle->m_pResource) : nullptr;
}

/// Trilinear filters sample one mip level here: the graphics processor's cost of blending two is
/// not worth it on this hardware's small textures.
GXTexFilter NearestMip(u32 filter)
{
    switch (filter)
    {
    case GX_LIN_MIP_LIN:
        return GX_LIN_MIP_NEAR;
    case GX_NEAR_MIP_LIN:
        return GX_NEAR_MIP_NEAR;
    default:
        return static_cast<GXTexFilter>(filter);
    }
}
} // namespace

WiiVertexManager* WiiVertexManager::Instance()
{
    static WiiVertexManager s_VertexManager;
    return &s_VertexManager;
}

// The frame number starts at -1 so that frame 0 already counts as new, and the visible list is not
// allocated until a culled draw needs it.
WiiVertexManager::WiiVertexManager()
    : m_CurrentVertexDescSize(0), m_NormalViewMatrix(Math::IdentityMatrix), m_World(Math::IdentityMatrix),
      m_PositionViewMatrix(Math::IdentityMatrix), m_ProjectionMatrix(), m_ProjectionType(GX_PERSPECTIVE),
      m_pMaterialHandle(nullptr), m_pModelHandle(nullptr), m_pGpuSurfaceSkin(nullptr), m_NeedsSync(0),
      m_MaxVisible(InitialVisible), m_pVisible(nullptr), m_CountFrame(-1), m_FormatChanges(0)
{
    std::memset(&m_ProjectionMatrix, 0, sizeof(m_ProjectionMatrix));
    InvalidateVertexFormats();
}

// Forgets what the hardware is believed to hold, so later draws send their formats and descriptors
// again. Slot n stays tied to GX_VTXFMT0 + n, and a usage count of 0 marks it as empty.
void WiiVertexManager::InvalidateVertexFormats()
{
    for (int slot = 0; slot < NumFormatSlots; ++slot)
    {
        VertexFormat& format = m_VertexFormat[slot];
        for (GXVtxAttrFmtList& entry : format.list)
            entry = GXVtxAttrFmtList{GX_VA_NULL, GX_POS_XYZ, GX_F32, 0};
        format.listSize = 0;
        format.format = static_cast<GXVtxFmt>(GX_VTXFMT0 + slot);
        format.usageCount = 0;
    }
    for (GXVtxDescList& entry : m_CurrentVertexDesc)
        entry = GXVtxDescList{GX_VA_NULL, GX_NONE};
    // No descriptor list matches this size, so the next one is always sent.
    m_CurrentVertexDescSize = ~0u;
}

// Restarts the count of format changes at the first format request of a frame. The usage counts of
// the slots are not reset and keep growing across frames.
void WiiVertexManager::StartFrameCount()
{
    int frame = ActiveRenderer::GetCurrentFrameNumber();
    if (frame == m_CountFrame)
        return;
    m_CountFrame = frame;
    m_FormatChanges = 0;
    if (ProfilerProbes::Instance().IsEnabled())
        ProfilerCounter::GetCounter("Renderer\\VertexFormatChangePerFrame")->SetValue(0);
}

// A small cache over the hardware's format slots. A list equal to a stored one costs no GX call
// and raises that slot's usage count; otherwise the least used slot is overwritten and its count
// restarts at 1. The caller must use the returned slot, as the same list may sit in a different
// one later.
GXVtxFmt WiiVertexManager::SetVertexFormat(const GXVtxAttrFmtList* pList, unsigned int size, GXVtxFmt* pFormat)
{
    StartFrameCount();
    unsigned int count = pList ? CountEntries(pList, size) : 0;
    for (VertexFormat& slot : m_VertexFormat)
    {
        if (slot.listSize != size || slot.usageCount == 0)
            continue;
        // Rejects a stored list that is longer than this one but agrees with it up to count.
        bool same = slot.list[count].attr == GX_VA_NULL;
        for (unsigned int i = 0; same && i < count; ++i)
            same = SameFormatEntry(slot.list[i], pList[i]);
        if (same)
        {
            ++slot.usageCount;
            if (pFormat)
                *pFormat = slot.format;
            return slot.format;
        }
    }

    // Empty slots have count 0 and so go first. The strict comparison keeps the earliest slot on a
    // tie: counts 7, 2, 5 and 2 choose the second slot.
    VertexFormat* pLeast = &m_VertexFormat[0];
    for (VertexFormat& slot : m_VertexFormat)
        if (slot.usageCount < pLeast->usageCount)
            pLeast = &slot;
    for (unsigned int i = 0; i < count; ++i)
        pLeast->list[i] = pList[i];
    pLeast->list[count] = GXVtxAttrFmtList{GX_VA_NULL, GX_POS_XYZ, GX_F32, 0};
    pLeast->listSize = size;
    pLeast->usageCount = 1;
    GXSetVtxAttrFmtv(pLeast->format, pLeast->list);
    ++m_FormatChanges;
    if (ProfilerProbes::Instance().IsEnabled())
        ProfilerCounter::GetCounter("Renderer\\VertexFormatChangePerFrame")->SetValue(m_FormatChanges);
    if (pFormat)
        *pFormat = pLeast->format;
    return pLeast->format;
}

// Remembers only the last descriptor sent and returns when the new one is equal. Code that changes
// a descriptor directly must put it back, as Draw does for the skinned texture matrix, or this
// comparison no longer matches the hardware.
void WiiVertexManager::SetVertexDesc(const GXVtxDescList* pList, unsigned int size)
{
    unsigned int count = pList ? CountEntries(pList, size) : 0;
    bool same = size == m_CurrentVertexDescSize && m_CurrentVertexDesc[count].attr == GX_VA_NULL;
    for (unsigned int i = 0; same && i < count; ++i)
        same = m_CurrentVertexDesc[i].attr == pList[i].attr && m_CurrentVertexDesc[i].type == pList[i].type;
    if (same)
        return;
    for (unsigned int i = 0; i < count; ++i)
        m_CurrentVertexDesc[i] = pList[i];
    for (unsigned int i = count; i <= MaxListEntries; ++i)
        m_CurrentVertexDesc[i] = GXVtxDescList{GX_VA_NULL, GX_NONE};
    m_CurrentVertexDescSize = size;
    // Attributes missing from the new list would stay enabled without this clear.
    GXClearVtxDesc();
    GXSetVtxDescv(m_CurrentVertexDesc);
}

// Only stores the matrices; SubmitMatrices sends them later, so that SubmitMaterial can still
// scale the normal matrix. The current matrix is selected at once, for vertices that carry no
// matrix index.
void WiiVertexManager::SetMatrices(const Matrix& world, const Matrix& positionView, const Matrix& normalView,
                                   const Matrix4x4& projection, GXProjectionType projectionType)
{
    GXSetCurrentMtx(GX_PNMTX0);
    m_World = world;
    m_PositionViewMatrix = positionView;
    m_NormalViewMatrix = normalView;
    m_ProjectionMatrix = projection;
    m_ProjectionType = projectionType;
}

void WiiVertexManager::SubmitMatrices()
{
    GXSetProjection(m_ProjectionMatrix.matrix, m_ProjectionType);
    GXLoadPosMtxImm(m_PositionViewMatrix.matrix, GX_PNMTX0);
    GXLoadNrmMtxImm(m_NormalViewMatrix.matrix, GX_PNMTX0);
}

void WiiVertexManager::SetMaterial(ResourceHandle* pModelHandle, ResourceHandle* pMaterialHandle)
{
    // New references first, so setting the same pair again never frees a handle.
    if (pModelHandle)
        pModelHandle->AddRef();
    if (pMaterialHandle)
        pMaterialHandle->AddRef();
    if (m_pModelHandle)
        m_pModelHandle->Release();
    if (m_pMaterialHandle)
        m_pMaterialHandle->Release();
    m_pModelHandle = pModelHandle;
    m_pMaterialHandle = pMaterialHandle;
}

// Without a loaded material the hardware keeps its earlier states and just the matrices go out.
// The shader gets its parameters here, so it must read them after this call.
void WiiVertexManager::SubmitMaterial(WiiBaseShader* pShader)
{
    MaterialAsset* pMaterial = LoadedAs<MaterialAsset>(m_pMaterialHandle);
    MaterialAsset::MaterialBlend* pBlend = pMaterial ? pMaterial->GetMaterialBlend() : nullptr;
    if (pBlend)
    {
        // Scales the stored matrix in place, so submitting twice without a new SetMatrices scales
        // twice: a factor of 2 becomes 4. SubmitMatrices comes last so that the scaled matrix is
        // the one sent.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m_NormalViewMatrix.matrix[r][c] *= pBlend->normalScale;

        GXSetColorUpdate(TRUE);
        for (int i = 0; i < 4; ++i)
            GXSetTevKColor(static_cast<GXTevKColorID>(GX_KCOLOR0 + i), pBlend->kColor[i]);
        GXSetNumTexGens(pBlend->numTexGens);
        GXSetNumTevStages(pBlend->numBlends);
        GXSetNumChans(pBlend->numChans);
        SetRenderStates(&pBlend->renderStates);

        for (unsigned int i = 0; i < pBlend->numUVModifiers; ++i)
        {
            Matrix modifier;
            GXPTTexMtx slot = GX_PTIDENTITY;
            pMaterial->GetUVModifier(&modifier, &slot, i);
            GXLoadTexMtxImm(modifier.matrix, slot, GX_MTX3x4);
        }
        for (unsigned int i = 0; i < pBlend->numTexGens; ++i)
        {
            const MaterialAsset::TexCoordGen& gen = pBlend->texCoordGen[i];
            GXSetTexCoordGen2(static_cast<GXTexCoordID>(gen.texCoord), static_cast<GXTexGenType>(gen.texGenType),
                              static_cast<GXTexGenSrc>(gen.sourceTexCoord), gen.texMatrix, FALSE, gen.texPtMatrix);
        }
        SetSamplerStates(pBlend->pSamplerStates, pBlend->numSamplers, pBlend->globalTextureLightingSamplerId);
        for (unsigned int i = 0; i < pBlend->numBlends; ++i)
            AddBlend(&pBlend->pBlends[i]);
        if (pShader)
            for (unsigned int i = 0; i < pBlend->numParameterDescs; ++i)
                pShader->SetParameter(pBlend->pParameterDescs[i].name, pBlend->pParameterDescs[i].value, 16);
    }
    SubmitMatrices();
}

void WiiVertexManager::SetRenderStates(const MaterialAsset::RenderStates* pStates)
{
    GXSetBlendMode(static_cast<GXBlendMode>(pStates->alphaBlend), static_cast<GXBlendFactor>(pStates->sourceBlend),
                   static_cast<GXBlendFactor>(pStates->destinationBlend), GX_LO_CLEAR);
    // The second test passes everything and the two are joined by AND, so the first alone decides.
    GXSetAlphaCompare(static_cast<GXCompare>(pStates->alphaTest), pStates->alphaRef, GX_AOP_AND, GX_ALWAYS, 0);
    // Depth before texturing saves the texture fetches of hidden pixels, but only when the alpha
    // test can never discard a pixel after its depth was written.
    GXSetZCompLoc(pStates->alphaTest == GX_ALWAYS ? TRUE : FALSE);
    GXSetCullMode(static_cast<GXCullMode>(pStates->cullMode));
    GXSetZMode(pStates->zEnable, static_cast<GXCompare>(pStates->zFunction), pStates->zWriteEnable);
    // A culled draw may have left clipping off for its last sub-surface.
    GXSetClipMode(GX_CLIP_ENABLE);
    GXSetZScaleOffset(1.0f, 0.0f);
    // Table 0 passes the channels through; the others copy red, green or blue into all four, so a
    // stage can read one channel as alpha. Stages set elsewhere, such as the shadow receiver's,
    // rely on these tables.
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_RED);
    GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN);
    GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE);
}

void WiiVertexManager::SetSamplerStates(const MaterialAsset::SamplerStates* pStates, unsigned int numSamplers,
                                        unsigned int globalTextureLightingSamplerId)
{
    // Palettes take slots in the order of the samplers that need one: if samplers 0 and 2 have
    // palettes, they get GX_TLUT0 and GX_TLUT1.
    u32 nextPalette = GX_TLUT0;
    for (unsigned int i = 0; i < numSamplers; ++i)
    {
        const MaterialAsset::SamplerStates& sampler = pStates[i];
        ResourceHandle* pHandle = sampler.pTextureHandle;
        if (i == globalTextureLightingSamplerId)
        {
            RenderSystem* pSystem = RenderSystem::Instance();
            ResourceHandle* pGlobal = pSystem ? pSystem->GetRenderer()->GetGlobalLightingTexture() : nullptr;
            VQASSERT(pGlobal,
                     "Some of your materials want to use the global light texture but you dont have one set!");
            // A global texture that is not loaded leaves the sampler's own handle in place.
            if (pGlobal && pGlobal->m_pResource)
                pHandle = pGlobal;
        }
        TextureAsset* pTexture = LoadedAs<TextureAsset>(pHandle);
        if (!pTexture)
            continue;
        GXTexObj* pObj = pTexture->GetTexture();
        GXInitTexObjWrapMode(pObj, static_cast<GXTexWrapMode>(sampler.addressU),
                             static_cast<GXTexWrapMode>(sampler.addressV));
        GXInitTexObjLODBias(pObj, sampler.mipMapLodBias);
        if (pTexture->HasTlut())
        {
            // Eight palette slots per material: a ninth palette texture has none left and draws
            // without one rather than overwrite a slot another sampler of this draw reads.
            bool slotFree = nextPalette <= GX_TLUT7;
            VQASSERT(slotFree, "Material samples more than eight palette textures; %s is bound without a palette",
                     sampler.textureName);
            if (slotFree)
            {
                GXLoadTlut(pTexture->GetTlut(), nextPalette);
                GXInitTexObjTlut(pObj, nextPalette);
                ++nextPalette;
            }
        }
        GXInitTexObjFilter(pObj, NearestMip(sampler.minFilter), static_cast<GXTexFilter>(sampler.magFilter));
        // Loaded last, since GX takes wrap, filter, bias and palette from the object at this
        // point.
        GXLoadTexObj(pObj, static_cast<GXTexMapID>(sampler.texMap));
    }
}

// The stage number comes from the blend, not from its place in the array, while SubmitMaterial
// enables numBlends stages from 0; the blends must therefore cover stages 0 to numBlends - 1.
void WiiVertexManager::AddBlend(const MaterialAsset::Blend* pBlend)
{
    GXTevStageID stage = static_cast<GXTevStageID>(pBlend->tevStage);
    GXSetTevKColorSel(stage, static_cast<GXTevKColorSel>(pBlend->kColor));
    GXSetTevKAlphaSel(stage, static_cast<GXTevKAlphaSel>(pBlend->kAlpha));
    GXSetTevSwapMode(stage, static_cast<GXTevSwapSel>(pBlend->rasterSwap), static_cast<GXTevSwapSel>(pBlend->textureSwap));
    GXSetTevOrder(stage, pBlend->texCoord, pBlend->texMap, pBlend->channel);
    GXSetTevColorIn(stage, static_cast<GXTevColorArg>(pBlend->color[0]), static_cast<GXTevColorArg>(pBlend->color[1]),
                    static_cast<GXTevColorArg>(pBlend->color[2]), static_cast<GXTevColorArg>(pBlend->color[3]));
    GXSetTevColorOp(stage, static_cast<GXTevOp>(pBlend->colorOp), static_cast<GXTevBias>(pBlend->colorTevBias),
                    static_cast<GXTevScale>(pBlend->colorTevScale), pBlend->colorClamp,
                    static_cast<GXTevRegID>(pBlend->outputReg));
    GXSetTevAlphaIn(stage, static_cast<GXTevAlphaArg>(pBlend->alpha[0]), static_cast<GXTevAlphaArg>(pBlend->alpha[1]),
                    static_cast<GXTevAlphaArg>(pBlend->alpha[2]), static_cast<GXTevAlphaArg>(pBlend->alpha[3]));
    GXSetTevAlphaOp(stage, static_cast<GXTevOp>(pBlend->alphaOp), static_cast<GXTevBias>(pBlend->alphaTevBias),
                    static_cast<GXTevScale>(pBlend->alphaTevScale), pBlend->alphaClamp,
                    static_cast<GXTevRegID>(pBlend->alphaOutputReg));
}

// Grows and never shrinks: from room for 64, a surface of 100 raises it to 100 and a later one of
// 80 reuses that. Old entries are thrown away, since each collection refills the list. If VQmalloc
// returns null, CollectVisible returns 0 and the next call tries again.
void WiiVertexManager::GrowVisible(unsigned int count)
{
    if (m_pVisible && count <= m_MaxVisible)
        return;
    if (count > m_MaxVisible)
        m_MaxVisible = count;
    AllocationScope scope("Engine", "WiiVertexManager::Visible");
    VQfree(m_pVisible);
    VQSetMemoryInfo(__FILE__, __LINE__);
    m_pVisible = static_cast<Visible*>(VQmalloc(m_MaxVisible * sizeof(Visible), __FILE__, __LINE__));
}

namespace
{
/// Collects what the model-space camera sees of a surface's search hierarchy.
class VisibleCollector : public SearchableSearchResult
{
public:
    VisibleCollector(WiiVertexManager::Visible* pVisible, unsigned int max) : m_pVisible(pVisible), m_Max(max) {}
    void ProcessResult(Searchable* pSearchable, int fullyVisible) override
    {
        // Results beyond the capacity are dropped. The cast needs each entry of the hierarchy to
        // be a ShaderSubSurface. A box wholly in view needs no clipping, so it is turned off for
        // that one.
        if (m_Count < m_Max)
            m_pVisible[m_Count++] = {static_cast<ShaderSubSurface*>(pSearchable),
                                     fullyVisible ? GX_CLIP_DISABLE : GX_CLIP_ENABLE};
    }
    unsigned int m_Count = 0;

private:
    WiiVertexManager::Visible* m_pVisible;
    unsigned int m_Max;
};
} // namespace

// Fills m_pVisible and returns the number of entries, which stay valid until the next call.
// Without a frame camera or a list the result is 0, so nothing is drawn. m_World must be this
// surface's, from SetMatrices.
unsigned int WiiVertexManager::CollectVisible(ShaderSurface* pSurface)
{
    unsigned int numSubSurfaces = pSurface->GetNumSubSurfaces();
    GrowVisible(numSubSurfaces);
    if (!m_pVisible)
        return 0;
    RenderSystem* pSystem = RenderSystem::Instance();
    Camera* pFrameCamera = pSystem ? pSystem->GetRenderer()->GetFrameCamera() : nullptr;
    if (!pFrameCamera)
        return 0;
    // The camera moved into the model's own space, where the sub-surface boxes are.
    static Camera s_ModelCamera;
    s_ModelCamera.Copy(*pFrameCamera);
    Matrix inverseWorld;
    Math::Inverse(&inverseWorld, m_World);
    Matrix modelSpace;
    // Moving one camera saves transforming each box. With translations only, a model at x 10 and a
    // camera at x 12 put the camera at x 2 in model space.
    Math::Multiply(&modelSpace, pFrameCamera->GetWorldMatrix(), inverseWorld);
    s_ModelCamera.SetWorldMatrix(modelSpace);

    if (SearchHierarchy* pHierarchy = pSurface->GetSearchHierarchy())
    {
        VisibleCollector collector(m_pVisible, m_MaxVisible);
        pHierarchy->Process(&s_ModelCamera, &collector, 0);
        return collector.m_Count;
    }
    const ViewFrustum* pFrustum = s_ModelCamera.GetFrustum();
    unsigned int count = 0;
    for (unsigned int i = 0; i < numSubSurfaces; ++i)
    {
        ShaderSubSurface* pSub = pSurface->GetWriteableSubSurface(i);
        int inside = 0;
        if (pSub && AxisAlignedBoxInFrustum(pSub->m_Center, pSub->m_Extents, pFrustum, &inside))
            m_pVisible[count++] = {pSub, inside ? GX_CLIP_DISABLE : GX_CLIP_ENABLE};
    }
    return count;
}

// Draws skinned surfaces whole, with bone matrices loaded per sub-surface; for rigid ones
// cullSubsurfaces equal to 1 draws just what the frame camera sees. In each path the display lists
// get the chosen format first, then comes the processor sync, then the calls. The matrices and
// material must already have been sent, and the caller ends with Done.
void WiiVertexManager::Draw(ShaderSurface* pSurface, GXAttr skinnedTextureMatrix, int cullSubsurfaces)
{
    GpuValidateScope validate(m_pMaterialHandle ? m_pMaterialHandle->m_ResourceID.ToString() : "");

    GXVtxFmt format = GX_VTXFMT0;
    SetVertexFormat(pSurface->GetVertexFormat(), pSurface->GetVertexFormatSize(), &format);
    SetVertexDesc(pSurface->GetVertexDesc(), pSurface->GetVertexDescSize());
    unsigned int numSubSurfaces = pSurface->GetNumSubSurfaces();

    // A material without the attribute names GX_VA_NULL: no descriptor is set for it.
    const bool hasSkinnedTextureMatrix = skinnedTextureMatrix < GX_VA_MAX_ATTR;
    if (m_pGpuSurfaceSkin)
    {
        if (hasSkinnedTextureMatrix)
            GXSetVtxDesc(skinnedTextureMatrix, GX_DIRECT);
        for (unsigned int i = 0; i < numSubSurfaces; ++i)
            pSurface->GetWriteableSubSurface(i)->SetDisplayListFormat(format);
        DoPPCSync();
        GXSetArray(GX_POS_MTX_ARRAY, m_pGpuSurfaceSkin->pGpuPosMatrices, 48);
        GXSetArray(GX_NRM_MTX_ARRAY, m_pGpuSurfaceSkin->pGpuNrmMatrices, 36);
        GXSetArray(GX_TEX_MTX_ARRAY, m_pGpuSurfaceSkin->pGpuTexMatrices, 48);
        GXFlush();
        unsigned int running = 0;
        for (unsigned int i = 0; i < numSubSurfaces; ++i)
        {
            // Each sub-surface uses its own run of bones. If the first has 10 and the second 7,
            // they read indices 0 to 9 and 10 to 16, both loading from the first slot up. GX
            // numbers matrix slots by rows, hence the step of 3, and has ten position slots, so a
            // run must not exceed 10.
            unsigned int numMatrices = m_pGpuSurfaceSkin->pGpuSubSurfaces[i];
            for (unsigned int j = 0; j < numMatrices; ++j)
            {
                u16 index = static_cast<u16>(running + j);
                GXLoadPosMtxIndx(index, GX_PNMTX0 + 3 * j);
                GXLoadNrmMtxIndx3x3(index, GX_PNMTX0 + 3 * j);
                GXLoadTexMtxIndx(index, GX_TEXMTX0 + 3 * j, GX_MTX3x4);
            }
            running += numMatrices;
            ShaderSubSurface* pSub = pSurface->GetWriteableSubSurface(i);
            GXCallDisplayList(pSub->GetDisplayList(), pSub->GetGroupsSize());
        }
        // Takes the attribute out again, so the hardware matches the descriptor that SetVertexDesc
        // remembers.
        if (hasSkinnedTextureMatrix)
            GXSetVtxDesc(skinnedTextureMatrix, GX_NONE);
    }
    else
    {
        AllocationScope scope("Engine", "WiiVertexManager::Draw");
        if (cullSubsurfaces == 1)
        {
            unsigned int count = CollectVisible(pSurface);
            for (unsigned int i = 0; i < count; ++i)
                m_pVisible[i].pSubSurface->SetDisplayListFormat(format);
            DoPPCSync();
            GXFlush();
            for (unsigned int i = 0; i < count; ++i)
            {
                // The mode differs per sub-surface, and the last one set stays in force after the
                // loop.
                GXSetClipMode(m_pVisible[i].clipMode);
                ShaderSubSurface* pSub = m_pVisible[i].pSubSurface;
                GXCallDisplayList(pSub->GetDisplayList(), pSub->GetGroupsSize());
            }
        }
        else
        {
            for (unsigned int i = 0; i < numSubSurfaces; ++i)
                pSurface->GetWriteableSubSurface(i)->SetDisplayListFormat(format);
            DoPPCSync();
            GXFlush();
            for (unsigned int i = 0; i < numSubSurfaces; ++i)
            {
                ShaderSubSurface* pSub = pSurface->GetWriteableSubSurface(i);
                GXCallDisplayList(pSub->GetDisplayList(), pSub->GetGroupsSize());
            }
        }
    }
    // A tenth bone matrix lands in GX_TEXMTX9 (GX_TEXMTX0 + 27), so the identity is put back for
    // later draws.
    GXLoadTexMtxImm(Math::IdentityMatrix.matrix, GX_TEXMTX9, GX_MTX2x4);
}

// Clears the skin too, since one left set would send the next rigid surface down the skinned path.
// The projection matrix keeps its value until the next SetMatrices.
void WiiVertexManager::Done()
{
    m_World = Math::IdentityMatrix;
    m_PositionViewMatrix = Math::IdentityMatrix;
    m_NormalViewMatrix = Math::IdentityMatrix;
    m_ProjectionType = GX_PERSPECTIVE;
    SetMaterial(nullptr, nullptr);
    m_pGpuSurfaceSkin = nullptr;
}

void WiiVertexManager::DoPPCSync()
{
    // Reads and clears the flag in one step, so a request arriving in between is not lost, and
    // several flushes since the last draw cost one sync.
    if (__atomic_exchange_n(&m_NeedsSync, 0, __ATOMIC_ACQ_REL))
        PPCSync();
}
