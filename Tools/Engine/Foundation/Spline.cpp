/*
 * Stores control points with their handles in one entry array and the running chord length at each
 * control point in another. CalculateDistances fills the second from the first, and the queries by
 * length fraction go through FindSegment, which turns a fraction into a segment and a position
 * along it. GetTValue goes the other way, from a position to a fraction. Entries must therefore be
 * written, then CalculateDistances called, before those queries are used.
 */
#include "Tools/Engine/Foundation/Spline.h"

#include "Tools/Engine/Foundation/Assert.h"

namespace
{
const float kFloatMax = 3.40282347e38f;
} // namespace

Spline::Spline()
    : m_NumVertices(0), m_VerticesListSize(0), m_pVertices(nullptr), m_TotalDistance(0.0f), m_pDistances(nullptr)
{
}

Spline::~Spline()
{
    Release();
}

// Starts from the empty state, so the assignment sees null arrays and a capacity of zero.
Spline::Spline(const Spline& other) : Spline()
{
    *this = other;
}

// Leaves the counts alone, so a caller that keeps the object must set them. The pointers are
// nulled so that a second Release deletes nothing.
void Spline::Release()
{
    delete[] m_pVertices;
    delete[] m_pDistances;
    m_pVertices = nullptr;
    m_pDistances = nullptr;
}

void Spline::Initialize(int n)
{
    VQASSERT(n >= 0, "Spline::Initialize() - negative vertex count %d", n);
    if (n < 0)
        n = 0;
    Release();
    m_NumVertices = n;
    m_VerticesListSize = n;
    m_pVertices = new Vector[n];
    // One distance per whole triple: 7 entries give 2.
    m_pDistances = new float[n / 3];
}

Spline& Spline::operator=(const Spline& other)
{
    if (this == &other)
        return *this;
    // Tests capacity, not the current count: arrays made for 12 entries are kept when 6 are copied
    // in, and can hold 12 again later.
    if (m_VerticesListSize < other.m_NumVertices)
    {
        Release();
        m_VerticesListSize = other.m_NumVertices;
        m_pVertices = new Vector[m_VerticesListSize];
        m_pDistances = new float[m_VerticesListSize / 3];
    }
    m_NumVertices = other.m_NumVertices;
    m_BoundingVolume = other.m_BoundingVolume;
    m_TotalDistance = other.m_TotalDistance;
    for (int i = 0; i < m_NumVertices; ++i)
        m_pVertices[i] = other.m_pVertices[i];
    for (int i = 0; i < m_NumVertices / 3; ++i)
        m_pDistances[i] = other.m_pDistances[i];
    return *this;
}

void Spline::CalculateDistances()
{
    if (m_NumVertices <= 0)
        return;
    int count = GetNumVertices();
    float sum = 0.0f;
    if (count > 0)
    {
        // Each distance is the chord length from the first control point up to this one. Points at
        // x = 0, 3 and 7 give 0, 3 and 7, with a total of 7.
        m_pDistances[0] = 0.0f;
        Vector previous = m_pVertices[1];
        for (int k = 1; k < count; ++k)
        {
            const Vector& point = m_pVertices[3 * k + 1];
            sum += Math::Magnitude(point - previous);
            m_pDistances[k] = sum;
            previous = point;
        }
    }
    m_TotalDistance = sum;
}

void Spline::GetVertex(int k, Vector* out) const
{
    *out = GetVertex(k);
}

Vector Spline::GetVertex(int k) const
{
    VQASSERT(k >= 0 && k < GetNumVertices(), "Spline::GetVertex() - index %d out of range (%d control points)", k,
             GetNumVertices());
    if (k < 0 || k >= GetNumVertices())
        return Math::ZeroVector;
    return m_pVertices[3 * k + 1];
}

void Spline::InterpolatePointSegment(int k, float t, Vector* out) const
{
    VQASSERT(k >= 0 && 3 * k + 4 < m_NumVertices, "Spline::InterpolatePointSegment() - segment %d out of range", k);
    // Segment k reads entries 3k + 1 to 3k + 4. With 6 entries (two control points) only k = 0
    // passes, as 4 < 6 but 7 is not.
    if (k < 0 || 3 * k + 4 >= m_NumVertices)
        return;
    const Vector& p0 = m_pVertices[3 * k + 1];
    const Vector& p1 = m_pVertices[3 * k + 2];
    const Vector& p2 = m_pVertices[3 * k + 3];
    const Vector& p3 = m_pVertices[3 * k + 4];
    float t2 = t * t;
    float t3 = t2 * t;
    // Collected here first, because out may point at one of the entries the loop still reads.
    float value[3];
    const float* c0 = &p0.vector.x;
    const float* c1 = &p1.vector.x;
    const float* c2 = &p2.vector.x;
    const float* c3 = &p3.vector.x;
    for (int i = 0; i < 3; ++i)
    {
        // Polynomial coefficients of the Bezier. Values 0, 1, 2, 3 give c = 3, b = 0, a = 0, so t
        // = 0.5 yields 1.5; at t = 1 the terms add up to the last value.
        float c = 3.0f * (c1[i] - c0[i]);
        float b = 3.0f * (c2[i] - c1[i]) - c;
        float a = c3[i] - c0[i] - c - b;
        value[i] = a * t3 + b * t2 + c * t + c0[i];
    }
    out->vector.x = value[0];
    out->vector.y = value[1];
    out->vector.z = value[2];
}

