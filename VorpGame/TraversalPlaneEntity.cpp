/*
 * Finds where a point or a ray meets the vertical surface that runs through a spline's vertices.
 * The static queries share one step: FindSegmentFrame picks the closest usable segment and builds
 * a frame on it. AlignPosition then flattens the point inside that frame, while IntersectRay
 * solves the plane equation with the frame's normal. The member queries feed in the entity's own
 * spline and copy the result out. Init has to come first, because it finds the spline component
 * and places it; without that component the path is null and the queries take their no-segment
 * route.
 */
#include "VorpGame/TraversalPlaneEntity.h"

#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Spline.h"
#include "Tools/Engine/Physics/SplineComponent.h"

Resource::DefaultSerializer<TraversalPlaneEntity>
    TraversalPlaneEntity::s_Serializer("QN.Data.Level.TraversalPlaneEntityData");

VQ_DEFINE_RESOURCE_TYPE(TraversalPlaneEntity, "TraversalPlaneEntity", "Entity", &TraversalPlaneEntity::s_Serializer)

namespace
{
RegistryBool s_RenderHelpers("Entity\\TraversalPlane", "RenderHelpers", false);

/// Below this a segment's horizontal run is taken as none: the segment stands straight up.
constexpr float kVerticalEpsilon = 1e-12f;
/// A ray whose run across the plane is smaller than this runs parallel to it.
constexpr float kParallelEpsilon = 1e-7f;
} // namespace

TraversalPlaneEntity::TraversalPlaneEntity()
    : m_WorldMatrix(Math::IdentityMatrix), m_pSplineComponent(nullptr), m_bAllowMovementOffEndsOfSpline(false)
{
}

TraversalPlaneEntity::~TraversalPlaneEntity() {}

void TraversalPlaneEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The scope closes before the reads below, so the world matrix and the movement flag come
        // from the outer level of the data.
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    m_pSplineComponent = dynamic_cast<SplineComponent*>(GetComponent("SplineComponent"));
    pSerializer->ReadBool("AllowMovementOffEndsOfSpline", &m_bAllowMovementOffEndsOfSpline);
    // Has to follow ReadMatrix, or the spline would be placed by the constructor's identity
    // matrix.
    if (m_pSplineComponent)
        m_pSplineComponent->SetWorldMatrix(&m_WorldMatrix);
}

void TraversalPlaneEntity::Bind()
{
    Entity::Bind();
    SetCanTick(true);
}

void TraversalPlaneEntity::Tick(float)
{
    if (s_RenderHelpers && m_pSplineComponent)
        m_pSplineComponent->Render();
}

void TraversalPlaneEntity::ForceHide(bool hide)
{
    Entity::ForceHide(hide);
    if (hide)
        ResourceSystem::Instance()->RemoveResource(this);
    else
        ResourceSystem::Instance()->AddResource(this);
}

const Spline* TraversalPlaneEntity::GetPath() const
{
    return m_pSplineComponent ? m_pSplineComponent->GetSpline() : nullptr;
}

bool TraversalPlaneEntity::FindSegmentFrame(const Spline* pSpline, const Vector& position, Matrix* pFrame,
                                            Vector* pAnchor)
{
    if (!pSpline)
        return false;
    float best = 0.0f;
    // Stays -1 until a usable segment turns up, which also lets the first one win whatever `best`
    // starts at.
    int bestSegment = -1;
    Vector bestPoint(0.0f, 0.0f, 0.0f, 1.0f);
    Vector bestNormal, bestDirection;
    for (int k = 0; k + 1 < pSpline->GetNumVertices(); ++k)
    {
        const Vector a = pSpline->GetVertex(k);
        const Vector b = pSpline->GetVertex(k + 1);
        Vector direction, normal;
        Math::Subtract(&direction, b, a);
        direction.SetW(0.0f);
        // The result is horizontal and as long as the segment's horizontal run: direction (3, 4,
        // 0) gives (0, 0, 3), while (0, 4, 0) gives zero, which has no direction to normalize.
        Math::CrossProduct(&normal, direction, Math::YVector);
        if (Math::MagnitudeSquared(normal) < kVerticalEpsilon)
            continue;
        Vector point;
        Math::GetClosestPointOnSegment(position, a, b, &point);
        Vector offset;
        Math::Subtract(&offset, position, point);
        offset.SetW(0.0f);
        const float distance = Math::MagnitudeSquared(offset);
        // Strictly closer only: on a tie the earlier segment stays.
        if (bestSegment < 0 || distance < best)
        {
            best = distance;
            bestSegment = k;
            bestPoint = point;
            Math::Normalize(&bestDirection, direction);
            Math::Normalize(&bestNormal, normal);
            *pAnchor = a;
        }
    }
    if (bestSegment < 0)
        return false;
    Vector up;
    // Both inputs are unit vectors at right angles, so up needs no normalizing. It leans with the
    // segment: direction (0.6, 0.8, 0) and normal (0, 0, 1) give (-0.8, 0.6, 0).
    Math::CrossProduct(&up, bestNormal, bestDirection);
    pFrame->SetIdentity();
    pFrame->SetRight(bestDirection);
    pFrame->SetUp(up);
    pFrame->SetLook(bestNormal);
    bestPoint.SetW(1.0f);
    pFrame->SetTranslation(bestPoint);
    return true;
}

