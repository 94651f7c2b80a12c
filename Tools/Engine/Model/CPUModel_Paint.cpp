// The brush rasteriser of the CPU model: triangles carried into brush space, clipped to the brush
// square, scan-converted in texture space and blended into the texels, then seam repair. All working
// storage is the shared statics, so a stamp allocates nothing.
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Model/CPUModel.h"
#include "Tools/Engine/Model/TextureAsset.h"

#include <algorithm>
#include <cmath>

namespace
{
enum : int
{
    Clip_YAbove = 0x1,
    Clip_YBelow = 0x2,
    Clip_XLeft = 0x4,
    Clip_XRight = 0x8,
    Clip_ZNear = 0x10,
    Clip_ZFar = 0x20,
};

/// Below this a texel is only marked as touched: it would not change a 5-bit channel.
const float kMinimumAlpha = 1.0f / 31.0f;

// Tells which sides of the brush square a point lies beyond; (1.5, -2) gives 0x8 | 0x2 = 0xA.
// Exactly -1 or 1 counts as inside, which lets corners placed on a plane pass it. Depth sets no
// bit, as ClipTriangle tests z separately.
int ClipCode(const Vector3D& p)
{
    int code = 0;
    if (p.x < -1.0f)
        code |= Clip_XLeft;
    if (p.x > 1.0f)
        code |= Clip_XRight;
    if (p.y < -1.0f)
        code |= Clip_YBelow;
    if (p.y > 1.0f)
        code |= Clip_YAbove;
    return code;
}

// One side of the brush square. The bit has to be the one ClipCode sets for the same axis and
// value, because corners are sorted by the bit and cut at the value.
struct ClipPlane
{
    int bit;
    /// 0 for x, 1 for y.
    int axis;
    float value;
};

float Axis(const Vector3D& p, int axis)
{
    return axis == 0 ? p.x : p.y;
}

/// The point where the edge from the outside corner to the inside one meets the plane.
ClipVertex Intersect(const ClipVertex& outside, const ClipVertex& inside, const ClipPlane& plane)
{
    // The corners lie on different sides of the plane, so the divisor can't be zero. For the plane
    // x = -1, going from x = -3 to x = 1 gives s = 2 / 4 = 0.5.
    float from = Axis(outside.position, plane.axis);
    float s = (plane.value - from) / (Axis(inside.position, plane.axis) - from);
    ClipVertex v;
    v.position = outside.position + (inside.position - outside.position) * s;
    // Exactly on the plane, so rounding cannot leave it a hair outside for the later planes.
    if (plane.axis == 0)
        v.position.x = plane.value;
    else
        v.position.y = plane.value;
    v.normal = outside.normal + (inside.normal - outside.normal) * s;
    v.uv = outside.uv + (inside.uv - outside.uv) * s;
    // The new corner may still lie beyond another plane, so its code is worked out afresh for the
    // passes that follow.
    v.code = ClipCode(v.position);
    return v;
}

// Splits 0xAARRGGBB into floats from 0 to 1: 0x80FF0000 gives alpha 128/255, about 0.5, with full
// red and no green or blue.
void TintChannels(u32 tint, float* pAlpha, float* pRed, float* pGreen, float* pBlue)
{
    *pAlpha = static_cast<float>((tint >> 24) & 0xFF) / 255.0f;
    *pRed = static_cast<float>((tint >> 16) & 0xFF) / 255.0f;
    *pGreen = static_cast<float>((tint >> 8) & 0xFF) / 255.0f;
    *pBlue = static_cast<float>(tint & 0xFF) / 255.0f;
}

/// tint × alpha + texel × (1 − alpha), through the texture's own read and write.
void Blend(TextureAsset* pTexture, int x, int y, float alpha, float red, float green, float blue)
{
    // The texel's own alpha is read but takes no part in the mix. With alpha 0.25, a red of 1 over
    // a texel red of 0.2 gives 0.25 + 0.15 = 0.4.
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    pTexture->Read(x, y, &r, &g, &b, &a);
    float keep = 1.0f - alpha;
    pTexture->Write(x, y, red * alpha + r * keep, green * alpha + g * keep, blue * alpha + b * keep);
}

// When low is above high, low wins. FixSeams meets this on textures under five texels wide or
// high, and its loops carry an extra bound for it.
int ClampInt(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}
} // namespace