bool Spline::FindSegment(float u, int* segment, float* local) const
{
    int count = GetNumVertices();
    u = Math::Clamp(u, 0.0f, 1.0f);
    // With distances 0, 3 and 7, u = 0.5 gives d = 3.5, which falls in segment 1 at (3.5 - 3) / 4
    // = 0.125.
    float d = u * m_TotalDistance;
    for (int k = 1; k < count; ++k)
    {
        float start = m_pDistances[k - 1];
        float end = m_pDistances[k];
        // Both ends are inclusive, so a distance exactly on an inner control point goes to the
        // earlier segment with a fraction of 1.
        if (start <= d && d <= end)
        {
            *segment = k - 1;
            // Coincident control points make a chord of length 0: take its start.
            *local = end > start ? (d - start) / (end - start) : 0.0f;
            return true;
        }
    }
    return false;
}

void Spline::GetPointSpline(float u, Vector* out) const
{
    // A default-constructed spline has no distance array.
    if (!m_pDistances || GetNumVertices() < 1)
        return;
    if (GetNumVertices() == 1)
    {
        *out = m_pVertices[1];
        return;
    }
    int segment;
    float local;
    if (!FindSegment(u, &segment, &local))
        return;
    Math::Lerp(out, m_pVertices[3 * segment + 1], m_pVertices[3 * segment + 4], local);
}

void Spline::InterpolatePointSpline(float u, Vector* out) const
{
    int count = GetNumVertices();
    if (!m_pDistances || count < 1)
        return;
    if (count == 1)
    {
        *out = m_pVertices[1];
        return;
    }
    int segment;
    float local;
    if (!FindSegment(u, &segment, &local))
        return;
    Vector p1 = m_pVertices[3 * segment + 1];
    Vector p2 = m_pVertices[3 * segment + 4];
    // Entry 3 * segment - 2 is the previous control point. At either end the missing neighbour is
    // mirrored: p1 = 0 and p2 = 4 give p0 = -4, which makes the end tangent equal to the chord.
    Vector p0 = segment > 0 ? m_pVertices[3 * segment - 2] : p1 * 2.0f - p2;
    Vector p3 = segment + 2 < count ? m_pVertices[3 * segment + 7] : p2 * 2.0f - p1;
    *out = SplineInterpolatePoint(local, p0, p1, p2, p3);
}

Vector Spline::SplineInterpolatePoint(float t, Vector p0, Vector p1, Vector p2, Vector p3)
{
    // Hermite form with tangents of half the span between neighbours. The weights of p1, p2, m1
    // and m2 are 1, 0, 0, 0 at t = 0 and 0, 1, 0, 0 at t = 1, so the curve passes through both
    // points; at t = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
    Vector m1 = (p2 - p0) * 0.5f;
    Vector m2 = (p3 - p1) * 0.5f;
    float t2 = t * t;
    float t3 = t2 * t;
    Vector result = p1 * (2.0f * t3 - 3.0f * t2 + 1.0f);
    result += p2 * (-2.0f * t3 + 3.0f * t2);
    result += m1 * (t3 - 2.0f * t2 + t);
    result += m2 * (t3 - t2);
    return result;
}

void Spline::Transform(const Matrix& m)
{
    // A matrix that scales calls for CalculateDistances afterwards; rotation and translation keep
    // the chord lengths. The bounding volume is not moved either.
    for (int i = 0; i < m_NumVertices; ++i)
        Math::Transform(&m_pVertices[i], m_pVertices[i], m);
}

int Spline::GetClosestVertexIndex(const Vector& p) const
{
    int best = 0;
    float bestDistance = kFloatMax;
    for (int k = 0; k < GetNumVertices(); ++k)
    {
        // Squared distances rank the same as true ones, without a root per point.
        float distance = Math::MagnitudeSquared(m_pVertices[3 * k + 1] - p);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = k;
        }
    }
    return best;
}

void Spline::GetClosestSegment(const Vector& p, Vector* point, int* segment, float* distanceSquared) const
{
    float best = kFloatMax;
    *segment = 0;
    for (int k = 0; 3 * k + 4 < m_NumVertices; ++k)
    {
        Vector c;
        Math::GetClosestPointOnSegment(p, m_pVertices[3 * k + 1], m_pVertices[3 * k + 4], &c);
        float distance = Math::MagnitudeSquared(p - c);
        // A strict test, so a tie, such as at a shared control point, keeps the earlier segment.
        if (distance < best)
        {
            best = distance;
            *point = c;
            *segment = k;
        }
    }
    if (distanceSquared)
        *distanceSquared = best;
}

void Spline::GetClosestPoint(const Vector& p, Vector* point, float* distanceSquared) const
{
    int segment;
    GetClosestSegment(p, point, &segment, distanceSquared);
}

float Spline::GetTValue(const Vector& p) const
{
    // Written as a negation so that a total that is not a number also returns 0, and the divisions
    // below have a positive divisor.
    if (GetNumVertices() < 2 || !(m_TotalDistance > 0.0f))
        return 0.0f;
    // Written by the search unless p is not a number.
    Vector c = m_pVertices[1];
    int k;
    GetClosestSegment(p, &c, &k, nullptr);
    Vector a = c - m_pVertices[3 * k + 1];
    Vector b = c - m_pVertices[3 * k + 4];
    float a2 = Math::MagnitudeSquared(a);
    float b2 = Math::MagnitudeSquared(b);
    // Measured from the nearer end of the segment. With distances 0, 3 and 7 along x, a closest
    // point at 6 gives (7 - 1) / 7, and one at 4 gives (3 + 1) / 7.
    if (b2 < a2)
        return (m_pDistances[k + 1] - Math::Sqrt(b2)) / m_TotalDistance;
    return (m_pDistances[k] + Math::Sqrt(a2)) / m_TotalDistance;
}
