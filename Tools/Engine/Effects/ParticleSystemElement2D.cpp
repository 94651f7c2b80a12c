/*
 * Draws a particle element as camera-facing or flat sprites, or as one ribbon strung through its
 * particles. The base class emits, moves and retires; the code here gives each particle its
 * colour, size, rotation and texture frame, and keeps the ribbon's head and texture scroll.
 * Initialize builds the pool and PostInitialize finds the frame set and makes the renderer, so
 * they run in that order before Tick. Tick works out the element's angle and shape scales, runs
 * the base simulation, then restyles the live particles. SetupRenderEvent queues the draw and
 * hands the same list to the renderer, which PerformRenderEvent later runs.
 */
#include "Tools/Engine/Effects/ParticleSystemElement2D.h"

#include "Tools/Engine/Camera/Camera.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Effects/Effect.h"
#include "Tools/Engine/Effects/EffectAsset.h"
#include "Tools/Engine/Effects/EffectElementData.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/DebugGraphics.h"
#include "Tools/Engine/Foundation/ProfilerTimer.h"
#include "Tools/Engine/Foundation/Status.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Model/MaterialAsset.h"
#include "Tools/Engine/Render/ParticleSystem2DRenderer.h"
#include "Tools/Engine/Render/RenderSystem.h"
#include "Tools/Engine/Render/Renderer.h"

#include <cstring>

namespace
{
// Debug drawing switches, off by default and read in RenderDebug.
RegistryBool s_RenderMatricies("Effects", "RenderMatricies", false);
RegistryBool s_RenderEmitterVolumes("Effects", "RenderEmitterVolumes", false);
RegistryBool s_RenderParticleBoundingBox("Effects", "RenderParticleBoundingBox", false);
RegistryBool s_RenderParticles("Effects", "RenderParticles", false);

const unsigned int kAxisColorX = 0xFFFF0000;
const unsigned int kAxisColorY = 0xFF00FF00;
const unsigned int kAxisColorZ = 0xFF0000FF;
/// Ribbon texture coordinates are lifted back by this once they run below its negative.
const float kRibbonURange = 5000.0f;

/// a / b, or 0 when asset data makes b zero.
float DivideOrZero(float a, float b)
{
    // Only an exact zero is caught: a longest life of 0 gives a scroll rate of 0 instead of
    // infinity.
    return b != 0.0f ? a / b : 0.0f;
}

/// from + (to - from) * t, written out: it runs for every live particle every tick.
inline void Ramp(Vector* pOut, const Vector& from, const Vector& to, float t)
{
    // t is not clamped, so callers keep it between 0 (gives from) and 1 (gives to). The constant
    // is the fourth component, which SetParticleColor compares as alpha.
    pOut->vector.x = from.vector.x + (to.vector.x - from.vector.x) * t;
    pOut->vector.y = from.vector.y + (to.vector.y - from.vector.y) * t;
    pOut->vector.z = from.vector.z + (to.vector.z - from.vector.z) * t;
    pOut->constant = from.constant + (to.constant - from.constant) * t;
}

// The cast is unchecked. It holds because Initialize fills the pool with Particle2D objects and
// nothing else.
Effects::Particle2D* As2D(Effects::Particle* pParticle)
{
    return static_cast<Effects::Particle2D*>(pParticle);
}
} // namespace