// Corners of back-facing triangles are skipped and keep what an earlier stamp left in pOut, so
// readers must check the flag first. Without a flag array every triangle is transformed.
template <typename Transform>
void CPUModel::TransformFrontFacing(const Vector3D* pIn, Vector3D* pOut, Transform transform)
{
    if (!pIn || !pOut)
        return;
    for (int t = 0; t < m_NumTriangles; ++t)
    {
        if (m_pBackfacing && m_pBackfacing[t])
            continue;
        for (int c = 3 * t; c < 3 * t + 3; ++c)
            pOut[c] = transform(pIn[c]);
    }
}

bool CPUModel::CanPaint(const TextureAsset* pTexture)
{
    if (!pTexture || !pTexture->GetData() || !pTexture->GetCopyOfTexture(3))
        return false;
    // The edge tables have one entry a row and the touch buffer and coverage map one byte a texel:
    // a bigger texture would index them out of range.
    u32 texels = static_cast<u32>(pTexture->GetWidth()) * pTexture->GetHeight();
    bool fits = pTexture->GetHeight() <= MAX_SCAN_CONVERT_HEIGHT && texels <= TextureAsset::TouchBufferSize;
    VQASSERT(fits, "Texture '%s' (%u x %u) is too big to paint", pTexture->GetName(), pTexture->GetWidth(),
             pTexture->GetHeight());
    // A texture with no texels is refused quietly, without the assert.
    return fits && texels > 0;
}

void CPUModel::FlagBackfacingTriangles(const Matrix3D& brush)
{
    VQASSERT(m_pBackfacing, "Calling FlagBackfacingTriangles on a CPUModel with no backfacing array!");
    VQASSERT(m_pTriangleNormals, "Calling FlagBackfacingTriangles on a CPUModel with no triangle normals!");
    if (!m_pBackfacing || !m_pTriangleNormals)
        return;
    // Uses the model-space normals, so it needs no transformed data and must run before the
    // transforms that read its flags. A degenerate triangle has a zero normal and a dot product of
    // 0, so it is flagged too and drops out of the stamp.
    for (int t = 0; t < m_NumTriangles; ++t)
        m_pBackfacing[t] = Vector3D::DotProduct(brush.z, m_pTriangleNormals[t]) >= 0.0f ? 1 : 0;
}

void CPUModel::TransformVertexPositions(const Matrix3D& toBrush)
{
    VQASSERT(m_pVertexPositions && m_pVertexPositions_2,
             "Calling TransformVertexPositions on a CPUModel with no vertex positions 2!");
    TransformFrontFacing(m_pVertexPositions, m_pVertexPositions_2,
                         [&toBrush](const Vector3D& p) { return toBrush.Transform(p); });
}

void CPUModel::TransformVertexNormals(const Matrix3D& toBrush)
{
    VQASSERT(m_pVertexNormals && m_pVertexNormals_2,
             "Calling TransformVertexNormals on a CPUModel with no vertex normals 2!");
    TransformFrontFacing(m_pVertexNormals, m_pVertexNormals_2,
                         [&toBrush](const Vector3D& n) { return toBrush.Rotate(n); });
}

