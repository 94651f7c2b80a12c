// The hero's crush test: the frame's environment contacts sorted into eight in-plane directions,
// and a crush when two different bodies, one of them moving, press on opposite sides with at least
// one contact deep inside the hero.
#include "Tools/Engine/Core/Entity.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Physics/PhysicsBase.h"
#include "Tools/Engine/Physics/PhysicsComponent.h"
#include "VorpGame/AnimatedModelEntity.h"
#include "VorpGame/AvatarEntity.h"
#include "VorpGame/MovingPlatformToyEntity.h"

namespace
{
// The cosine of 45 degrees, rounded, so the diagonals are as long as the axis directions and their
// dot products can be compared fairly.
const float kDiagonal = 0.7071f;
// The order matters: each entry is 45 degrees counter-clockwise from the one before, so adding 4
// modulo 8 gives the opposite direction, as GetOctant assumes.
const Vector kOctants[8] = {
    Vector(1.0f, 0.0f, 0.0f),  Vector(kDiagonal, kDiagonal, 0.0f),
    Vector(0.0f, 1.0f, 0.0f),  Vector(-kDiagonal, kDiagonal, 0.0f),
    Vector(-1.0f, 0.0f, 0.0f), Vector(-kDiagonal, -kDiagonal, 0.0f),
    Vector(0.0f, -1.0f, 0.0f), Vector(kDiagonal, -kDiagonal, 0.0f),
};

/// Squared lengths at or below these count as no direction.
const float kSameSpotSquared = 0.00001f;
// The square of 0.1: a contact no farther than that from the hero's position gets no direction of
// its own.
const float kAtCharacterSquared = 0.01f;
const float kDegenerateAxisSquared = 0.0001f;
/// The proxy capsule is enlarged by a tenth each way for the deep test.
const float kCapsuleGrowth = 1.1f;

// Compares the platform's movement with the direction from the hero to the platform, then to the
// contact; a negative dot product means it moves towards the hero. The second test matters for
// wide platforms: with its origin at (5, 1) from the hero and moving up, the first dot product is
// positive, but a contact at (0, -0.5) gives -1 and counts as coming.
bool IsMovingPlatformComingAt(const MovingPlatformToyEntity* pPlatform, const Vector& position,
                              const Vector& characterPosition)
{
    const Vector rawDelta = pPlatform->GetPositionDelta();
    if (Math::MagnitudeSquared(rawDelta) == 0.0f)
        return false;
    Vector delta;
    Math::Normalize(&delta, rawDelta);
    const Matrix* pPlatformMatrix = const_cast<MovingPlatformToyEntity*>(pPlatform)->GetWorldMatrix();
    Vector toPlatform;
    Math::Subtract(&toPlatform, pPlatformMatrix->GetTranslation(), characterPosition);
    // With the platform's origin on the hero there is no direction to compare, so a platform that
    // moves at all counts as coming.
    if (Math::MagnitudeSquared(toPlatform) <= kSameSpotSquared)
        return true;
    Vector toPlatformUnit;
    Math::Normalize(&toPlatformUnit, toPlatform);
    if (Math::DotProduct(toPlatformUnit, delta) < 0.0f)
        return true;
    Vector toContact;
    Math::Subtract(&toContact, position, characterPosition);
    if (!(Math::MagnitudeSquared(toContact) > kSameSpotSquared))
        return false;
    Vector toContactUnit;
    Math::Normalize(&toContactUnit, toContact);
    return Math::DotProduct(toContactUnit, delta) < 0.0f;
}

// A platform counts while its anim tree plays, whatever its direction, or when it comes at the
// hero. Another animated model counts even when it stands still, and anything else does not.
bool IsMoving(const Resource* pTouched, const Vector& position, const Vector& characterPosition)
{
    // The kit hands contacts over as const; the queries below change nothing.
    Resource* pResource = const_cast<Resource*>(pTouched);
    if (MovingPlatformToyEntity* pPlatform = dynamic_cast<MovingPlatformToyEntity*>(pResource))
        return pPlatform->IsAnimTreePlaying() || IsMovingPlatformComingAt(pPlatform, position, characterPosition);
    return dynamic_cast<AnimatedModelEntity*>(pResource) != nullptr;
}

/// Whether `hit` lies inside the capsule around `reference`, both enlarged by a tenth.
bool IsInsideCapsule(const Volume& proxyVolume, const Vector& reference, const Vector& hit)
{
    // A single radius, taken from the width, serves the whole capsule, so a differing depth would
    // be ignored.
    VQASSERT(proxyVolume.GetWidth() == proxyVolume.GetDepth(),
             "Crush detection vs proxy capsule FAILED because width and depth are not the same.");
    // The height is taken as the distance between the centres of the two end caps. A height of 1.0
    // and a width of 0.6 give a half height of 0.55 and a radius of 0.33.
    const float halfHeight = proxyVolume.GetHeight() * 0.5f * kCapsuleGrowth;
    const float radius = proxyVolume.GetWidth() * 0.5f * kCapsuleGrowth;
    // A cheap rejection on height alone; with the sizes above, a hit 0.88 or more above or below
    // the reference is outside.
    if (!(Math::Abs(reference.GetY() - hit.GetY()) < halfHeight + radius))
        return false;
    const Vector top(reference.GetX(), reference.GetY() + halfHeight, reference.GetZ());
    const Vector bottom(reference.GetX(), reference.GetY() - halfHeight, reference.GetZ());
    Vector span;
    Math::Subtract(&span, bottom, top);
    // For a nearly zero height the axis stays zero, so t is 0 and the test becomes a sphere around
    // the top centre.
    Vector axis(0.0f, 0.0f, 0.0f);
    if (Math::MagnitudeSquared(span) > kDegenerateAxisSquared)
        Math::Normalize(&axis, span);
    Vector fromTop;
    Math::Subtract(&fromTop, hit, top);
    // The distance from the top centre down the axis, which picks the side or one of the caps.
    // With the sizes above and a hit at (0.3, 0.2) from the reference, t is 0.35, the offset is
    // 0.3 sideways, and 0.09 is below 0.1089, so the hit is inside.
    const float t = Math::DotProduct(axis, fromTop);
    const float radiusSquared = radius * radius;
    Vector offset;
    if (t > 0.0f && t < 2.0f * halfHeight)
    {
        Vector along;
        Math::Scale(&along, axis, t);
        Vector onAxis;
        Math::Add(&onAxis, top, along);
        Math::Subtract(&offset, hit, onAxis);
    }
    else if (t <= 0.0f)
    {
        offset = fromTop;
    }
    else
    {
        Math::Subtract(&offset, hit, bottom);
    }
    return Math::MagnitudeSquared(offset) < radiusSquared;
}
} // namespace

