#pragma once
// The character proxy: a shape phantom moved by a velocity the caller sets every step, which slides
// along what it meets instead of entering it. It moves only when integrated, never in the world's
// step, and adds nothing to its velocity by itself (no gravity): it goes where the caller's
// velocity and the planes it touches allow.
//
// One integration over a step of dt seconds:
//   1. the points of everything within keep distance + contact tolerance of the phantom's shape
//      (the world's pair decision applies) go to the start collector;
//   2. the points that reach the base hkpAllCdPointCollector::addCdPoint are the proxy's contacts,
//      so a collector that keeps a point back lets the proxy pass through that body;
//   3. each contact becomes a plane (its normal, distance and the body's velocity at the point,
//      the proxy's frictions), which every listener may change;
//   4. the plane solver (hkpSimplexSolver.h) finds the velocity;
//   5. the shape is swept along it: the nearest hit the cast collector keeps stops the proxy at keep
//      distance and becomes a contact, and steps 3 to 5 repeat for the time left, at most
//      m_maxCastIterations casts;
//   6. the phantom moves, the last solved velocity is stored, and dynamic bodies touched are pushed
//      (bounded by m_characterStrength) and carry the proxy's weight.
// The same start, velocities and world give the same path bit for bit.
#include "Platform/Havok/Common/hkReferencedObject.h"
#include "Platform/Havok/Common/hkStepInfo.h"
#include "Platform/Havok/Physics/hkpCharacterProxyCinfo.h"
#include "Platform/Havok/Physics/hkpCollectors.h"
#include "Platform/Havok/Physics/hkpSimplexSolver.h"

class hkpRigidBody;
class hkpCharacterProxy;

/// A character meeting a body, as the character code describes it to its own handlers.
struct hkpCharacterObjectInteractionEvent
{
    hkVector4 m_position = {{0.0f, 0.0f, 0.0f, 0.0f}};
    hkVector4 m_normal = {{0.0f, 0.0f, 0.0f, 0.0f}};
    hkpRigidBody* m_body = nullptr;
    /// The approach speed along the normal (unit: m/s).
    hkReal m_projectedVelocity = 0.0f;
};

/// What a handler of such a meeting answers: an impulse for the body, at a point.
struct hkpCharacterObjectInteractionResult
{
    hkVector4 m_objectImpulse = {{0.0f, 0.0f, 0.0f, 0.0f}};
    hkVector4 m_impulsePosition = {{0.0f, 0.0f, 0.0f, 0.0f}};
};

class hkpCharacterProxyListener
{
public:
    virtual ~hkpCharacterProxyListener() = default;
    /// Before each solve of an integration: the proxy's contacts (normals towards the proxy,
    /// distances in w) and the planes made from them, plane i from contact i. The listener must not
    /// add or remove world objects.
    virtual void processConstraintsCallback(const hkArray<hkpRootCdPoint>& manifold, hkpSimplexSolverInput& input) {}
};

class hkpCharacterProxy : public hkReferencedObject
{
public:
    /// A phantom whose shape cannot be swept (not convex, nor made of convex children) is a kit
    /// error; such a proxy never moves.
    explicit hkpCharacterProxy(const hkpCharacterProxyCinfo& info);
    ~hkpCharacterProxy() override;

    /// One step with collectors of the proxy's own.
    void integrate(const hkStepInfo& stepInfo, const hkVector4& gravity);
    /// One step; the kit never resets the collectors. Nothing happens while the phantom is in no
    /// world or for a step of no length (seconds); a step or velocity that is not finite is a kit error
    /// and the proxy stays. Collectors and listeners must not add or remove world objects (the proxy stops
    /// where it is if its phantom leaves the world).
    void integrateWithCollectors(const hkStepInfo& stepInfo, const hkVector4& gravity,
                                 hkpAllCdPointCollector& startPointCollector, hkpAllCdPointCollector& castCollector);

    const hkVector4& getLinearVelocity() const { return m_velocity; }
    void setLinearVelocity(const hkVector4& velocity) { m_velocity = velocity; }

    hkpShapePhantom* getShapePhantom() const { return m_shapePhantom; }

    /// Listeners are not owned and are called in the order added; adding one twice adds it once.
    void addCharacterProxyListener(hkpCharacterProxyListener* listener);
    void removeCharacterProxyListener(hkpCharacterProxyListener* listener);

    /// The contacts of the last integration, with distances as at its end.
    const hkArray<hkpRootCdPoint>& getManifold() const { return m_manifold; }

    hkReal m_dynamicFriction;
    hkReal m_staticFriction;
    hkVector4 m_up;
    hkReal m_keepDistance;
    hkReal m_contactTolerance;
    hkReal m_penetrationRecoverySpeed;
    int m_maxCastIterations;
    hkReal m_characterStrength;
    hkReal m_characterMass;

private:
    /// Takes the points a collector accepted since it held `from` hits into the manifold.
    void takeContacts(const hkpAllCdPointCollector& collector, int from);
    /// The distances of the first `count` contacts after the proxy moved by `moved` in `seconds`.
    void moveContacts(const hkVector4& moved, hkReal seconds, int count);
    /// `asked`: the velocity the caller set for the step.
    void pushBodies(const hkVector4& asked, const hkVector4& gravity, hkReal deltaTime);

    hkpShapePhantom* m_shapePhantom;
    hkVector4 m_velocity = {{0.0f, 0.0f, 0.0f, 0.0f}};
    bool m_sweepable = false;
    hkArray<hkpCharacterProxyListener*> m_listeners;
    hkArray<hkpRootCdPoint> m_manifold;
    hkArray<hkVector4> m_surfaceVelocities; // of each manifold point
    hkArray<hkpSurfaceConstraintInfo> m_constraints;
};
