/*
 * Blends a fog component's setting between two ends over time. Interpolate fixes the ends and
 * restarts the clock, Tick moves the clock on, and LerpFog writes the blend into the component,
 * with Fraction turning the two times into the blend factor. Equal times give a factor of 1, the
 * end setting; Bind starts out that way and Tick returns to it when a fade finishes. The component
 * is looked up afresh for each use, and without one no blend is written.
 */
#include "VorpGame/FogEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ObjectState.h"
#include "Tools/Engine/Core/ResourceSystem.h"

#include <cfloat>

Resource::DefaultSerializer<FogEntity> FogEntity::s_Serializer("QN.Data.Level.FogEntityData");

VQ_DEFINE_RESOURCE_TYPE(FogEntity, "FogEntity", "Entity", &FogEntity::s_Serializer)

namespace
{
// Shared by Bind and Unbind so that both name the same signature. After the handle come time, red,
// green, blue, start distance and end distance, the order OnInterpolate reads them in.
ArgSig InterpolateSig()
{
    ArgSig sig("Interpolate");
    sig.AddResourceHandle();
    sig.AddFloat();
    sig.AddInt();
    sig.AddInt();
    sig.AddInt();
    sig.AddFloat();
    sig.AddFloat();
    return sig;
}
} // namespace

FogEntity::FogEntity() : m_StartDesc(), m_EndDesc(), m_InterpolateTime(FLT_MAX), m_CurrentTime(FLT_MAX) {}

FogEntity::~FogEntity() {}

void FogEntity::Init(ObjectSerializer* pSerializer)
{
    SerializerScope scope(Entity::GetNamespace(), pSerializer);
    Entity::Init(pSerializer);
}

void FogEntity::Bind()
{
    Entity::Bind();
    m_InterpolateTime = FLT_MAX;
    m_CurrentTime = FLT_MAX;
    SetState(ObjectState::Activate() | ObjectState::Tick());
    // Nothing to fade until a script asks.
    Pause(true);
    if (FogComponent* pFog = GetFogComponent())
    {
        m_StartDesc = pFog->GetDesc();
        // With equal ends the blend is the same at any factor, so the first fade starts from the
        // component's own setting.
        m_EndDesc = m_StartDesc;
    }
    if (Channel* pChannel = GetChannel())
        pChannel->AddMethod(MethodMap<FogEntity>(InterpolateSig(), this, &FogEntity::OnInterpolate));
}

void FogEntity::Unbind()
{
    Entity::Unbind();
    if (Channel* pChannel = GetChannel())
        pChannel->RemoveMethod(MethodMap<FogEntity>(InterpolateSig(), this, &FogEntity::OnInterpolate));
}

FogComponent* FogEntity::GetFogComponent()
{
    return dynamic_cast<FogComponent*>(GetComponent("FogComponent"));
}

float FogEntity::Fraction() const
{
    // A time of zero is caught because 0 / 0 would give NaN; an instant fade lands on its end
    // setting instead.
    return m_InterpolateTime == 0.0f ? 1.0f : m_CurrentTime / m_InterpolateTime;
}

void FogEntity::LerpFog(float t)
{
    FogComponent* pFog = GetFogComponent();
    if (!pFog)
        return;
    FogComponent::Desc desc;
    desc.startDistance = Math::Lerp(m_StartDesc.startDistance, m_EndDesc.startDistance, t);
    desc.endDistance = Math::Lerp(m_StartDesc.endDistance, m_EndDesc.endDistance, t);
    Math::Lerp(&desc.color, m_StartDesc.color, m_EndDesc.color, t);
    desc.type = m_StartDesc.type;
    pFog->SetDesc(desc);
}

void FogEntity::Interpolate(float time, int red, int green, int blue, float startDistance, float endDistance)
{
    m_CurrentTime = Math::FastFpCompare(m_CurrentTime, m_InterpolateTime, m_InterpolateTime, m_CurrentTime);
    // Has to run before the ends and times are replaced: it puts the present blend into the
    // component, which is read back as the new start. One second into a four-second fade of the
    // start distance from 10 to 50, the factor is 0.25 and the new fade begins at 20.
    LerpFog(Fraction());
    if (FogComponent* pFog = GetFogComponent())
        m_StartDesc = pFog->GetDesc();
    // Carries over the fog type, which the caller does not give.
    m_EndDesc = m_StartDesc;
    m_EndDesc.color = Vector(red / 255.0f, green / 255.0f, blue / 255.0f);
    m_EndDesc.startDistance = startDistance;
    m_EndDesc.endDistance = endDistance;
    m_InterpolateTime = time;
    m_CurrentTime = 0.0f;
    Pause(false);
}

void FogEntity::Tick(float deltaSeconds)
{
    m_CurrentTime += deltaSeconds;
    if (m_CurrentTime >= m_InterpolateTime)
    {
        Pause(true);
        // Clamped so that the last blend does not overshoot: a two-second fade at 1.75 with a step
        // of 0.5 reaches 2.25 and is set back to 2, a factor of 1.
        m_CurrentTime = m_InterpolateTime;
        if (Channel* pChannel = GetChannel())
            pChannel->QueueEvent(ArgList("InterpolateFinished"));
    }
    LerpFog(Fraction());
}

void FogEntity::OnInterpolate(const ArgList& list)
{
    Interpolate(list.GetFloat(1), list.GetInt(2), list.GetInt(3), list.GetInt(4), list.GetFloat(5), list.GetFloat(6));
}
