#pragma once
// The renderer side of the kit: the abstract renderer the engine implements on the console's
// graphics processor, the kit textures and images it creates, frame fences and the small value types
// (colours, 2D matrices, colour transforms, viewports) the kit hands it. Movies are drawn through
// these; nothing here draws.
#include "Platform/Console/GX/GX.h"
#include "Platform/Scaleform/GSystem.h"

#include <mutex>

/// A colour as the kit's ARGB word (alpha in the top byte).
class GColor
{
public:
    GColor() = default;
    explicit GColor(UInt32 argb) : Raw(argb) {}
    GColor(UByte r, UByte g, UByte b, UByte a) : Raw(UInt32(a) << 24 | UInt32(r) << 16 | UInt32(g) << 8 | b) {}
    UByte GetAlpha() const { return UByte(Raw >> 24); }
    UByte GetRed() const { return UByte(Raw >> 16); }
    UByte GetGreen() const { return UByte(Raw >> 8); }
    UByte GetBlue() const { return UByte(Raw); }
    UInt32 Raw = 0xFF000000u;
};

struct GRectF
{
    float Left = 0.0f, Top = 0.0f, Right = 0.0f, Bottom = 0.0f;
};

/// A 2D affine transform: x' = M[0][0] x + M[0][1] y + M[0][2], y' = M[1][0] x + M[1][1] y + M[1][2].
class GMatrix2D
{
public:
    GMatrix2D() { SetIdentity(); }
    void SetIdentity();
    bool IsIdentity() const;
    /// This = this * other: `other` applies first.
    GMatrix2D& Prepend(const GMatrix2D& other);
    void Transform(float* pX, float* pY) const;
    float M_[2][3];
};

/// A colour transform: channel' = channel * M_[i][0] + M_[i][1], rows red, green, blue, alpha; adds
/// in 0-255 units.
class Cxform
{
public:
    enum
    {
        R = 0,
        G,
        B,
        A
    };
    Cxform() { SetIdentity(); }
    void SetIdentity();
    bool IsIdentity() const;
    /// Each channel transformed and clamped to 0-255.
    GColor Transform(GColor color) const;
    /// This = this * other: `other` applies first.
    void Concatenate(const Cxform& other);
    float M_[4][2];
};

struct GViewport
{
    enum
    {
        View_IsRenderTexture = 1,
        View_AlphaComposite = 2,
    };
    int BufferWidth = 0, BufferHeight = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int ScissorLeft = 0, ScissorTop = 0, ScissorWidth = 0, ScissorHeight = 0;
    float Scale = 1.0f, AspectRatio = 1.0f;
    UInt Flags = 0;
};

/// The kit's recursive lock.
class GLock
{
public:
    void Lock() { m_Mutex.lock(); }
    void Unlock() { m_Mutex.unlock(); }
    class Locker
    {
    public:
        explicit Locker(GLock* pLock) : m_pLock(pLock) { m_pLock->Lock(); }
        ~Locker() { m_pLock->Unlock(); }

    private:
        GLock* m_pLock;
    };

private:
    std::recursive_mutex m_Mutex;
};

/// A link of the renderer's intrusive lists (textures); a lone node points at itself.
class GRendererNode
{
public:
    GRendererNode() : pPrev(this), pNext(this) {}
    void AddAfter(GRendererNode* pNode);
    void Remove();
    bool IsEmpty() const { return pNext == this; }
    GRendererNode* pPrev;
    GRendererNode* pNext;
};

class GImageBase : public GRefCountBase
{
public:
    enum ImageFormat
    {
        Image_None = 0,
        Image_ARGB_8888 = 1,
        Image_RGB_888 = 2,
        Image_L_8 = 8,
        Image_A_8 = 9,
        Image_DXT1 = 10,
        Image_DXT3 = 11,
        Image_DXT5 = 12,
    };
    ImageFormat Format = Image_None;
    UInt Width = 0, Height = 0;
    /// Bytes per row of level 0.
    UInt Pitch = 0;
    UByte* pData = nullptr;
    UInt DataSize = 0;
    UInt MipMapCount = 1;
    /// Bytes of one texel, 0 for compressed formats.
    static UInt GetBytesPerPixel(ImageFormat format);
};

class GRenderer;

class GTexture : public GRefCountBase
{
public:
    struct UpdateRect
    {
        int SrcLeft, SrcTop, SrcRight, SrcBottom;
        int DestX, DestY;
    };
    struct MapRect
    {
        int Width, Height;
        UByte* pData;
        UPInt Pitch;
    };
    enum ChangeType
    {
        Change_RendererReleased,
        Change_DataLost,
    };
    class ChangeHandler
    {
    public:
        virtual ~ChangeHandler() = default;
        virtual void OnChange(GRenderer* pRenderer, ChangeType change) = 0;
    };

