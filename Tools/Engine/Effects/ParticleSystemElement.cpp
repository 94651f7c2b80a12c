/*
 * Simulates one particle system: it emits particles, moves, ages and retires them, and can run a
 * child element on each. Particles circulate between a dead and an active list, and child elements
 * between a dead pool and a table keyed by the particle's unique id, so a child can outlive its
 * particle. Initialize builds the lists and the child pool, PostInitialize supplies the effect
 * Tick needs once children start, and Uninitialize has to run before deletion because the
 * destructor frees nothing. Within Tick the order is retire, move, children, emission, bounding
 * box, end test.
 */
#include "Tools/Engine/Effects/ParticleSystemElement.h"

#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "Tools/Engine/Effects/ElementFactory.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "Tools/Engine/Foundation/VQMemory.h"

#include <climits>

namespace
{
// The bounds may come in either order. Equal bounds still use up one random value, so giving a
// setting a fixed value does not shift the draws that follow.
float UniformDraw(float a, float b)
{
    return a + (b - a) * Math::VQRand.frand();
}

/// The child data of the elements being initialised, innermost first: children are built while
/// their parent initialises, so a child that names its own data or an ancestor's would build pools
/// without end.
struct ChildChain
{
    const Effects::ElementData* m_pData;
    const ChildChain* m_pOuter;
};
// Each link lives on the stack of the Initialize call that made it, so the head has to be set back
// before that call returns.
const ChildChain* s_pChildChain = nullptr;

bool IsOnChildChain(const Effects::ElementData* pData)
{
    for (const ChildChain* pLink = s_pChildChain; pLink; pLink = pLink->m_pOuter)
        if (pLink->m_pData == pData)
            return true;
    return false;
}

/// The most child elements the effects heap could hold (each costs at least its element and two
/// pool slots); unit tests without that heap are bounded by the engine heap.
float MaxChildPool()
{
    MemoryManager& manager = MemoryManager::Instance();
    const Heap* pHeap = manager.GetHeap("Effects");
    if (!pHeap)
        pHeap = manager.GetHeap("Engine");
    // With neither heap the answer is 0 and any child pool is refused, since a pool asks for at
    // least one element.
    const float free = pHeap ? static_cast<float>(pHeap->GetSizeFree()) : 0.0f;
    return free / static_cast<float>(sizeof(Effects::Element) + 2 * sizeof(Effects::Element*));
}

/// The emission direction is the axis of the cone; these two span the disc around it.
void FormConeVectors(const Vector& direction, float cone, Vector* pRight, Vector* pUp)
{
    Vector n;
    // A fixed vector away from the coordinate axes, so that a direction along X, Y or Z still
    // gives a usable cross product. For the direction (0, 1, 0), up is about (-0.43, 0, 0.86)
    // before scaling.
    Math::Normalize(&n, Vector(6.0f, 2.0f, 3.0f));
    Vector up(0.0f, 0.0f, 0.0f);
    Math::CrossProduct(&up, n, direction);
    Vector right(0.0f, 0.0f, 0.0f);
    Math::CrossProduct(&right, direction, up);
    // At a cone of 0 both vectors shrink to zero. CreateParticleOrientation skips its rotations
    // for a cone that narrow, so the zero vector is not used as an axis there.
    const float s = Math::Sin(cone);
    *pUp = up * s;
    *pRight = right * s;
}
} // namespace