// Cuts the triangle against the sides of the brush square one at a time, each pass taking the
// polygon the last one left. The transformed arrays must be up to date for this stamp. The result
// stays in the shared buffer for ScanConvertEdges and is lost at the next call.
int CPUModel::ClipTriangle(int triangleIndex)
{
    VQASSERT(m_pVertexPositions_2, "Calling ClipTriangle on a CPUModel with no vertex positions 2!");
    VQASSERT(m_pVertexNormals_2, "Calling ClipTriangle on a CPUModel with no vertex normals 2!");
    VQASSERT(m_pVertexUVs, "Calling ClipTriangle on a CPUModel with no texture coordinates!");
    VQASSERT(m_pBackfacing, "Calling ClipTriangle on a CPUModel with no backfacing array!");
    // Cleared before any test, so a rejected triangle leaves no polygon behind for
    // ScanConvertEdges to pick up.
    m_ClipCount = 0;
    if (!m_pVertexPositions_2 || !m_pVertexNormals_2 || !m_pVertexUVs || !m_pBackfacing)
        return 0;
    bool inRange = triangleIndex >= 0 && triangleIndex < m_NumTriangles;
    VQASSERT(inRange, "Triangle index is out of range!");
    if (!inRange || m_pBackfacing[triangleIndex])
        return 0;

    ClipVertex* pIn = m_ClipVertices;
    ClipVertex* pOut = m_ClipVertices + MAX_CLIP_VERTICES;
    int allNear = 1, allFar = 1;
    int anyOutside = 0, allOutside = ~0;
    for (int c = 0; c < 3; ++c)
    {
        ClipVertex& v = pIn[c];
        int corner = 3 * triangleIndex + c;
        v.position = m_pVertexPositions_2[corner];
        v.normal = m_pVertexNormals_2[corner];
        v.uv = m_pVertexUVs[corner];
        v.code = ClipCode(v.position);
        allNear &= v.position.z < -1.0f;
        allFar &= v.position.z > 1.0f;
        anyOutside |= v.code;
        // A bit that survives in all three codes means the whole triangle lies beyond that side.
        // Corners beyond different sides prove nothing, as the middle may still cross the square.
        allOutside &= v.code;
    }
    // Depth only rejects: the fade towards the box's faces takes care of the rest.
    if (allNear || allFar || allOutside)
        return 0;

    static const ClipPlane kPlanes[] = {
        {Clip_XLeft, 0, -1.0f}, {Clip_YAbove, 1, 1.0f}, {Clip_XRight, 0, 1.0f}, {Clip_YBelow, 1, -1.0f}};
    int count = 3;
    int inBuffer = 0;
    for (const ClipPlane& plane : kPlanes)
    {
        // Cutting never moves a corner outward, so a side that no original corner was beyond can
        // be skipped for the whole polygon.
        if (!(anyOutside & plane.bit))
            continue;
        int emitted = 0;
        // Collects the outside bits common to all corners kept in this pass. If one is left, the
        // remaining polygon lies wholly beyond another side and can be dropped early.
        int shared = ~0;
        auto emit = [&](const ClipVertex& v)
        {
            // A convex polygon gains at most one corner a plane, so seven always suffice; the guard
            // only keeps rounding from writing past the buffer.
            if (emitted < MAX_CLIP_VERTICES)
            {
                pOut[emitted++] = v;
                shared &= v.code;
            }
        };
        for (int i = 0; i < count; ++i)
        {
            const ClipVertex& v = pIn[i];
            const ClipVertex& previous = pIn[(i + count - 1) % count];
            const ClipVertex& next = pIn[(i + 1) % count];
            if (!(v.code & plane.bit))
            {
                emit(v);
                continue;
            }
            // An outside corner gives way to the crossings on its two edges, the previous side
            // first, which keeps the corners in order. One corner beyond x = 1 turns a triangle
            // into four corners; a corner whose neighbours are both outside just disappears.
            if (!(previous.code & plane.bit))
                emit(Intersect(v, previous, plane));
            if (!(next.code & plane.bit))
                emit(Intersect(v, next, plane));
        }
        count = emitted;
        std::swap(pIn, pOut);
        // Follows the swap of the two pointers, so that it names the half now holding the polygon:
        // 0 after an even number of cuts, 1 after an odd number.
        inBuffer ^= 1;
        if (count < 3 || shared)
            return 0;
    }
    m_ClipIndex = inBuffer;
    m_ClipCount = count;
    // A convex polygon splits into a fan around its first corner, so five corners make three
    // triangles.
    return count - 2;
}