    virtual bool InitTexture(GImageBase* pImage, int targetWidth = 0, int targetHeight = 0) = 0;
    virtual bool InitTextureFromFile(const char* pFileName, int targetWidth = 0, int targetHeight = 0) = 0;
    virtual bool InitTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                             int targetHeight) = 0;
    virtual void Update(int level, int count, const UpdateRect* pRects, const GImageBase* pImage) = 0;
    virtual bool InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps,
                                     int targetWidth, int targetHeight) = 0;
    virtual int Map(int level, int count, MapRect* pRects, int flags = 0) = 0;
    virtual bool Unmap(int level, int count, MapRect* pRects, int flags = 0) = 0;
    virtual GRenderer* GetRenderer() const = 0;
    virtual bool IsDataValid() const = 0;
    virtual UPInt GetUserData() const { return m_UserData; }
    virtual void SetUserData(UPInt data) { m_UserData = data; }
    virtual void AddChangeHandler(ChangeHandler* pHandler);
    virtual void RemoveChangeHandler(ChangeHandler* pHandler);

protected:
    /// Tells every change handler, in the order they were added.
    void CallHandlers(ChangeType change);

private:
    UPInt m_UserData = 0;
    GArray<ChangeHandler*> m_Handlers;
};

/// The console's kit texture: a GTexture the renderer on the graphics processor draws.
class GTextureWii : public GTexture
{
};

/// A frame fence: tells the renderer when the graphics processor is done with what it drew.
class GRenderSyncWii : public GRefCountBase
{
public:
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
    /// A fence after everything queued so far.
    virtual UInt SetFence() = 0;
    virtual void WaitFence(UInt fence) = 0;
};

/// An image the kit shows: a texture made by the renderer, and the size the movie uses it at.
class GImageInfoBase : public GRefCountBase
{
public:
    virtual GTexture* GetTexture(GRenderer* pRenderer) = 0;
    virtual UInt GetWidth() const = 0;
    virtual UInt GetHeight() const = 0;
};

class GImageInfo : public GImageInfoBase
{
public:
    /// Takes a reference to `pTexture`; sizes in pixels.
    GImageInfo(GTexture* pTexture, UInt width, UInt height) : m_pTexture(pTexture), m_Width(width), m_Height(height)
    {
        if (pTexture)
            pTexture->AddRef();
    }
    GTexture* GetTexture(GRenderer*) override { return m_pTexture; }
    UInt GetWidth() const override { return m_Width; }
    UInt GetHeight() const override { return m_Height; }

private:
    GPtr<GTexture> m_pTexture;
    UInt m_Width, m_Height;
};

/// The kit's statistics: values summed by statistic id.
class GStatBag
{
public:
    enum StatId
    {
        Stat_Mem_Texture = 1,
        Stat_Mem_Buffer,
        Stat_TextureUploadCnt,
        Stat_TextureUpdateCnt,
        Stat_DPLineCnt,
        Stat_DPTriangleCnt,
        Stat_LineCnt,
        Stat_TriangleCnt,
        Stat_MaskCnt,
        Stat_Count,
    };
    void Add(StatId id, UPInt value);
    UPInt Get(StatId id) const;

private:
    UPInt m_Values[Stat_Count] = {};
};

class GRenderer : public GRefCountBase
{
public:
    enum VertexFormat
    {
        Vertex_None = 0,
        Vertex_XY16i = 1,
        Vertex_XY32f = 2,
        Vertex_XY16iC32 = 3,
        Vertex_XY16iCF32 = 4,
    };
    enum IndexFormat
    {
        Index_None = 0,
        Index_16 = 1,
        Index_32 = 2,
    };
    enum BlendType
    {
        Blend_None = 0,
        Blend_Normal,
        Blend_Layer,
        Blend_Multiply,
        Blend_Screen,
        Blend_Lighten,
        Blend_Darken,
        Blend_Difference,
        Blend_Add,
        Blend_Subtract,
        Blend_Invert,
        Blend_Alpha,
        Blend_Erase,
        Blend_Overlay,
        Blend_HardLight,
        Blend_Count,
    };
    enum SubmitMaskMode
    {
        Mask_Clear = 0,
        Mask_Increment = 1,
        Mask_Decrement = 2,
    };
    enum GouraudFillType
    {
        GFill_Color = 0,
        GFill_1Texture = 1,
        GFill_1TextureColor = 2,
        GFill_2Texture = 3,
        GFill_2TextureColor = 4,
        GFill_3Texture = 5,
    };
    enum BitmapWrapMode
    {
        Wrap_Repeat = 0,
        Wrap_Clamp = 1,
    };
    enum BitmapSampleMode
    {
        Sample_Point = 0,
        Sample_Linear = 1,
    };
    enum EventType
    {
        Event_EndFrame,
        Event_RendererReleased,
    };
    enum RenderCapBits
    {
        Cap_Index16 = 0x1,
        Cap_Index32 = 0x2,
        Cap_FillGouraud = 0x100,
        Cap_FillGouraudTex = 0x200,
        Cap_NestedMasks = 0x1000,
        Cap_CanLoseData = 0x2000,
        Cap_KeepVertexData = 0x10000,
        Cap_NoTexOverwrite = 0x40000,
    };

