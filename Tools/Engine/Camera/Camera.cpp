/*
 * Holds a camera's placement and lens settings, derives its matrices and frustum on demand, and
 * tests boxes and spheres for overlap. Setters store a value and call Invalidate; the getters then
 * rebuild what is needed, with GetFrustum drawing on GetViewProjectionMatrix, which in turn draws
 * on the view and GetProjectionMatrix. The view has a dirty flag of its own inside the transform.
 * These caches are filled by const methods, so even reading a const camera may write to it. The
 * box tests need only a ViewFrustum with inward-facing, normalised planes, as GetFrustum makes
 * them.
 */
#include "Tools/Engine/Camera/Camera.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"

CameraHooks g_CameraHooks;

namespace
{
// Asked only when a camera is constructed, so existing cameras do not follow a later change of the
// hook's answer.
float DefaultAspectRatio()
{
    return g_CameraHooks.m_pGetAspectRatio ? g_CameraHooks.m_pGetAspectRatio() : 4.0f / 3.0f;
}

/// Shared by both box tests: 0 when the box lies wholly outside, else 1 with `*pInside` cleared
/// unless it lies wholly on the inner side.
int BoxAgainstPlane(const Vector& plane, const Vector& worldCenter, float radius, int* pInside)
{
    // Signed distance of the centre from the plane, positive on the inner side.
    float distance = Math::DotProduct(plane, worldCenter) + plane.GetW();
    // With a radius of 2, a distance of -3 is outside, -1 straddles the plane and 5 is wholly
    // inside.
    if (distance < -radius)
        return 0;
    // The flag is only ever cleared, so one straddled plane out of six is enough to deny
    // "completely inside".
    if (distance < radius)
        *pInside = 0;
    return 1;
}

// Half the length of the box's shadow on the normal. For normal (0.6, 0.8, 0) and half extents (1,
// 2, 3) it is 0.6 + 1.6 + 0 = 2.2.
float EffectiveRadius(const Vector& normal, const Vector& halfExtents)
{
    return Math::Abs(normal.GetX() * halfExtents.GetX()) + Math::Abs(normal.GetY() * halfExtents.GetY()) +
           Math::Abs(normal.GetZ() * halfExtents.GetZ());
}

/// The planes in the order the box tests try them.
void GetTestPlanes(const ViewFrustum* pFrustum, const Vector** ppPlanes)
{
    ppPlanes[0] = &pFrustum->leftPlane;
    ppPlanes[1] = &pFrustum->rightPlane;
    ppPlanes[2] = &pFrustum->topPlane;
    ppPlanes[3] = &pFrustum->bottomPlane;
    ppPlanes[4] = &pFrustum->nearPlane;
    ppPlanes[5] = &pFrustum->farPlane;
}
} // namespace

// The inverse of the identity is the identity, so the view starts out valid and not dirty.
Camera::Transform::Transform() : m_World(Math::IdentityMatrix), m_View(Math::IdentityMatrix), m_IsDirty(false) {}

void Camera::Transform::Set(const Matrix& world)
{
    m_World = world;
    m_IsDirty = true;
}

// Inverts the world matrix at the first request after a change, so several moves in a row cost one
// inversion.
const Matrix& Camera::Transform::GetView() const
{
    if (m_IsDirty)
    {
        Math::Inverse(&m_View, m_World);
        m_IsDirty = false;
    }
    return m_View;
}

Camera::Camera()
    : m_NearClipPlane(1.0f), m_FarClipPlane(6000.0f), m_NearFocalDistance(0.0f), m_MidFocalDistance(0.0f),
      m_OutOfFocusIntensity(0.0f), m_Mode(Mode_Orthographic), m_ViewProjectionMatrixComputed(0), m_FrustumComputed(0)
{
    float aspect = DefaultAspectRatio();
    m_Perspective.fov = Math::DegreesToRadians(90.0f);
    m_Perspective.aspectRatio = aspect;
    m_Orthographic.width = 16.0f;
    // With the fallback aspect of 4:3 the height is 16 / (4/3) = 12.
    m_Orthographic.height = 16.0f / aspect;
    m_ViewProjectionMatrix = Matrix4x4();
    m_Frustum = ViewFrustum();
    m_WorldTransform.Set(Math::IdentityMatrix);
}

