// Drawing a movie instance through the renderer interface, and its mouse and key input.
#include "Platform/Scaleform/GFxMovieRoot.h"

#include <algorithm>
#include <cmath>

// Draws the movie's tree of instances through a GRenderer and finds what lies under a point by
// walking the same tree with the same composed matrices. Display opens the frame and recurses
// through DrawRange and DrawInstance down to DrawShape and DrawText, with DrawState carrying the
// renderer and the mask nesting along. Mouse events enter at HandleEvent, where UpdateHover maps
// them to twips and searches for a button, and RunHandlers then runs the matching actions. Both
// paths rely on GetVisibleFrameRect, so drawing and hit testing agree on where the stage sits.
// Actions can remove instances, so the input code keeps button ids and looks them up again.
struct GFxMovieRoot::DrawState
{
    // Borrowed: the GPtr in Display keeps the renderer alive for the whole draw.
    GRenderer* pRenderer;
    // Masks in force around what is being drawn; 0 means masking is off and the next mask starts
    // from a cleared buffer.
    int MaskLevel = 0;
    // True while a mask's own shape is submitted. Nested masks are then drawn as plain content and
    // blend modes are left alone.
    bool MaskMode = false;
};

namespace
{
// The renderer keeps mask levels in 8 bits of alpha, four apart.
const int kMaxMaskLevels = 63;
// A linear ramp is 256 x 1 texels and a radial one 64 x 64; DrawShape and GradientTexture must use
// the same sizes.
const int kLinearWidth = 256;
const int kRadialSize = 64;

// Written into a byte buffer and read by the renderer as Vertex_XY16iC32, so the field order and
// the lack of padding are part of the format.
struct VertexC32
{
    SInt16 x, y;
    UInt32 Color;
};
struct VertexCF32
{
    SInt16 x, y;
    UInt32 Color, Factor;
};
static_assert(sizeof(VertexC32) == 8 && sizeof(VertexCF32) == 12, "the renderer's vertex strides");

// Shape coordinates are twips; the renderer works in movie pixels.
GMatrix2D PixelMatrix(const GMatrix2D& twips)
{
    GMatrix2D matrix;
    matrix.M_[0][0] = matrix.M_[1][1] = 0.05f;
    // Prepend puts the twips matrix first and the scale last, so the translation is scaled too: a
    // placement 200 twips to the right lands at pixel 10.
    matrix.Prepend(twips);
    return matrix;
}

// Inverts the 2x2 part and then the translation. On false, *pInverse is untouched; it must not be
// `m` itself, which is still read while the result is written.
bool Invert(const GMatrix2D& m, GMatrix2D* pInverse)
{
    float det = m.M_[0][0] * m.M_[1][1] - m.M_[0][1] * m.M_[1][0];
    // The negated comparison also rejects a NaN determinant, which `<=` would let through.
    if (!(std::fabs(det) > 1e-12f))
        return false;
    GMatrix2D& r = *pInverse;
    r.M_[0][0] = m.M_[1][1] / det;
    r.M_[0][1] = -m.M_[0][1] / det;
    r.M_[1][0] = -m.M_[1][0] / det;
    r.M_[1][1] = m.M_[0][0] / det;
    // Uses the 2x2 part computed just above, so it has to come after it. A scale of 2 with a shift
    // of 10 inverts to a scale of 0.5 with a shift of -5.
    r.M_[0][2] = -(r.M_[0][0] * m.M_[0][2] + r.M_[0][1] * m.M_[1][2]);
    r.M_[1][2] = -(r.M_[1][0] * m.M_[0][2] + r.M_[1][1] * m.M_[1][2]);
    return true;
}

// The cross product of a-b and a-p: its sign tells the side of the line that p is on, and 0 means
// on the line. For a (0,0), b (10,0), p (0,5) it is 50.
float Side(float ax, float ay, float bx, float by, float px, float py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// `p` holds packed x, y pairs, so vertex n starts at p[n * 2].
bool InTriangle(const SInt16* p, UInt16 a, UInt16 b, UInt16 c, float x, float y)
{
    float d1 = Side(p[a * 2], p[a * 2 + 1], p[b * 2], p[b * 2 + 1], x, y);
    float d2 = Side(p[b * 2], p[b * 2 + 1], p[c * 2], p[c * 2 + 1], x, y);
    float d3 = Side(p[c * 2], p[c * 2 + 1], p[a * 2], p[a * 2 + 1], x, y);
    // A point outside gets both signs. Checking for a mix, not for one given sign, accepts either
    // winding, and a point on an edge counts as inside.
    bool negative = d1 < 0.0f || d2 < 0.0f || d3 < 0.0f;
    bool positive = d1 > 0.0f || d2 > 0.0f || d3 > 0.0f;
    return !(negative && positive);
}

// Blends the 8-bit channel found at `shift`. `f` must lie in 0 to 1 for the result to fit a byte;
// from 0 to 255 at 0.5 gives 127.5, rounded to 128.
UByte Lerp(UInt32 from, UInt32 to, int shift, float f)
{
    float a = float(from >> shift & 0xFF), b = float(to >> shift & 0xFF);
    return UByte(std::lround(a + (b - a) * f));
}

// The gradient's colour at `ratio` (0 to 255) as r, g, b, a bytes.
void StopColor(const GArray<GFxGradientStop>& stops, float ratio, UByte* pOut)
{
    // `stops` must not be empty. A ratio before the first stop matches no pair below and keeps the
    // first colour.
    UInt32 from = stops.front().Color, to = from;
    float f = 0.0f;
    if (ratio >= float(stops.back().Ratio))
        from = to = stops.back().Color;
    else
        for (UPInt i = 0; i + 1 < stops.size(); ++i)
            if (ratio >= float(stops[i].Ratio) && ratio <= float(stops[i + 1].Ratio))
            {
                from = stops[i].Color;
                to = stops[i + 1].Color;
                float span = float(stops[i + 1].Ratio) - float(stops[i].Ratio);
                // With stops at 0 and 200, a ratio of 50 gives 0.25. Two stops at the same ratio
                // have no span, so the second is taken instead of dividing by 0.
                f = span > 0.0f ? (ratio - float(stops[i].Ratio)) / span : 1.0f;
                break;
            }
    // Stop colours are packed with alpha in the top byte and red from bit 16, hence the shifts 16,
    // 8, 0, 24 for r, g, b, a.
    pOut[0] = Lerp(from, to, 16, f);
    pOut[1] = Lerp(from, to, 8, f);
    pOut[2] = Lerp(from, to, 0, f);
    pOut[3] = Lerp(from, to, 24, f);
}
} // namespace

void GFxMovieRoot::SetViewport(int bufferWidth, int bufferHeight, int left, int top, int width, int height, UInt flags)
{
    // Starts from a new GViewport, so a member not set here does not keep its value from an
    // earlier call. The scissor box becomes the whole viewport.
    GViewport viewport;
    viewport.BufferWidth = bufferWidth;
    viewport.BufferHeight = bufferHeight;
    viewport.Left = viewport.ScissorLeft = left;
    viewport.Top = viewport.ScissorTop = top;
    viewport.Width = viewport.ScissorWidth = width;
    viewport.Height = viewport.ScissorHeight = height;
    viewport.Flags = flags;
    m_Viewport = viewport;
}

GRectF GFxMovieRoot::GetVisibleFrameRect() const
{
    GRectF rect;
    float width = float(m_Data.Width), height = float(m_Data.Height);
    // Any other mode is treated as unscaled, one movie pixel to one viewport pixel.
    if (m_ScaleMode == SM_ExactFit)
    {
        rect.Right = width;
        rect.Bottom = height;
        return rect;
    }
    // Where the stage sits in the viewport, from left (0) to right (1) and top to bottom.
    static const float kAlign[][2] = {{0.5f, 0.5f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {0.0f, 0.5f}, {1.0f, 0.5f},
                                      {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    // The table follows the order of AlignType, and a value outside it falls back to the centre.
    const float* pAlign = kAlign[m_Align >= Align_Center && m_Align <= Align_BottomRight ? m_Align : 0];
    float shownWidth = float(m_Viewport.Width), shownHeight = float(m_Viewport.Height);
    // Adding 0 turns the -0 of a stage smaller than the viewport at the left or top into 0.
    rect.Left = (width - shownWidth) * pAlign[0] + 0.0f;
    rect.Top = (height - shownHeight) * pAlign[1] + 0.0f;
    // A 1280 x 720 stage centred in a 1920 x 1080 viewport shows x from -320 to 1600 and y from
    // -180 to 900: the rectangle may reach past the stage on both sides.
    rect.Right = rect.Left + shownWidth;
    rect.Bottom = rect.Top + shownHeight;
    return rect;
}

void GFxMovieRoot::Display()
{
    GPtr<GRenderer> pRenderer = GetRenderer();
    if (!pRenderer)
        return;
    GRectF rect = GetVisibleFrameRect();
    pRenderer->BeginFrame();
    // The edges go in as left, right, top, bottom, not in the usual corner order.
    pRenderer->BeginDisplay(GColor(m_Data.Background), m_Viewport, rect.Left, rect.Right, rect.Top, rect.Bottom);
    DrawState state{pRenderer};
    try
    {
        UPInt index = 0;
        // Frame is negative until the first Advance. BeginDisplay and EndDisplay still run then,
        // with no instance drawn between them.
        if (m_pRoot->Frame >= 0)
            DrawRange(m_pRoot.get(), index, 0xFFFF, GMatrix2D(), Cxform(), state);
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxMovieView::Display - out of kit memory drawing '%s'",
                        m_pDef->GetFileURL());
        // The exception skipped the DisableMask at the end of DrawRange's loop, so the mask is
        // switched off here before the frame ends.
        if (state.MaskLevel > 0)
            pRenderer->DisableMask();
    }
    // Also reached after running out of memory, so the Begin calls above keep their matching End
    // calls.
    pRenderer->EndDisplay();
    pRenderer->EndFrame();
}

// Draws the children from `index` on, up to and including `depthLimit`; they must be sorted by
// depth. `index` is shared with the nested calls, so what a mask's range has drawn is not drawn
// again. With a mask at depth 5 reaching to 10 and children at 7, 10 and 12, the nested call draws
// 7 and 10 and this loop goes on at 12.
void GFxMovieRoot::DrawRange(GFxInstance* pParent, size_t& index, UInt depthLimit, const GMatrix2D& matrix,
                             const Cxform& cxform, DrawState& state)
{
    GRenderer* pRenderer = state.pRenderer;
    auto& children = pParent->Children;
    while (index < children.size() && children[index]->Depth <= depthLimit)
    {
        GFxInstance* pChild = children[index++].get();
        // States is a set of bits; a child shows when it has the bit of its parent's current
        // ButtonState.
        if (!(pChild->States & pParent->ButtonState))
            continue;
        if (!pChild->MaskDepth || state.MaskMode)
        {
            DrawInstance(pChild, matrix, cxform, state);
            continue;
        }
        // A mask inside a masked range cannot reach past that range: within a limit of 10, a mask
        // to depth 15 stops at 10.
        UInt maskedTo = std::min<UInt>(pChild->MaskDepth, depthLimit);
        if (state.MaskLevel >= kMaxMaskLevels)
        {
            // Keyed by the instance's address, so the warning comes once for it and not on each
            // frame.
            bool& warned = m_Warned[pChild];
            if (!warned)
                GDebug::Message(GDebug::Message_Warning,
                                "GFxMovieView - masks nest deeper than %d levels in '%s'; the deeper ones are left out",
                                kMaxMaskLevels, m_pDef->GetFileURL());
            warned = true;
            // Only this mask is skipped. Its contents are still drawn, clipped by the masks
            // already in force.
            DrawRange(pParent, index, maskedTo, matrix, cxform, state);
            continue;
        }
        // The first mask replaces whatever the mask buffer held; a nested one raises the level
        // inside its parent, so only their overlap stays visible.
        pRenderer->BeginSubmitMask(state.MaskLevel == 0 ? GRenderer::Mask_Clear : GRenderer::Mask_Increment);
        state.MaskMode = true;
        DrawInstance(pChild, matrix, cxform, state);
        state.MaskMode = false;
        pRenderer->EndSubmitMask();
        ++state.MaskLevel;
        DrawRange(pParent, index, maskedTo, matrix, cxform, state);
        if (state.MaskLevel > 1)
        {
            // Drawing the same shape again with the same matrix lowers the level it raised, which
            // leaves the enclosing mask in force for the siblings that follow.
            pRenderer->BeginSubmitMask(GRenderer::Mask_Decrement);
            state.MaskMode = true;
            DrawInstance(pChild, matrix, cxform, state);
            state.MaskMode = false;
            pRenderer->EndSubmitMask();
        }
        else
            pRenderer->DisableMask();
        --state.MaskLevel;
    }
}

void GFxMovieRoot::DrawInstance(GFxInstance* pInstance, const GMatrix2D& matrix, const Cxform& cxform, DrawState& state)
{
    GMatrix2D world = matrix;
    // The instance's own matrix applies first, then its parents'. HitInstance composes in the same
    // order, so hits match the picture.
    world.Prepend(pInstance->Matrix);
    Cxform color = cxform;
    color.Concatenate(pInstance->ColorTransform);
    // A mask's shape only marks coverage, so its blend mode is ignored. The choice is kept in a
    // local so that the push and the pop stay paired.
    bool blend = !state.MaskMode && pInstance->Blend != GRenderer::Blend_None;
    if (blend)
        state.pRenderer->PushBlendMode(GRenderer::BlendType(pInstance->Blend));
    UPInt index = 0;
    switch (pInstance->Kind)
    {
    case GFxCharacter_Shape:
        DrawShape(m_Data.Shapes[m_Data.Characters[pInstance->Character].Index], world, color, state);
        break;
    case GFxCharacter_Text:
        DrawText(pInstance, world, color, state);
        break;
    case GFxCharacter_Video:
        // The flag is set before the attempt, so a file that fails to open is neither tried again
        // nor reported again on later frames.
        if (!pInstance->VideoOpened)
        {
            // Shown for the first time: the file is opened, as a player would; nothing is decoded.
            pInstance->VideoOpened = true;
            const GFxVideoItem& video = m_Data.Videos[m_Data.Characters[pInstance->Character].Index];
            GPtr<GFxFileOpener> pOpener = GetFileOpener();
            pInstance->pVideoFile =
                pOpener ? pOpener->OpenFile(video.File.c_str(), GFxFileOpener::Open_Read | GFxFileOpener::Open_Buffered,
                                            0666)
                        : nullptr;
            // A missing opener, a null file and an invalid file all end in this one warning; the
            // movie goes on without the video.
            if (!pInstance->pVideoFile || !pInstance->pVideoFile->IsValid())
                GDebug::Message(GDebug::Message_Warning, "GFxMovieView - video '%s' of '%s' does not open",
                                video.File.c_str(), m_pDef->GetFileURL());
        }
        break;
    default:
        // A container has no picture of its own: its children are drawn from the first one, under
        // the matrix and colour composed here.
        DrawRange(pInstance, index, 0xFFFF, world, color, state);
        break;
    }
    if (blend)
        state.pRenderer->PopBlendMode();
}

// Draws the meshes in array order, so later ones lie over earlier ones. Matrix and colour
// transform are set once for the shape; fill and vertex data are set for each mesh.
void GFxMovieRoot::DrawShape(const GFxShape& shape, const GMatrix2D& matrix, const Cxform& cxform, DrawState& state)
{
    GRenderer* pRenderer = state.pRenderer;
    pRenderer->SetMatrix(PixelMatrix(matrix));
    pRenderer->SetCxform(cxform);
    for (const GFxMesh& mesh : shape.Meshes)
    {
        int vertices = int(mesh.Coords.size() / 2);
        if (mesh.Kind == GFxMesh_Outline)
        {
            if (vertices < 2)
                continue;
            pRenderer->LineStyleColor(GColor(mesh.Color));
            pRenderer->SetVertexData(mesh.Coords.data(), vertices, GRenderer::Vertex_XY16i);
            // n points make n - 1 segments, which is why an outline of fewer than two points is
            // skipped.
            pRenderer->DrawLineStrip(0, vertices - 1);
            continue;
        }
        if (mesh.Indices.empty())
            continue;
        // By default the renderer reads the mesh's own coordinates; fills that need more per
        // vertex point this at m_Vertices and change the format with it.
        const void* pVertices = mesh.Coords.data();
        GRenderer::VertexFormat format = GRenderer::Vertex_XY16i;
        GRenderer::FillTexture fill;
        switch (mesh.Fill)
        {
        case GFxFill_Solid:
            pRenderer->FillStyleColor(GColor(mesh.Color));
            break;
        case GFxFill_VertexColor:
        {
            // m_Vertices is scratch space shared by the meshes. Take the pointer after the resize,
            // which may move the buffer; the next mesh overwrites the contents.
            m_Vertices.resize(UPInt(vertices) * sizeof(VertexC32));
            VertexC32* pOut = reinterpret_cast<VertexC32*>(m_Vertices.data());
            for (int i = 0; i < vertices; ++i)
                pOut[i] = {mesh.Coords[UPInt(i) * 2], mesh.Coords[UPInt(i) * 2 + 1], mesh.Colors[UPInt(i)]};
            pVertices = pOut;
            format = GRenderer::Vertex_XY16iC32;
            pRenderer->FillStyleGouraud(GRenderer::GFill_Color);
            break;
        }
        case GFxFill_Bitmap:
        {
            GImageInfoBase* pImage = m_pDef->GetImportImage(mesh.Bitmap);
            fill.pTexture = pImage ? pImage->GetTexture(pRenderer) : nullptr;
            if (!fill.pTexture)
            {
                // One warning per mesh. The `continue` below leaves the switch and goes on with
                // the next mesh, so only this fill is lost.
                bool& warned = m_Warned[&mesh];
                if (!warned)
                    GDebug::Message(GDebug::Message_Warning, "GFxMovieView - bitmap '%s' of '%s' has no texture",
                                    m_Data.Imports[mesh.Bitmap].Name.c_str(), m_pDef->GetFileURL());
                warned = true;
                continue;
            }
            fill.TextureMatrix = mesh.FillMatrix;
            fill.WrapMode = mesh.WrapClamp ? GRenderer::Wrap_Clamp : GRenderer::Wrap_Repeat;
            pRenderer->FillStyleBitmap(&fill);
            break;
        }
        default:
        {
            // Both gradient kinds end here; whatever is not linear is treated as radial. Null
            // needs no message, as GradientTexture has given one.
            fill.pTexture = GradientTexture(mesh, pRenderer);
            if (!fill.pTexture)
                continue;
            // The gradient square (-16384 to 16384) onto the ramp's texels.
            bool linear = mesh.Fill == GFxFill_LinearGradient;
            float width = float(linear ? kLinearWidth : kRadialSize), height = float(linear ? 1 : kRadialSize);
            GMatrix2D toTexels;
            // For the linear ramp, x = -16384 becomes -128 + 128 = 0 and x = 16384 becomes 128 +
            // 128 = 256, the two ends of the texture.
            toTexels.M_[0][0] = width / 32768.0f;
            toTexels.M_[0][2] = width / 2.0f;
            toTexels.M_[1][1] = height / 32768.0f;
            toTexels.M_[1][2] = height / 2.0f;
            // FillMatrix applies first and takes shape coordinates to the gradient square; the
            // scale to texels follows.
            fill.TextureMatrix = toTexels.Prepend(mesh.FillMatrix);
            fill.WrapMode = GRenderer::Wrap_Clamp;
            // Textured fills carry a per-vertex alpha; our shapes have no soft edges, so it is opaque.
            m_Vertices.resize(UPInt(vertices) * sizeof(VertexCF32));
            VertexCF32* pOut = reinterpret_cast<VertexCF32*>(m_Vertices.data());
            for (int i = 0; i < vertices; ++i)
                pOut[i] = {mesh.Coords[UPInt(i) * 2], mesh.Coords[UPInt(i) * 2 + 1], 0xFFFFFFFFu, 0xFFFFFFFFu};
            pVertices = pOut;
            format = GRenderer::Vertex_XY16iCF32;
            pRenderer->FillStyleGouraud(GRenderer::GFill_1Texture, &fill);
            break;
        }
        }
        int indices = int(mesh.Indices.size());
        pRenderer->SetVertexData(pVertices, vertices, format);
        pRenderer->SetIndexData(mesh.Indices.data(), indices, GRenderer::Index_16);
        // The last argument counts triangles; the division drops one or two leftover indices.
        pRenderer->DrawIndexedTriList(0, 0, vertices, 0, indices / 3);
    }
}

// Builds the ramp on first use and caches it by the mesh's address, so the meshes must stay where
// they are while the cache lives.
GTexture* GFxMovieRoot::GradientTexture(const GFxMesh& mesh, GRenderer* pRenderer)
{
    auto found = m_Gradients.find(&mesh);
    // A texture made by another renderer is built again. A cached null counts for every renderer,
    // so a failure is neither retried nor reported on each frame.
    if (found != m_Gradients.end() && (!found->second || found->second->GetRenderer() == pRenderer))
        return found->second;
    bool linear = mesh.Fill == GFxFill_LinearGradient;
    int width = linear ? kLinearWidth : kRadialSize, height = linear ? 1 : kRadialSize;
    GPtr<GTexture> pTexture = pRenderer->CreateTexture();
    if (pTexture && pTexture->InitTexture(width, height, GImageBase::Image_ARGB_8888, 0, width, height))
    {
        GArray<UByte> texels(UPInt(width * height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float t;
                // Sampled at texel centres: the linear ramp runs from 0.5/256 to 255.5/256.
                if (linear)
                    t = (float(x) + 0.5f) / float(width);
                else
                {
                    float dx = float(x) + 0.5f - float(width) / 2.0f, dy = float(y) + 0.5f - float(height) / 2.0f;
                    // Distance from the centre over the radius of 32 texels. The corner texel is
                    // about 44.5 away, which gives 1.39, so it is limited to 1 and takes the last
                    // colour.
                    t = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / (float(width) / 2.0f));
                }
                StopColor(mesh.Stops, t * 255.0f, &texels[(UPInt(y) * UPInt(width) + UPInt(x)) * 4]);
            }
        GImageBase image;
        image.Format = GImageBase::Image_ARGB_8888;
        image.Width = UInt(width);
        image.Height = UInt(height);
        image.Pitch = UInt(width) * 4;
        // The image only points at `texels`, so the array has to stay alive until Update has
        // returned.
        image.pData = texels.data();
        image.DataSize = UInt(texels.size());
        GTexture::UpdateRect rect = {0, 0, width, height, 0, 0};
        pTexture->Update(0, 1, &rect, &image);
    }
    else
    {
        GDebug::Message(GDebug::Message_Warning, "GFxMovieView - the renderer made no gradient texture for '%s'",
                        m_pDef->GetFileURL());
        pTexture = nullptr;
    }
    // Stored on failure too, as null. The local GPtr ends with this call, so later callers depend
    // on the map's entry.
    m_Gradients[&mesh] = pTexture;
    return pTexture;
}

// Lays the shown text out as one quad per glyph, in twips from the field's top left corner, and
// draws them in a single call. Lines break only at '\n'; the field's right and bottom edges
// neither wrap nor clip.
void GFxMovieRoot::DrawText(GFxInstance* pText, const GMatrix2D& matrix, const Cxform& cxform, DrawState& state)
{
    const GFxTextField& field = m_Data.Texts[m_Data.Characters[pText->Character].Index];
    // At most one warning per text instance, whatever the cause, so only the first problem met is
    // reported.
    auto warn = [&](const char* pWhat, UInt32 code)
    {
        if (!pText->TextWarned)
            GDebug::Message(GDebug::Message_Warning,
                            "GFxMovieView - text field '%s' of '%s' draws nothing of U+%04X: font '%s' %s",
                            pText->Name.c_str(), m_pDef->GetFileURL(), code, field.Font.c_str(), pWhat);
        pText->TextWarned = true;
    };
    GArray<UInt32> codes = GFxDecodeUtf8(pText->Shown.c_str());
    if (codes.empty())
        return;
    // Fonts are found when drawn, so fonts added to the library after the load are used.
    GFxFont font;
    if (!FindFont(field.Font.c_str(), &font) || !font.pData)
        return warn("is missing", codes[0]);
    GTexture* pTexture = font.pAtlas ? font.pAtlas->GetTexture(state.pRenderer) : nullptr;
    float atlasWidth = font.pAtlas ? float(font.pAtlas->GetWidth()) : 0.0f;
    float atlasHeight = font.pAtlas ? float(font.pAtlas->GetHeight()) : 0.0f;
    // Both sizes are divided by below, so an empty atlas has to stop here.
    if (!pTexture || !(atlasWidth > 0.0f && atlasHeight > 0.0f))
        return warn("has no atlas texture", codes[0]);
    // Twips per atlas texel: a Size of 240 with a font Height of 24 gives 10, so a glyph 12 texels
    // wide takes 120 twips, or 6 pixels. A Height of 0 counts as 1 to avoid dividing by 0.
    float scale = float(field.Size) / float(std::max<UInt16>(font.pData->Height, 1));
    GArray<GRenderer::BitmapDesc> glyphs;
    float x = float(field.Left), y = float(field.Top);
    for (UInt32 code : codes)
    {
        if (code == '\n')
        {
            x = float(field.Left);
            y += float(field.Size);
            continue;
        }
        const GFxGlyph* pGlyph = nullptr;
        // The search does not stop at a match, so the last of several glyphs with the same code is
        // used.
        for (const GFxGlyph& glyph : font.pData->Glyphs)
            if (glyph.Code == code)
                pGlyph = &glyph;
        if (!pGlyph)
        {
            // A missing glyph leaves no gap: x stays put and the next glyph takes its place.
            warn("lacks the glyph", code);
            continue;
        }
        // A glyph of no width, as a space may be, adds no quad but still advances x.
        if (pGlyph->Width)
        {
            GRenderer::BitmapDesc desc;
            desc.Coords = {x, y, x + float(pGlyph->Width) * scale, y + float(pGlyph->Height) * scale};
            // Texture coordinates are fractions of the atlas: X = 64 in an atlas 256 wide gives
            // 0.25.
            desc.TextureCoords = {float(pGlyph->X) / atlasWidth, float(pGlyph->Y) / atlasHeight,
                                  float(pGlyph->X + pGlyph->Width) / atlasWidth,
                                  float(pGlyph->Y + pGlyph->Height) / atlasHeight};
            desc.Color = GColor(0xFFFFFFFFu);
            glyphs.push_back(desc);
        }
        x += float(pGlyph->Advance) * scale;
    }
    if (glyphs.empty())
        return;
    // The atlas is white; the text's colour applies first, then the placements'.
    GColor textColor(field.Color);
    Cxform tint;
    // Column 0 holds the multipliers, so a channel of 255 leaves the white glyph at full strength
    // and 51 brings it to 0.2.
    tint.M_[Cxform::R][0] = float(textColor.GetRed()) / 255.0f;
    tint.M_[Cxform::G][0] = float(textColor.GetGreen()) / 255.0f;
    tint.M_[Cxform::B][0] = float(textColor.GetBlue()) / 255.0f;
    tint.M_[Cxform::A][0] = float(textColor.GetAlpha()) / 255.0f;
    Cxform color = cxform;
    color.Concatenate(tint);
    GMatrix2D pixels = PixelMatrix(matrix);
    state.pRenderer->SetMatrix(pixels);
    state.pRenderer->SetCxform(color);
    int count = int(glyphs.size());
    state.pRenderer->DrawBitmaps(glyphs.data(), count, 0, count, pTexture, pixels);
}

// Turns viewport pixels into twips on the stage. With a 1280 wide stage stretched over a 1920 wide
// viewport at Left 0, x = 960 becomes pixel 640 and so 12800 twips.
void GFxMovieRoot::ToMovie(float x, float y, float* pX, float* pY) const
{
    GRectF rect = GetVisibleFrameRect();
    // An empty viewport counts as one pixel, so the divisions below cannot be by 0.
    float width = float(std::max(m_Viewport.Width, 1)), height = float(std::max(m_Viewport.Height, 1));
    *pX = (rect.Left + (x - float(m_Viewport.Left)) * (rect.Right - rect.Left) / width) * 20.0f;
    *pY = (rect.Top + (y - float(m_Viewport.Top)) * (rect.Bottom - rect.Top) / height) * 20.0f;
}

// Takes the point back into the instance's own coordinates, so its geometry is tested as stored.
// `matrix` must already include the instance's own placement.
bool GFxMovieRoot::HitLeaf(GFxInstance* pInstance, const GMatrix2D& matrix, float x, float y, HitTestType type)
{
    GMatrix2D inverse;
    // An instance scaled to nothing has no inverse and covers no area, so it is never hit.
    if (!Invert(matrix, &inverse))
        return false;
    inverse.Transform(&x, &y);
    const GFxCharacter& c = m_Data.Characters[pInstance->Character];
    if (pInstance->Kind == GFxCharacter_Text)
    {
        // The whole box counts, also where no glyph is drawn, and for each hit test type.
        const GFxTextField& field = m_Data.Texts[c.Index];
        return x >= field.Left && x <= field.Right && y >= field.Top && y <= field.Bottom;
    }
    if (pInstance->Kind == GFxCharacter_Video)
    {
        const GFxVideoItem& video = m_Data.Videos[c.Index];
        // The video's size is in pixels and the point in twips: a width of 320 reaches to 6400.
        return x >= 0.0f && y >= 0.0f && x <= float(video.Width) * 20.0f && y <= float(video.Height) * 20.0f;
    }
    if (pInstance->Kind != GFxCharacter_Shape)
        return false;
    const GFxShape& shape = m_Data.Shapes[c.Index];
    if (type == HitTest_Bounds)
    {
        // Until a vertex has been seen the limits mean nothing; starting them at 0 would stretch
        // the box to the origin. Outline points count as well. The box lies in the shape's own
        // coordinates, so it turns with the instance.
        bool any = false;
        float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
        for (const GFxMesh& mesh : shape.Meshes)
            for (UPInt i = 0; i + 1 < mesh.Coords.size(); i += 2)
            {
                float px = mesh.Coords[i], py = mesh.Coords[i + 1];
                minX = any ? std::min(minX, px) : px;
                maxX = any ? std::max(maxX, px) : px;
                minY = any ? std::min(minY, py) : py;
                maxY = any ? std::max(maxY, py) : py;
                any = true;
            }
        return any && x >= minX && x <= maxX && y >= minY && y <= maxY;
    }
    for (const GFxMesh& mesh : shape.Meshes)
    {
        // Lines enclose no triangles to test, so a shape made only of outlines can be hit by its
        // bounds alone.
        if (mesh.Kind != GFxMesh_Triangles)
            continue;
        for (UPInt i = 0; i + 2 < mesh.Indices.size(); i += 3)
            if (InTriangle(mesh.Coords.data(), mesh.Indices[i], mesh.Indices[i + 1], mesh.Indices[i + 2], x, y))
                return true;
    }
    return false;
}

GFxInstance* GFxMovieRoot::HitInstance(GFxInstance* pParent, const GMatrix2D& matrix, float x, float y,
                                       HitTestType type, bool buttonsOnly)
{
    // Runs from last to first, the reverse of drawing, so the topmost instance wins.
    for (UPInt i = pParent->Children.size(); i-- > 0;)
    {
        GFxInstance* pChild = pParent->Children[i].get();
        // Masks are not hit, and only what a button shows now.
        if (pChild->MaskDepth || !(pChild->States & pParent->ButtonState))
            continue;
        GMatrix2D world = matrix;
        world.Prepend(pChild->Matrix);
        if (pChild->pButton)
        {
            // A button is returned as a whole, not the part of it that was hit. When only buttons
            // are sought its hit area decides; otherwise what it shows now does.
            if (buttonsOnly ? HitArea(pChild, world, x, y) : HitInstance(pChild, world, x, y, type, false) != nullptr)
                return pChild;
        }
        else if (pChild->pSprite)
        {
            // A sprite passes on the instance found inside it. A miss does not end the search:
            // siblings further down are still tried.
            if (GFxInstance* pHit = HitInstance(pChild, world, x, y, type, buttonsOnly))
                return pHit;
        }
        else if (!buttonsOnly && HitLeaf(pChild, world, x, y, type))
            return pChild;
    }
    return nullptr;
}

bool GFxMovieRoot::HitArea(GFxInstance* pButton, const GMatrix2D& matrix, float x, float y)
{
    // A button's hit area is its records of the hit state, whatever it shows.
    for (auto& pChild : pButton->Children)
    {
        if (!(pChild->States & GFxButton_Hit))
            continue;
        GMatrix2D world = matrix;
        world.Prepend(pChild->Matrix);
        // A container has no geometry for HitLeaf to test, so its children are searched; `false`
        // lets plain shapes count, not just buttons.
        if (pChild->pSprite || pChild->pButton
                ? HitInstance(pChild.get(), world, x, y, HitTest_Shapes, false) != nullptr
                : HitLeaf(pChild.get(), world, x, y, HitTest_Shapes))
            return true;
    }
    return false;
}

bool GFxMovieRoot::HitTest(float x, float y, HitTestType type)
{
    // Before the first frame nothing is on the stage to be hit.
    if (m_pRoot->Frame < 0)
        return false;
    float movieX, movieY;
    ToMovie(x, y, &movieX, &movieY);
    return HitInstance(m_pRoot.get(), GMatrix2D(), movieX, movieY, type, type == HitTest_ButtonEvents) != nullptr;
}

// Runs each handler of the event in list order and tells whether there was one. `key` matters for
// key events only.
bool GFxMovieRoot::RunHandlers(const GArray<GFxHandler>& handlers, GFxHandlerEvent event, UInt key, UInt32 thisId)
{
    bool ran = false;
    // Relies on the key events being numbered up to GFxEvent_KeyUp and the rest after it; for the
    // later ones the key is not compared.
    for (const GFxHandler& handler : handlers)
        if (handler.Event == event && (event > GFxEvent_KeyUp || handler.Key == key))
        {
            Context context;
            context.ThisId = thisId;
            RunActions(handler.Actions, context);
            ran = true;
        }
    // Queued actions run once, after all the matching handlers, so no handler sees the queue's
    // effects from an earlier one in this list.
    if (ran)
        RunQueue();
    return ran;
}

// Moves the hover to the button under the point and runs the roll-out before the roll-over. True
// when the hover changed, even if no handler ran.
bool GFxMovieRoot::UpdateHover(float x, float y)
{
    float movieX, movieY;
    ToMovie(x, y, &movieX, &movieY);
    GFxInstance* pButton = HitInstance(m_pRoot.get(), GMatrix2D(), movieX, movieY, HitTest_ButtonEvents, true);
    UInt32 id = pButton ? pButton->Id : 0;
    if (id == m_HoverButton)
        return false;
    UInt32 old = m_HoverButton;
    // Set before the handlers run, so their actions already find the new hover in place.
    m_HoverButton = id;
    // Looked up by id, because the old button may have left the stage since the last event; then
    // there is no roll-out to run.
    if (GFxInstance* pOld = Find(old))
    {
        pOld->ButtonState = GFxButton_Up;
        RunHandlers(pOld->pButton->Handlers, GFxEvent_RollOut, 0, pOld->pParent->Id);
    }
    // The roll-out's actions may have removed the new button.
    if (GFxInstance* pNew = Find(id))
    {
        // Dragging back onto a button that is still held shows it pressed again, not merely
        // hovered.
        pNew->ButtonState = m_PressedButton == id ? GFxButton_Down : GFxButton_Over;
        RunHandlers(pNew->pButton->Handlers, GFxEvent_RollOver, 0, pNew->pParent->Id);
    }
    return true;
}

GFxMovieView::HE_ReturnValueType GFxMovieRoot::HandleEvent(const GFxEvent& event)
{
    if (m_pRoot->Frame < 0)
        return HE_NotHandled;
    bool handled = false;
    try
    {
        switch (event.Type)
        {
        case GFxEvent::KeyDown:
        case GFxEvent::KeyUp:
        {
            const GFxKeyEvent& key = static_cast<const GFxKeyEvent&>(event);
            // Key handlers belong to the movie and run with the root as their `this`; the key goes
            // to them whatever button is hovered.
            handled = RunHandlers(m_Data.Handlers, event.Type == GFxEvent::KeyDown ? GFxEvent_KeyDown : GFxEvent_KeyUp,
                                  key.KeyCode, m_pRoot->Id);
            break;
        }
        case GFxEvent::MouseMove:
        case GFxEvent::MouseDown:
        case GFxEvent::MouseUp:
        {
            // Without a cursor even the movie's own mouse handlers stay silent, and hover and
            // press keep their state.
            if (!m_CursorCount)
                return HE_NotHandled;
            const GFxMouseEvent& mouse = static_cast<const GFxMouseEvent&>(event);
            // Refreshed before the press or release is looked at, so a click with no move before
            // it still finds the button under the point.
            handled = UpdateHover(mouse.x, mouse.y);
            if (event.Type == GFxEvent::MouseDown && mouse.Button == 0)
                if (GFxInstance* pButton = Find(m_HoverButton))
                {
                    // Only the id is kept: the press handler may remove the button, and the
                    // release then finds nothing.
                    m_PressedButton = pButton->Id;
                    pButton->ButtonState = GFxButton_Down;
                    handled |= RunHandlers(pButton->pButton->Handlers, GFxEvent_Press, 0, pButton->pParent->Id);
                }
            if (event.Type == GFxEvent::MouseUp && mouse.Button == 0)
            {
                UInt32 pressed = m_PressedButton;
                // Cleared before the release handler runs, so its actions no longer see a held
                // button.
                m_PressedButton = 0;
                if (GFxInstance* pButton = Find(pressed))
                {
                    // Press on A, drag to B and let go: A returns to its up state and its release
                    // handler does not run, nor does B's.
                    bool over = pressed == m_HoverButton;
                    pButton->ButtonState = over ? GFxButton_Over : GFxButton_Up;
                    // Letting go of a held button counts as handled, even away from it or with no
                    // handler.
                    handled = true;
                    if (over)
                        RunHandlers(pButton->pButton->Handlers, GFxEvent_Release, 0, pButton->pParent->Id);
                }
            }
            GFxHandlerEvent movieEvent = event.Type == GFxEvent::MouseMove   ? GFxEvent_MouseMove
                                         : event.Type == GFxEvent::MouseDown ? GFxEvent_MouseDown
                                                                             : GFxEvent_MouseUp;
            // The movie's handlers come after the button's and run whether or not a button was
            // hit; `|=` keeps an earlier true without skipping the call.
            handled |= RunHandlers(m_Data.Handlers, movieEvent, 0, m_pRoot->Id);
            break;
        }
        // Wheel events and events of no type end here as not handled.
        default:
            break;
        }
    }
    catch (const std::bad_alloc&)
    {
        GDebug::Message(GDebug::Message_Error, "GFxMovieView::HandleEvent - out of kit memory in '%s'",
                        m_pDef->GetFileURL());
    }
    // After running out of memory this still reports what had been handled before the failure.
    return handled ? HE_Handled : HE_NotHandled;
}
