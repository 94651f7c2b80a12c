/*
 * Loads the reverb settings of a level zone and switches the sound system's global reverb to them
 * or away from them. Init fills m_ReverbProperties from the level data; Enable builds fresh
 * property blocks and hands them to SoundSystem, one for the instance being left and one for its
 * successor.
 */
#include "Tools/Engine/Audio/ReverbEntity.h"

#include "Tools/Engine/Audio/SoundSystem.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"

#include <cstring>

Resource::DefaultSerializer<ReverbEntity> ReverbEntity::s_Serializer("QN.Data.Level.ReverbEntityData");

VQ_DEFINE_RESOURCE_TYPE(ReverbEntity, "ReverbEntity", "Entity", &ReverbEntity::s_Serializer)

ReverbEntity::ReverbEntity() : m_WorldMatrix(Math::IdentityMatrix)
{
    // Fields that Init does not read stay zero.
    std::memset(&m_ReverbProperties, 0, sizeof(m_ReverbProperties));
}

ReverbEntity::~ReverbEntity() {}

void ReverbEntity::GetDryReverbProperties(FMOD_REVERB_PROPERTIES* pProperties)
{
    // Clears the whole struct, so callers may pass an uninitialised one. Instance comes out as 0
    // and has to be set after this call, as Enable does.
    std::memset(pProperties, 0, sizeof(*pProperties));
    pProperties->Room = -10000;
    pProperties->DecayTime = 1.49f;
    pProperties->Reflections = -2602;
    pProperties->ReverbDelay = 0.011f;
    pProperties->Diffusion = 100.0f;
}

void ReverbEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    // Read after the inner block has closed the entity part's scope, since these keys belong to
    // this type's own block.
    pSerializer->ReadMatrix("WorldMatrix", &m_WorldMatrix);
    pSerializer->ReadInt("Room", &m_ReverbProperties.Room);
    pSerializer->ReadFloat("DecayTime", &m_ReverbProperties.DecayTime);
    pSerializer->ReadInt("Reflections", &m_ReverbProperties.Reflections);
    pSerializer->ReadFloat("ReverbDelay", &m_ReverbProperties.ReverbDelay);
    pSerializer->ReadFloat("Diffusion", &m_ReverbProperties.Diffusion);
    m_ReverbProperties.Instance = SoundSystem::Instance()->GetGlobalReverbInstance();
}

void ReverbEntity::Enable(bool on)
{
    // The old instance has to be silenced before the cycle, while it is still the current one. If
    // 0 is current, 0 gets the dry settings and 1 the new ones; the next call silences 1 and fills
    // 0.
    SoundSystem* pSound = SoundSystem::Instance();
    FMOD_REVERB_PROPERTIES silence;
    GetDryReverbProperties(&silence);
    silence.Instance = pSound->GetGlobalReverbInstance();
    pSound->SetGlobalReverb(&silence);

    pSound->CycleGlobalReverbInstance();
    FMOD_REVERB_PROPERTIES next;
    GetDryReverbProperties(&next);
    next.Instance = pSound->GetGlobalReverbInstance();
    if (on)
    {
        // Copied field by field: assigning the whole struct would replace the instance just chosen
        // with the one recorded in Init.
        next.Room = m_ReverbProperties.Room;
        next.DecayTime = m_ReverbProperties.DecayTime;
        next.Reflections = m_ReverbProperties.Reflections;
        next.ReverbDelay = m_ReverbProperties.ReverbDelay;
        next.Diffusion = m_ReverbProperties.Diffusion;
    }
    pSound->SetGlobalReverb(&next);
}