    struct RenderCaps
    {
        UInt CapBits = 0;
        UInt VertexFormats = 0;
        UInt BlendModes = 0;
        UInt MaxTextureSize = 0;
    };
    struct FillTexture
    {
        GTexture* pTexture = nullptr;
        GMatrix2D TextureMatrix;
        BitmapWrapMode WrapMode = Wrap_Repeat;
        BitmapSampleMode SampleMode = Sample_Linear;
    };
    struct BitmapDesc
    {
        GRectF Coords;
        GRectF TextureCoords;
        GColor Color;
    };
    struct Stats
    {
        UInt Triangles = 0, Lines = 0, Primitives = 0, Masks = 0, Filters = 0;
        void Clear() { *this = Stats(); }
    };
    /// The kit's cache slot for vertex and index data; the console renderer caches nothing.
    class CacheProvider
    {
    };
    class EventHandler
    {
    public:
        virtual ~EventHandler() = default;
        virtual void OnEvent(GRenderer* pRenderer, EventType type) = 0;
    };

    virtual bool GetRenderCaps(RenderCaps* pCaps) = 0;
    virtual GTexture* CreateTexture() = 0;
    virtual GTexture* CreateTextureYUV() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    /// The movie rectangle (x0, y0) to (x1, y1) in movie pixels maps onto the viewport.
    virtual void BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1) = 0;
    virtual void EndDisplay() = 0;
    virtual void SetMatrix(const GMatrix2D& matrix) = 0;
    virtual void SetUserMatrix(const GMatrix2D& matrix) = 0;
    virtual void SetCxform(const Cxform& cxform) = 0;
    virtual void PushBlendMode(BlendType mode) = 0;
    virtual void PopBlendMode() = 0;
    virtual bool PushUserData(void*) { return false; }
    virtual void PopUserData() {}
    virtual void SetVertexData(const void* pVertices, int count, VertexFormat format,
                               CacheProvider* pCache = nullptr) = 0;
    virtual void SetIndexData(const void* pIndices, int count, IndexFormat format, CacheProvider* pCache = nullptr) = 0;
    virtual void ReleaseCachedData(CacheProvider* pCache) = 0;
    virtual void DrawIndexedTriList(int baseVertexIndex, int minVertexIndex, int vertexCount, int startIndex,
                                    int triangleCount) = 0;
    virtual void DrawLineStrip(int baseVertexIndex, int lineCount) = 0;
    virtual void LineStyleDisable() = 0;
    virtual void LineStyleColor(GColor color) = 0;
    virtual void FillStyleDisable() = 0;
    virtual void FillStyleColor(GColor color) = 0;
    virtual void FillStyleBitmap(const FillTexture* pFill) = 0;
    virtual void FillStyleGouraud(GouraudFillType type, const FillTexture* pTexture0 = nullptr,
                                  const FillTexture* pTexture1 = nullptr, const FillTexture* pTexture2 = nullptr) = 0;
    virtual void DrawBitmaps(BitmapDesc* pList, int listSize, int startIndex, int count, const GTexture* pTexture,
                             const GMatrix2D& matrix, CacheProvider* pCache = nullptr) = 0;
    virtual void BeginSubmitMask(SubmitMaskMode mode) = 0;
    virtual void EndSubmitMask() = 0;
    virtual void DisableMask() = 0;
    virtual void GetRenderStats(Stats* pStats, bool reset = false) = 0;
    virtual void GetStats(GStatBag* pBag, bool reset = true) = 0;
    virtual void ReleaseResources() = 0;
    virtual bool AddEventHandler(EventHandler* pHandler) = 0;
    virtual void RemoveEventHandler(EventHandler* pHandler) = 0;
    virtual GRenderSyncWii* CreateRenderSync_DrawSync() = 0;
    virtual GRenderSyncWii* CreateRenderSync_DrawDone() = 0;
    /// `width` and `height` 0: the mode's frame-buffer size.
    virtual bool SetDependentVideoMode(const GXRenderModeObj* pMode, GRenderSyncWii* pSync, int width, int height) = 0;
    virtual bool ResetVideoMode() = 0;
    /// 1 while no video mode is set, else 0.
    virtual int CheckDisplayStatus() const = 0;
};