namespace Effects
{
ParticleSystemElement2D::ParticleSystemElement2D(Resource* pParentResource)
    : ParticleSystemElement(pParentResource), m_pParticleSystem2DElementData(nullptr), m_pRenderer(nullptr),
      m_pFrameSet(nullptr), m_RibbonUVDelta(0.0f), m_RibbonBaseU(0.0f), m_RibbonBaseUChangePerEmit(0.0f),
      m_EmitterPosDelta(Math::ZeroVector), m_CurrentEmitterPos(Math::ZeroVector), m_EmissionPeriod(0.0f),
      m_MaxParticleSizeDiv2(Math::ZeroVector), m_VelocityShapeAverageVelocity(Math::ZeroVector),
      m_VelocityShapeModOffset(0.0f), m_VelocityShapeModSquashScale(0.0f), m_VelocityShapeModStretchScale(0.0f),
      m_VelocityShapeModAssertHit(false)
{
    m_Type = eParticle2D;
    SetRenderType(RenderType_Dynamic);
}

ParticleSystemElement2D::~ParticleSystemElement2D()
{
    delete m_pRenderer;
}

const Matrix* ParticleSystemElement2D::GetWorldMatrix()
{
    // Particles and the bounding box are already in world space when they are drawn, so a real
    // matrix here would apply the element's transform twice.
    return &Math::IdentityMatrix;
}

// Hands out pointers to members, not copies: the values behind them change when the box is
// recomputed in Tick.
float ParticleSystemElement2D::GetBoundingBox(const Vector** ppCenter, const Vector** ppExtents)
{
    *ppCenter = &m_BoundingCenter;
    *ppExtents = &m_BoundingHalfExtent;
    return m_BoundingRadius;
}

int ParticleSystemElement2D::Initialize(ElementData* pData, EffectAssetData* pAssetData)
{
    // Runs first because it creates the two lists filled below. Its result is ignored on purpose;
    // success is decided by the pool allocation.
    ParticleSystemElement::Initialize(pData, pAssetData);
    m_pParticleSystem2DElementData = static_cast<ParticleSystem2DElementData*>(pData);
    const ParticleSystem2DElementData* pLook = m_pParticleSystem2DElementData;

    if (pLook->m_RenderMode == eRenderMode_Ribbon)
    {
        // The strip runs through the particles in emission order.
        m_ParticlesSorted = 1;
        // Texture length used up per second of particle life: a length of 2 over a longest life of
        // 4 seconds gives 0.5.
        const float lengthPerSecond = DivideOrZero(pLook->m_RibbonUVLength, pLook->m_LifeSpanMax);
        switch (pLook->m_RibbonUVMapType)
        {
        case eUVMapType_Stretch:
            // The coordinate climbs by 1 over the longest life, so the texture spans the ribbon
            // once; a life of 4 seconds gives 0.25 per second.
            m_RibbonUVDelta = DivideOrZero(1.0f, pLook->m_LifeSpanMax);
            break;
        case eUVMapType_Tile:
            // Neighbours are 1 / rate seconds apart at the highest rate, so they end up 1 apart,
            // one texture repeat per segment. At 10 per second that is 10 * 0.1.
            m_RibbonUVDelta = pLook->m_EmissionRateMax;
            break;
        case eUVMapType_TileFollow:
            // Existing points scroll at this rate while each new one starts a step lower. With 0.5
            // per second, follow speed 1 and rate 10, the scroll is -1.5 and the step -0.2. After
            // 0.1 seconds the older point has moved -0.15 and the new one starts at -0.2, so they
            // lie 0.05 apart, which is 0.5 per second of age.
            m_RibbonUVDelta = -lengthPerSecond - pLook->m_RibbonFollowSpeed;
            m_RibbonBaseUChangePerEmit = DivideOrZero(m_RibbonUVDelta - lengthPerSecond, pLook->m_EmissionRateMax);
            m_RibbonBaseU = 0.0f;
            break;
        }
        // Infinite for a rate of 0, which only keeps the head from sliding.
        m_EmissionPeriod = 2.0f / (pLook->m_EmissionRateMax + pLook->m_EmissionRateMin);
    }

    // The zero scales do not reach a particle's size, because Tick sets both to 1 before it calls
    // SetParticleSize.
    m_VelocityShapeAverageVelocity = Math::ZeroVector;
    m_VelocityShapeModOffset = 0.0f;
    m_VelocityShapeModSquashScale = 0.0f;
    m_VelocityShapeModStretchScale = 0.0f;
    m_VelocityShapeModAssertHit = false;

    const unsigned long bytes = static_cast<unsigned long>(m_MaxParticles) * sizeof(Particle2D);
    Particle2D* pMemory = static_cast<Particle2D*>(VQmalloc(bytes, __FILE__, __LINE__));
    // Without a pool the lists have no use. They are nulled as well as deleted so that a later
    // Uninitialize does not free them again.
    if (!pMemory)
    {
        delete m_pActiveParticles;
        m_pActiveParticles = nullptr;
        delete m_pDeadParticles;
        m_pDeadParticles = nullptr;
        return 0;
    }
    // Particles start as zero bytes and no constructor runs, so a member added to Particle2D must
    // be valid when zeroed.
    std::memset(static_cast<void*>(pMemory), 0, bytes);
    m_pParticleMemory = pMemory;
    // The last particle in memory is emitted first.
    for (int i = 0; i < m_MaxParticles; ++i)
        m_pDeadParticles->Add(&pMemory[i]);

    // The largest of the three maximum sizes is stored whole: 1, 3 and 2 give 3 on each axis. Tick
    // widens the box by it so that sprites centred near the edge are not culled.
    const float largest = Math::Max(pLook->m_SizeStartMax, Math::Max(pLook->m_SizeMidMax, pLook->m_SizeEndMax));
    m_MaxParticleSizeDiv2 = Vector(largest, largest, largest);
    return 1;
}

// Returns 0 when there is nothing to draw with. Without a frame set no renderer is made, which is
// why the render methods test both pointers.
int ParticleSystemElement2D::PostInitialize(Effect* pEffect)
{
    ParticleSystemElement::PostInitialize(pEffect);
    const ParticleSystem2DElementData* pLook = m_pParticleSystem2DElementData;
    m_pFrameSet = pEffect->FindFrameSet(pLook->m_FrameSet);
    if (!m_pFrameSet || m_pFrameSet->GetFrameCount() < 1)
    {
        StatusPrintf(SU_Engine, SI_Warning, "Effect %s: element %s has no frame set with frames; not drawn\n",
                     pEffect->GetName(), pLook->GetName());
        return 0;
    }
    // Owned by this element from here on, even if Create fails; Uninitialize or the destructor
    // deletes it.
    m_pRenderer = new ParticleSystem2DRenderer;
    if (!m_pRenderer->Create(m_MaxParticles, GetLightContainer(), pLook->m_RenderMode, pLook->m_RibbonSubdivisions))
        return 0;
    m_pRenderer->SetMaterialResourceHandle(m_pFrameSet->GetMaterial());
    return 1;
}

// The renderer goes before the base frees the particles it draws from. Nulling the pointer makes
// the destructor's delete harmless afterwards.
void ParticleSystemElement2D::Uninitialize()
{
    delete m_pRenderer;
    m_pRenderer = nullptr;
    ParticleSystemElement::Uninitialize();
}

void ParticleSystemElement2D::SetViewAlways()
{
    SetRenderType(RenderType_AlwaysVisible);
}

void ParticleSystemElement2D::GetRenderables(ContainerList<Renderable*>* pList)
{
    ParticleSystemElement::GetRenderables(pList);
    pList->Add(this);
}

// Gives the frame in which rotation angles are measured: the camera's when facing it, otherwise a
// fixed plane, turned with the element in local space. ViewAngle uses only the three axes, so the
// translation has no effect on angles.
void ParticleSystemElement2D::BuildViewFrame(Matrix* pView) const
{
    if (m_pParticleSystem2DElementData->m_FaceCamera)
    {
        // Before the renderer has a frame camera the element's plane stands in.
        RenderSystem* pRenderSystem = RenderSystem::Instance();
        Renderer* pRenderer = pRenderSystem ? pRenderSystem->GetRenderer() : nullptr;
        Camera* pCamera = pRenderer ? pRenderer->GetFrameCamera() : nullptr;
        if (pCamera)
        {
            *pView = pCamera->GetWorldMatrix();
            return;
        }
    }
    const Matrix plane(Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, -1.0f, 0.0f),
                       Vector(0.0f, 0.0f, 0.0f));
    *pView = plane;
    if (m_pParticleSystem2DElementData->m_InLocalSpace)
    {
        Math::Multiply(pView, plane, m_CurrentMatrix);
        pView->SetTranslation(Math::ZeroVector);
    }
}