bool TraversalPlaneEntity::AlignPosition(const Spline* pSpline, bool allowOffEnds, Vector* pOut, const Vector& position)
{
    Matrix frame;
    Vector anchor;
    if (!FindSegmentFrame(pSpline, position, &frame, &anchor))
    {
        *pOut = position;
        return false;
    }
    Matrix inverse;
    Math::Inverse(&inverse, frame);
    Vector local;
    Math::Transform(&local, position, inverse);
    // Local x is zero while the closest point lies inside the segment, and differs from zero only
    // past an end. For the segment (0, 0, 0) to (10, 0, 0), position (12, 3, 5) becomes local (2,
    // 3, 5) and ends at (12, 3, 0), or at (10, 3, 0) once x is cleared.
    if (!allowOffEnds)
        local.SetX(0.0f);
    local.SetZ(0.0f);
    Math::Transform(pOut, local, frame);
    pOut->SetW(1.0f);
    return true;
}

bool TraversalPlaneEntity::IntersectRay(const Spline* pSpline, Vector* pOut, const Vector& origin,
                                        const Vector& direction, float length)
{
    Matrix frame;
    Vector anchor;
    if (!FindSegmentFrame(pSpline, origin, &frame, &anchor))
        return false;
    const Vector normal = frame.GetLook();
    Vector ray;
    Math::Scale(&ray, direction, length);
    ray.SetW(0.0f);
    Vector fromAnchor;
    Math::Subtract(&fromAnchor, origin, anchor);
    fromAnchor.SetW(0.0f);
    const float denominator = Math::DotProduct(normal, ray);
    const float numerator = -Math::DotProduct(normal, fromAnchor);
    // The ray is already scaled by `length`, so a zero length is turned away here too, before the
    // division.
    if (Math::Abs(denominator) < kParallelEpsilon)
        return false;
    // The fraction of the ray covered at the crossing. An origin 5 in front of the plane with a
    // ray of 20 straight at it gives -5 / -20 = 0.25; exactly 0 and exactly 1 still count as hits.
    const float t = numerator / denominator;
    if (t < 0.0f || t > 1.0f)
        return false;
    Vector step;
    Math::Scale(&step, ray, t);
    Math::Add(pOut, origin, step);
    return true;
}

void TraversalPlaneEntity::GetAlignedPosition(Vector* pAlignedPosition, const Vector& position)
{
    VQASSERT(pAlignedPosition, "TraversalPlaneEntity::GetAlignedPosition() - NULL vector passed in!");
    Vector aligned;
    // The result flag can be ignored: with no usable segment `aligned` holds the unchanged
    // position.
    AlignPosition(GetPath(), m_bAllowMovementOffEndsOfSpline, &aligned, position);
    if (pAlignedPosition)
        *pAlignedPosition = aligned;
}

void TraversalPlaneEntity::GetAlignedMatrix(Matrix* pAlignedMatrix, const Matrix& matrix)
{
    Vector aligned;
    GetAlignedPosition(&aligned, matrix.GetTranslation());
    aligned.SetW(1.0f);
    pAlignedMatrix->SetTranslation(aligned);
}

bool TraversalPlaneEntity::GetRayIntersection(Vector* pOutPosition, const Vector& origin, const Vector& direction,
                                              float length)
{
    VQASSERT(pOutPosition, "TraversalPlaneEntity::IntersectRayWithPlane() - NULL vector passed in!");
    // A local takes the hit, so a miss leaves the caller's vector as it was.
    Vector hit;
    if (!IntersectRay(GetPath(), &hit, origin, direction, length))
        return false;
    if (pOutPosition)
        *pOutPosition = hit;
    return true;
}

void TraversalPlaneEntity::AlignToPlane(Entity* pPlane, Matrix* pAligned, const Matrix& matrix)
{
    // A null plane or an entity of another type fails the cast, and `*pAligned` keeps its old
    // value.
    if (TraversalPlaneEntity* pTraversal = dynamic_cast<TraversalPlaneEntity*>(pPlane))
        pTraversal->GetAlignedMatrix(pAligned, matrix);
}
