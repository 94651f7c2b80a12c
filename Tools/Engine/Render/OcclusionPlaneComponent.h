#pragma once
// A large flat occluder in the level: whatever lies wholly in the volume it shadows from the camera
// (between its four side planes through the camera, beyond the occluder and nearer than the far
// clip) is not drawn. A one-sided plane hides only for a camera behind it as seen along its look
// axis; a bidirectional one hides from both sides.
#include "Tools/Engine/Foundation/VQMath.h"

class Camera;
class Renderable;

class OcclusionPlaneComponent
{
public:
    OcclusionPlaneComponent();

    /// Places the plane: `world`'s look axis is its normal, `extents` its half-size (x along the right
    /// axis, y along the up axis; z is the thickness of its box for the visibility test).
    void SetPlacement(const Matrix& world, const Vector& extents, int bidirectional);
    /// Builds the six planes for this camera; invalid when the camera is on the side it does not
    /// hide from.
    void CalculatePlanes(const Camera* pCamera);
    /// 1 when all eight corners of the renderable's box lie inside all six planes. Asserts on an
    /// invalid plane.
    int OccludesRenderable(Renderable* pRenderable);
    /// The occluder and its shadow volume as hatched quads, for a valid plane.
    void Render(const Camera* pCamera);

    int IsValid() const { return m_IsValid; }
    const Matrix* GetWorldMatrix() const { return &m_WorldMatrix; }
    const Vector& GetExtents() const { return m_Extents; }
    /// Normal in x, y, z and the constant in w: p is inside when dot(p, normal) + w >= 0.
    const Vector& GetPlane(int i) const { return m_Planes[i]; }

private:
    /// The plane through the camera and two corners, turned so that the occluder's centre is inside.
    void SetSidePlane(Vector* pPlane, const Vector& cameraPosition, const Vector& p, const Vector& q) const;
    /// The far plane: normal the far look, through the plane position moved `distance` against it.
    void SetFarPlane(float distance);

    Matrix m_WorldMatrix;
    Vector m_FarClipLook;
    Vector m_NearClipLook;
    Vector m_NegatedLook;
    Vector m_Extents;
    /// Corners in world space: (-x, -y), (+x, -y), (-x, +y), (+x, +y) of the plane's own axes.
    Vector m_Points[4];
    Vector m_Planes[6];
    Vector m_ExtentMultipliers[8];
    int m_Bidirectional;
    int m_IsValid;
    /// The corners (indices into m_Points) in the order this camera's planes were built from.
    int m_Corners[4];
};