// Crosses the direction with the look axis and measures the result from right towards up, so a
// direction along up gives 0 and one along right gives minus a quarter turn. Only the ratio of the
// two dot products counts, so the direction need not be normalised.
float ParticleSystemElement2D::ViewAngle(const Matrix& view, const Vector& direction)
{
    Vector across(0.0f, 0.0f, 0.0f);
    Math::CrossProduct(&across, direction, view.GetLook());
    return Math::ATan2(Math::DotProduct(across, view.GetUp()), Math::DotProduct(across, view.GetRight()));
}

void ParticleSystemElement2D::SetFrame(Particle2D* pParticle, int index) const
{
    // A missing frame leaves the particle with the texture coordinates it had.
    const FrameData* pFrame = m_pFrameSet->GetFrame(index);
    if (!pFrame)
        return;
    pParticle->m_U0 = pFrame->m_U0;
    pParticle->m_V0 = pFrame->m_V0;
    pParticle->m_U1 = pFrame->m_U1;
    pParticle->m_V1 = pFrame->m_V1;
}

void ParticleSystemElement2D::AdvanceFlipBook(Particle2D* pParticle, float deltaSeconds, float step,
                                              int frameCount) const
{
    pParticle->m_FrameTime -= deltaSeconds;
    if (pParticle->m_FrameTime < 0.0f && frameCount > 1)
    {
        pParticle->m_FrameIndex = static_cast<unsigned char>((pParticle->m_FrameIndex + 1) % frameCount);
        pParticle->m_FrameTime += step;
        SetFrame(pParticle, pParticle->m_FrameIndex);
    }
}