// Takes the settings but not the cached view-projection matrix or frustum, which this camera works
// out again for itself.
void Camera::Copy(const Camera& source)
{
    m_WorldTransform = source.m_WorldTransform;
    m_Orthographic = source.m_Orthographic;
    m_Perspective = source.m_Perspective;
    m_Mode = source.m_Mode;
    m_NearClipPlane = source.m_NearClipPlane;
    m_FarClipPlane = source.m_FarClipPlane;
    m_NearFocalDistance = source.m_NearFocalDistance;
    m_MidFocalDistance = source.m_MidFocalDistance;
    m_OutOfFocusIntensity = source.m_OutOfFocusIntensity;
    Invalidate();
}

void Camera::SetWorldMatrix(const Matrix& world)
{
    m_WorldTransform.Set(world);
    Invalidate();
}

// Edits a copy so that the change goes through SetWorldMatrix, which marks both the view and the
// matrices built on it as stale.
void Camera::SetPosition(const Vector& position)
{
    Matrix world = m_WorldTransform.GetWorld();
    world.SetTranslation(position);
    SetWorldMatrix(world);
}

void Camera::SetOrientation(const Vector& look, const Vector& up)
{
    Matrix world = m_WorldTransform.GetWorld();
    world.SetOrientation(look, up);
    SetWorldMatrix(world);
}

// In radians. An orthographic camera asserts and keeps its old value, so the mode has to be set
// first.
void Camera::SetFOV(float fov)
{
    if (IsOrthographic())
    {
        VQASSERT(false, "Attempting to set FOV for an orthographic camera");
        return;
    }
    m_Perspective.fov = fov;
    Invalidate();
}

void Camera::SetAspectRatio(float aspectRatio)
{
    if (IsOrthographic())
    {
        VQASSERT(false,
                 "Attempting to set Aspect Ratio for an Orthographic Camera\nUse SetOrthographicDimensions instead");
        return;
    }
    m_Perspective.aspectRatio = aspectRatio;
    Invalidate();
}

// Works in either mode, unlike SetFOV. The height must not be zero, since GetAspectRatio divides
// by it.
void Camera::SetOrthographicDimensions(float width, float height)
{
    m_Orthographic.width = width;
    m_Orthographic.height = height;
    Invalidate();
}

void Camera::SetZClipPlanes(float nearPlane, float farPlane)
{
    m_NearClipPlane = nearPlane;
    m_FarClipPlane = farPlane;
    Invalidate();
}

void Camera::SetNearClipPlane(float nearPlane)
{
    m_NearClipPlane = nearPlane;
    Invalidate();
}

void Camera::SetFarClipPlane(float farPlane)
{
    m_FarClipPlane = farPlane;
    Invalidate();
}

void Camera::SetMode(Mode mode)
{
    m_Mode = mode;
    Invalidate();
}

// Leaves `*pFov` untouched for an orthographic camera, so the caller should not count on it being
// written.
void Camera::GetFOV(float* pFov) const
{
    if (IsOrthographic())
    {
        VQASSERT(false, "Attempting to get FOV for an orthographic camera");
        return;
    }
    *pFov = m_Perspective.fov;
}

void Camera::GetAspectRatio(float* pAspectRatio) const
{
    if (IsOrthographic())
        *pAspectRatio = m_Orthographic.width / m_Orthographic.height;
    else
        *pAspectRatio = m_Perspective.aspectRatio;
}

void Camera::GetZClipPlanes(float* pNear, float* pFar) const
{
    *pNear = m_NearClipPlane;
    *pFar = m_FarClipPlane;
}

void Camera::GetDimensions(float* pWidth, float* pHeight) const
{
    if (IsOrthographic())
    {
        *pWidth = m_Orthographic.width;
        *pHeight = m_Orthographic.height;
        return;
    }
    // A perspective camera is measured at its far plane, with the field of view taken across the
    // width: 90 degrees and a far plane of 6000 give 12000, and at 4:3 a height of 9000.
    float width = 2.0f * m_FarClipPlane * Math::Tan(m_Perspective.fov * 0.5f);
    *pWidth = width;
    *pHeight = width / m_Perspective.aspectRatio;
}

void Camera::GetProjectionMatrix(Matrix4x4* pOut) const
{
    if (IsPerspective())
    {
        Math::Perspective(pOut, m_Perspective.fov, m_Perspective.aspectRatio, m_NearClipPlane, m_FarClipPlane);
        return;
    }
    float halfWidth = m_Orthographic.width * 0.5f;
    float halfHeight = m_Orthographic.height * 0.5f;
    // The volume is centred on the view axis: 16 by 12 spans -8 to 8 across and 6 to -6 in height.
    Math::Ortho(pOut, -halfWidth, halfWidth, halfHeight, -halfHeight, m_NearClipPlane, m_FarClipPlane);
}