namespace Effects
{
ParticleSystemElement::ParticleSystemElement(Resource* pParentResource)
    : Element(pParentResource), m_pParticleSystemElementData(nullptr), m_pParticleMemory(nullptr),
      m_pActiveParticles(nullptr), m_pDeadParticles(nullptr), m_MaxParticles(0), m_ParticlesSorted(0),
      m_ParticleEmitCount(0.0f), m_ConeRight(Math::ZeroVector), m_ConeUp(Math::ZeroVector), m_Direction(Math::YVector),
      m_RotationAngle(0.0f), m_EmissionMatrix(Math::IdentityMatrix), m_CurrentParticleUniqueID(0), m_Emitting(0),
      m_EmitterOverrided(0), m_EmitterOverrideDims(Math::ZeroVector), m_EmitterSpot(Math::ZeroVector),
      m_pChildElementData(nullptr), m_pDeadChildElements(nullptr), m_ChildElements(nullptr),
      m_BoundingCenter(Math::ZeroVector), m_BoundingHalfExtent(Math::ZeroVector), m_BoundingRadius(0.0f),
      m_BoundingCheckCount(0), m_BoundingCheckPeriodicCount(0), m_BBUpdated(false)
{
}

ParticleSystemElement::~ParticleSystemElement() {}

// Copies the settings that change at run time, creates both particle lists empty and fills the
// whole child pool up front, so Tick never has to create an element. The data must really be a
// ParticleSystemElementData, as the cast is unchecked. Nothing from an earlier call is released
// here: Uninitialize has to come between two calls. EmitParticle returns null until the dead list
// has been given particles.
int ParticleSystemElement::Initialize(ElementData* pData, EffectAssetData* pAssetData)
{
    Element::Initialize(pData, pAssetData);
    m_CurrentParticleUniqueID = 0;
    m_pParticleSystemElementData = static_cast<ParticleSystemElementData*>(pData);
    ParticleSystemElementData* pSystem = m_pParticleSystemElementData;
    m_Matrix = pSystem->m_LocalMatrix;
    m_MaxParticles = pSystem->m_MaxParticles;

    Vector direction = pSystem->m_EmissionDirection;
    direction.SetW(0.0f);
    // Too short to give a reliable direction. The limit applies to the squared length, so anything
    // shorter than about 0.032 is replaced by the Y axis.
    if (Math::MagnitudeSquared(direction) < 0.001f)
        direction = Math::YVector;
    Math::Normalize(&m_Direction, direction);
    m_Direction.SetW(0.0f);
    m_RotationAngle = 0.0f;
    m_ParticleEmitCount = 0.0f;
    m_Emitting = 0;
    m_EmitterSpot = Math::ZeroVector;
    m_BoundingCenter = Math::ZeroVector;
    m_BoundingHalfExtent = Math::ZeroVector;
    m_BoundingRadius = 0.0f;
    m_BoundingCheckCount = 0;
    // Above 5, so the first tick computes the box.
    m_BoundingCheckPeriodicCount = 6;
    // Needs the unit-length m_Direction set above.
    FormConeVectors(m_Direction, pSystem->m_EmissionCone, &m_ConeRight, &m_ConeUp);
    m_EmitterOverrided = 0;
    m_ParticlesSorted = 0;

    m_pActiveParticles = new ContainerList<Particle*>(m_MaxParticles, -1, INT_MAX);
    m_pDeadParticles = new ContainerList<Particle*>(m_MaxParticles, -1, INT_MAX);

    m_pChildElementData = nullptr;
    ElementData* pChildData = pAssetData ? pAssetData->GetChildElementData(pSystem->GetChildElementName()) : nullptr;
    if (pChildData && IsOnChildChain(pChildData))
    {
        // Only the child is dropped: the system itself goes on and plays without children.
        VQASSERT(false, "Child element %s of %s names itself or an element it rides on", pChildData->GetName(),
                 pSystem->GetName());
        pChildData = nullptr;
    }
    // Children still playing after their particle died need elements too; that term is never
    // negative, whatever the child's rests make of its full duration. It stays in float until it is
    // known to fit: asset numbers can take it past any int, and a pool the heap cannot hold is
    // refused whole.
    const float lingering =
        pChildData ? Math::Max(0.0f, pChildData->GetFullDuration() * pSystem->m_EmissionRateMax) : 0.0f;
    // With 50 particles, a child lasting 2 s and at most 10 emissions a second, 20 children may
    // linger, so the pool asks for 50 + 20 + 1 = 71.
    const float wanted = static_cast<float>(m_MaxParticles) + lingering + 1.0f;
    // Written as a negated "fits" test so that a NaN total, for which any comparison is false, is
    // refused as well.
    if (pChildData && !(wanted <= MaxChildPool()))
    {
        VQASSERT(false, "Particle system %s asks for %g child elements of %s; the effects heap holds at most %g",
                 pSystem->GetName(), static_cast<double>(wanted), pChildData->GetName(),
                 static_cast<double>(MaxChildPool()));
        pChildData = nullptr;
    }
    if (pChildData)
    {
        m_pChildElementData = pChildData;
        const int poolSize = m_MaxParticles + static_cast<int>(lingering) + 1;
        m_pDeadChildElements = new ContainerList<Element*>(poolSize, -1, INT_MAX);
        m_ChildElements = new ContainerHashTable<int, Element*, StandardHash<int>>(poolSize, -1, 1.0f);
        const ChildChain link = {pChildData, s_pChildChain};
        // CreateElement below can re-enter this method for the child, and that inner call must
        // find this link to notice a cycle.
        s_pChildChain = &link;
        for (int i = 0; i < poolSize; ++i)
        {
            Element* pChild = nullptr;
            // The first failure ends the filling, but the children already made stay in use, as
            // Tick copes with a pool that runs dry. A failed call may still hand back an element,
            // which then has to be freed here.
            if (!CreateElement(pChildData, pAssetData, m_pParentResource, pChild))
            {
                if (pChild)
                {
                    pChild->Uninitialize();
                    delete pChild;
                }
                break;
            }
            m_pDeadChildElements->Add(pChild);
        }
        // The break above also leads here, so the head is never left pointing at a link whose
        // stack frame is gone.
        s_pChildChain = link.m_pOuter;
    }
    return 1;
}

int ParticleSystemElement::PostInitialize(Effect* pEffect)
{
    Element::PostInitialize(pEffect);
    ParticleSystemElementData* pSystem = m_pParticleSystemElementData;
    // The two options are switched off in the element data itself, and before the assert, so the
    // system carries on without them.
    if (pSystem->m_EmissionSpeedMin < 0.0005f && pSystem->m_EmissionSpeedMax < 0.0005f &&
        (pSystem->m_RotationSpeedSpaceFollow || pSystem->m_RotationSpeedSpaceStart))
    {
        pSystem->m_RotationSpeedSpaceFollow = false;
        pSystem->m_RotationSpeedSpaceStart = false;
        VQASSERT(false, "Speed Space Follow or Start on particlesystem with zero speed.(%s)",
                 pEffect ? pEffect->GetName() : "");
    }
    // Children start only in Tick, so before the first Tick the dead list is the whole pool. Each
    // child passes the effect on to its own pool in the same way.
    if (m_pDeadChildElements)
        for (int i = 0; i < m_pDeadChildElements->GetSize(); ++i)
            (*m_pDeadChildElements)[i]->PostInitialize(pEffect);
    return 1;
}

// Children in play are first moved to the dead list, so that a single loop uninitialises and
// deletes each child exactly once. The table and the dead list are created together, which is why
// the first block can use the list without a check.
void ParticleSystemElement::Uninitialize()
{
    delete m_pActiveParticles;
    m_pActiveParticles = nullptr;
    delete m_pDeadParticles;
    m_pDeadParticles = nullptr;
    VQfree(m_pParticleMemory);
    m_pParticleMemory = nullptr;
    if (m_ChildElements)
    {
        m_ChildElements->EnumReset();
        Element* pChild = nullptr;
        while (m_ChildElements->EnumNext(nullptr, &pChild))
        {
            m_pDeadChildElements->Add(pChild);
            // The effect must drop its reference before the child is deleted below.
            if (m_pEffect)
                m_pEffect->RemoveRenderableElement(pChild);
        }
        m_ChildElements->Clear();
        delete m_ChildElements;
        m_ChildElements = nullptr;
    }
    if (m_pDeadChildElements)
    {
        for (int i = 0; i < m_pDeadChildElements->GetSize(); ++i)
        {
            Element* pChild = (*m_pDeadChildElements)[i];
            pChild->Uninitialize();
            delete pChild;
        }
        delete m_pDeadChildElements;
        m_pDeadChildElements = nullptr;
    }
}

int ParticleSystemElement::UsesAsset(ResourceHandle* pHandle)
{
    if (!m_ChildElements)
        return 0;
    int uses = 0;
    m_ChildElements->EnumReset();
    Element* pChild = nullptr;
    while (m_ChildElements->EnumNext(nullptr, &pChild))
        if (pChild->GetType() == eReference)
            uses = 1;
    return uses;
}

void ParticleSystemElement::SetMatrix(const Matrix* pMatrix)
{
    Element::SetMatrix(pMatrix);
    // A move can carry particles out of a box that had settled, so Tick is allowed to measure
    // again.
    m_BoundingCheckCount = 0;
}

// Replaces the data's emitter volume for particles emitted from now on; live ones stay where they
// are. Initialize clears the override.
void ParticleSystemElement::OverrideEmitterDims(Vector dims)
{
    m_EmitterOverrided = 1;
    m_EmitterOverrideDims = dims;
}

bool ParticleSystemElement::IsInLocalSpace() const
{
    return m_pParticleSystemElementData && m_pParticleSystemElementData->m_InLocalSpace;
}

// Adds the direct children now in play, but neither this element, nor pooled children, nor the
// children's own children. The table keeps a single enumeration position, so no other enumeration
// of it may start inside such a loop.
void ParticleSystemElement::GetRenderables(ContainerList<Renderable*>* pList)
{
    if (!m_ChildElements)
        return;
    m_ChildElements->EnumReset();
    Element* pChild = nullptr;
    while (m_ChildElements->EnumNext(nullptr, &pChild))
        pList->Add(pChild);
}

// Worked out from the timing as it stands, so the value changes while the element ticks. Two
// plays, 3 s left, a delay of 1 s and particles living up to 2 s give 2 * (3 + 1 + 2) = 12. Rests
// are not counted.
float ParticleSystemElement::GetDuration()
{
    return static_cast<float>(m_PlayCount) *
           (m_CurrentDuration + m_CurrentStartDelay + m_pParticleSystemElementData->m_LifeSpanMax);
}

// Null is a normal answer: a child can finish before its particle does, and Tick then takes it out
// of the table.
Element* ParticleSystemElement::FindChild(int uniqueID) const
{
    Element* pChild = nullptr;
    if (m_ChildElements && m_ChildElements->Get(uniqueID, &pChild))
        return pChild;
    return nullptr;
}

// Ages every live particle and moves the expired ones to the dead list; returns 1 if at least one
// died.
int ParticleSystemElement::RetireParticles(float deltaSeconds)
{
    int anyDied = 0;
    const int count = m_pActiveParticles->GetSize();
    // Removal moves items within the array and never reallocates it.
    Particle** ppActive = count > 0 ? m_pActiveParticles->GetAsPointer(0) : nullptr;
    // Runs backwards so that whatever removal moves into slot i comes from above it and has
    // already been aged. Going forwards, a moved particle could miss its ageing.
    for (int i = count - 1; i >= 0; --i)
    {
        Particle* pParticle = ppActive[i];
        pParticle->m_CurrentLife -= deltaSeconds;
        if (pParticle->m_CurrentLife < 0.0f)
        {
            if (m_ParticlesSorted)
                m_pActiveParticles->RemoveSorted(i);
            else
                m_pActiveParticles->Remove(i);
            // The child is only told to stop. It stays in the table under the old id and is ticked
            // until it finishes, while the particle itself can be reused at once.
            if (pParticle->m_ChildState == ePlaying)
                TurnOffChild(pParticle);
            m_pDeadParticles->Add(pParticle);
            anyDied = 1;
        }
    }
    return anyDied;
}

// Takes a particle from the end of the dead list and sets it up, or returns null when the limit is
// reached or no dead particle is left. The draws run in a fixed order: lifetime, direction and
// place, sizes, spin. Reordering them changes the values that this and later particles get.
Particle* ParticleSystemElement::EmitParticle()
{
    if (m_pActiveParticles->GetSize() >= m_MaxParticles || m_pDeadParticles->GetSize() == 0)
        return nullptr;
    const ParticleSystemElementData* pSystem = m_pParticleSystemElementData;
    Particle* pParticle = m_pDeadParticles->Remove(m_pDeadParticles->GetSize() - 1);
    m_pActiveParticles->Add(pParticle);

    pParticle->m_LifeTime = UniformDraw(pSystem->m_LifeSpanMin, pSystem->m_LifeSpanMax);
    pParticle->m_CurrentLife = pParticle->m_LifeTime;
    pParticle->m_BlendInTime = pParticle->m_LifeTime - pParticle->m_LifeTime * pSystem->m_FadeIn;
    pParticle->m_BlendOutTime = pParticle->m_LifeTime * pSystem->m_FadeOut;
    pParticle->m_MidSizeTime = pParticle->m_LifeTime * pSystem->m_SizeMidRatioMarker;

    CreateParticleOrientation(&pParticle->m_Pos, &pParticle->m_Vel);
    // MoveParticle advances m_Pos for a local-space system and m_WorldPos for a world-space one,
    // so both need the starting point.
    pParticle->m_WorldPos = pParticle->m_Pos;

    pParticle->m_SizeStart = UniformDraw(pSystem->m_SizeStartMin, pSystem->m_SizeStartMax);
    pParticle->m_SizeMid = UniformDraw(pSystem->m_SizeMidMin, pSystem->m_SizeMidMax);
    pParticle->m_SizeEnd = UniformDraw(pSystem->m_SizeEndMin, pSystem->m_SizeEndMax);

    pParticle->m_RotationSpeed = UniformDraw(pSystem->m_RotationSpeedMin, pSystem->m_RotationSpeedMax);
    const float speed = pParticle->m_RotationSpeed;
    // Particles that do not spin all start at angle 0 and use up no random value.
    pParticle->m_RotationAngle = (speed > -0.0001f && speed < 0.0001f) ? 0.0f : Math::TwoPI * Math::VQRand.frand();

    pParticle->m_ChildState = eWaiting;
    // A new id for each emission although the particle object is reused: a child lingering from
    // the object's former life keeps its own key in the table.
    pParticle->m_UniqueID = m_CurrentParticleUniqueID++;
    // m_CurrentLife counts down, so the start is stored as remaining life. With a lifetime of 4 s
    // and a start fraction of 0.25 the mark is 4 - 1 = 3, and Tick starts the child once less than
    // 3 s are left, about 1 s after birth.
    pParticle->m_ChildTriggerTime = pParticle->m_LifeTime - pParticle->m_LifeTime * pSystem->m_ChildStartTime;
    return pParticle;
}

void ParticleSystemElement::CreateParticleOrientation(Vector* pPos, Vector* pVel)
{
    const ParticleSystemElementData* pSystem = m_pParticleSystemElementData;
    const float cone = pSystem->m_EmissionCone;
    Vector direction = m_Direction;
    // Two turns: a tilt away from the axis by at most the cone angle to either side, then a spin
    // around the axis. With a cone of 0.5 and a draw of 0.75 the tilt is 0.5 * (1.5 - 1) = 0.25
    // radians.
    if (cone > 0.0002f)
    {
        // Uniform in angle, so directions crowd towards the axis.
        Math::Rotate(&direction, m_Direction, m_ConeUp, cone * (2.0f * Math::VQRand.frand() - 1.0f));
        Math::Rotate(&direction, direction, m_Direction, Math::TwoPI * Math::VQRand.frand());
    }

    // The dimensions are full widths centred on the emitter: a width of 4 gives offsets from -2 to
    // 2, and a draw of 0.75 gives 1.
    const Vector& box = m_EmitterOverrided ? m_EmitterOverrideDims : pSystem->m_EmitterVolume;
    const float x = box.GetX() * (Math::VQRand.frand() - 0.5f);
    const float y = box.GetY() * (Math::VQRand.frand() - 0.5f);
    const float z = box.GetZ() * (Math::VQRand.frand() - 0.5f);
    m_EmitterSpot = Vector(x, y, z);

    if (pSystem->m_InLocalSpace)
    {
        Math::Transform(pPos, m_EmitterSpot, m_Matrix);
    }
    else
    {
        // Tick sets m_EmissionMatrix for each particle in turn, so this is the emitter's place at
        // that particle's share of the tick. The direction is rotated but not translated.
        Math::Transform(pPos, m_EmitterSpot, m_EmissionMatrix);
        Math::Rotate(&direction, direction, m_EmissionMatrix);
    }

    float speed = 0.0f;
    if (pSystem->m_EmissionSpeedMin > 0.0005f)
        speed = pSystem->m_EmissionSpeedMin + pSystem->m_EmissionSpeedRange * Math::VQRand.frand();
    *pVel = direction * speed;
    pVel->SetW(0.0f);
}

void ParticleSystemElement::MoveParticle(Particle* pParticle, float deltaSeconds, bool localSpace)
{
    // Written out per component (the same operations in the same order as the vector operators),
    // since this runs for every live particle every tick. Position moves with the velocity from
    // before its update (explicit Euler).
    const ParticleSystemElementData* pSystem = m_pParticleSystemElementData;
    const float drag = -pSystem->m_ForceDrag;
    const Vector& gravity = pSystem->m_ForceGravity;
    Vector& velocity = pParticle->m_Vel;
    Vector& position = localSpace ? pParticle->m_Pos : pParticle->m_WorldPos;
    // With a velocity of 10, a drag of 0.5, no gravity and a step of 0.1 s, the position gains 1.0
    // and the velocity then drops by 0.5 to 9.5.
    position.vector.x += velocity.vector.x * deltaSeconds;
    position.vector.y += velocity.vector.y * deltaSeconds;
    position.vector.z += velocity.vector.z * deltaSeconds;
    position.constant += velocity.constant * deltaSeconds;
    velocity.vector.x += (velocity.vector.x * drag + gravity.vector.x) * deltaSeconds;
    velocity.vector.y += (velocity.vector.y * drag + gravity.vector.y) * deltaSeconds;
    velocity.vector.z += (velocity.vector.z * drag + gravity.vector.z) * deltaSeconds;
    velocity.constant += (velocity.constant * drag + gravity.constant) * deltaSeconds;
    // Derived afresh from the current matrix each time, so live local-space particles travel with
    // the emitter.
    if (localSpace)
        Math::Transform(&pParticle->m_WorldPos, pParticle->m_Pos, m_CurrentMatrix);
    pParticle->m_RotationSpeed -= deltaSeconds * pParticle->m_RotationSpeed * pSystem->m_RotationDrag;
    // Once per tick, not scaled by the step: the speed is per tick.
    pParticle->m_RotationAngle += pParticle->m_RotationSpeed;
}

// Places the child at the particle's world position, oriented along its velocity. Returns 0 when
// the table no longer holds the child, which Tick takes as the end of the pairing.
int ParticleSystemElement::UpdateChild(Particle* pParticle, int snap)
{
    Element* pChild = FindChild(pParticle->m_UniqueID);
    if (!pChild)
        return 0;
    // A particle at rest has no direction of its own: its child stands upright.
    Vector v = Math::YVector;
    if (Math::MagnitudeSquared(pParticle->m_Vel) > 0.0f)
        Math::Normalize(&v, pParticle->m_Vel);
    v.SetW(0.0f);
    const float along = Math::DotProduct(v, Math::XVector);
    // The cross product with X vanishes for a velocity along X, so Y takes over near that axis:
    // for v = (1, 0, 0) look becomes (0, 0, 1).
    const Vector reference = (along > 0.999f || along < -0.999f) ? Math::YVector : Math::XVector;
    Vector look(0.0f, 0.0f, 0.0f);
    Math::CrossProduct(&look, v, reference);
    Matrix matrix;
    matrix.Set(pParticle->m_WorldPos, look, v);
    pChild->SetMatrix(&matrix);
    // A reused child still remembers where it last played. The second call makes its previous and
    // current matrices equal, so it does not lay particles along the jump from there.
    if (snap)
        pChild->SetMatrix(&matrix);
    return 1;
}

int ParticleSystemElement::TurnOffChild(Particle* pParticle)
{
    Element* pChild = FindChild(pParticle->m_UniqueID);
    if (!pChild)
        return 0;
    // With 0 seconds a running play has no time left, so the child emits nothing more from it.
    pChild->TurnOff(0.0f);
    return 1;
}

int ParticleSystemElement::Tick(float deltaSeconds)
{
    // Read before Element::Tick changes it: emission below needs the time the play had left when
    // this tick began.
    const float previousDuration = m_CurrentDuration;
    // Element::Tick answers 0 while the start delay runs, but here 0 means finished. A waiting
    // child must answer 1, or its parent would put it back into the pool.
    if (!Element::Tick(deltaSeconds))
        return 1;
    m_Emitting = 1;
    const ParticleSystemElementData* pSystem = m_pParticleSystemElementData;
    const bool localSpace = pSystem->m_InLocalSpace;

    RetireParticles(deltaSeconds);
    // Counted after the dead are gone. Emission below appends to the list, so indices below
    // aliveCount still mean these survivors when the box is measured.
    const int aliveCount = m_pActiveParticles->GetSize();
    Particle** ppAlive = aliveCount > 0 ? m_pActiveParticles->GetAsPointer(0) : nullptr;
    for (int i = 0; i < aliveCount; ++i)
        MoveParticle(ppAlive[i], deltaSeconds, localSpace);

    if (m_ChildElements)
    {
        for (int i = 0; i < aliveCount; ++i)
        {
            Particle* pParticle = (*m_pActiveParticles)[i];
            if (pParticle->m_ChildState == eWaiting && pParticle->m_ChildTriggerTime > pParticle->m_CurrentLife)
            {
                pParticle->m_ChildState = ePlaying;
                // The pool has run dry: this particle is marked as ended and goes without a child
                // for the rest of its life.
                if (m_pDeadChildElements->GetSize() == 0)
                {
                    pParticle->m_ChildState = eEnded;
                    continue;
                }
                Element* pChild = m_pDeadChildElements->Remove(m_pDeadChildElements->GetSize() - 1);
                m_ChildElements->Add(pParticle->m_UniqueID, pChild);
                // Draws new timing, since the child comes back from the pool with the timing of
                // its last use.
                pChild->Reset();
                m_pEffect->AddRenderableElement(pChild);
                if (!UpdateChild(pParticle, 1))
                    pParticle->m_ChildState = eEnded;
            }
            else if (pParticle->m_ChildState == ePlaying)
            {
                // Fails on the tick after the child finished and left the table; the particle then
                // stops looking for it.
                if (!UpdateChild(pParticle, 0))
                    pParticle->m_ChildState = eEnded;
            }
        }
        // Finished children leave the table after the enumeration, which removal would disturb.
        const int activeChildren = m_ChildElements->GetSize();
        if (activeChildren > 0)
        {
            ContainerList<int> finished(activeChildren, -1, INT_MAX);
            m_ChildElements->EnumReset();
            int uniqueID = 0;
            Element* pChild = nullptr;
            while (m_ChildElements->EnumNext(&uniqueID, &pChild))
                if (!pChild->Tick(deltaSeconds))
                    finished.Add(uniqueID);
            for (int i = 0; i < finished.GetSize(); ++i)
            {
                m_ChildElements->Remove(finished[i], nullptr, &pChild);
                m_pDeadChildElements->Add(pChild);
                m_pEffect->RemoveRenderableElement(pChild);
            }
        }
    }

    // Paused: particles move, age and die, children run, but nothing is emitted and it never ends.
    if (m_Paused)
        return 1;

    // During a rest the duration stays below 0 from the play that ended, so this one test covers
    // rests as well as a last play that is over.
    if (previousDuration <= 0.0f)
    {
        m_Emitting = 0;
    }
    else
    {
        // The rate is drawn anew each tick. With 0.02 s of play left, a tick of 0.05 s and a rate
        // of 100, 0.02 * 100 = 2 particles are added to the debt.
        const float rate = UniformDraw(pSystem->m_EmissionRateMin, pSystem->m_EmissionRateMax);
        // Only the part of the tick in which the play still ran.
        m_ParticleEmitCount += (previousDuration > deltaSeconds ? deltaSeconds : previousDuration) * rate;
    }

    m_EmissionMatrix = m_CurrentMatrix;
    const float owed = m_ParticleEmitCount;
    // The tick is divided evenly among the particles owed. With 0.1 s and 4 owed the step is
    // 0.025: three are emitted, aged 0.1, 0.075 and 0.05 s, and the remaining 1.0 is carried over.
    const float step = owed > 0.0f ? deltaSeconds / owed : deltaSeconds;
    float age = deltaSeconds;

    // A moving world-space emitter lays this tick's particles along its path from where it was,
    // each aged by the time since its share of the tick.
    Vector pathPosition(0.0f, 0.0f, 0.0f);
    Vector pathDelta(0.0f, 0.0f, 0.0f);
    bool interpolate = false;
    if (!localSpace)
    {
        pathPosition = m_PreviousCurrentMatrix.GetTranslation();
        // Becomes one particle's share of the move: 8 units with 4 owed gives steps of 2.
        pathDelta = m_CurrentMatrix.GetTranslation() - pathPosition;
        if (owed > 0.0f)
            pathDelta = pathDelta * (1.0f / owed);
        if (m_CurrentMatrix != m_PreviousCurrentMatrix)
        {
            // The first particle leaves from the old place. Only the translation advances along
            // the path; the rotation stays that of the previous matrix.
            m_EmissionMatrix = m_PreviousCurrentMatrix;
            interpolate = true;
        }
    }

    if (m_CurrentDuration >= 0.0f)
    {
        // Strictly more than one: a particle owed but not whole waits for the next tick.
        while (m_ParticleEmitCount > 1.0f)
        {
            m_ParticleEmitCount -= 1.0f;
            Particle* pParticle = EmitParticle();
            if (!pParticle)
                break;
            MoveParticle(pParticle, age, localSpace);
            age -= step;
            if (!localSpace)
            {
                if (age > 0.0f && interpolate)
                {
                    pathPosition += pathDelta;
                    m_EmissionMatrix.SetTranslation(pathPosition);
                }
                else
                {
                    m_EmissionMatrix = m_CurrentMatrix;
                }
            }
        }
    }

    // The box: recomputed every sixth tick from the particles alive before this tick's emission,
    // only ever grown, and left alone after five recomputations without growth until moved.
    m_BBUpdated = false;
    if (m_BoundingCheckCount < 5 && m_BoundingCheckPeriodicCount > 5)
    {
        if (aliveCount == 0)
        {
            // The periodic count is not reset here, so the box is measured on the first later tick
            // that finds survivors.
            m_BoundingCenter = m_CurrentMatrix.GetTranslation();
        }
        else
        {
            // Emission may have grown the list's array: take its address again.
            ppAlive = m_pActiveParticles->GetAsPointer(0);
            Vector lowest = ppAlive[0]->m_WorldPos;
            Vector highest = lowest;
            for (int i = 1; i < aliveCount; ++i)
            {
                const Vector& position = ppAlive[i]->m_WorldPos;
                Math::Min(&lowest, lowest, position);
                Math::Max(&highest, highest, position);
            }
            m_BoundingCheckPeriodicCount = 0;
            const Vector center = (highest + lowest) * 0.5f;
            // Half the spread would be a factor of 0.5; 0.75 adds a margin of half as much again.
            // Positions from 2 to 6 give a center of 4 and a half extent of 3, so the box runs
            // from 1 to 7.
            const Vector halfExtent = (highest - lowest) * 0.75f;
            const float newLow[3] = {center.GetX() - halfExtent.GetX(), center.GetY() - halfExtent.GetY(),
                                     center.GetZ() - halfExtent.GetZ()};
            const float newHigh[3] = {center.GetX() + halfExtent.GetX(), center.GetY() + halfExtent.GetY(),
                                      center.GetZ() + halfExtent.GetZ()};
            const float oldLow[3] = {m_BoundingCenter.GetX() - m_BoundingHalfExtent.GetX(),
                                     m_BoundingCenter.GetY() - m_BoundingHalfExtent.GetY(),
                                     m_BoundingCenter.GetZ() - m_BoundingHalfExtent.GetZ()};
            const float oldHigh[3] = {m_BoundingCenter.GetX() + m_BoundingHalfExtent.GetX(),
                                      m_BoundingCenter.GetY() + m_BoundingHalfExtent.GetY(),
                                      m_BoundingCenter.GetZ() + m_BoundingHalfExtent.GetZ()};
            float low[3];
            float high[3];
            for (int axis = 0; axis < 3; ++axis)
            {
                // Merely touching the old edge counts as growth too, which starts the count of
                // quiet measurements over.
                if (newLow[axis] <= oldLow[axis] || newHigh[axis] >= oldHigh[axis])
                    m_BBUpdated = true;
                low[axis] = Math::Min(newLow[axis], oldLow[axis]);
                high[axis] = Math::Max(newHigh[axis], oldHigh[axis]);
            }
            // Without growth the union is the old box, so the center comes out the same and the
            // half extent can be left alone.
            m_BoundingCenter = Vector((high[0] + low[0]) * 0.5f, (high[1] + low[1]) * 0.5f, (high[2] + low[2]) * 0.5f);
            if (m_BBUpdated)
            {
                m_BoundingHalfExtent =
                    Vector((high[0] - low[0]) * 0.5f, (high[1] - low[1]) * 0.5f, (high[2] - low[2]) * 0.5f);
                // Distance from the center to a corner, so the sphere encloses the whole box: a
                // half extent of (3, 4, 0) gives 5.
                m_BoundingRadius = Math::Magnitude(m_BoundingHalfExtent);
                m_BoundingCheckCount = 0;
            }
            else
            {
                ++m_BoundingCheckCount;
            }
        }
    }
    ++m_BoundingCheckPeriodicCount;

    const int nowAlive = m_pActiveParticles->GetSize();
    // Finished only when nothing can follow: the last play has used up its time and no particle or
    // child is left. A rest clears m_Playing, so an element between plays does not end here.
    if (m_Playing && m_PlayCount == 1 && nowAlive == 0 && m_CurrentDuration <= 0.0f &&
        (!m_ChildElements || m_ChildElements->GetSize() == 0))
        return 0;
    return 1;
}
} // namespace Effects