Particle* ParticleSystemElement2D::EmitParticle()
{
    const ParticleSystem2DElementData* pLook = m_pParticleSystem2DElementData;
    // Saved before the base call, which draws a new start point into m_EmitterSpot.
    const Vector previousSpot = m_EmitterSpot;
    Particle2D* pParticle = As2D(ParticleSystemElement::EmitParticle());
    if (!pParticle)
        return nullptr;

    pParticle->m_FrameIndex = 0;
    if (m_pFrameSet)
    {
        pParticle->m_FrameTime = m_pFrameSet->GetFrameDuration();
        SetFrame(pParticle, 0);
    }
    SetParticleColor(pParticle);
    pParticle->m_SizeX = pParticle->m_SizeStart;
    pParticle->m_SizeY = pParticle->m_SizeX * pLook->m_AspectRatio;
    // Added to the angle the base gave the particle, whereas the velocity alignment and shape
    // modification below replace it.
    pParticle->m_RotationAngle += m_RotationAngle;

    if (pLook->m_RenderMode == eRenderMode_Ribbon)
    {
        // The newest ribbon point lies where the previous emission was drawn; the head slides from
        // there towards the new spot until the next emission.
        m_CurrentEmitterPos = previousSpot;
        // Velocity that covers the gap between the two spots in one average emission period. Rates
        // of 10 and 30 give 2 / 40 = 0.05 seconds, so the gap is multiplied by 20; an infinite
        // period gives 0.
        m_EmitterPosDelta = (m_EmitterSpot - previousSpot) * (1.0f / m_EmissionPeriod);
        if (pLook->m_InLocalSpace)
            Math::Transform(&pParticle->m_Pos, previousSpot, m_Matrix);
        if (pLook->m_RibbonUVMapType == eUVMapType_TileFollow)
        {
            // Stepped before use, so the first particle already lies one step from 0. The result
            // replaces the coordinate SetFrame wrote above.
            m_RibbonBaseU += m_RibbonBaseUChangePerEmit;
            pParticle->m_U0 = m_RibbonBaseU;
        }
    }

    // A particle that hardly moves has no usable direction and keeps its angle. The limit is on
    // the squared speed.
    if (pLook->m_RotationSpeedSpaceStart && Math::MagnitudeSquared(pParticle->m_Vel) > 0.00001f)
    {
        Matrix view;
        BuildViewFrame(&view);
        Vector w(0.0f, 0.0f, 0.0f);
        Math::Normalize(&w, pParticle->m_Vel);
        if (Math::MagnitudeSquared(w) == 0.0f)
            w = Math::YVector;
        // In local space the velocity is relative to the element, so it is turned before being
        // compared with the view frame.
        if (pLook->m_InLocalSpace)
            Math::Rotate(&w, w, m_CurrentMatrix);
        pParticle->m_RotationAngle = ViewAngle(view, w);
    }

    // Comes last because it overwrites the position and rotation set above.
    ApplyParticleVelocityShapeModification(pParticle);
    return pParticle;
}