void AvatarEntity::CrushDetection::AddToCrushDetection(const Vector& normal, const Vector& position,
                                                       const Vector& characterPosition, float distance,
                                                       const Resource* pTouched)
{
    CrushHistory history;
    history.m_HitLocation = position;
    history.m_HitSurfaceNormal = normal;
    // The sign is flipped so that deeper is larger: a distance of -0.3 is stored as 0.3, which
    // exceeds the default threshold of 0.2.
    history.m_HitPenetrationDistance = -distance;
    history.m_ResourcePtrToInt = reinterpret_cast<uintptr_t>(pTouched);
    // Decided while the entity is at hand; afterwards the history keeps just an integer identity
    // that is compared, not followed.
    history.m_HitMovingPlatform = pTouched && IsMoving(pTouched, position, characterPosition);
    m_HistoryList.Add(history);
}

// Since the eight directions have no Z part, only the in-plane part of the input counts. A floor
// normal of (0, 1, 0) with useNormal gives octant 6, opposite 2 and neighbours 3 and 1. On a tie
// the lower index wins.
int AvatarEntity::CrushDetection::GetOctant(const Vector& direction, const Vector& normal, int& opposite,
                                            int& oppositePlusOne, int& oppositeMinusOne, bool useNormal)
{
    int octant = 0;
    if (useNormal)
    {
        // The direction pointing most into the surface.
        float best = 2.0f;
        for (int i = 0; i < 8; ++i)
        {
            const float dot = Math::DotProduct(kOctants[i], normal);
            if (dot < best)
            {
                best = dot;
                octant = i;
            }
        }
    }
    else
    {
        float best = -2.0f;
        for (int i = 0; i < 8; ++i)
        {
            const float dot = Math::DotProduct(kOctants[i], direction);
            if (dot > best)
            {
                best = dot;
                octant = i;
            }
        }
    }
    // Adding 3, 4 or 5 before the modulo keeps the results within 0 to 7 without a negative step.
    opposite = (octant + 4) % 8;
    oppositePlusOne = (octant + 5) % 8;
    oppositeMinusOne = (octant + 3) % 8;
    return octant;
}

