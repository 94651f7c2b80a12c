/*
 * Turns drawing calls into lines of text in m_Calls instead of drawing them. The renderer writes
 * its lines through Add, while its textures push theirs straight into the same list, so the order
 * across both is kept until TakeCalls hands the list over. The file opener serves byte arrays from
 * memory, and the image creator answers requests with textures tied to the recording renderer.
 * Opener and creator guard their records with a lock; the renderer has none, so its calls must not
 * overlap.
 */
#include "Platform/Scaleform/GFxTest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// A read-only file over its own copy of the bytes, so several opens of one path keep separate
// positions.
class GFxTestFile : public GFile
{
public:
    GFxTestFile(std::vector<UByte> bytes, const char* pPath) : m_Bytes(std::move(bytes)), m_Path(pPath) {}
    const char* GetFilePath() override { return m_Path.c_str(); }
    bool IsValid() override { return true; }
    bool IsWritable() override { return false; }
    SInt Tell() override { return m_Position; }
    SInt64 LTell() override { return m_Position; }
    SInt GetLength() override { return SInt(m_Bytes.size()); }
    SInt64 LGetLength() override { return SInt64(m_Bytes.size()); }
    SInt GetErrorCode() override { return 0; }
    SInt Write(const UByte*, SInt) override { return 0; }
    SInt Read(UByte* pBuffer, SInt count) override
    {
        SInt left = SInt(m_Bytes.size()) - m_Position;
        // The smallest of the request, what is left and 97 wins: a 200-byte file read with count
        // 200 gives 97, 97, 6 and then 0, which marks the end.
        SInt n = std::min(std::min(count, left), SInt(97));
        if (n <= 0)
            return 0;
        std::memcpy(pBuffer, m_Bytes.data() + m_Position, size_t(n));
        m_Position += n;
        return n;
    }
    // Returns the distance skipped, not the new position as Seek does.
    SInt SkipBytes(SInt count) override { return Seek(count, Seek_Cur) < 0 ? -1 : count; }
    SInt BytesAvailable() override { return SInt(m_Bytes.size()); }
    bool Flush() override { return false; }
    SInt Seek(SInt offset, SInt origin) override
    {
        // An origin other than Seek_Set or Seek_Cur counts from the end: in a 200-byte file,
        // offset -6 lands on 194. The end itself is a valid position, and a refused seek leaves
        // the position unchanged.
        SInt base = origin == Seek_Set ? 0 : origin == Seek_Cur ? m_Position : SInt(m_Bytes.size());
        if (base + offset < 0 || base + offset > SInt(m_Bytes.size()))
            return -1;
        return m_Position = base + offset;
    }
    SInt64 LSeek(SInt64 offset, SInt origin) override { return Seek(SInt(offset), origin); }
    bool ChangeSize(SInt) override { return false; }
    SInt CopyFromStream(GFile*, SInt) override { return 0; }
    bool Close() override { return true; }

private:
    std::vector<UByte> m_Bytes;
    std::string m_Path;
    SInt m_Position = 0;
};

// These tables are indexed by the GRenderer enum values, so their order must follow the enums:
// Blend_Add is 8 and finds "add". A new enum value needs a name here as well.
const char* const kBlendNames[] = {"none",    "normal", "layer",      "multiply", "screen",
                                   "lighten", "darken", "difference", "add",      "subtract",
                                   "invert",  "alpha",  "erase",      "overlay",  "hardlight"};
const char* const kGouraudNames[] = {"color", "1texture", "1texturecolor", "2texture", "2texturecolor", "3texture"};
const char* const kVertexNames[] = {"none", "XY16i", "XY32f", "XY16iC32", "XY16iCF32"};
const char* const kMaskNames[] = {"clear", "increment", "decrement"};

std::string TextureName(const GTexture* pTexture)
{
    // The cast gives null both for a null texture and for one of another class, so the second test
    // tells "null" from "other".
    const GFxTestTexture* pTest = dynamic_cast<const GFxTestTexture*>(pTexture);
    return pTest ? pTest->m_Name : pTexture ? "other" : "null";
}