// Picks the colour from the life left; both blend times are compared with that, not with age. With
// life 10, blend-in 3 and blend-out 2, Color1 runs to Color2 while 10 to 3 seconds are left,
// Color2 to Color3 from 3 to 2, and Color3 to Color4 over the last 2. The ramps meet at their
// ends, so the colour does not jump.
void ParticleSystemElement2D::SetParticleColor(Particle2D* pParticle)
{
    const ParticleSystem2DElementData* pLook = m_pParticleSystem2DElementData;
    const float life = pParticle->m_LifeTime;
    const float left = pParticle->m_CurrentLife;
    const float blendIn = pParticle->m_BlendInTime;
    const float blendOut = pParticle->m_BlendOutTime;
    if (left > blendIn && left > blendOut)
    {
        const float span = life - blendIn;
        if (span > 0.0f)
            Ramp(&pParticle->m_Color, pLook->m_Color1, pLook->m_Color2, (life - left) / span);
        else
            pParticle->m_Color = pLook->m_Color1;
    }
    else if (left > blendIn)
    {
        // Fade-in and fade-out overlap: the fade-out only ever lowers the alpha here.
        Vector candidate = pLook->m_Color4;
        if (blendOut > 0.0f)
            Ramp(&candidate, pLook->m_Color4, pLook->m_Color3, left / blendOut);
        if (candidate.GetW() < pParticle->m_Color.GetW())
            pParticle->m_Color = candidate;
    }
    else if (left < blendOut)
    {
        if (blendOut > 0.0f)
            Ramp(&pParticle->m_Color, pLook->m_Color4, pLook->m_Color3, left / blendOut);
        else
            pParticle->m_Color = pLook->m_Color4;
    }
    else
    {
        // Here the life left lies between blendOut and blendIn, so the span cannot be negative. It
        // is 0 only when both times equal the life left.
        const float span = blendIn - blendOut;
        if (span > 0.0f)
            Ramp(&pParticle->m_Color, pLook->m_Color3, pLook->m_Color2, (left - blendOut) / span);
        else
            pParticle->m_Color = pLook->m_Color3;
    }
}

// Two straight ramps that meet at the middle size. With life 10, middle time 4 and sizes 1, 3 and
// 2, age 2 gives 1 + 2 * 2 / 4 = 2, and age 7, with 3 seconds left, gives 2 + 1 * 3 / 6 = 2.5.
void ParticleSystemElement2D::SetParticleSize(Particle2D* pParticle)
{
    const ParticleSystem2DElementData* pLook = m_pParticleSystem2DElementData;
    const float life = pParticle->m_LifeTime;
    const float left = pParticle->m_CurrentLife;
    const float age = life - left;
    const float mid = pParticle->m_MidSizeTime;
    float size;
    if (age < mid)
    {
        size = mid > 0.0f ? pParticle->m_SizeStart + (pParticle->m_SizeMid - pParticle->m_SizeStart) * age / mid
                          : pParticle->m_SizeStart;
    }
    else
    {
        const float span = life - mid;
        size = span > 0.0f ? pParticle->m_SizeEnd + (pParticle->m_SizeMid - pParticle->m_SizeEnd) * left / span
                           : pParticle->m_SizeEnd;
    }
    // Squash acts on the height and stretch on the width, because the particle's X axis is the one
    // turned along the motion. Both are 1 when the modification is off.
    pParticle->m_SizeY = size * pLook->m_AspectRatio * m_VelocityShapeModSquashScale;
    pParticle->m_SizeX = size * m_VelocityShapeModStretchScale;
}

void ParticleSystemElement2D::ApplyParticleVelocityShapeModification(Particle2D* pParticle)
{
    const ParticleSystem2DElementData* pLook = m_pParticleSystem2DElementData;
    if (!pLook->m_VelocityShapeModEnable)
        return;
    if (pLook->m_RenderMode == eRenderMode_Ribbon)
    {
        // Tick calls this for each live particle, so the flag keeps the assert from firing again
        // and again.
        if (!m_VelocityShapeModAssertHit)
        {
            m_VelocityShapeModAssertHit = true;
            VQASSERT(false, "Velocity Shape Modification is NOT supported for ribbons!");
        }
        return;
    }
    if (!pLook->m_InLocalSpace)
    {
        if (!m_VelocityShapeModAssertHit)
        {
            m_VelocityShapeModAssertHit = true;
            VQASSERT(false, "Velocity Shape Modification is only supported with particles in local space");
        }
        return;
    }
    // Every particle sits at the offset ahead of the emitter along its motion and turns with it.
    pParticle->m_RotationAngle = m_RotationAngle;
    Matrix turn;
    Math::RotationZ(&turn, m_RotationAngle);
    // The translation is removed so that the matrix only turns the offset; with no rotation an
    // offset of 2 gives (2, 0, 0).
    Matrix orientation = m_CurrentMatrix;
    orientation.SetTranslation(Math::ZeroVector);
    Math::Multiply(&turn, turn, orientation);
    Math::Transform(&pParticle->m_Pos, Vector(m_VelocityShapeModOffset, 0.0f, 0.0f), turn);
    // Rearms the assert once the settings are supported.
    m_VelocityShapeModAssertHit = false;
}

