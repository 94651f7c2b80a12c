#pragma once
// The UI kit's renderer on the console's graphics processor: the renderer object, its start-up and
// video mode, the per-movie display set-up, matrices, colour transforms, blend modes, how each
// fill style becomes texture-environment (TEV) stages, the draw calls and the masks counted in the
// frame buffer's alpha (PlatformGFXRenderer_Draw.cpp). Main thread only, inside a movie's render
// event; the texture list is the one piece of state under a lock (`TexturesLock`), because the kit
// creates textures on a package loader thread while a movie loads.
#include "Platform/Scaleform/GRenderer.h"
#include "Tools/Engine/Wii/GRenderSyncWii.h"
#include "Tools/Engine/Wii/PlatformGFXTexture.h"

class PlatformGFXRendererBase : public GRenderer
{
public:
    /// A new renderer from kit memory; sets the GX verification level to 1.
    static PlatformGFXRendererBase* CreateRenderer();
    static int InitDevice() { return 0; }
    /// Builds the seven vertex attribute lists (once per process).
    static void InitShaders();

    enum
    {
        AttributeListCount = 7,
        MaxAttributes = 4,
    };
    /// The attribute lists, each ended by GX_VA_NULL: 0 position XY s16; 1 plus colour 0; 2 plus
    /// colour 1; 3 position XY f32; 4 plus texture ST f32; 5 plus colour 0; 6 position XYZ s16.
    static GXVtxAttrFmtList s_AttributeLists[AttributeListCount][MaxAttributes];
};

class PlatformGFXRenderer : public PlatformGFXRendererBase
{
public:
    enum FillMode
    {
        FM_None = 0,
        FM_Color = 1,
        FM_Bitmap = 2,
        FM_Gouraud = 3,
        FM_BitmapText = 4,
    };
    enum
    {
        /// The blend row that overwrites, used only while clearing masks.
        BlendRow_Overwrite = 15,
        BlendStackSize = 16,
        CapBits = 0x331D,
        CapVertexFormats = 27,
        CapBlendModes = 779,
    };

    class GFxFillStyle
    {
    public:
        GFxFillStyle();
        /// Colour, bitmap and Gouraud set-ups; each clamps the transform's alpha multiplier at 0.
        void SetColor(GColor color);
        void SetBitmap(const FillTexture* pFill, const Cxform& cxform);
        void SetGouraud(GouraudFillType type, const FillTexture* pTexture0, const FillTexture* pTexture1,
                        const Cxform& cxform);
        /// The style of bitmap lists: `pTexture`, white, clamped, linear, identity texture matrix.
        void SetBitmapText(GTexture* pTexture, const Cxform& cxform);
        void SetCxform(const Cxform& cxform);
        void Disable();
        /// Sends the style's channels, textures and TEV stages for a draw with `matrix` (the shape's);
        /// false, after an assert, when the style cannot be drawn (a texture missing or empty, a wrap
        /// mode outside the two): the draw is skipped.
        bool Apply(PlatformGFXRenderer* pRenderer, const GMatrix2D& matrix) const;

        FillMode Mode;
        GouraudFillType GouraudType;
        GColor Color;
        FillTexture Fill;
        FillTexture Fill2;
        Cxform BitmapColorTransform;
        GMatrix2D BitmapMatrix;
    };

    PlatformGFXRenderer();
    ~PlatformGFXRenderer() override;