// Bytes per vertex, used to size the copy in SetVertexData: XY16i is two 16-bit numbers, 4 bytes,
// and XY32f two floats, 8. An unknown format gives 0, so nothing is copied for it.
UInt VertexSize(GRenderer::VertexFormat format)
{
    switch (format)
    {
    case GRenderer::Vertex_XY16i:
        return 4;
    case GRenderer::Vertex_XY32f:
    case GRenderer::Vertex_XY16iC32:
        return 8;
    case GRenderer::Vertex_XY16iCF32:
        return 12;
    default:
        return 0;
    }
}
} // namespace

bool GFxTestTexture::InitTexture(GImageBase* pImage, int targetWidth, int targetHeight)
{
    if (!pImage)
        return false;
    // Takes just the size and format from the image; the texels stay zero until Update copies them
    // in.
    return InitTexture(int(pImage->Width), int(pImage->Height), pImage->Format, 0, targetWidth, targetHeight);
}

bool GFxTestTexture::InitTexture(int width, int height, GImageBase::ImageFormat format, int mipmaps, int targetWidth,
                                 int targetHeight)
{
    // Recorded before the size check, so a refused texture leaves a line too. A texture without a
    // renderer records nothing.
    if (m_pRenderer)
        m_pRenderer->m_Calls.push_back("InitTexture " + m_Name + " " + std::to_string(width) + "x" +
                                       std::to_string(height) +
                                       (format == GImageBase::Image_ARGB_8888 ? " ARGB_8888"
                                        : format == GImageBase::Image_A_8     ? " A_8"
                                                                              : " other"));
    // The limit matches the MaxTextureSize that GetRenderCaps reports. A refusal keeps the earlier
    // size and texels, so a texture never initialised stays invalid to IsDataValid.
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return false;
    m_Width = targetWidth ? targetWidth : width;
    m_Height = targetHeight ? targetHeight : height;
    // Four bytes a texel whatever the format. The limit above keeps width * height within 1024 *
    // 1024, well inside an int.
    m_Texels.assign(size_t(width * height) * 4, 0);
    return true;
}

void GFxTestTexture::Update(int level, int count, const UpdateRect* pRects, const GImageBase* pImage)
{
    if (m_pRenderer)
        m_pRenderer->m_Calls.push_back("Update " + m_Name + " " + std::to_string(level) + " " + std::to_string(count));
    // Other formats and mipmap levels are recorded above but leave the texels alone.
    if (!pImage || pImage->Format != GImageBase::Image_ARGB_8888 || level != 0)
        return;
    int width = m_Width;
    for (int r = 0; r < count; ++r)
        for (int y = pRects[r].SrcTop; y < pRects[r].SrcBottom; ++y)
            for (int x = pRects[r].SrcLeft; x < pRects[r].SrcRight; ++x)
            {
                // Moves the source texel to its place in the destination: with width 16, a
                // rectangle from (2, 3) to (5, 1) puts source texel (4, 3) at column 7 of row 1,
                // byte (16 + 7) * 4 = 92. Right and bottom edges are exclusive, and the source
                // rectangle must lie inside the image.
                size_t to = (size_t(pRects[r].DestY + y - pRects[r].SrcTop) * size_t(width) +
                             size_t(pRects[r].DestX + x - pRects[r].SrcLeft)) *
                            4;
                if (to + 4 <= m_Texels.size())
                    std::memcpy(&m_Texels[to], pImage->pData + size_t(y) * pImage->Pitch + size_t(x) * 4, 4);
            }
}

GRenderer* GFxTestTexture::GetRenderer() const
{
    return m_pRenderer;
}

std::vector<std::string> GFxTestRenderer::TakeCalls()
{
    std::vector<std::string> calls;
    // The swap empties m_Calls without copying the lines. m_VertexData, m_Bitmaps and
    // m_TextureCount are not reset, so they keep growing across calls.
    calls.swap(m_Calls);
    return calls;
}

void GFxTestRenderer::Add(const char* pFormat, ...)
{
    char line[256];
    va_list args;
    va_start(args, pFormat);
    // Cuts a line off after 255 characters rather than overrunning the buffer. The text is copied
    // here, so callers may pass the c_str() of a temporary string.
    std::vsnprintf(line, sizeof(line), pFormat, args);
    va_end(args);
    m_Calls.push_back(line);
}