void Camera::GetViewProjectionMatrix(Matrix4x4* pOut) const
{
    if (!m_ViewProjectionMatrixComputed)
    {
        Matrix4x4 projection;
        GetProjectionMatrix(&projection);
        // View first, then projection, as row vectors need; GetFrustum depends on this order when
        // it takes its planes from the columns.
        Math::Multiply(&m_ViewProjectionMatrix, m_WorldTransform.GetView(), projection);
        m_ViewProjectionMatrixComputed = 1;
    }
    *pOut = m_ViewProjectionMatrix;
}

// The result points at the camera's own member, so a later call after a change overwrites what the
// caller sees through it.
const ViewFrustum* Camera::GetFrustum() const
{
    if (!m_FrustumComputed)
    {
        Matrix4x4 viewProjection, transposed;
        GetViewProjectionMatrix(&viewProjection);
        // GetRow on the transposed matrix yields the columns, each of which computes one clip
        // coordinate of a point.
        Math::Transpose(&transposed, viewProjection);
        Vector r0, r1, r2, r3;
        transposed.GetRow(0, &r0);
        transposed.GetRow(1, &r1);
        transposed.GetRow(2, &r2);
        transposed.GetRow(3, &r3);
        // A visible point has -w <= x <= w, -w <= y <= w and 0 <= z <= w. Each bound becomes a
        // plane whose inner side is positive, such as x + w >= 0 for r3 + r0; depth starts at 0,
        // so the near plane is r2 alone.
        Vector planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r2, r3 - r2};
        // Must stay in step with the planes above: the bottom comes before the top here, unlike in
        // GetTestPlanes.
        Vector* outs[6] = {&m_Frustum.leftPlane, &m_Frustum.rightPlane, &m_Frustum.bottomPlane,
                           &m_Frustum.topPlane,  &m_Frustum.nearPlane,  &m_Frustum.farPlane};
        // Unit normals turn the plane equations into distances in world units, which the box tests
        // compare with radii.
        for (int i = 0; i < 6; ++i)
            Math::NormalizePlane(outs[i], planes[i]);
        m_FrustumComputed = 1;
    }
    return &m_Frustum;
}

void Camera::Unproject(Vector* pWorld, const Vector& projected) const
{
    Matrix4x4 viewProjection;
    GetViewProjectionMatrix(&viewProjection);
    Math::Unproject(pWorld, projected, viewProjection, m_NearClipPlane, m_FarClipPlane, IsPerspective());
}

void Camera::RenderFrustum() const
{
    // Listed in order round the rectangle, so that the loops drawn from them do not cross
    // themselves.
    static const float kCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    Vector nearCorners[4], farCorners[4];
    for (int i = 0; i < 4; ++i)
    {
        // Depth 0 is the near plane and depth 1 the far plane.
        Unproject(&nearCorners[i], Vector(kCorners[i][0], kCorners[i][1], 0.0f));
        Unproject(&farCorners[i], Vector(kCorners[i][0], kCorners[i][1], 1.0f));
    }
    DebugGraphics* pGraphics = DebugGraphics::Instance();
    pGraphics->SetColor(Color::MakeARGB(0xFF, 0xFF, 0x80, 0x80));
    pGraphics->RenderLoop(nearCorners, 4);
    pGraphics->RenderLoop(farCorners, 4);
    for (int i = 0; i < 4; ++i)
        pGraphics->RenderVector(nearCorners[i], farCorners[i]);
}

// Returns 0 only when a single plane has the whole box outside, so a box beyond a corner of the
// frustum may still give 1. `pCompletelyInside` may be null and is written only when the result is
// 1.
int AxisAlignedBoxInFrustum(const Vector& center, const Vector& halfExtents, const ViewFrustum* pFrustum,
                            int* pCompletelyInside)
{
    Vector worldCenter(center.GetX(), center.GetY(), center.GetZ(), 1.0f);
    const Vector* planes[6];
    GetTestPlanes(pFrustum, planes);
    int inside = 1;
    for (const Vector* pPlane : planes)
        if (!BoxAgainstPlane(*pPlane, worldCenter, EffectiveRadius(*pPlane, halfExtents), &inside))
            return 0;
    if (pCompletelyInside)
        *pCompletelyInside = inside;
    return 1;
}

