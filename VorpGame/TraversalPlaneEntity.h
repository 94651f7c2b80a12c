#pragma once
// The level's 2.5D movement plane: a vertical, piecewise-flat surface through the anchors of its
// spline, joined by straight segments. Characters, projectiles, placed models and collision entities
// snap onto it; the pointer cursor intersects the camera ray with it. A plane with fewer than two
// anchors, or a segment straight up (which has no plane normal), is a level-data fault: such a
// segment is never the closest, and a plane with no usable segment leaves positions unchanged and
// is never hit. Main thread only; after Init the queries read immutable data.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/VQMath.h"

class Spline;
class SplineComponent;

class TraversalPlaneEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<TraversalPlaneEntity> s_Serializer;

    TraversalPlaneEntity();
    ~TraversalPlaneEntity() override;

    /// The entity part, "WorldMatrix", the component "SplineComponent", "AllowMovementOffEndsOfSpline";
    /// the spline is then placed by the world matrix.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// Ticks, to draw the spline while `Entity\TraversalPlane` "RenderHelpers" is on.
    void Bind() override;
    void Tick(float deltaSeconds) override;
    const Matrix* GetWorldMatrix() override { return &m_WorldMatrix; }
    using Entity::GetWorldMatrix;
    /// Hiding also takes the plane out of the resource system; showing puts it back.
    void ForceHide(bool hide) override;

    /// The placed spline; null without the component.
    const Spline* GetPath() const;
    /// The point of the plane `position` maps to: its height above the closest segment kept, its
    /// depth off the plane dropped, and, unless movement off the ends is allowed, pulled onto the
    /// segment's end when it lies beyond it. w is 1.
    void GetAlignedPosition(Vector* pAlignedPosition, const Vector& position);
    /// Only the translation of `*pAlignedMatrix` is written: `matrix`'s translation, aligned.
    void GetAlignedMatrix(Matrix* pAlignedMatrix, const Matrix& matrix);
    /// Where the segment from `origin` to origin + direction * length crosses the plane of the
    /// segment closest to `origin` (unbounded along it). False when it runs parallel to that plane,
    /// starts behind it or ends short of it.
    bool GetRayIntersection(Vector* pOutPosition, const Vector& origin, const Vector& direction, float length);

    /// The queries on a given spline, for the entity and for code that has no entity.
    static bool AlignPosition(const Spline* pSpline, bool allowOffEnds, Vector* pOut, const Vector& position);
    static bool IntersectRay(const Spline* pSpline, Vector* pOut, const Vector& origin, const Vector& direction,
                             float length);
    /// The frame of the usable segment closest to `position`: right along the segment, up, look the
    /// plane's normal, translation the closest point; the segment's first anchor in `*pAnchor`.
    /// False when the spline has no usable segment.
    static bool FindSegmentFrame(const Spline* pSpline, const Vector& position, Matrix* pFrame, Vector* pAnchor);
    /// What the collision entity calls for a plane of this type.
    static void AlignToPlane(Entity* pPlane, Matrix* pAligned, const Matrix& matrix);

private:
    Matrix m_WorldMatrix;
    SplineComponent* m_pSplineComponent;
    bool m_bAllowMovementOffEndsOfSpline;
};