// Fills one side's table for the rows from a down to b and widens both the row range and the seam
// box. A side with a bend takes two calls, from top to bottom, sharing pContinuing: the first
// starts at the row above its corner, the second at the next whole row, so it doesn't overwrite
// the first. With the bend at 5.4, the first ends at row 5 and the second starts at row 6.
void CPUModel::ScanConvertEdge(const ClipVertex& a, const ClipVertex& b, bool leftSide, bool* pContinuing,
                               float lastColumn, float lastRow)
{
    float ya = a.uv.y * lastRow;
    float yb = b.uv.y * lastRow;
    // Both lie in [0, lastRow] (the corners were checked), so the row numbers convert safely.
    int first = static_cast<int>(*pContinuing ? std::ceil(ya) : std::floor(ya));
    int last = static_cast<int>(std::floor(yb));
    // Flat edges and continuing pieces that reach no new row write nothing. Clearing the flag
    // makes a following piece start its side afresh, which a flat top needs.
    if (first > last || ya >= yb)
    {
        *pContinuing = false;
        return;
    }
    *pContinuing = true;
    m_ClipEdgesTop = std::min(m_ClipEdgesTop, first);
    m_ClipEdgesBottom = std::max(m_ClipEdgesBottom, last);
    // Unlike the row range, which restarts with each fan triangle, the seam box keeps growing
    // until FixSeams empties it.
    m_SeamEdgesTop = std::min(m_SeamEdgesTop, first);
    m_SeamEdgesBottom = std::max(m_SeamEdgesBottom, last);
    float xa = a.uv.x * lastColumn;
    float xb = b.uv.x * lastColumn;
    if (leftSide)
        m_SeamEdgesLeft = std::min(m_SeamEdgesLeft, static_cast<int>(std::floor(std::min(xa, xb))));
    else
        m_SeamEdgesRight = std::max(m_SeamEdgesRight, static_cast<int>(std::ceil(std::max(xa, xb))));

    ClipEdge* pEdges = m_pClipEdges[leftSide ? 0 : 1];
    float span = 1.0f / (yb - ya);
    for (int y = first; y <= last; ++y)
    {
        // The first row may lie above the edge's start: held to the edge rather than extrapolated,
        // which for an edge that spans less than a row would throw the row's ends far outside the
        // triangle and smear paint along it.
        float s = std::max(0.0f, std::min((static_cast<float>(y) - ya) * span, 1.0f));
        // For rows 2.5 to 4.5 and columns 10 to 14, rows 2, 3 and 4 get s = 0, 0.25 and 0.75, so
        // columns 10, 11 and 13.
        ClipEdge& edge = pEdges[y];
        edge.position = a.position + (b.position - a.position) * s;
        edge.normal = a.normal.z + (b.normal.z - a.normal.z) * s;
        // Holds a column in texels, not a coordinate from 0 to 1.
        edge.uv = xa + (xb - xa) * s;
    }
}

bool CPUModel::ScanConvertEdges(int triangleIndex, const TextureAsset* pTexture)
{
    VQASSERT(triangleIndex < MAX_CLIP_VERTICES, "Trying to call ScanConvertEdges with a bad triangle index!");
    // The range is emptied before any check, so after a failure RasterizeTriangle finds no rows
    // and can't reuse those of the previous triangle.
    m_ClipEdgesTop = MAX_SCAN_CONVERT_HEIGHT;
    m_ClipEdgesBottom = 0;
    if (triangleIndex < 0 || triangleIndex + 2 >= m_ClipCount || !pTexture || !m_pClipEdges[0] || !m_pClipEdges[1])
        return false;
    VQASSERT(pTexture->GetHeight() <= MAX_SCAN_CONVERT_HEIGHT,
             "Trying to call ScanConvertEdges with too big of a texture size!");
    if (!CanPaint(pTexture))
        return false;

    // Fan triangle i uses corners 0, i + 1 and i + 2 of the polygon in the half ClipTriangle
    // chose.
    const ClipVertex* pPolygon = m_ClipVertices + m_ClipIndex * MAX_CLIP_VERTICES;
    const ClipVertex* c0 = &pPolygon[0];
    const ClipVertex* c1 = &pPolygon[triangleIndex + 1];
    const ClipVertex* c2 = &pPolygon[triangleIndex + 2];
    // Rows come from the corners' texture coordinates: outside [0, 1] they would leave the tables.
    for (const ClipVertex* c : {c0, c1, c2})
    {
        bool inside = c->uv.x >= 0.0f && c->uv.x <= 1.0f && c->uv.y >= 0.0f && c->uv.y <= 1.0f;
        VQASSERT(inside, "UV coordinates outside of [0.0, 1.0] range!");
        if (!inside)
            return false;
    }
    // Puts the corner with the smallest row in c0, since ScanConvertEdge only walks downward.
    if (c1->uv.y < c0->uv.y)
        std::swap(c0, c1);
    if (c2->uv.y < c0->uv.y)
        std::swap(c0, c2);
    Vector2D e1 = c1->uv - c0->uv;
    Vector2D e2 = c2->uv - c0->uv;
    // Makes c1 the left corner and c2 the right one, whatever the winding in the texture, so
    // mirrored UVs work as well. With e1 = (1, 1) and e2 = (-1, 1) the value is -2 and they swap.
    if (e2.x * e1.y - e2.y * e1.x < 0.0f)
        std::swap(c1, c2);

    // A coordinate of 1 maps to the last texel rather than one past it: with 256 columns, u = 1
    // gives 255.
    float lastColumn = static_cast<float>(pTexture->GetWidth() - 1);
    float lastRow = static_cast<float>(pTexture->GetHeight() - 1);
    bool left = false, right = false;
    // The side whose corner comes first has the bend and needs two pieces. At equal height the
    // right side's second piece is flat and writes nothing.
    if (c1->uv.y < c2->uv.y)
    {
        ScanConvertEdge(*c0, *c1, true, &left, lastColumn, lastRow);
        ScanConvertEdge(*c1, *c2, true, &left, lastColumn, lastRow);
        ScanConvertEdge(*c0, *c2, false, &right, lastColumn, lastRow);
    }
    else
    {
        ScanConvertEdge(*c0, *c1, true, &left, lastColumn, lastRow);
        ScanConvertEdge(*c0, *c2, false, &right, lastColumn, lastRow);
        ScanConvertEdge(*c2, *c1, false, &right, lastColumn, lastRow);
    }
    return m_ClipEdgesTop <= m_ClipEdgesBottom;
}

