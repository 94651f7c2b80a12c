#pragma once
// The camera value every view of the world is drawn and picked through: a world transform, a
// perspective or orthographic projection, clip planes, depth-of-field values, and two caches (the
// view-projection matrix and the frustum planes) that any setter makes stale. The free box tests
// and the basic overlap tests used by visibility live here too.
#include "Tools/Engine/Foundation/VQMath.h"

/// Six planes (a, b, c, d), normalised so that (a, b, c) has length 1; a point p is on the inner
/// side when a*px + b*py + c*pz + d >= 0.
struct ViewFrustum
{
    Vector leftPlane;
    Vector rightPlane;
    Vector bottomPlane;
    Vector topPlane;
    Vector nearPlane;
    Vector farPlane;
};

/// How the camera reaches the renderer above it: the active renderer fills this.
struct CameraHooks
{
    /// The active renderer's aspect ratio (width over height); null: no renderer, 4:3.
    float (*m_pGetAspectRatio)() = nullptr;
};
extern CameraHooks g_CameraHooks;

class Camera
{
public:
    enum Mode
    {
        Mode_Perspective = 0,
        Mode_Orthographic = 1,
    };

    struct Perspective
    {
        /// Radians, horizontal.
        float fov;
        /// Width over height.
        float aspectRatio;
    };

    struct Orthographic
    {
        /// World units visible across the view.
        float width;
        float height;
    };

    /// The world matrix and its inverse, recomputed only after the world changed.
    class Transform
    {
    public:
        Transform();
        void Set(const Matrix& world);
        const Matrix& GetWorld() const { return m_World; }
        const Matrix& GetView() const;
        bool IsDirty() const { return m_IsDirty; }

    private:
        Matrix m_World;
        mutable Matrix m_View;
        mutable bool m_IsDirty;
    };

    /// Orthographic, 16 units wide and 16 / aspect high, near 1, far 6000, identity world; the
    /// aspect ratio is the active renderer's.
    Camera();
    ~Camera() {}

    /// Everything but the caches, which become stale.
    void Copy(const Camera& source);

    void SetWorldMatrix(const Matrix& world);
    /// The translation; rotation kept.
    void SetPosition(const Vector& position);
    /// Rotation rows from a look direction and an up hint; translation kept.
    void SetOrientation(const Vector& look, const Vector& up);
    /// Perspective only: an orthographic camera asserts and keeps its values.
    void SetFOV(float fov);
    void SetAspectRatio(float aspectRatio);
    void SetOrthographicDimensions(float width, float height);
    void SetZClipPlanes(float nearPlane, float farPlane);
    void SetNearClipPlane(float nearPlane);
    void SetFarClipPlane(float farPlane);
    void SetMode(Mode mode);

    void GetWorldMatrix(Matrix* pOut) const { *pOut = m_WorldTransform.GetWorld(); }
    const Matrix& GetWorldMatrix() const { return m_WorldTransform.GetWorld(); }
    void GetViewMatrix(Matrix* pOut) const { *pOut = m_WorldTransform.GetView(); }
    void GetPosition(Vector* pOut) const { *pOut = GetWorldMatrix().GetTranslation(); }
    void GetDirection(Vector* pOut) const { *pOut = GetWorldMatrix().GetLook(); }
    void GetUp(Vector* pOut) const { *pOut = GetWorldMatrix().GetUp(); }
    void GetRight(Vector* pOut) const { *pOut = GetWorldMatrix().GetRight(); }
    /// An orthographic camera asserts and leaves `*pFov` as it was.
    void GetFOV(float* pFov) const;
    /// Orthographic: width / height.
    void GetAspectRatio(float* pAspectRatio) const;
    void GetZClipPlanes(float* pNear, float* pFar) const;
    float GetNearClipPlane() const { return m_NearClipPlane; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void GetNearFocalDistance(float* pOut) const { *pOut = m_NearFocalDistance; }
    void GetMidFocalDistance(float* pOut) const { *pOut = m_MidFocalDistance; }
    void GetOutOfFocusIntensity(float* pOut) const { *pOut = m_OutOfFocusIntensity; }
    /// Orthographic: the dimensions; perspective: the view's size at the far plane.
    void GetDimensions(float* pWidth, float* pHeight) const;
    float GetOrthographicHeight() const { return m_Orthographic.height; }
    bool IsOrthographic() const { return m_Mode == Mode_Orthographic; }
    bool IsPerspective() const { return m_Mode == Mode_Perspective; }
    Mode GetMode() const { return m_Mode; }

    void GetProjectionMatrix(Matrix4x4* pOut) const;
    /// Projection times view, cached until the next setter.
    void GetViewProjectionMatrix(Matrix4x4* pOut) const;
    /// The frustum planes, rebuilt first if stale.
    const ViewFrustum* GetFrustum() const;
    /// Normalised device x, y and depth (0 near, 1 far) to a world point.
    void Unproject(Vector* pWorld, const Vector& projected) const;
    /// The frustum's twelve edges through the debug graphics.
    void RenderFrustum() const;

    bool IsViewProjectionMatrixComputed() const { return m_ViewProjectionMatrixComputed != 0; }
    bool IsFrustumComputed() const { return m_FrustumComputed != 0; }

private:
    void Invalidate()
    {
        m_ViewProjectionMatrixComputed = 0;
        m_FrustumComputed = 0;
    }

    Transform m_WorldTransform;
    // The caches are logically const: the getters fill them on demand.
    mutable Matrix4x4 m_ViewProjectionMatrix;
    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_NearFocalDistance;
    float m_MidFocalDistance;
    float m_OutOfFocusIntensity;
    mutable ViewFrustum m_Frustum;
    Mode m_Mode;
    Perspective m_Perspective;
    Orthographic m_Orthographic;
    mutable int m_ViewProjectionMatrixComputed;
    mutable int m_FrustumComputed;
};

/// A world box (centre and half-extents) against the frustum: 0 when wholly outside one plane. When
/// it returns nonzero and `pCompletelyInside` is given, that is set to whether the box is wholly
/// inside. Touching a plane from outside counts as visible.
int AxisAlignedBoxInFrustum(const Vector& center, const Vector& halfExtents, const ViewFrustum* pFrustum,
                            int* pCompletelyInside);
/// The same for a box in object space placed by `pWorldMatrix`.
int BoxInFrustum(const Vector& center, const Vector& halfExtents, const Matrix* pWorldMatrix,
                 const ViewFrustum* pFrustum, int* pCompletelyInside);

namespace BasicCollision
{
/// Separating-axis test of box A (axis-aligned in its own space) against box B, whose space
/// `bToA` carries into A's. Touching faces overlap.
bool OBBOverlapTest(const Vector& centerA, const Vector& halfExtentsA, const Vector& centerB,
                    const Vector& halfExtentsB, const Matrix& bToA);
/// The axis-aligned bounds of the box carried by the matrix.
void TransformAndAlignBoundingBox(Vector* pCenterOut, Vector* pHalfExtentsOut, const Vector& center,
                                  const Vector& halfExtents, const Matrix& m);
/// Touching spheres overlap.
bool SphereVsSphere(const Vector& center1, float radius1, const Vector& center2, float radius2);
} // namespace BasicCollision
