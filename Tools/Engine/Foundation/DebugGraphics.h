#pragma once
// Immediate-mode debug drawing: coloured 3D line segments and 2D textured rectangles collected during
// a frame and drawn once by the renderer. Main thread only. Nothing persists between frames: callers
// redraw what they want to keep on screen.
#include "Tools/Engine/Foundation/VQMath.h"

class ResourceHandle;
class Spline;
class Volume;

struct DebugGraphicsVertex
{
    Vector position;
    /// ARGB.
    unsigned int color;
};

/// A screen-space rectangle in pixels with a texture asset's handle (not owned).
struct DebugGraphicsImage
{
    int x;
    int y;
    int width;
    int height;
    ResourceHandle* pAssetHandle;
};

/// One glyph of the stroke font: `Count` segments, each a pair of points of the 3 x 5 grid.
struct DebugChar
{
    int Count;
    int LineIndices[32];
};

/// Grid point k is (DebugCharX[k], DebugCharY[k]): x in {0, 0.5, 1}, y from 1 (top) to 0 (bottom).
extern const float DebugCharX[15];
extern const float DebugCharY[15];
/// One glyph per byte value.
extern const DebugChar DebugChars[256];

class DebugGraphics
{
public:
    enum
    {
        MAX_VERTICES = 0x4000,
        MAX_IMAGES = 16,
    };

    struct Graphics
    {
        DebugGraphicsVertex* m_pVertices;
        DebugGraphicsImage* m_pImages;
        /// Always even: vertices 2k and 2k + 1 are one segment.
        int m_CurrentVertexIndex;
        int m_CurrentImageIndex;
    };

    /// The console back end, created on the first call and never destroyed.
    static DebugGraphics* Instance();

    DebugGraphics();

    /// Allocates both buffers in the heap "Debug"; colour opaque white. Drawing before `Init` is not
    /// supported.
    virtual void Init();
    virtual void Uninit();
    /// Draws the buffer that is not being filled and empties it; nothing here, the back end draws.
    virtual void PerformRenderEvent() {}

    /// Called when the renderer sets up a frame: the buffer just filled is closed for drawing and the
    /// other one is emptied and filled from now on.
    void SetupRenderEvent();
    /// ARGB colour of every vertex added from now on.
    void SetColor(unsigned int argb) { m_CurrentColor = argb; }
    unsigned int GetColor() const { return m_CurrentColor; }

    // Segments that do not fit in the buffer are dropped silently, with all later segments of the
    // same call.
    void RenderVector(const Vector& a, const Vector& b);
    /// Pairs of points; n is rounded down to even.
    void RenderVectors(const Vector* pPoints, int n);
    /// The open polyline through n points.
    void RenderStrip(const Vector* pPoints, int n);
    /// `RenderStrip` plus the closing segment (points[0], points[n - 1]).
    void RenderLoop(const Vector* pPoints, int n);
    /// At most 64 segments.
    void RenderCircle(const Vector& center, float radius, const Vector& normal, int segments);
    void RenderCircle(float radius, int segments, const Matrix& m);
    /// In the matrix's local x-y plane; at most 64 segments.
    void RenderOval(float radiusX, float radiusY, int segments, const Matrix& m);
    /// Angles in radians, 0 along forward; a full circle when they are 2 pi or more apart. `segments`
    /// is per full circle.
    void RenderArc(const Vector& center, const Vector& normal, const Vector& forward, float radius, float start,
                   float end, int segments);
    void RenderSquare(float width, float height, bool hatched, const Matrix& m);
    /// The quad a-b-d-c with 21 hatch lines each way.
    void RenderHatch(const Vector& a, const Vector& b, const Vector& c, const Vector& d);
    /// Two stacks of `slices` circles.
    void RenderSphere(const Vector& center, float radius, int slices);
    /// Rotated by the matrix when one is given.
    void RenderBox(const Vector& center, const Vector& halfExtents, const Matrix* pMatrix);
    /// Needs a matrix or both direction and up (asserts otherwise and draws along +Z).
    void RenderArrow(const Vector& base, const Vector* pDirection, const Vector* pUp, float length,
                     const Matrix* pMatrix);
    void RenderMatrix(const Matrix* pMatrix, float length, unsigned int colorX, unsigned int colorY,
                      unsigned int colorZ);
    void RenderMatrix(const Matrix* pMatrix, float lengthX, float lengthY, float lengthZ, unsigned int colorX,
                      unsigned int colorY, unsigned int colorZ);
    /// The shell between two radii around the matrix's up axis.
    void RenderCone(float innerRadius, float outerRadius, float halfAngle, int segments, const Matrix& m);
    void RenderSpline(const Spline& spline, const Matrix& m, float sphereRadius, int sphereSlices);
    void RenderVolume(const Volume& volume, const Matrix& m);
    void RenderMarker(const Vector& center, float size);
    /// Spacings in whole world units; a spacing of 0 or less draws nothing.
    void RenderGrid(float width, float height, int spacingA, int spacingB, const Vector& center, const Vector& normal,
                    const Vector& axis);
    /// Stroke-font text; the matrix, up and right are optional.
    void RenderLabel(const Vector& position, const char* text, float size, const Matrix* pMatrix = nullptr,
                     const Vector* pUp = nullptr, const Vector* pRight = nullptr);
    /// Queues a textured screen rectangle; at most 16 per frame, further ones are ignored.
    void RenderTexture(int x, int y, int width, int height, ResourceHandle* pTexture);

    const Graphics& GetGraphics(int index) const { return m_Graphics[index]; }
    unsigned int GetCurrentGraphicsIndex() const { return m_CurrentGraphics; }

protected:
    /// Adds one segment when both vertices fit; false when it was dropped.
    bool AddSegment(const Vector& a, const Vector& b);

    Graphics m_Graphics[2];
    unsigned int m_CurrentColor;
    unsigned int m_CurrentGraphics;
};
