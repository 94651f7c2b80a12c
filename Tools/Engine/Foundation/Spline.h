#pragma once
// The engine's curve: control points with Bezier handles from the level editor, plus the straight
// chord distances between control points, which every length fraction below refers to.
#include "Tools/Engine/Foundation/BoundingVolume.h"
#include "Tools/Engine/Foundation/VQMath.h"

/// Entries come in triples per control point k: 3k the incoming handle, 3k + 1 the point, 3k + 2 the
/// outgoing handle. Owns its arrays; not thread-safe.
class Spline
{
public:
    Spline();
    ~Spline();
    Spline(const Spline& other);
    /// Deep copy; reuses the arrays when their capacity holds the other's entries.
    Spline& operator=(const Spline& other);

    /// n entries and n / 3 distances, contents unset. A negative n asserts and counts as 0.
    void Initialize(int n);
    int GetVertexDataSize() const { return m_NumVertices; }
    Vector* GetWritableVertexData() { return m_pVertices; }
    void SetBoundingVolume(const BoundingVolume& volume) { m_BoundingVolume = volume; }
    const BoundingVolume& GetBoundingVolume() const { return m_BoundingVolume; }
    /// Rebuilds the chord distances; must follow any change of the entries.
    void CalculateDistances();

    /// Number of control points.
    int GetNumVertices() const { return m_NumVertices / 3; }
    /// Control point k (entry 3k + 1). An index out of range asserts and gives (0, 0, 0, 0).
    void GetVertex(int k, Vector* out) const;
    Vector GetVertex(int k) const;
    float GetSplineLength() const { return m_TotalDistance; }

    /// The cubic Bezier of segment k (control point k to k + 1) at t in [0, 1]; writes x, y, z only.
    /// A segment out of range asserts and leaves out unchanged.
    void InterpolatePointSegment(int k, float t, Vector* out) const;
    /// The point at fraction u of the length, straight between control points (w interpolated).
    /// u is clamped to [0, 1]; one control point gives that point; none leaves out unchanged.
    void GetPointSpline(float u, Vector* out) const;
    /// As `GetPointSpline`, on a Catmull-Rom curve through the control points.
    void InterpolatePointSpline(float u, Vector* out) const;
    /// Catmull-Rom between p1 (t = 0) and p2 (t = 1).
    static Vector SplineInterpolatePoint(float t, Vector p0, Vector p1, Vector p2, Vector p3);

    /// Every entry, handles included, as a point; the distances are left as they were.
    void Transform(const Matrix& m);

    /// Index of the nearest control point; the first of equals; 0 when there is none.
    int GetClosestVertexIndex(const Vector& p) const;
    /// The closest point on the chord polyline. With fewer than two control points, point is not
    /// written, segment is 0 and the distance is the largest float.
    void GetClosestSegment(const Vector& p, Vector* point, int* segment, float* distanceSquared) const;
    void GetClosestPoint(const Vector& p, Vector* point, float* distanceSquared) const;
    /// The length fraction of the polyline point closest to p: the inverse of `GetPointSpline`.
    /// 0 when the spline has no length.
    float GetTValue(const Vector& p) const;

private:
    void Release();
    /// Finds the segment holding distance d and the fraction along it; false without a segment.
    bool FindSegment(float u, int* segment, float* local) const;

    int m_NumVertices;
    int m_VerticesListSize;
    Vector* m_pVertices;
    BoundingVolume m_BoundingVolume;
    float m_TotalDistance;
    float* m_pDistances;
};
