#pragma once
// The two non-player characters: one that shields itself and one that launches projectiles. Their
// behaviour runs in their scripts and state machines, which read these tuning values; the classes
// add only the values and their level keys. The contact rules treat a character as an NPC exactly
// when its type is one of these two.
#include "VorpGame/CharacterEntity.h"

class Component;

/// How a defensive NPC decides to raise its shield.
enum DefensiveType
{
    Timed = 0,
    CloseThreshold = 1,
    FarThreshold = 2,
};

class DefensiveNPCEntity : public CharacterEntity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<DefensiveNPCEntity> s_Serializer;

    DefensiveNPCEntity();
    /// The character part, then the keys in order; a missing or unknown "DefensiveModeType" asserts
    /// and gives `Timed`. The shield trigger "ShieldTriggerComponent" always ticks (asserts when
    /// missing).
    void Init(ObjectSerializer* pSerializer) override;
    using CharacterEntity::Init;

    bool GetDefensive() const { return m_Defensive; }
    DefensiveType GetDefensiveModeType() const { return m_DefensiveModeType; }
    const char* GetShieldBone() const { return m_ShieldBone; }
    bool GetFlying() const { return m_Flying; }
    float GetFlyingSpeed() const { return m_FlyingSpeed; }
    float GetMinDefenseInterval() const { return m_MinDefenseInterval; }
    float GetMaxDefenseInterval() const { return m_MaxDefenseInterval; }
    float GetMinDefenseDuration() const { return m_MinDefenseDuration; }
    float GetMaxDefenseDuration() const { return m_MaxDefenseDuration; }
    float GetShieldThreshold() const { return m_ShieldThreshold; }
    Component* GetShieldTrigger() const { return m_pShieldTrigger; }

private:
    bool m_Defensive;
    DefensiveType m_DefensiveModeType;
    char m_ShieldBone[32];
    bool m_Flying;
    float m_FlyingSpeed;
    float m_MinDefenseInterval;
    float m_MaxDefenseInterval;
    float m_MinDefenseDuration;
    float m_MaxDefenseDuration;
    float m_ShieldThreshold;
    Component* m_pShieldTrigger;
};

class OffensiveNPCEntity : public CharacterEntity
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    static DefaultSerializer<OffensiveNPCEntity> s_Serializer;

    OffensiveNPCEntity();
    /// The character part, then the keys in order; the launch angles are degrees in the level data.
    void Init(ObjectSerializer* pSerializer) override;
    using CharacterEntity::Init;

    bool GetOffensive() const { return m_Offensive; }
    const char* GetLaunchBone() const { return m_LaunchBone; }
    bool GetFlying() const { return m_Flying; }
    float GetFlyingSpeed() const { return m_FlyingSpeed; }
    float GetMinMuzzleVelocity() const { return m_MinMuzzleVelocity; }
    float GetMaxMuzzleVelocity() const { return m_MaxMuzzleVelocity; }
    /// (unit: radians)
    float GetMinLaunchAngle() const { return m_MinLaunchAngle; }
    /// (unit: radians)
    float GetMaxLaunchAngle() const { return m_MaxLaunchAngle; }
    float GetMinOffenseInterval() const { return m_MinOffenseInterval; }
    float GetMaxOffenseInterval() const { return m_MaxOffenseInterval; }

private:
    bool m_Offensive;
    char m_LaunchBone[32];
    bool m_Flying;
    float m_FlyingSpeed;
    float m_MinMuzzleVelocity;
    float m_MaxMuzzleVelocity;
    float m_MinLaunchAngle;
    float m_MaxLaunchAngle;
    float m_MinOffenseInterval;
    float m_MaxOffenseInterval;
};