bool GFxTestRenderer::GetRenderCaps(RenderCaps* pCaps)
{
    pCaps->CapBits = Cap_Index16 | Cap_FillGouraud | Cap_FillGouraudTex | Cap_NestedMasks;
    pCaps->VertexFormats = 27;
    pCaps->BlendModes = 779;
    pCaps->MaxTextureSize = 1024;
    return true;
}

GTexture* GFxTestRenderer::CreateTexture()
{
    // Counts up before use, so the first texture is "texture 1" and later ones never repeat a
    // name.
    std::string name = "texture " + std::to_string(++m_TextureCount);
    Add("CreateTexture %s", name.c_str());
    return new GFxTestTexture(this, name);
}

void GFxTestRenderer::BeginFrame()
{
    Add("BeginFrame");
}

void GFxTestRenderer::EndFrame()
{
    Add("EndFrame");
}

void GFxTestRenderer::BeginDisplay(GColor background, const GViewport& viewport, float x0, float x1, float y0, float y1)
{
    // The parameters come as x0, x1, y0, y1 but are written as corners: 0, 640, 0, 480 reads
    // "rect=0,0-640,480".
    Add("BeginDisplay %08X viewport=%d,%d,%dx%d rect=%g,%g-%g,%g", background.Raw, viewport.Left, viewport.Top,
        viewport.Width, viewport.Height, x0, y0, x1, y1);
}

void GFxTestRenderer::EndDisplay()
{
    Add("EndDisplay");
}

void GFxTestRenderer::SetMatrix(const GMatrix2D& m)
{
    Add("SetMatrix %g %g %g / %g %g %g", m.M_[0][0], m.M_[0][1], m.M_[0][2], m.M_[1][0], m.M_[1][1], m.M_[1][2]);
}

void GFxTestRenderer::SetUserMatrix(const GMatrix2D&)
{
    Add("SetUserMatrix");
}

void GFxTestRenderer::SetCxform(const Cxform& c)
{
    // The short form needs an exact identity. Otherwise each channel is written as factor+add in
    // the order red, green, blue, alpha, so halved alpha reads "1+0 1+0 1+0 0.5+0".
    if (c.IsIdentity())
        return Add("SetCxform identity");
    Add("SetCxform %g+%g %g+%g %g+%g %g+%g", c.M_[0][0], c.M_[0][1], c.M_[1][0], c.M_[1][1], c.M_[2][0], c.M_[2][1],
        c.M_[3][0], c.M_[3][1]);
}

void GFxTestRenderer::PushBlendMode(BlendType mode)
{
    // The range is checked before the table is indexed; a mode outside it is written as "?".
    Add("PushBlendMode %s", mode >= 0 && mode < Blend_Count ? kBlendNames[mode] : "?");
}

void GFxTestRenderer::PopBlendMode()
{
    Add("PopBlendMode");
}

void GFxTestRenderer::SetVertexData(const void* pVertices, int count, VertexFormat format, CacheProvider*)
{
    Add("SetVertexData %s %d", format >= 0 && format <= Vertex_XY16iCF32 ? kVertexNames[format] : "?", count);
    const UByte* pBytes = static_cast<const UByte*>(pVertices);
    // Copies the vertices, since the caller's array may be gone when a test looks: three XY16iC32
    // vertices give 24 bytes. Null data still adds an empty entry, so entries stay in step with
    // the SetVertexData lines.
    m_VertexData.emplace_back(pBytes, pBytes + (pBytes ? size_t(count) * VertexSize(format) : 0));
}

void GFxTestRenderer::SetIndexData(const void*, int count, IndexFormat format, CacheProvider*)
{
    Add("SetIndexData %s %d", format == Index_16 ? "16" : format == Index_32 ? "32" : "none", count);
}

void GFxTestRenderer::DrawIndexedTriList(int baseVertexIndex, int minVertexIndex, int vertexCount, int startIndex,
                                         int triangleCount)
{
    Add("DrawIndexedTriList %d %d %d %d %d", baseVertexIndex, minVertexIndex, vertexCount, startIndex, triangleCount);
}

void GFxTestRenderer::DrawLineStrip(int baseVertexIndex, int lineCount)
{
    Add("DrawLineStrip %d %d", baseVertexIndex, lineCount);
}

