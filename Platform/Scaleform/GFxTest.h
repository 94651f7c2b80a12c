#pragma once
// Test control of the UI kit: a renderer that records every call as a line of text, its textures,
// an in-memory file opener and an image creator that makes its textures on the render
// configuration's renderer. They are kit objects (kit memory); the records they keep are not.
#include "Platform/Scaleform/GFxLoader.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class GFxTestRenderer;

/// A texture of the recording renderer, named for the records ("texture N" or the image's file).
class GFxTestTexture : public GTextureWii
{
public:
    GFxTestTexture(GFxTestRenderer* pRenderer, const std::string& name) : m_pRenderer(pRenderer), m_Name(name) {}
    bool InitTexture(GImageBase* pImage, int targetWidth, int targetHeight) override;
    bool InitTextureFromFile(const char*, int, int) override { return false; }
    bool InitTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                     int targetHeight) override;
    void Update(int level, int count, const UpdateRect* pRects, const GImageBase* pImage) override;
    bool InitMappableTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                             int targetHeight) override
    {
        return InitTexture(width, height, format, mipmaps, targetWidth, targetHeight);
    }
    int Map(int, int, MapRect*, int) override { return 0; }
    bool Unmap(int, int, MapRect*, int) override { return false; }
    GRenderer* GetRenderer() const override;
    bool IsDataValid() const override { return m_Width > 0; }

    GFxTestRenderer* m_pRenderer;
    std::string m_Name;
    int m_Width = 0, m_Height = 0;
    /// Texels as Update wrote them: r, g, b, a bytes per texel, rows top to bottom.
    std::vector<UByte> m_Texels;
};

/// Records each call as one line, in order (the forms are in GFxTest.cpp); draws nothing.
class GFxTestRenderer : public GRenderer
{
public:
    /// The lines since the last call, cleared.
    std::vector<std::string> TakeCalls();

    bool GetRenderCaps(RenderCaps* pCaps) override;
    GTexture* CreateTexture() override;
    GTexture* CreateTextureYUV() override { return nullptr; }
    void BeginFrame() override;
    void EndFrame() override;
    void BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1) override;
    void EndDisplay() override;
    void SetMatrix(const GMatrix2D& matrix) override;
    void SetUserMatrix(const GMatrix2D& matrix) override;
    void SetCxform(const Cxform& cxform) override;
    void PushBlendMode(BlendType mode) override;
    void PopBlendMode() override;
    void SetVertexData(const void* pVertices, int count, VertexFormat format, CacheProvider* pCache) override;
    void SetIndexData(const void* pIndices, int count, IndexFormat format, CacheProvider* pCache) override;
    void ReleaseCachedData(CacheProvider*) override {}
    void DrawIndexedTriList(int baseVertexIndex, int minVertexIndex, int vertexCount, int startIndex,
                            int triangleCount) override;
    void DrawLineStrip(int baseVertexIndex, int lineCount) override;
    void LineStyleDisable() override;
    void LineStyleColor(GColor color) override;
    void FillStyleDisable() override;
    void FillStyleColor(GColor color) override;
    void FillStyleBitmap(const FillTexture* pFill) override;
    void FillStyleGouraud(GouraudFillType type, const FillTexture* pTexture0, const FillTexture* pTexture1,
                          const FillTexture* pTexture2) override;
    void DrawBitmaps(BitmapDesc* pList, int listSize, int startIndex, int count, const GTexture* pTexture,
                     const GMatrix2D& matrix, CacheProvider* pCache) override;
    void BeginSubmitMask(SubmitMaskMode mode) override;
    void EndSubmitMask() override;
    void DisableMask() override;
    void GetRenderStats(Stats* pStats, bool) override { *pStats = Stats(); }
    void GetStats(GStatBag*, bool) override {}
    void ReleaseResources() override {}
    bool AddEventHandler(EventHandler*) override { return false; }
    void RemoveEventHandler(EventHandler*) override {}
    GRenderSyncWii* CreateRenderSync_DrawSync() override { return nullptr; }
    GRenderSyncWii* CreateRenderSync_DrawDone() override { return nullptr; }
    bool SetDependentVideoMode(const GXRenderModeObj*, GRenderSyncWii*, int, int) override { return true; }
    bool ResetVideoMode() override { return true; }
    int CheckDisplayStatus() const override { return 0; }

    std::vector<std::string> m_Calls;
    /// Copies of the vertex arrays and bitmap lists, in the order they were given.
    std::vector<std::vector<UByte>> m_VertexData;
    std::vector<std::vector<BitmapDesc>> m_Bitmaps;
    int m_TextureCount = 0;
    /// The last fill textures given (FillStyleBitmap or FillStyleGouraud's first).
    FillTexture m_LastFill;

private:
    void Add(const char* pFormat, ...) __attribute__((format(printf, 2, 3)));
    const GViewport* m_pViewport = nullptr;
};

/// Serves named byte arrays, reading at most 97 bytes a call so readers must loop; thread-safe
/// once filled.
class GFxTestFileOpener : public GFxFileOpener
{
public:
    GFile* OpenFile(const char* pPath, SInt flags, SInt mode) override;
    std::map<std::string, std::vector<UByte>> m_Files;
    std::mutex m_Lock;
    /// Every path asked for, found or not.
    std::vector<std::string> m_Opened;
};

/// Records each request; makes a GFxTestTexture named after the file on the request's render
/// configuration's renderer when that is a GFxTestRenderer (else an image without a texture).
class GFxTestImageCreator : public GFxImageCreator
{
public:
    struct Request
    {
        GFxImageCreateInfo::InputType Type;
        std::string Name;
        UInt Width, Height;
        GFxRenderConfig* pConfig;
    };
    GImageInfoBase* CreateImage(const GFxImageCreateInfo& info) override;
    std::mutex m_Lock;
    std::vector<Request> m_Requests;
};
