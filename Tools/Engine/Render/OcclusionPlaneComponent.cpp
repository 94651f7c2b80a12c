/*
 * Decides whether a renderable is hidden behind a flat quad, using a volume of six inward-facing
 * planes. SetPlacement stores the quad's world corners and drops any earlier volume;
 * CalculatePlanes must then run for the current camera before OccludesRenderable or Render has a
 * volume to work with. The planes are a snapshot, so they have to be built again whenever the
 * camera or the quad moves.
 */
#include "Tools/Engine/Render/OcclusionPlaneComponent.h"

#include "Platform/Console/Types.h"
#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Render/Renderable.h"

namespace
{
float PlaneDistance(const Vector& plane, const Vector& point)
{
    return Math::DotProduct(point, plane) + plane.GetW();
}

// The point itself gets distance 0: normal (0, 0, 1) through z = 5 gives w = -5, so a point at z =
// 8 lies at +3, inside.
Vector MakePlane(const Vector& normal, const Vector& point)
{
    return Vector(normal.GetX(), normal.GetY(), normal.GetZ(), -Math::DotProduct(normal, point));
}
} // namespace

OcclusionPlaneComponent::OcclusionPlaneComponent()
    : m_WorldMatrix(Math::IdentityMatrix), m_FarClipLook(Math::ZeroVector), m_NearClipLook(Math::ZeroVector),
      m_NegatedLook(Math::ZeroVector), m_Extents(Math::ZeroVector), m_Bidirectional(0),
      m_IsValid(0), m_Corners{0, 1, 2, 3}
{
    // The bits of i pick the signs: i = 5 gives (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        m_ExtentMultipliers[i] = Vector((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    for (Vector& point : m_Points)
        point = Math::ZeroVector;
    for (Vector& plane : m_Planes)
        plane = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void OcclusionPlaneComponent::SetPlacement(const Matrix& world, const Vector& extents, int bidirectional)
{
    m_WorldMatrix = world;
    m_Extents = extents;
    m_Bidirectional = bidirectional;
    Math::Negate(&m_NegatedLook, world.GetLook());
    for (int i = 0; i < 4; ++i)
    {
        Vector local((i & 1) ? extents.GetX() : -extents.GetX(), (i & 2) ? extents.GetY() : -extents.GetY(), 0.0f);
        Math::Transform(&m_Points[i], local, world);
    }
    m_IsValid = 0;
}

void OcclusionPlaneComponent::SetSidePlane(Vector* pPlane, const Vector& cameraPosition, const Vector& p,
                                           const Vector& q) const
{
    Vector toP, toQ, normal;
    Math::Normalize(&toP, p - cameraPosition);
    Math::Normalize(&toQ, q - cameraPosition);
    Math::CrossProduct(&normal, toP, toQ);
    // The cross product of two unit vectors is only as long as the sine of the angle between them,
    // 0.5 at 30 degrees, so it needs normalising before PlaneDistance yields a true distance.
    Math::Normalize(&normal, normal);
    *pPlane = MakePlane(normal, cameraPosition);
    // The cross product's sign depends on which way round the corner pair runs, and the four pairs
    // do not all run the same way round the quad: turn each plane so that the occluder is inside.
    if (PlaneDistance(*pPlane, m_WorldMatrix.GetTranslation()) < 0.0f)
        *pPlane = Vector(-pPlane->GetX(), -pPlane->GetY(), -pPlane->GetZ(), -pPlane->GetW());
}

void OcclusionPlaneComponent::SetFarPlane(float distance)
{
    // The distance counts from the occluder, not from the camera. With the quad at the origin, far
    // look (0, 0, -1) and distance 100, the plane passes through z = 100 with w = 100: z = 40
    // gives 60, inside, and z = 120 gives -20, outside.
    m_Planes[5] = MakePlane(m_FarClipLook, m_WorldMatrix.GetTranslation() - m_FarClipLook * distance);
}

void OcclusionPlaneComponent::CalculatePlanes(const Camera* pCamera)
{
    Vector cameraPosition;
    pCamera->GetPosition(&cameraPosition);
    const Vector look = m_WorldMatrix.GetLook();
    const Vector position = m_WorldMatrix.GetTranslation();
    // Seen from the look side, the corners are mirrored and the two looks swap.
    static const int kCorners[2][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}};
    const bool behind = Math::DotProduct(cameraPosition - position, look) < 0.0f;
    if (!behind && !m_Bidirectional)
    {
        m_IsValid = 0;
        return;
    }
    for (int i = 0; i < 4; ++i)
        m_Corners[i] = kCorners[behind ? 0 : 1][i];
    // The near look points away from the camera and the far look back towards it, so the inside
    // begins at the quad and runs away from the viewer.
    m_NearClipLook = behind ? look : m_NegatedLook;
    m_FarClipLook = behind ? m_NegatedLook : look;
    m_IsValid = 1;
    const Vector& a = m_Points[m_Corners[0]];
    const Vector& b = m_Points[m_Corners[1]];
    const Vector& c = m_Points[m_Corners[2]];
    const Vector& d = m_Points[m_Corners[3]];
    // Each pair is one edge of the quad; a diagonal pair such as a and d would cut the volume in
    // half.
    SetSidePlane(&m_Planes[0], cameraPosition, a, c);
    SetSidePlane(&m_Planes[1], cameraPosition, b, d);
    SetSidePlane(&m_Planes[2], cameraPosition, a, b);
    SetSidePlane(&m_Planes[3], cameraPosition, c, d);
    m_Planes[4] = MakePlane(m_NearClipLook, position);
    SetFarPlane(pCamera->GetFarClipPlane());
}