void GFxTestRenderer::LineStyleDisable()
{
    Add("LineStyleDisable");
}

void GFxTestRenderer::LineStyleColor(GColor color)
{
    Add("LineStyleColor %08X", color.Raw);
}

void GFxTestRenderer::FillStyleDisable()
{
    Add("FillStyleDisable");
}

void GFxTestRenderer::FillStyleColor(GColor color)
{
    Add("FillStyleColor %08X", color.Raw);
}

void GFxTestRenderer::FillStyleBitmap(const FillTexture* pFill)
{
    // A null fill is kept as a default one and reads "null repeat". The copy holds a bare texture
    // pointer, so it is good only while that texture lives.
    m_LastFill = pFill ? *pFill : FillTexture();
    Add("FillStyleBitmap %s %s", TextureName(m_LastFill.pTexture).c_str(),
        m_LastFill.WrapMode == Wrap_Clamp ? "clamp" : "repeat");
}

void GFxTestRenderer::FillStyleGouraud(GouraudFillType type, const FillTexture* pTexture0, const FillTexture*,
                                       const FillTexture*)
{
    // Keeps and names the first texture alone; the second and third are left out of the record.
    m_LastFill = pTexture0 ? *pTexture0 : FillTexture();
    if (!pTexture0)
        return Add("FillStyleGouraud %s", type >= 0 && type <= GFill_3Texture ? kGouraudNames[type] : "?");
    Add("FillStyleGouraud %s %s %s", type >= 0 && type <= GFill_3Texture ? kGouraudNames[type] : "?",
        TextureName(pTexture0->pTexture).c_str(), pTexture0->WrapMode == Wrap_Clamp ? "clamp" : "repeat");
}

void GFxTestRenderer::DrawBitmaps(BitmapDesc* pList, int, int startIndex, int count, const GTexture* pTexture,
                                  const GMatrix2D&, CacheProvider*)
{
    Add("DrawBitmaps %d %s", count, TextureName(pTexture).c_str());
    // Copies just the part drawn: start 2 and count 3 keep entries 2, 3 and 4. The recorded line
    // does not show the start.
    m_Bitmaps.emplace_back(pList + startIndex, pList + startIndex + count);
}

void GFxTestRenderer::BeginSubmitMask(SubmitMaskMode mode)
{
    Add("BeginSubmitMask %s", mode >= 0 && mode <= Mask_Decrement ? kMaskNames[mode] : "?");
}

void GFxTestRenderer::EndSubmitMask()
{
    Add("EndSubmitMask");
}

void GFxTestRenderer::DisableMask()
{
    Add("DisableMask");
}

GFile* GFxTestFileOpener::OpenFile(const char* pPath, SInt, SInt)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Noted before the lookup so that missing files show up as well. The path must match a key of
    // m_Files exactly.
    m_Opened.push_back(pPath);
    auto found = m_Files.find(pPath);
    return found == m_Files.end() ? nullptr : new GFxTestFile(found->second, pPath);
}

GImageInfoBase* GFxTestImageCreator::CreateImage(const GFxImageCreateInfo& info)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const GFxImageFileInfo* pFile = info.pFileInfo;
    // A request without file info is recorded with an empty name and size 0 by 0.
    m_Requests.push_back({info.Type, pFile ? pFile->pFileName : "", pFile ? pFile->TargetWidth : 0,
                          pFile ? pFile->TargetHeight : 0, info.pRenderConfig});
    UInt width = pFile ? pFile->TargetWidth : 0, height = pFile ? pFile->TargetHeight : 0;
    GFxTestRenderer* pRenderer =
        info.pRenderConfig ? dynamic_cast<GFxTestRenderer*>(info.pRenderConfig->GetRenderer()) : nullptr;
    if (!pRenderer || !pFile)
        return new GImageInfo(nullptr, width, height);
    // The size is set directly, not through InitTexture, so no line is recorded and m_Texels stays
    // empty. GImageInfo adds its own reference, which keeps the texture alive once this local
    // pointer goes.
    GPtr<GFxTestTexture> pTexture = new GFxTestTexture(pRenderer, pFile->pFileName);
    pTexture->m_Width = int(width);
    pTexture->m_Height = int(height);
    return new GImageInfo(pTexture, width, height);
}