bool AvatarEntity::CrushDetection::MaybeRejectResourceContact(const Resource* pTouched) const
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(pTouched);
    int count = 0;
    for (int i = 0; i < m_HistoryList.GetSize(); ++i)
    {
        // Stops at the hundredth match, so a hundred recorded contacts with one body are enough to
        // refuse the next.
        if (m_HistoryList[i].m_ResourcePtrToInt == id && ++count >= kMaxContactsPerResource)
            return true;
    }
    return false;
}

// Gathers four conditions over the whole history, and all must hold: a deep contact, a moving
// body, two different bodies, and contacts on opposite sides. They are collected separately, so
// the moving body need not belong to the opposed pair. With detection switched off or no character
// the answer is false.
bool AvatarEntity::CrushDetection::ProcessCrushDetection(CharacterEntity* pCharacter, const Vector& characterPosition,
                                                         float)
{
    bool penetrating = false, moving = false, twoBodies = false, opposed = false;
    if (g_AllowCrushDetection && pCharacter)
    {
        bool touched[8] = {}, deepMarks[8] = {};
        const Volume* pProxyCapsule = nullptr;
        float threshold = kDefaultThreshold;
        Vector reference = characterPosition;
        ContainerList<Component*> physics(4);
        pCharacter->GetComponents(PhysicsComponent::StaticType(), &physics);
        for (int i = 0; i < physics.GetSize(); ++i)
        {
            PhysicsComponent* pComponent = static_cast<PhysicsComponent*>(physics[i]);
            if (!pComponent->IsEnabled())
                continue;
            // An enabled capsule proxy selects the capsule test below. Other enabled components
            // can only raise the penetration threshold above its default, and the highest one
            // wins.
            if (pComponent->GetType() == PhysicsComponent::TypeCharacterProxy &&
                pComponent->GetVolume().GetShape() == ShapeType_Capsule)
                pProxyCapsule = &pComponent->GetVolume();
            else if (pComponent->GetCrushIncursionThreshold() > threshold)
                threshold = pComponent->GetCrushIncursionThreshold();
            if (PhysicsBase* pBody = pComponent->GetPhysicsBase())
            {
                Matrix body;
                pBody->GetPhysicsMatrix(&body);
                // When several enabled components have bodies, the last one in the list supplies
                // the centre of the capsule test.
                reference = body.GetTranslation();
            }
        }
        uintptr_t previous = 0;
        for (int i = 0; i < m_HistoryList.GetSize(); ++i)
        {
            const CrushHistory& h = m_HistoryList[i];
            // These match octant 0, so a contact too close to the hero for a direction is filed
            // under +X with a valid set of opposites.
            int opposite = 4, oppositePlusOne = 5, oppositeMinusOne = 3;
            int octant = 0;
            Vector toHit;
            Math::Subtract(&toHit, h.m_HitLocation, characterPosition);
            if (Math::MagnitudeSquared(toHit) > kAtCharacterSquared)
            {
                Vector direction;
                Math::Normalize(&direction, toHit);
                // With a capsule proxy the surface normal decides the side; for the other forms it
                // is the direction from the hero to the hit.
                octant = GetOctant(direction, h.m_HitSurfaceNormal, opposite, oppositePlusOne, oppositeMinusOne,
                                   pProxyCapsule != nullptr);
            }
            touched[octant] = true;
            // Comparing neighbours is enough: if the history holds two different non-zero
            // identities, the list must at some point change from one to another.
            if (previous != 0 && h.m_ResourcePtrToInt != previous)
                twoBodies = true;
            previous = h.m_ResourcePtrToInt;
            if (h.m_HitMovingPlatform)
                moving = true;
            const bool deep = pProxyCapsule ? IsInsideCapsule(*pProxyCapsule, reference, h.m_HitLocation)
                                            : h.m_HitPenetrationDistance > threshold;
            if (deep)
            {
                penetrating = true;
                deepMarks[octant] = true;
            }
            // An opposed pair needs at least one deep contact, in either order: a deep one may
            // face any earlier contact, a shallow one only an earlier deep one. A deep hit in
            // octant 6 is opposed by a contact in 1, 2 or 3.
            const bool* pAgainst = deep ? touched : deepMarks;
            if (pAgainst[opposite] || pAgainst[oppositePlusOne] || pAgainst[oppositeMinusOne])
                opposed = true;
            // The flags are never cleared within the loop, so later contacts cannot change the
            // answer.
            if (penetrating && moving && twoBodies && opposed)
                break;
        }
    }
    // Sits outside the condition so that contacts do not pile up while detection is off; contacts
    // must be added before this call to count.
    m_HistoryList.Clear();
    return penetrating && moving && twoBodies && opposed;
}
