/*
 * Runs the play clock and the matrix history that effect elements share. Initialize or Reset draws
 * a start delay, a duration and a play count; Tick then uses up the delay, counts the running play
 * down and switches between play and rest while more than one play is left. SetMatrix keeps the
 * previous world matrix beside the current one, so a subclass can tell how far it moved.
 * Initialize has to come first, since the draws read the element data it binds.
 */
#include "Tools/Engine/Effects/Effects_Element.h"

#include "Tools/Engine/Effects/EffectElementData.h"

namespace
{
/// Plays of an element whose play count is 0.
const int kEndlessPlays = 1000000000;

float UniformDraw(float a, float b)
{
    return a + (b - a) * Math::VQRand.frand();
}
} // namespace

namespace Effects
{
Element::Element(Resource* pParentResource)
    : Renderable(pParentResource), m_Type(eParticle2D), m_pElementData(nullptr), m_pEffect(nullptr),
      m_CurrentStartDelay(0.0f), m_CurrentDuration(0.0f), m_CurrentRest(0.0f), m_PlayCount(0), m_Playing(false),
      m_Matrix(Math::IdentityMatrix), m_CurrentMatrix(Math::IdentityMatrix),
      m_PreviousCurrentMatrix(Math::IdentityMatrix), m_PreviousCurrentMatrixSet(0), m_Paused(0)
{
}

Element::~Element() {}

void Element::DrawTiming()
{
    m_CurrentStartDelay = UniformDraw(m_pElementData->GetStartTimeMin(), m_pElementData->GetStartTimeMax());
    m_CurrentDuration = UniformDraw(m_pElementData->GetDurationMin(), m_pElementData->GetDurationMax());
    m_PlayCount = m_pElementData->GetPlayCount();
    if (m_PlayCount == 0)
        m_PlayCount = kEndlessPlays;
    m_Playing = true;
}

int Element::Initialize(ElementData* pData, EffectAssetData* pAssetData)
{
    m_pElementData = pData;
    DrawTiming();
    return 1;
}

int Element::PostInitialize(Effect* pEffect)
{
    m_pEffect = pEffect;
    return 1;
}

void Element::Reset()
{
    DrawTiming();
}

int Element::Tick(float deltaSeconds)
{
    // Only the sign of the start delay matters once it has passed.
    m_CurrentStartDelay -= deltaSeconds;
    if (m_CurrentStartDelay > 0.0f)
        return 0;
    if (m_Playing)
    {
        m_CurrentDuration -= deltaSeconds;
        // The last play simply stays over: the subclass lets its particles die out.
        if (m_CurrentDuration < 0.0f && m_PlayCount > 1)
        {
            // Plays are counted as they end: a count of 3 gives two rests, and the third play runs
            // with the count at 1, which keeps it out of this branch.
            m_CurrentRest = UniformDraw(m_pElementData->GetRestMin(), m_pElementData->GetRestMax());
            m_Playing = false;
            --m_PlayCount;
        }
    }
    else
    {
        m_CurrentRest -= deltaSeconds;
        if (m_CurrentRest < 0.0f)
        {
            m_CurrentDuration = UniformDraw(m_pElementData->GetDurationMin(), m_pElementData->GetDurationMax());
            m_Playing = true;
        }
    }
    return 1;
}

void Element::TurnOff(float seconds)
{
    m_CurrentStartDelay = 0.0f;
    // Only ever shortens: with 2 s left, a call with 5 leaves 2. During a rest the duration is
    // already below 0 and stays there until Tick draws a new one.
    m_CurrentDuration = Math::Min(seconds, m_CurrentDuration);
    m_PlayCount = 1;
}

void Element::SetMatrix(const Matrix* pMatrix)
{
    m_PreviousCurrentMatrix = m_CurrentMatrix;
    Math::Multiply(&m_CurrentMatrix, m_Matrix, *pMatrix);
    if (!m_PreviousCurrentMatrixSet)
    {
        m_PreviousCurrentMatrix = m_CurrentMatrix;
        m_PreviousCurrentMatrixSet = 1;
    }
}
} // namespace Effects
