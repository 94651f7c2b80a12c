/*
 * Evaluates a cubic Bezier in place by repeated blending. Each round overwrites the by-value
 * points in ascending order, so a blend still reads its right-hand neighbour from the round
 * before; p3 is only read.
 */
#include "Tools/Engine/Render/Particle.h"

namespace
{
Vector Between(const Vector& a, const Vector& b, float t)
{
    return Vector(a.GetX() + t * (b.GetX() - a.GetX()), a.GetY() + t * (b.GetY() - a.GetY()),
                  a.GetZ() + t * (b.GetZ() - a.GetZ()), a.GetW() + t * (b.GetW() - a.GetW()));
}
} // namespace

namespace Effects
{
void CubicBezierSolver(float t, Vector p0, Vector p1, Vector p2, Vector& p3, Vector* pPoint, Vector* pTangent)
{
    p0 = Between(p0, p1, t);
    p1 = Between(p1, p2, t);
    p2 = Between(p2, p3, t);
    p0 = Between(p0, p1, t);
    p1 = Between(p1, p2, t);
    *pPoint = Between(p0, p1, t);
    Math::Normalize(pTangent, p1 - p0);
}
} // namespace Effects
