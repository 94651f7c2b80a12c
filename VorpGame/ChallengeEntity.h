#pragma once
// A challenge level's timed run in one of the hero's forms. The level places one; it counts down,
// times the run, counts points for defeated non-player characters and picked-up collectibles, turns
// the time into a bonus and the score into zero to three stars against the level's thresholds, keeps
// the stars and the high score in the save data, and unlocks the next level of its kind the first
// time it is finished. Its kind and letter come from the name of the level database being played.
// The run's flow is the level scripts'. Main thread only.
#include "Tools/Engine/Core/Entity.h"

class RegistryHandle;
class ResourceHandleList;

enum ChallengeType
{
    ChallengeType_Undefined = 0,
    ChallengeType_Balloon = 1,
    ChallengeType_Bouncy = 2,
    ChallengeType_Bubble = 3,
    ChallengeType_RolyPoly = 4,
    NumChallengeTypes = 5,
};

/// The kinds of non-player characters counted for points.
enum NPCType
{
    NPCType_Invalid = 0,
    NPCType_Fodder = 1,
    NPCType_FodderFlying = 2,
    NPCType_Defensive = 3,
    NPCType_DefensiveFlying = 4,
    NPCType_Offensive = 5,
    NPCType_OffensiveFlying = 6,
    NumNPCTypes = 7,
};

/// The first of "Balloon", "Bouncy" or "Plib", "Bubble", "RolyPoly" found in the name (case
/// matters); ChallengeType_Undefined for none, also for a null name.
ChallengeType GetChallengeTypeFromDBName(const char* pName);
/// The name's last character; '\0' for a null or empty name.
char GetChallengeLetterFromDBName(const char* pName);
/// "Balloon", "Bouncy", "Bubble" or "RolyPoly"; any other value asserts and gives
/// "INVALID CHALLENGE NAME".
const char* GetChallengeTypeName(ChallengeType type);

class ChallengeEntity : public Entity
{
    VQ_DECLARE_RESOURCE_TYPE()
public:
    static DefaultSerializer<ChallengeEntity> s_Serializer;

    static constexpr int kTypeNameSize = 16;
    /// Stars a run can earn at most.
    static constexpr int kNumStars = 3;

    ChallengeEntity();
    ~ChallengeEntity() override;
    /// The live instance (the last one initialised), or null.
    static ChallengeEntity* GetInstance() { return m_pInstance; }

    /// Becomes the instance (a second one asserts and replaces the first); reads "CountdownTime"
    /// (unit: s; 0 when absent); takes its kind and letter from the game's current level database
    /// name; ticks.
    void Init(ObjectSerializer* pSerializer) override;
    using Entity::Init;
    /// No instance from then on, even when another one replaced this.
    void Uninit() override;
    /// "Restart" and "End", the collectibles' and characters' type-channel listeners, then the
    /// registry values (asserting on the missing ones), then the entity's binding.
    void Bind() override;
    /// After an end, the run reaches the save data: the level completed, a better high score, and
    /// the stars gained (also added to `TotalCollected`).
    void Unbind() override;
    /// The countdown until the start ("CountdownStarted", "321Started" once, "Started"), then the
    /// timer while it runs; then the entity's tick.
    void Tick(float deltaSeconds) override;

    bool HasChallengeStarted() const { return m_ChallengeStarted; }
    bool HasChallengeEnded() const { return m_ChallengeEnded; }
    /// Unit: s.
    float GetCountdownTimer() const { return m_CountdownTimer; }
    /// Unit: s.
    float GetChallengeTimer() const { return m_ChallengeTimer; }
    void StartChallengeTimer() { m_TimeRunning = true; }
    void StopChallengeTimer() { m_TimeRunning = false; }
    /// Does nothing.
    void RestartChallenge() {}
    /// Unlocks the next level when no stars were saved yet, then sends "Ended" with the run's figures.
    void EndChallenge();
    /// `TotalCollected` under "SaveData\Shared\Stars".
    int GetOverallStarCount() const;
    /// 0 to 3 against the thresholds; a score equal to a threshold earns its star.
    int GetNumStars(int score) const;
    int GetStarsEarned() const;
    void SetStarsEarned(int stars);
    int GetHighScore() const;
    void SetHighScore(int score);
    int GetMaxBonus() const;
    /// The maximum bonus less one point per whole hundredth of a second of the timer, never below 0.
    int GetCurrentBonus() const;
    /// Indexes 0 to 2; any other asserts and gives 0.
    int GetStarPointThreshold(int index) const;
    /// Loaded defensive and offensive NPCs (exact types) less `NonKillableNPCs`.
    int GetMaxNPCs() const;
    int GetCurrentNumNPCs() const { return m_NPCsKilled; }
    /// Loaded collectibles (exact type).
    int GetMaxCoins() const;
    int GetCurrentNumCoins() const { return m_CoinsCollected; }
    int GetNPCPoints() const { return m_NPCPointsEarned; }
    int GetCoinPoints() const { return m_CoinPointsEarned; }
    /// Count only between the start and the end.
    void AddNPCPoints(int points);
    void AddCoinPoints(int points);
    int GetCurrentChallengeType() const { return m_ChallengeType; }
    char GetCurrentChallengeLetter() const { return m_ChallengeLetter; }
    const char* GetCurrentChallengeTypeString() const { return m_ChallengeTypeName; }
    /// The place of "<type>_<letter>" in the kind's progression order (1 to `MaximumLevel`), 0 if absent.
    int GetCurrentChallengeProgressionOrder() const;
    /// The kind a character is counted as; NPCType_Invalid for one of neither NPC class.
    static NPCType ClassifyCharacter(Resource* pCharacter);

private:
    void ListenAndServe(bool on);
    void OnRestart(const ArgList&) { RestartChallenge(); }
    void OnEnd(const ArgList&) { EndChallenge(); }
    void OnCollectibleCollected(const ArgList& list);
    void OnCharacterStateChanged(const ArgList& list);
    /// "GameData\<type>\<letter>" or "SaveData\<type>\<letter>".
    void FormKey(char* pKey, int size, const char* pRoot) const;
    static int ReadInt(const RegistryHandle* pHandle);
    static ResourceHandleList& TempEntityList();

    bool m_ChallengeStarted;
    bool m_ChallengeEnded;
    bool m_TimeRunning;
    float m_CountdownTimer;
    float m_CountdownTime;
    float m_ChallengeTimer;
    ChallengeType m_ChallengeType;
    char m_ChallengeTypeName[kTypeNameSize];
    char m_ChallengeLetter;
    int m_NPCPointsEarned;
    int m_NPCsKilled;
    int m_CoinPointsEarned;
    int m_CoinsCollected;
    /// Fodder, FodderFlying, Defensive, DefensiveFlying, Offensive, OffensiveFlying.
    RegistryHandle* m_pNPCPointsHandles[6];
    RegistryHandle* m_pStarsEarnedHandle;
    RegistryHandle* m_pHighScoreHandle;
    RegistryHandle* m_pMaxBonusPointsHandle;
    RegistryHandle* m_pStarThresholdHandles[kNumStars];
    bool m_Listening;

    static ChallengeEntity* m_pInstance;
};
