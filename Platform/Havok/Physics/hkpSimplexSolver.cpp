#include "Platform/Havok/Physics/hkpSimplexSolver.h"

#include <cmath>

namespace
{
struct V3
{
    hkReal x, y, z;
};

V3 Make(const hkVector4& v)
{
    return V3{v(0), v(1), v(2)};
}
V3 Add(V3 a, V3 b)
{
    return V3{a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 Sub(V3 a, V3 b)
{
    return V3{a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 Scale(V3 a, hkReal s)
{
    return V3{a.x * s, a.y * s, a.z * s};
}
hkReal Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b)
{
    return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// At most this many planes take part in the exact solve (its cost grows with the fourth power);
// past it the most demanding ones are kept and the proxy's casts guard the rest.
const int kMaxSolvedPlanes = 16;
// Normals this close are one plane (the triangles of a flat floor).
const hkReal kSamePlane = 0.99999f;

// n . v >= b
struct Plane
{
    V3 n;
    hkReal b;
};

struct Best
{
    V3 v;
    hkReal violation;
    hkReal distance2;
    bool set;
};

void Consider(const V3& v, const V3& v0, const Plane* planes, int count, hkReal tolerance, Best& best)
{
    if (!(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)))
        return;
    hkReal violation = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        hkReal gap = planes[i].b - Dot(planes[i].n, v);
        if (gap > violation)
            violation = gap;
    }
    // Every candidate within the tolerance counts as feasible; among those the nearest wins.
    if (violation <= tolerance)
        violation = 0.0f;
    hkReal distance2 = Dot(Sub(v, v0), Sub(v, v0));
    if (!best.set || violation < best.violation || (violation == best.violation && distance2 < best.distance2))
        best = Best{v, violation, distance2, true};
}

// The velocity nearest to v0 with n . v >= b for every plane: the projection lies on a face of at
// most three planes, and the nearest feasible projection onto the faces is it.
V3 Project(const V3& v0, const Plane* planes, int count)
{
    hkReal scale = std::sqrt(Dot(v0, v0));
    for (int i = 0; i < count; ++i)
        scale = std::fabs(planes[i].b) > scale ? std::fabs(planes[i].b) : scale;
    const hkReal tolerance = 1e-5f * (1.0f + scale);

    Best best{v0, 0.0f, 0.0f, false};
    Consider(v0, v0, planes, count, tolerance, best);
    if (best.violation == 0.0f)
        return best.v;
    for (int i = 0; i < count; ++i)
        Consider(Add(v0, Scale(planes[i].n, planes[i].b - Dot(planes[i].n, v0))), v0, planes, count, tolerance, best);
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
        {
            const Plane& p = planes[i];
            const Plane& q = planes[j];
            hkReal c = Dot(p.n, q.n);
            hkReal det = 1.0f - c * c;
            if (det < 1e-6f)
                continue;
            hkReal ri = p.b - Dot(p.n, v0);
            hkReal rj = q.b - Dot(q.n, v0);
            hkReal alpha = (ri - c * rj) / det;
            hkReal beta = (rj - c * ri) / det;
            Consider(Add(v0, Add(Scale(p.n, alpha), Scale(q.n, beta))), v0, planes, count, tolerance, best);
        }
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            for (int k = j + 1; k < count; ++k)
            {
                const Plane& p = planes[i];
                const Plane& q = planes[j];
                const Plane& r = planes[k];
                V3 qr = Cross(q.n, r.n);
                hkReal det = Dot(p.n, qr);
                if (std::fabs(det) < 1e-6f)
                    continue;
                V3 v = Add(Add(Scale(qr, p.b), Scale(Cross(r.n, p.n), q.b)), Scale(Cross(p.n, q.n), r.b));
                Consider(Scale(v, 1.0f / det), v0, planes, count, tolerance, best);
            }
    return best.v;
}
} // namespace

void hkpSimplexSolverSolve(const hkpSimplexSolverInput& input, hkpSimplexSolverOutput& output)
{
    const hkReal time = input.m_deltaTime > 0.0f ? input.m_deltaTime : 1e-6f;
    const hkReal keep = input.m_keepDistance;
    const hkReal recovery = input.m_penetrationRecoverySpeed > 0.0f ? input.m_penetrationRecoverySpeed : 0.0f;
    int count = input.m_numConstraints;
    if (count < 0 || !input.m_constraints)
        count = 0;
    if (count > input.m_maxNumConstraints)
        count = input.m_maxNumConstraints;
    V3 v = Make(input.m_velocity);

    // The planes as the solve sees them, one for each direction (the most demanding one), each
    // with the surface and friction of the plane it came from.
    struct SurfacePlane
    {
        Plane plane;
        V3 surface;
        hkReal staticFriction;
        hkReal dynamicFriction;
    };
    SurfacePlane surfaces[kMaxSolvedPlanes];
    int numPlanes = 0;
    for (int i = 0; i < count; ++i)
    {
        const hkpSurfaceConstraintInfo& info = input.m_constraints[i];
        V3 n = Make(info.m_plane);
        hkReal length = std::sqrt(Dot(n, n));
        hkReal distance = info.m_plane(3);
        V3 surface = Make(info.m_velocity);
        if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(distance) ||
            !std::isfinite(Dot(surface, surface)))
            continue;
        n = Scale(n, 1.0f / length);
        // Relative to the surface: approach no further than the keep distance over the time left;
        // nearer than it, move out, no faster than the recovery speed.
        hkReal demand = (keep - distance) / time;
        if (distance < keep && demand > recovery)
            demand = recovery;
        SurfacePlane candidate{Plane{n, Dot(surface, n) + demand}, surface, info.m_staticFriction,
                               info.m_dynamicFriction};

        int slot = -1;
        bool weaker = false;
        for (int k = 0; k < numPlanes && slot < 0 && !weaker; ++k)
            if (Dot(surfaces[k].plane.n, n) >= kSamePlane)
            {
                weaker = candidate.plane.b <= surfaces[k].plane.b;
                slot = k;
            }
        if (weaker)
            continue;
        if (slot < 0 && numPlanes < kMaxSolvedPlanes)
            slot = numPlanes++;
        if (slot < 0)
        {
            // Full: replace the least demanding plane when this one demands more of the velocity.
            int least = 0;
            for (int k = 1; k < numPlanes; ++k)
                if (surfaces[k].plane.b - Dot(surfaces[k].plane.n, v) <
                    surfaces[least].plane.b - Dot(surfaces[least].plane.n, v))
                    least = k;
            if (candidate.plane.b - Dot(n, v) <= surfaces[least].plane.b - Dot(surfaces[least].plane.n, v))
                continue;
            slot = least;
        }
        surfaces[slot] = candidate;
    }

    // Friction comes from what carries the proxy: in full on level ground, less as the surface
    // steepens, none from walls and ceilings (pressing into a wall never holds the proxy up).
    V3 up = Make(input.m_upVector);
    Plane planes[kMaxSolvedPlanes];
    for (int k = 0; k < numPlanes; ++k)
    {
        const SurfacePlane& s = surfaces[k];
        planes[k] = s.plane;
        hkReal pressed = s.plane.b - Dot(s.plane.n, v);
        hkReal carrying = Dot(s.plane.n, up);
        if (!(pressed > 0.0f) || !(carrying > 0.0f))
            continue;
        pressed *= carrying;
        V3 relative = Sub(v, s.surface);
        V3 tangential = Sub(relative, Scale(s.plane.n, Dot(relative, s.plane.n)));
        hkReal slide = std::sqrt(Dot(tangential, tangential));
        if (slide < s.staticFriction * pressed)
            v = Sub(v, tangential);
        else if (s.dynamicFriction > 0.0f && slide > 0.0f)
        {
            hkReal lost = s.dynamicFriction * pressed / slide;
            v = Sub(v, Scale(tangential, lost < 1.0f ? lost : 1.0f));
        }
    }

    V3 result = Project(v, planes, numPlanes);
    output.m_velocity.set(result.x, result.y, result.z, 0.0f);
}
