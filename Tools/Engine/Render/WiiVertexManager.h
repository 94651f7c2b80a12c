#pragma once
// The one object through which the shaders hand geometry and material state to the graphics
// processor. It caches the eight hardware vertex formats and the descriptors last sent so unchanged
// state is not sent again, holds the matrices of the object being drawn, translates a material's
// blend description into texture-environment, texture-coordinate, sampler and render-state
// commands, and draws a surface's sub-surfaces from their prebuilt display lists (culled against
// the frame camera, patched when the surface lands in another format slot). A shader's draw is:
// SetMatrices, SetMaterial, SetSkinning, SubmitMaterial, Draw, Done.
// Main thread only, except NeedsPPCSync, which loaders call after storing data from the cache.
#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Foundation/VQMath.h"
#include "Tools/Engine/Model/MaterialAsset.h"

class ResourceHandle;
class ShaderSubSurface;
class ShaderSurface;
class WiiBaseShader;
struct GpuSurfaceSkin;

class WiiVertexManager
{
public:
    enum
    {
        NumFormatSlots = 8,
        MaxListEntries = 27,
        InitialVisible = 1024,
    };

    struct VertexFormat
    {
        /// The attribute formats, ended by a GX_VA_NULL entry.
        GXVtxAttrFmtList list[MaxListEntries + 1];
        /// Bytes, as the caller gave them; 0 for an empty slot.
        unsigned int listSize;
        GXVtxFmt format;
        unsigned int usageCount;
    };

    struct Visible
    {
        ShaderSubSurface* pSubSurface;
        GXClipMode clipMode;
    };

    static WiiVertexManager* Instance();

    /// Binds the list (`size` bytes, at most 27 entries; a GX_VA_NULL entry ends it sooner) to a
    /// hardware slot: a slot holding the same list is reused, else the least used slot (the lowest
    /// among equals) is replaced and sent. Writes the slot to `pFormat` (when given) and returns it.
    GXVtxFmt SetVertexFormat(const GXVtxAttrFmtList* pList, unsigned int size, GXVtxFmt* pFormat);
    /// Sends the descriptors only when they differ from those last sent.
    void SetVertexDesc(const GXVtxDescList* pList, unsigned int size);
    /// Selects hardware matrix 0 and stores the matrices for SubmitMatrices.
    void SetMatrices(const Matrix& world, const Matrix& positionView, const Matrix& normalView,
                     const Matrix4x4& projection, GXProjectionType projectionType);
    /// Sends the projection and loads position and normal matrix 0.
    void SubmitMatrices();
    /// Releases the previous pair, stores and references the new one (either may be null).
    void SetMaterial(ResourceHandle* pModelHandle, ResourceHandle* pMaterialHandle);
    ResourceHandle* GetModelHandle() const { return m_pModelHandle; }
    ResourceHandle* GetMaterialHandle() const { return m_pMaterialHandle; }
    /// Null: the surface is not skinned on the graphics processor.
    void SetSkinning(GpuSurfaceSkin* pSkin) { m_pGpuSurfaceSkin = pSkin; }
    GpuSurfaceSkin* GetSkinning() const { return m_pGpuSurfaceSkin; }
    /// Translates the current material into graphics state (shader parameters go to `pShader` when
    /// given), then SubmitMatrices. Without a loaded material only the matrices are sent.
    void SubmitMaterial(WiiBaseShader* pShader);
    void SetRenderStates(const MaterialAsset::RenderStates* pStates);
    /// Loads each sampler's texture into its map; `globalTextureLightingSamplerId` names the sampler
    /// that takes the renderer's global lighting texture.
    void SetSamplerStates(const MaterialAsset::SamplerStates* pStates, unsigned int numSamplers,
                          unsigned int globalTextureLightingSamplerId);
    void AddBlend(const MaterialAsset::Blend* pBlend);
    /// Draws the surface's sub-surfaces: skinned when a skin is set, else culled against the frame
    /// camera when `cullSubsurfaces` is 1, else all. `skinnedTextureMatrix` is the matrix-index
    /// attribute a skinned surface sends per vertex.
    void Draw(ShaderSurface* pSurface, GXAttr skinnedTextureMatrix, int cullSubsurfaces);
    /// Identity matrices, perspective, no handles, no skin.
    void Done();
    /// Forgets the eight slots and the descriptors: the next use of every format sends it again.
    void InvalidateVertexFormats();
    void InvalidateMaterial() {}

    void NeedsPPCSync() { __atomic_store_n(&m_NeedsSync, 1, __ATOMIC_RELEASE); }
    /// Synchronises the processor when a sync is pending, and clears the request.
    void DoPPCSync();
    bool IsPPCSyncPending() const { return __atomic_load_n(&m_NeedsSync, __ATOMIC_ACQUIRE) != 0; }

    const VertexFormat& GetVertexFormatSlot(int slot) const { return m_VertexFormat[slot]; }
    const Matrix& GetWorldMatrix() const { return m_World; }
    const Matrix& GetNormalViewMatrix() const { return m_NormalViewMatrix; }
    const Matrix& GetPositionViewMatrix() const { return m_PositionViewMatrix; }
    unsigned int GetMaxVisible() const { return m_MaxVisible; }

private:
    WiiVertexManager();
    /// Collects the sub-surfaces the frame camera sees, with their clip modes; returns the count.
    unsigned int CollectVisible(ShaderSurface* pSurface);
    void GrowVisible(unsigned int count);
    void StartFrameCount();

    VertexFormat m_VertexFormat[NumFormatSlots];
    GXVtxDescList m_CurrentVertexDesc[MaxListEntries + 1];
    unsigned int m_CurrentVertexDescSize;
    Matrix m_NormalViewMatrix;
    Matrix m_World;
    Matrix m_PositionViewMatrix;
    Matrix4x4 m_ProjectionMatrix;
    GXProjectionType m_ProjectionType;
    ResourceHandle* m_pMaterialHandle;
    ResourceHandle* m_pModelHandle;
    GpuSurfaceSkin* m_pGpuSurfaceSkin;
    int m_NeedsSync;
    unsigned int m_MaxVisible;
    Visible* m_pVisible;
    int m_CountFrame;
    unsigned int m_FormatChanges;
};