// Walks the rows left by ScanConvertEdges, which must have run for this same texture. Position and
// normal are blended between the two edges to find the brush texel and the strength at each texel.
// Only the brush's alpha is used; the colour comes from the tint.
void CPUModel::RasterizeTriangle(TextureAsset* pTexture, const TextureAsset* pBrush, u32 tint, bool fade)
{
    if (m_ClipEdgesTop > m_ClipEdgesBottom || !pBrush || !CanPaint(pTexture))
        return;
    const int width = pTexture->GetWidth();
    const int textureHeight = pTexture->GetHeight();
    const float brushRight = static_cast<float>(pBrush->GetWidth() - 1);
    const float brushBottom = static_cast<float>(pBrush->GetHeight() - 1);
    u8* pCoverage = pTexture->GetCopyOfTexture(3);
    float tintAlpha, red, green, blue;
    TintChannels(tint, &tintAlpha, &red, &green, &blue);

    for (int yi = m_ClipEdgesTop; yi <= m_ClipEdgesBottom; ++yi)
    {
        VQASSERT(yi >= 0 && yi < textureHeight, "yi is out of range!");
        if (yi < 0 || yi >= textureHeight)
            continue;
        const ClipEdge& l = m_pClipEdges[0][yi];
        const ClipEdge& r = m_pClipEdges[1][yi];
        float span = r.uv - l.uv;
        // Written as a negation so that a NaN width is skipped along with empty and reversed rows.
        if (!(span > 0.0f))
            continue;
        // Clamped while still floats: converting an out-of-range float is undefined.
        float lastColumn = static_cast<float>(width - 1);
        // Rounded outward to take in partly covered texels: edges at 10.3 and 12.6 paint columns
        // 10 to 13. The fraction f is clamped below, so the outer ones use the edge values.
        int first = static_cast<int>(std::max(0.0f, std::min(std::floor(l.uv), lastColumn)));
        int last = static_cast<int>(std::max(0.0f, std::min(std::ceil(r.uv), lastColumn)));
        for (int x = first; x <= last; ++x)
        {
            float f = std::max(0.0f, std::min((static_cast<float>(x) - l.uv) / span, 1.0f));
            Vector3D position = l.position + (r.position - l.position) * f;
            float normalZ = l.normal + (r.normal - l.normal) * f;

            // Brush space runs from -1 to 1 with y upward, while brush rows run downward, hence
            // the minus for y. On a brush 64 texels wide, x = 0 gives 31.5, so column 31.
            float bx = (0.5f + 0.5f * position.x) * brushRight;
            float by = (0.5f - 0.5f * position.y) * brushBottom;
            // Truncation toward zero lands inside the brush exactly when -1 < b < size.
            if (!(bx > -1.0f && bx < brushRight + 1.0f && by > -1.0f && by < brushBottom + 1.0f))
                continue;
            float br = 0.0f, bg = 0.0f, bb = 0.0f, brushAlpha = 0.0f;
            pBrush->Read(static_cast<int>(bx), static_cast<int>(by), &br, &bg, &bb, &brushAlpha);
            float alpha = brushAlpha * tintAlpha;

            // Full strength up to a depth of 0.75, falling to zero at 1: z = 0.875 halves the
            // alpha. Beyond 1 the alpha turns negative and ends up below the minimum.
            if (position.z > 0.75f)
                alpha *= 1.0f - 4.0f * (position.z - 0.75f);
            else if (position.z < -0.75f)
                alpha *= 1.0f + 4.0f * (position.z + 0.75f);
            // In brush space a surface facing the brush has a normal z of -1. The fade goes from 1
            // at -0.9 through 0.5 at -0.8 to 0 at -0.7. Beyond that the factor is negative, so the
            // test on alpha matters: a negative alpha from the depth fade times a negative factor
            // would come out as paint.
            if (fade && alpha >= kMinimumAlpha && normalZ > -0.9f)
                alpha *= (normalZ + 0.7f) / -0.2f;

            unsigned int i = static_cast<unsigned int>(x + yi * width);
            // Neighbouring triangles overlap along their edges, so a texel already flagged is left
            // alone rather than blended twice. The first triangle to reach it decides, even if its
            // alpha is too weak to paint; texels off the brush were skipped earlier and stay open.
            if (TextureAsset::CheckTouchBuffer(i))
                continue;
            TextureAsset::FlagTouchBuffer(i);

            if (alpha < kMinimumAlpha)
            {
                // A coverage of 1 keeps FixSeams from painting this texel, yet is too low to count
                // as a painted neighbour.
                pCoverage[i] = 1;
                continue;
            }
            if (alpha >= 1.0f)
            {
                pCoverage[i] = 0xFF;
                pTexture->Write(x, yi, red, green, blue);
                continue;
            }
            // The weakest alpha that gets here, 1/31, is stored as 8, which is the lowest coverage
            // FixSeams takes as painted.
            pCoverage[i] = static_cast<u8>(255.0f * alpha);
            Blend(pTexture, x, yi, alpha, red, green, blue);
        }
    }
}