int BoxInFrustum(const Vector& center, const Vector& halfExtents, const Matrix* pWorldMatrix,
                 const ViewFrustum* pFrustum, int* pCompletelyInside)
{
    Vector worldCenter;
    Math::Transform(&worldCenter, center, *pWorldMatrix);
    const Vector* planes[6];
    GetTestPlanes(pFrustum, planes);
    int inside = 1;
    for (const Vector* pPlane : planes)
    {
        // The normal in the box's own axes: its components along the carried axes. This is the
        // transpose of the matrix's rotation part, so a scaled box's extent grows with its scale.
        Vector local(Math::DotProduct(*pPlane, pWorldMatrix->GetRight()),
                     Math::DotProduct(*pPlane, pWorldMatrix->GetUp()),
                     Math::DotProduct(*pPlane, pWorldMatrix->GetLook()));
        // The centre is measured against the world-space plane; only the radius uses the local
        // normal. A half extent of 1 along a right axis of length 2 that faces the plane counts as
        // 2.
        if (!BoxAgainstPlane(*pPlane, worldCenter, EffectiveRadius(local, halfExtents), &inside))
            return 0;
    }
    if (pCompletelyInside)
        *pCompletelyInside = inside;
    return 1;
}

namespace BasicCollision
{
// Works in A's space and looks for an axis on which the boxes' projections do not meet: three face
// normals of A, three of B and the nine cross products of their edges. One such axis proves them
// apart.
bool OBBOverlapTest(const Vector& centerA, const Vector& halfExtentsA, const Vector& centerB,
                    const Vector& halfExtentsB, const Matrix& bToA)
{
    Vector centerBInA;
    Math::Transform(&centerBInA, centerB, bToA);
    Vector t = centerBInA - centerA;
    Vector a[3] = {Vector(halfExtentsA.GetX(), 0.0f, 0.0f), Vector(0.0f, halfExtentsA.GetY(), 0.0f),
                   Vector(0.0f, 0.0f, halfExtentsA.GetZ())};
    Vector bAxes[3] = {bToA.GetRight(), bToA.GetUp(), bToA.GetLook()};
    Vector b[3] = {bAxes[0] * halfExtentsB.GetX(), bAxes[1] * halfExtentsB.GetY(), bAxes[2] * halfExtentsB.GetZ()};

    Vector axes[15] = {Math::XVector, Math::YVector, Math::ZVector, bAxes[0], bAxes[1], bAxes[2]};
    int numAxes = 6;
    // Reads only the first three axes and writes from index 6 on, so the inputs are not
    // overwritten.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            Math::CrossProduct(&axes[numAxes++], axes[i], bAxes[j]);

    for (const Vector& axis : axes)
    {
        float projected = 0.0f;
        for (int i = 0; i < 3; ++i)
            projected += Math::Abs(Math::DotProduct(axis, a[i])) + Math::Abs(Math::DotProduct(axis, b[i]));
        // Both sides grow with the axis length, so the axes need not be normalised. Parallel edges
        // give a zero axis, where 0 > 0 fails and nothing is decided. Touching boxes count as
        // overlapping.
        if (Math::Abs(Math::DotProduct(t, axis)) > projected)
            return false;
    }
    return true;
}

void TransformAndAlignBoundingBox(Vector* pCenterOut, Vector* pHalfExtentsOut, const Vector& center,
                                  const Vector& halfExtents, const Matrix& m)
{
    Math::Transform(pCenterOut, center, m);
    Vector right, up, look;
    // Each half edge is carried over and made positive by component, and the sum bounds the box. A
    // quarter turn about Z takes (1, 2, 3) to (0, 1, 0) + (2, 0, 0) + (0, 0, 3) = (2, 1, 3).
    Math::Abs(&right, m.GetRight() * halfExtents.GetX());
    Math::Abs(&up, m.GetUp() * halfExtents.GetY());
    Math::Abs(&look, m.GetLook() * halfExtents.GetZ());
    *pHalfExtentsOut = right + up + look;
}

// Compares squares to avoid a square root, so the radii must not be negative. Touching counts:
// radii 1 and 2 with centres 3 apart give 9 >= 9.
bool SphereVsSphere(const Vector& center1, float radius1, const Vector& center2, float radius2)
{
    float reach = radius1 + radius2;
    return reach * reach >= Math::MagnitudeSquared(center1 - center2);
}
} // namespace BasicCollision