int ParticleSystemElement2D::Tick(float deltaSeconds)
{
    ProfilerTimer_Scope timer("Effects2D");
    const ParticleSystem2DElementData* pLook = m_pParticleSystem2DElementData;
    const bool ribbon = pLook->m_RenderMode == eRenderMode_Ribbon;
    Matrix view;
    BuildViewFrame(&view);
    Vector direction = m_CurrentMatrix.GetUp();
    if (Math::MagnitudeSquared(direction) == 0.0f)
        direction = Math::YVector;
    if (pLook->m_InLocalSpace)
        Math::Rotate(&direction, direction, m_CurrentMatrix);

    // Neutral values for each tick; they stay in force when the element moves no faster than the
    // lower speed limit.
    m_VelocityShapeModOffset = 0.0f;
    m_VelocityShapeModSquashScale = 1.0f;
    m_VelocityShapeModStretchScale = 1.0f;
    if (pLook->m_VelocityShapeModEnable && !ribbon)
    {
        // Distance covered between the two matrices, not divided by time, so the speed limits in
        // the data are compared with a distance per update.
        const Vector moved = m_CurrentMatrix.GetTranslation() - m_PreviousCurrentMatrix.GetTranslation();
        const float coolDown = pLook->m_VelocityShapeModCoolDownTime;
        // Also takes a cool-down of 0, which would otherwise be a divisor. Below it the average is
        // weighted by time: a cool-down of 0.5 and a tick of 0.1 keep 0.8 of the old value and
        // take 0.2 of the new.
        if (deltaSeconds >= coolDown)
            m_VelocityShapeAverageVelocity = moved;
        else
            m_VelocityShapeAverageVelocity = m_VelocityShapeAverageVelocity * ((coolDown - deltaSeconds) / coolDown) +
                                             moved * (deltaSeconds / coolDown);
        const float speed = Math::Magnitude(m_VelocityShapeAverageVelocity);
        if (speed >= pLook->m_VelocityShapeModSpeedMax)
        {
            m_VelocityShapeModOffset = pLook->m_VelocityShapeModOffset;
            m_VelocityShapeModSquashScale = pLook->m_VelocityShapeModSquashScale;
            m_VelocityShapeModStretchScale = pLook->m_VelocityShapeModStretchScale;
        }
        else if (speed > pLook->m_VelocityShapeModSpeedMin)
        {
            // The divisor is positive, since this branch needs a speed above the minimum and below
            // the maximum. With limits 2 and 6, speed 3 gives f = 0.25; a squash of 0.6 then
            // becomes 0.9 and a stretch of 2 becomes 1.25.
            const float f = (speed - pLook->m_VelocityShapeModSpeedMin) /
                            (pLook->m_VelocityShapeModSpeedMax - pLook->m_VelocityShapeModSpeedMin);
            m_VelocityShapeModOffset = f * pLook->m_VelocityShapeModOffset;
            m_VelocityShapeModSquashScale = 1.0f + f * (pLook->m_VelocityShapeModSquashScale - 1.0f);
            m_VelocityShapeModStretchScale = 1.0f + f * (pLook->m_VelocityShapeModStretchScale - 1.0f);
        }
        if (speed > 0.001f)
        {
            // ViewAngle crosses with the look axis again, which leaves the part of the velocity
            // lying in the view plane. The angle is therefore that of the motion itself, 0 when
            // moving right. Motion straight along the look axis leaves nothing to measure, hence
            // the fallback.
            Math::CrossProduct(&direction, view.GetLook(), m_VelocityShapeAverageVelocity);
            if (Math::Magnitude(direction) > 0.001f)
                Math::Normalize(&direction, direction);
            else
                direction = Math::YVector;
        }
    }
    // Set before the base Tick because EmitParticle reads the angle and the shape offset.
    m_RotationAngle = ViewAngle(view, direction);

    if (!ParticleSystemElement::Tick(deltaSeconds))
        return 0;

    // Read after the base Tick, which changes the list. The raw pointer stays good through the
    // loops below because they neither add nor remove particles.
    const int count = m_pActiveParticles->GetSize();
    Particle** ppActive = count > 0 ? m_pActiveParticles->GetAsPointer(0) : nullptr;
    const float frameDuration = m_pFrameSet ? m_pFrameSet->GetFrameDuration() : 0.0f;
    // At most one frame a tick; the book loops.
    const float frameStep = Math::Max(deltaSeconds, frameDuration);
    // A duration of 0 stops the flip book, so particles stay on their current frame.
    const int frameCount = frameDuration > 0.0f ? m_pFrameSet->GetFrameCount() : 0;
    // Sprites take their whole step in one pass over the particles. A ribbon's flip book waits
    // until every texture coordinate has scrolled and been lifted.
    const bool flipInPass = !ribbon;
    for (int i = 0; i < count; ++i)
    {
        Particle2D* pParticle = As2D(ppActive[i]);
        SetParticleColor(pParticle);
        SetParticleSize(pParticle);
        if (ribbon)
            pParticle->m_U0 += m_RibbonUVDelta * deltaSeconds;
        if (pLook->m_VelocityShapeModEnable)
            ApplyParticleVelocityShapeModification(pParticle);
        if (flipInPass && frameDuration > 0.0f)
            AdvanceFlipBook(pParticle, deltaSeconds, frameStep, frameCount);
    }

    if (ribbon)
    {
        // Keeps the texture coordinates small enough for single precision after long play.
        if (pLook->m_RibbonUVMapType == eUVMapType_TileFollow && m_RibbonBaseU < -kRibbonURange)
        {
            // Points and base move by the same whole number, so their spacing is kept and a
            // repeating texture looks the same: a base of -5000.25 becomes -0.25.
            for (int i = 0; i < count; ++i)
                As2D(ppActive[i])->m_U0 += kRibbonURange;
            m_RibbonBaseU += kRibbonURange;
        }
        // When a tick is as long as the period, the next emission is already due and the head
        // stays where it is.
        if (m_EmissionPeriod > deltaSeconds)
            m_CurrentEmitterPos += m_EmitterPosDelta * deltaSeconds;
        if (frameDuration > 0.0f)
            for (int i = 0; i < count; ++i)
                AdvanceFlipBook(As2D(ppActive[i]), deltaSeconds, frameStep, frameCount);
    }

    // Done only when the box was recomputed; widening an old box again would make it grow tick by
    // tick. A half extent of (1, 1, 0) with size 1 becomes (2, 2, 1), radius 3.
    if (m_BBUpdated)
    {
        m_BoundingHalfExtent += m_MaxParticleSizeDiv2;
        m_BoundingRadius = Math::Magnitude(m_BoundingHalfExtent);
    }
    return 1;
}