int OcclusionPlaneComponent::OccludesRenderable(Renderable* pRenderable)
{
    ProfilerTimer_Scope timer("OccludeTest");
    VQASSERT(TRUE == m_IsValid,
             "OccludesRenderable was called on an invalid OcclusionPlane.  This is a code bug - please report this");
    if (!m_IsValid)
        return 0;
    // A renderable's own far clip replaces the shared far plane for this test only, so every path
    // after this point must reach the restore below.
    const Vector savedFarPlane = m_Planes[5];
    float customFarClip = pRenderable->GetCustomFarClip();
    if (customFarClip > 0.0f)
        SetFarPlane(customFarClip);

    const Vector* pCenter = nullptr;
    const Vector* pExtents = nullptr;
    pRenderable->GetBoundingBox(&pCenter, &pExtents);
    const Matrix& world = *pRenderable->GetWorldMatrix();
    int occluded = 1;
    // The volume is an intersection of half-spaces and therefore convex, so eight corners inside
    // mean the whole box is inside. One corner outside any plane settles the answer and ends both
    // loops; a corner exactly on a plane counts as inside.
    for (int i = 0; i < 8 && occluded; ++i)
    {
        Vector corner;
        Math::Multiply(&corner, *pExtents, m_ExtentMultipliers[i]);
        Math::Transform(&corner, *pCenter + corner, world);
        for (const Vector& plane : m_Planes)
        {
            if (PlaneDistance(plane, corner) < 0.0f)
            {
                occluded = 0;
                break;
            }
        }
    }
    m_Planes[5] = savedFarPlane;
    return occluded;
}

void OcclusionPlaneComponent::Render(const Camera* pCamera)
{
    if (!m_IsValid)
        return;
    Vector cameraPosition;
    pCamera->GetPosition(&cameraPosition);
    float farClip = pCamera->GetFarClipPlane();
    Vector nearCorners[4], farCorners[4];
    for (int i = 0; i < 4; ++i)
    {
        nearCorners[i] = m_Points[m_Corners[i]];
        Vector away;
        Math::Normalize(&away, nearCorners[i] - cameraPosition);
        // Measured along the ray from the corner, so a slanted ray ends short of the far plane
        // used in the test: at 60 degrees to the normal, a far clip of 100 reaches only 50 beyond
        // the quad.
        farCorners[i] = nearCorners[i] + away * farClip;
    }
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->SetColor(Color::MakeARGB(255, 255, 255, 0));
    // RenderHatch draws the quad p0-p1-p3-p2.
    pGraphics->RenderHatch(nearCorners[0], nearCorners[1], nearCorners[2], nearCorners[3]);
    pGraphics->RenderHatch(farCorners[0], farCorners[1], farCorners[2], farCorners[3]);
    // The same corner pairs as the four side planes.
    static const int kEdges[4][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}};
    for (const int* edge : kEdges)
        pGraphics->RenderHatch(nearCorners[edge[0]], nearCorners[edge[1]], farCorners[edge[0]], farCorners[edge[1]]);
}
