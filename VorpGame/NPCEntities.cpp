/*
 * Loads the tuning values of two character types from level data; no combat logic runs here. Each
 * Init lets CharacterEntity read its own part first, inside a scope with that class's namespace,
 * and then reads the derived class's keys into members the constructor has already cleared. The
 * defensive type goes on to turn a mode name into an enum value and to switch on its shield
 * trigger, while the offensive type converts its launch angles. Afterwards the getters hand the
 * values out unchanged.
 */
#include "VorpGame/NPCEntities.h"

#include "Tools/Engine/Core/Component.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Foundation/Assert.h"

#include <cstring>

Resource::DefaultSerializer<DefensiveNPCEntity>
    DefensiveNPCEntity::s_Serializer("QN.Data.Level.DefensiveNPCEntityData");
Resource::DefaultSerializer<OffensiveNPCEntity>
    OffensiveNPCEntity::s_Serializer("QN.Data.Level.OffensiveNPCEntityData");

VQ_DEFINE_RESOURCE_TYPE(DefensiveNPCEntity, "DefensiveNPCEntity", "CharacterEntity", &DefensiveNPCEntity::s_Serializer)
VQ_DEFINE_RESOURCE_TYPE(OffensiveNPCEntity, "OffensiveNPCEntity", "CharacterEntity", &OffensiveNPCEntity::s_Serializer)

DefensiveNPCEntity::DefensiveNPCEntity()
    : m_Defensive(false), m_DefensiveModeType(Timed), m_ShieldBone{}, m_Flying(false), m_FlyingSpeed(0.0f),
      m_MinDefenseInterval(0.0f), m_MaxDefenseInterval(0.0f), m_MinDefenseDuration(0.0f), m_MaxDefenseDuration(0.0f),
      m_ShieldThreshold(0.0f), m_pShieldTrigger(nullptr)
{
}

void DefensiveNPCEntity::Init(ObjectSerializer* pSerializer)
{
    {
        // The inner block ends the scope before the first key below is read, so the base keys are
        // looked up under CharacterEntity's namespace and "Defensive" and the rest are not.
        SerializerScope scope(CharacterEntity::s_Serializer.GetNamespace(), pSerializer);
        CharacterEntity::Init(pSerializer);
    }
    pSerializer->ReadBool("Defensive", &m_Defensive);
    // The size goes along because m_ShieldBone is a fixed array of 32 bytes: a bone name has to
    // fit in 31 characters plus the terminator.
    pSerializer->ReadString("ShieldBone", m_ShieldBone, sizeof(m_ShieldBone));
    pSerializer->ReadBool("Flying", &m_Flying);
    pSerializer->ReadFloat("FlyingSpeed", &m_FlyingSpeed);
    pSerializer->ReadFloat("MinDefenseInterval", &m_MinDefenseInterval);
    pSerializer->ReadFloat("MaxDefenseInterval", &m_MaxDefenseInterval);
    pSerializer->ReadFloat("MinDefenseDuration", &m_MinDefenseDuration);
    pSerializer->ReadFloat("MaxDefenseDuration", &m_MaxDefenseDuration);
    pSerializer->ReadFloat("ShieldThreshold", &m_ShieldThreshold);
    const char* pMode = pSerializer->GetEnumPointer("DefensiveModeType");
    // Set before the tests so that the null and unknown branches, which only assert, still leave a
    // valid mode. The last comparison just tells a correct "Timed" from an unknown name: "timed"
    // asserts, since strcmp is case sensitive, and the mode stays Timed.
    m_DefensiveModeType = Timed;
    if (!pMode)
        VQASSERT(FALSE, "Null NPC defensive mode type! Need to re-export level");
    else if (std::strcmp(pMode, "CloseThreshold") == 0)
        m_DefensiveModeType = CloseThreshold;
    else if (std::strcmp(pMode, "FarThreshold") == 0)
        m_DefensiveModeType = FarThreshold;
    else if (std::strcmp(pMode, "Timed") != 0)
        VQASSERT(FALSE, "Invalid defensive mode type %s, defaulting to Timed", pMode);
    m_pShieldTrigger = GetComponent("ShieldTriggerComponent");
    VQASSERT(m_pShieldTrigger, "No ShieldTriggerComponent... Try re-exporting the level.");
    if (m_pShieldTrigger)
    {
        // The shield's trigger ticks whatever "Defensive" says: the scripts decide when it counts.
        ObjectState state = m_pShieldTrigger->GetState();
        // The state is read, changed and written back whole, so only the tick flag differs
        // afterwards.
        state.SetCanTick(true);
        m_pShieldTrigger->SetState(state);
    }
}

OffensiveNPCEntity::OffensiveNPCEntity()
    : m_Offensive(false), m_LaunchBone{}, m_Flying(false), m_FlyingSpeed(0.0f), m_MinMuzzleVelocity(0.0f),
      m_MaxMuzzleVelocity(0.0f), m_MinLaunchAngle(0.0f), m_MaxLaunchAngle(0.0f), m_MinOffenseInterval(0.0f),
      m_MaxOffenseInterval(0.0f)
{
}

void OffensiveNPCEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(CharacterEntity::s_Serializer.GetNamespace(), pSerializer);
        CharacterEntity::Init(pSerializer);
    }
    pSerializer->ReadBool("Offensive", &m_Offensive);
    pSerializer->ReadString("LaunchBone", m_LaunchBone, sizeof(m_LaunchBone));
    pSerializer->ReadBool("Flying", &m_Flying);
    pSerializer->ReadFloat("FlyingSpeed", &m_FlyingSpeed);
    pSerializer->ReadFloat("MinMuzzleVelocity", &m_MinMuzzleVelocity);
    pSerializer->ReadFloat("MaxMuzzleVelocity", &m_MaxMuzzleVelocity);
    // Converts only after a successful read, so the factor is applied once to a value in degrees:
    // 45 in the level ends up as about 0.785. The constructor's zero is the same in both units.
    if (pSerializer->ReadFloat("MinLaunchAngle", &m_MinLaunchAngle))
        m_MinLaunchAngle = Math::DegreesToRadians(m_MinLaunchAngle);
    if (pSerializer->ReadFloat("MaxLaunchAngle", &m_MaxLaunchAngle))
        m_MaxLaunchAngle = Math::DegreesToRadians(m_MaxLaunchAngle);
    pSerializer->ReadFloat("MinOffenseInterval", &m_MinOffenseInterval);
    pSerializer->ReadFloat("MaxOffenseInterval", &m_MaxOffenseInterval);
}