void ParticleSystemElement2D::SetupRenderEvent()
{
    Renderable::SetupRenderEvent();
    ProfilerTimer_Scope timer("Effects");
    const ParticleSystem2DElementData* pLook = m_pParticleSystem2DElementData;
    RenderSystem* pRenderSystem = RenderSystem::Instance();
    Renderer* pRenderer = pRenderSystem ? pRenderSystem->GetRenderer() : nullptr;

    ResourceHandle* pMaterialHandle = m_pFrameSet ? m_pFrameSet->GetMaterial() : nullptr;
    // Until the material and what it depends on are loaded, no event is queued, though the
    // particles are still handed to the renderer below.
    if (pRenderer && pMaterialHandle && ResourceHandle::CheckResourceLoaded(pMaterialHandle, __FILE__, __LINE__))
    {
        MaterialAsset* pMaterial = GetResourceAs<MaterialAsset>(pMaterialHandle, __FILE__, __LINE__);
        if (pMaterial && pMaterial->HasAllDependencies())
        {
            const Renderer::RenderStage stage = pMaterial->GetRenderStage();
            float sortValue = pMaterial->GetRenderPosition();
            Camera* pCamera = pRenderer->GetFrameCamera();
            const bool viewSorted = stage == Renderer::RenderStage_Opaque ||
                                    stage == Renderer::RenderStage_Transparency || stage == Renderer::RenderStage_UI ||
                                    stage == Renderer::RenderStage_PostScreenEffects;
            if (viewSorted && pCamera)
            {
                Vector position(0.0f, 0.0f, 0.0f);
                Vector direction(0.0f, 0.0f, 0.0f);
                pCamera->GetPosition(&position);
                pCamera->GetDirection(&direction);
                // Depth of the box centre along the camera's direction, one value for the whole
                // system. From the origin looking along Z, a centre at (3, 0, 10) gives 10; behind
                // the camera it is negative. Other stages keep the material's own position.
                sortValue = Math::DotProduct(m_BoundingCenter - position, direction);
            }
            pRenderer->Insert(stage, Renderer::RenderEventDesc(this, nullptr, sortValue));
        }
    }

    if (m_pRenderer)
    {
        Matrix view;
        BuildViewFrame(&view);
        const int count = m_pActiveParticles->GetSize();
        // Re-aims each moving particle along its velocity, replacing the angle the simulation
        // left. Particles that are almost still keep theirs.
        if (pLook->m_RotationSpeedSpaceFollow)
        {
            for (int i = 0; i < count; ++i)
            {
                Particle* pParticle = (*m_pActiveParticles)[i];
                if (Math::MagnitudeSquared(pParticle->m_Vel) <= 0.00001f)
                    continue;
                Vector w(0.0f, 0.0f, 0.0f);
                Math::Normalize(&w, pParticle->m_Vel);
                if (pLook->m_InLocalSpace)
                    Math::Rotate(&w, w, m_CurrentMatrix);
                pParticle->m_RotationAngle = ViewAngle(view, w);
            }
        }
        if (pLook->m_RenderMode == eRenderMode_Ribbon)
        {
            // The head is built from the newest live particle, so it needs one, and it is dropped
            // once emission stops.
            if (count > 0 && m_Emitting)
            {
                // A copy, so the changes below do not touch the particle in the pool. The last
                // entry is the newest because ribbons keep the list in emission order.
                Particle2D head = *As2D((*m_pActiveParticles)[count - 1]);
                // The sliding spot is in emitter space and needs the emission matrix to reach the
                // world. Colour and size are then those of a particle just born, so the strip
                // starts at the emitter.
                Math::Transform(&head.m_WorldPos, m_CurrentEmitterPos, m_EmissionMatrix);
                head.m_U0 = pLook->m_RibbonUVMapType == eUVMapType_TileFollow ? m_RibbonBaseU : 0.0f;
                head.m_Color = pLook->m_Color1;
                head.m_SizeX = head.m_SizeStart;
                head.m_SizeY = head.m_SizeX * pLook->m_AspectRatio;
                m_pRenderer->UpdateParticlesRibbon(&head, m_pActiveParticles, &view, m_BoundingCenter,
                                                   m_BoundingHalfExtent);
            }
            else
            {
                m_pRenderer->UpdateParticlesRibbon(nullptr, m_pActiveParticles, &view, m_BoundingCenter,
                                                   m_BoundingHalfExtent);
            }
        }
        else
        {
            m_pRenderer->UpdateParticles(m_pActiveParticles, &view, m_BoundingCenter, m_BoundingHalfExtent);
        }
    }
    RenderDebug();
}