void CPUModel::FixSeams(TextureAsset* pTexture, u32 tint)
{
    // The box is copied and emptied before the early return, so the next texture starts with an
    // empty one whatever happens here.
    const int seamTop = m_SeamEdgesTop, seamLeft = m_SeamEdgesLeft;
    const int seamBottom = m_SeamEdgesBottom, seamRight = m_SeamEdgesRight;
    m_SeamEdgesTop = MAX_SCAN_CONVERT_HEIGHT;
    m_SeamEdgesLeft = MAX_SCAN_CONVERT_HEIGHT;
    m_SeamEdgesBottom = 0;
    m_SeamEdgesRight = 0;
    if (seamTop > seamBottom || seamLeft > seamRight || !CanPaint(pTexture))
        return;
    const int width = pTexture->GetWidth();
    const int height = pTexture->GetHeight();
    u8* pCoverage = pTexture->GetCopyOfTexture(3);
    float tintAlpha, red, green, blue;
    TintChannels(tint, &tintAlpha, &red, &green, &blue);

    // Kept two texels in from the border so that every neighbour exists.
    int top = ClampInt(seamTop - 2, 2, height - 3), bottom = ClampInt(seamBottom + 2, 2, height - 3);
    int left = ClampInt(seamLeft - 2, 2, width - 3), right = ClampInt(seamRight + 2, 2, width - 3);
    // The extra bounds matter on textures under five texels wide or high, where the clamp gives 2
    // for both ends. At height 4, row 2 is still handled and its neighbours are rows 1 to 3; at
    // height 3 nothing is.
    for (int y = top; y <= bottom && y + 1 < height; ++y)
        for (int x = left; x <= right && x + 1 < width; ++x)
        {
            if (pCoverage[x + y * width] != 0)
                continue;
            int sum = 0, count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    int c = pCoverage[(x + dx) + (y + dy) * width];
                    // Only neighbours that were really painted count, so marks of 1 and untouched
                    // texels don't pull the average down.
                    if ((dx || dy) && c >= 8)
                    {
                        sum += c;
                        ++count;
                    }
                }
            // The average coverage becomes the alpha: neighbours of 255 and 127 give 382 / 510,
            // about 0.75. Tint alpha isn't applied again, as it is already part of the coverage.
            // Coverage isn't written here, so a filled texel doesn't feed the next and the paint
            // spreads by one texel only.
            if (count)
                Blend(pTexture, x, y, static_cast<float>(sum) / static_cast<float>(count * 255), red, green, blue);
        }

    // Coverage lives only until this repair: cleared over the box and two texels beyond it.
    int clearTop = std::max(top - 2, 0), clearBottom = std::min(bottom + 2, height - 1);
    // Values left behind would make a later repair pass over those texels or take them for fresh
    // paint. The two extra texels also reach the border that the repair stays clear of.
    int clearLeft = std::max(left - 2, 0), clearRight = std::min(right + 2, width - 1);
    for (int y = clearTop; y <= clearBottom; ++y)
        for (int x = clearLeft; x <= clearRight; ++x)
            pCoverage[x + y * width] = 0;
}