    bool GetRenderCaps(RenderCaps* pCaps) override;
    GTexture* CreateTexture() override;
    GTexture* CreateTextureYUV() override { return nullptr; }
    void BeginFrame() override;
    void EndFrame() override;
    void BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1) override;
    void EndDisplay() override {}
    void SetMatrix(const GMatrix2D& matrix) override { CurrentMatrix = matrix; }
    void SetUserMatrix(const GMatrix2D& matrix) override { UserMatrix = matrix; }
    void SetCxform(const Cxform& cxform) override { CurrentCxform = cxform; }
    void PushBlendMode(BlendType mode) override;
    void PopBlendMode() override;
    void SetVertexData(const void* pVertices, int count, VertexFormat format, CacheProvider* pCache = nullptr) override;
    void SetIndexData(const void* pIndices, int count, IndexFormat format, CacheProvider* pCache = nullptr) override;
    void ReleaseCachedData(CacheProvider*) override {}
    /// Cut into pieces of 15000 triangles; only 16-bit indices. A failed check prints a kit warning
    /// and draws nothing.
    void DrawIndexedTriList(int baseVertexIndex, int minVertexIndex, int vertexCount, int startIndex,
                            int triangleCount) override;
    /// Only `Vertex_XY16i` vertices; `lineCount` + 1 of them from `baseVertexIndex`.
    void DrawLineStrip(int baseVertexIndex, int lineCount) override;
    void LineStyleDisable() override;
    void LineStyleColor(GColor color) override;
    void FillStyleDisable() override;
    void FillStyleColor(GColor color) override;
    void FillStyleBitmap(const FillTexture* pFill) override;
    void FillStyleGouraud(GouraudFillType type, const FillTexture* pTexture0 = nullptr,
                          const FillTexture* pTexture1 = nullptr, const FillTexture* pTexture2 = nullptr) override;
    /// One quad per descriptor from `startIndex`; intensity textures take each descriptor's colour.
    /// A texture owning its texels gets the draw's fence as its `LastUse`.
    void DrawBitmaps(BitmapDesc* pList, int listSize, int startIndex, int count, const GTexture* pTexture,
                     const GMatrix2D& matrix, CacheProvider* pCache = nullptr) override;
    /// Mask levels count 0 to 63 in the frame buffer's alpha (4 per level); a step past either end
    /// warns and leaves the level and the alpha as they are.
    void BeginSubmitMask(SubmitMaskMode mode) override;
    /// Copies the viewport's alpha into the mask alpha texture.
    void EndSubmitMask() override;
    void DisableMask() override;
    void GetRenderStats(Stats* pStats, bool reset = false) override;
    void GetStats(GStatBag* pBag, bool reset = true) override;
    void ReleaseResources() override;
    bool AddEventHandler(EventHandler* pHandler) override;
    void RemoveEventHandler(EventHandler* pHandler) override;
    GRenderSyncWii* CreateRenderSync_DrawSync() override;
    GRenderSyncWii* CreateRenderSync_DrawDone() override;
    bool SetDependentVideoMode(const GXRenderModeObj* pMode, GRenderSyncWii* pSync, int width, int height) override;
    bool ResetVideoMode() override;
    int CheckDisplayStatus() const override { return ModeSet ? 0 : 1; }

    /// Detaches every live texture, resets the video mode and tells the handlers the renderer was
    /// released (what ReleaseResources and the destructor do).
    void Clear();
    /// Loads ViewportMatrix times `matrix` into position matrix 0, z translation -4 per mask level.
    void ApplyMatrix(const GMatrix2D& matrix);
    /// Blend row `mode` (0 to 15), adjusted in alpha-target mode.
    void ApplyBlendMode(int mode);
    /// Loads the fill texture into `map` (its palette into palette `map`) and makes texture
    /// coordinate `coordinate` the position transformed by `matrix` scaled to the kit texture's size.
    void SetTexgenState(PlatformGFXTexture* pTexture, const GMatrix2D& matrix, int coordinate, int map);
    /// Halves a linear level of `bytesPerTexel` texels in place: each texel the byte-wise average of
    /// a 2 x 2 block, or of a pair where a side is already 1.
    static void MakeNextMiplevel(u32* pWidth, u32* pHeight, u8* pData, u32 bytesPerTexel);

    bool EnableAntialias;
    bool ModeSet;
    int RenderMode;
    GViewport Viewport;
    GRendererNode Textures;
    GLock TexturesLock;
    GMatrix2D UserMatrix;
    GMatrix2D CurrentMatrix;
    Cxform CurrentCxform;
    GMatrix2D ViewportMatrix;
    Stats RenderStats;
    UPInt TextureVMem, BufferVMem;
    UPInt TextureUploadCnt, TextureUpdateCnt, DPLineCnt, DPTriangleCnt, LineCnt, TriangleCnt, MaskCnt;
    const void* pIndexData;
    const void* pVertexData;
    int IndexBufferSize, VertexBufferSize;
    VertexFormat VertexFmt;
    IndexFormat IndexFmt;
    int StencilCounter;
    int DrawingMasks;
    BlendType BlendMode;
    GArray<BlendType> BlendModeStack;
    const GXRenderModeObj* pRmode;
    GRenderSyncWii* pRenderSync;
    GArray<EventHandler*> Handlers;
    GMatrix2D ViewportMatrix2;
    unsigned char* AlphaBuffer;
    GXTexObj AlphaTexture;
    unsigned AlphaTexWidth, AlphaTexHeight;
    GFxFillStyle CurrentStyles[3];

private:
    void CallHandlers(EventType type);
};