void ParticleSystemElement2D::RenderDebug()
{
    if (s_RenderMatricies)
        DebugGraphics::Instance()->RenderMatrix(&m_CurrentMatrix, 5.0f, kAxisColorX, kAxisColorY, kAxisColorZ);
    if (s_RenderEmitterVolumes)
    {
        // Shows the override box when one is set, otherwise the box from the data.
        const Vector& box =
            m_EmitterOverrided ? m_EmitterOverrideDims : m_pParticleSystem2DElementData->m_EmitterVolume;
        DebugGraphics::Instance()->RenderBox(Math::ZeroVector, box, &m_CurrentMatrix);
    }
    // No matrix is passed, since this box is already in world space.
    if (s_RenderParticleBoundingBox)
        DebugGraphics::Instance()->RenderBox(m_BoundingCenter, m_BoundingHalfExtent, nullptr);
    // The list is null after a failed Initialize.
    if (s_RenderParticles && m_pActiveParticles)
    {
        for (int i = 0; i < m_pActiveParticles->GetSize(); ++i)
        {
            const Matrix at((*m_pActiveParticles)[i]->m_WorldPos);
            DebugGraphics::Instance()->RenderMatrix(&at, 5.0f, kAxisColorX, kAxisColorY, kAxisColorZ);
        }
    }
}

void ParticleSystemElement2D::PerformRenderEvent(ResourceHandle* pMaterial)
{
    ProfilerTimer_Scope timer("Effects 2D");
    // Draws what SetupRenderEvent last handed over; there is no renderer if PostInitialize found
    // no frames.
    if (m_pRenderer)
        m_pRenderer->Render();
}
} // namespace Effects
