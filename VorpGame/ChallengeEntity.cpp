/*
 * Runs a timed, scored level from countdown to saved result. Init takes the kind and letter from
 * the level database's name, and Bind turns them into registry keys and caches the handles, so
 * Init has to come first. Tick drives the countdown and then the timer, while channel events for
 * dying characters and picked-up collectibles add points between the start and the end.
 * EndChallenge announces the figures and marks the run as over; the score and stars are written to
 * the save data later, in Unbind, from the same counters.
 */
#include "VorpGame/ChallengeEntity.h"

#include "Tools/Engine/Core/ChannelTree.h"
#include "Tools/Engine/Core/GameSystem.h"
#include "Tools/Engine/Core/MethodMaps.h"
#include "Tools/Engine/Core/ObjectSerializer.h"
#include "Tools/Engine/Core/ResourceHandle.h"
#include "Tools/Engine/Core/ResourceSystem.h"
#include "Tools/Engine/Core/ResourceType.h"
#include "Tools/Engine/Data/Registry.h"
#include "Tools/Engine/Data/RegistryHandle.h"
#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/MemoryManager.h"
#include "VorpGame/CollectibleEntity.h"
#include "VorpGame/NPCEntities.h"
#include "VorpGame/VorpGame.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

Resource::DefaultSerializer<ChallengeEntity> ChallengeEntity::s_Serializer("QN.Data.Level.ChallengeEntityData");

VQ_DEFINE_RESOURCE_TYPE(ChallengeEntity, "ChallengeEntity", "Entity", &ChallengeEntity::s_Serializer)

ChallengeEntity* ChallengeEntity::m_pInstance = nullptr;

namespace
{
const char kNPCPointsKey[] = "GameData\\Shared\\NPCPointValues";
// The order follows NPCType from NPCType_Fodder on, because OnCharacterStateChanged indexes the
// handles read from these names with the type less NPCType_Fodder. NPCType_Offensive, 5 - 1 = 4,
// meets "Offensive" here.
const char* const kNPCPointNames[6] = {"Fodder",          "FodderFlying", "Defensive",
                                       "DefensiveFlying", "Offensive",    "OffensiveFlying"};
const char* const kThresholdNames[ChallengeEntity::kNumStars] = {"StarThreshold_1", "StarThreshold_2",
                                                                 "StarThreshold_3"};
const char kStarsKey[] = "SaveData\\Shared\\Stars";
const char kDieState[] = "Die";

ArgSig HandleSig(const char* pName)
{
    ArgSig sig(pName);
    sig.AddResourceHandle();
    return sig;
}

ArgSig StateChangedSig()
{
    ArgSig sig("CharacterStateChanged");
    sig.AddResourceHandle();
    sig.AddString();
    sig.AddString();
    return sig;
}

/// The type channel of a registered type, or null.
Channel* TypeChannel(const char* pTypeName)
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    if (!pSystem->DoesTypeExist(pTypeName))
        return nullptr;
    return pSystem->GetResourceType(pTypeName)->GetChannel();
}

RegistryHandle* Lookup(const char* pKey, const char* pValue, bool assertOnMissing = true)
{
    return Registry::Instance()->GetHandle(pKey, pValue, assertOnMissing);
}
} // namespace

ChallengeType GetChallengeTypeFromDBName(const char* pName)
{
    // A scene without a level (the front end, a test) names no challenge.
    if (!pName)
        return ChallengeType_Undefined;
    if (std::strstr(pName, "Balloon"))
        return ChallengeType_Balloon;
    if (std::strstr(pName, "Bouncy") || std::strstr(pName, "Plib"))
        return ChallengeType_Bouncy;
    if (std::strstr(pName, "Bubble"))
        return ChallengeType_Bubble;
    if (std::strstr(pName, "RolyPoly"))
        return ChallengeType_RolyPoly;
    return ChallengeType_Undefined;
}

char GetChallengeLetterFromDBName(const char* pName)
{
    if (!pName || !pName[0])
        return '\0';
    return pName[std::strlen(pName) - 1];
}

const char* GetChallengeTypeName(ChallengeType type)
{
    switch (type)
    {
    case ChallengeType_Balloon:
        return "Balloon";
    case ChallengeType_Bouncy:
        return "Bouncy";
    case ChallengeType_Bubble:
        return "Bubble";
    case ChallengeType_RolyPoly:
        return "RolyPoly";
    default:
        break;
    }
    VQASSERT(FALSE, "GetChallengeTypeName() - Can't get name for challenge type %d", static_cast<int>(type));
    return "INVALID CHALLENGE NAME";
}

ChallengeEntity::ChallengeEntity()
    : m_ChallengeStarted(false), m_ChallengeEnded(false), m_TimeRunning(false), m_CountdownTimer(0.0f),
      m_CountdownTime(0.0f), m_ChallengeTimer(0.0f), m_ChallengeType(ChallengeType_Undefined), m_ChallengeTypeName{},
      m_ChallengeLetter('\0'), m_NPCPointsEarned(0), m_NPCsKilled(0), m_CoinPointsEarned(0),
      m_CoinsCollected(0), m_pNPCPointsHandles{}, m_pStarsEarnedHandle(nullptr), m_pHighScoreHandle(nullptr),
      m_pMaxBonusPointsHandle(nullptr), m_pStarThresholdHandles{}, m_Listening(false)
{
}

ChallengeEntity::~ChallengeEntity() {}

// One list serves GetMaxNPCs and GetMaxCoins in turn. Each clears it before and after use, so it
// carries nothing from one count to the next; calling one while the other still fills the list
// would mix their entries.
ResourceHandleList& ChallengeEntity::TempEntityList()
{
    static ResourceHandleList s_List;
    if (!s_List.IsInitialized())
    {
        AllocationScope heap("Engine", "ChallengeEntity");
        s_List.Init(64, 64, 0x7FFFFFFF);
    }
    return s_List;
}

// The value starts at 0 and a null handle is skipped, so callers can pass a Lookup result straight
// in, and the getters give 0 before Bind has run.
int ChallengeEntity::ReadInt(const RegistryHandle* pHandle)
{
    int value = 0;
    if (pHandle)
        pHandle->GetValue(&value);
    return value;
}

// With the root GameData, kind Bubble and letter B the key is GameData\Bubble\B. The kind takes at
// most 15 characters, so the longest key made here has 26 and fits the callers' 64-byte buffers.
void ChallengeEntity::FormKey(char* pKey, int size, const char* pRoot) const
{
    std::snprintf(pKey, size, "%s\\%s\\%c", pRoot, m_ChallengeTypeName, m_ChallengeLetter);
}

void ChallengeEntity::Init(ObjectSerializer* pSerializer)
{
    {
        SerializerScope scope(Entity::GetNamespace(), pSerializer);
        Entity::Init(pSerializer);
    }
    VQASSERT(m_pInstance == nullptr, "Attempting to initialize multiple ChallengeEntities!\n");
    m_pInstance = this;
    m_ChallengeStarted = false;
    m_ChallengeEnded = false;
    m_TimeRunning = false;
    m_ChallengeTimer = 0.0f;
    pSerializer->ReadFloat("CountdownTime", &m_CountdownTime);
    // Tick recognises the first countdown step by these two being exactly equal, so they must
    // start from the same value.
    m_CountdownTimer = m_CountdownTime;
    VorpGame* pGame = dynamic_cast<VorpGame*>(GameSystem::Instance());
    // A game system of another class gives a null name, which both helpers accept: the kind
    // becomes undefined and the letter '\0'.
    const char* pDatabase = pGame ? pGame->GetCurrentLevelDBName() : nullptr;
    m_ChallengeType = GetChallengeTypeFromDBName(pDatabase);
    // Copied with a bound: the fallback text for an undefined kind is longer than the array and is
    // cut to "INVALID CHALLEN".
    std::snprintf(m_ChallengeTypeName, sizeof(m_ChallengeTypeName), "%s", GetChallengeTypeName(m_ChallengeType));
    m_ChallengeLetter = GetChallengeLetterFromDBName(pDatabase);
    m_NPCPointsEarned = 0;
    m_NPCsKilled = 0;
    m_CoinPointsEarned = 0;
    m_CoinsCollected = 0;
    m_pStarsEarnedHandle = nullptr;
    m_pHighScoreHandle = nullptr;
    m_pMaxBonusPointsHandle = nullptr;
    for (RegistryHandle*& pHandle : m_pStarThresholdHandles)
        pHandle = nullptr;
    SetCanTick(true);
}

void ChallengeEntity::Uninit()
{
    // Kept as the game has it: the instance goes even when a second challenge replaced this one.
    m_pInstance = nullptr;
    Entity::Uninit();
}

// Adds or removes the run's methods and listeners. Both directions use maps built by the same
// lines from the same signature, object and function, so a removal describes exactly what was
// added. A new entry has to appear in both branches.
void ChallengeEntity::ListenAndServe(bool on)
{
    // A repeated call with the same state does nothing; registering the listeners twice could
    // count a pick-up or a defeat twice.
    if (on == m_Listening)
        return;
    m_Listening = on;
    Channel* pOwn = GetChannel();
    const MethodMap<ChallengeEntity> restart(HandleSig("Restart"), this, &ChallengeEntity::OnRestart);
    const MethodMap<ChallengeEntity> end(HandleSig("End"), this, &ChallengeEntity::OnEnd);
    const EventMap<ChallengeEntity> collected(HandleSig("CollectibleCollected"), this,
                                              &ChallengeEntity::OnCollectibleCollected);
    const EventMap<ChallengeEntity> changed(StateChangedSig(), this, &ChallengeEntity::OnCharacterStateChanged);
    // These are the channels of whole types rather than of single entities, so one listener covers
    // the collectibles and another the characters. A type that isn't registered gives null and is
    // left out.
    Channel* pCollectibles = TypeChannel("CollectibleEntity");
    Channel* pCharacters = TypeChannel("CharacterEntity");
    if (on)
    {
        pOwn->AddMethod(restart);
        pOwn->AddMethod(end);
        if (pCollectibles)
            pCollectibles->AddEventListener(collected);
        if (pCharacters)
            pCharacters->AddEventListener(changed);
    }
    else
    {
        pOwn->RemoveMethod(restart);
        pOwn->RemoveMethod(end);
        if (pCollectibles)
            pCollectibles->RemoveEventListener(collected);
        if (pCharacters)
            pCharacters->RemoveEventListener(changed);
    }
}

void ChallengeEntity::Bind()
{
    ListenAndServe(true);
    for (int i = 0; i < 6; ++i)
        m_pNPCPointsHandles[i] = Lookup(kNPCPointsKey, kNPCPointNames[i]);
    char key[64];
    FormKey(key, sizeof(key), "GameData");
    m_pMaxBonusPointsHandle = Lookup(key, "MaxBonusPoints");
    for (int i = 0; i < kNumStars; ++i)
        m_pStarThresholdHandles[i] = Lookup(key, kThresholdNames[i]);
    FormKey(key, sizeof(key), "SaveData");
    m_pStarsEarnedHandle = Lookup(key, "StarsEarned");
    m_pHighScoreHandle = Lookup(key, "HighScore");
    Entity::Bind();
}

// Saves the run if EndChallenge was called; a run left earlier writes nothing here. Listening
// stops first, so the counters stand still while the score is added up.
void ChallengeEntity::Unbind()
{
    ListenAndServe(false);
    if (m_ChallengeEnded)
    {
        char key[64];
        FormKey(key, sizeof(key), "SaveData");
        if (RegistryHandle* pCompleted = Lookup(key, "LevelCompleted"))
            pCompleted->SetValue(true);
        // The bonus of the timer as it stands now: scripts may not have stopped it at the end.
        const int score = m_NPCPointsEarned + m_CoinPointsEarned + GetCurrentBonus();
        if (score > GetHighScore())
            SetHighScore(score);
        const int old = GetStarsEarned();
        // Just the improvement counts. With 1 star saved and a score worth 3, gained is 2: the
        // level goes to 3 and TotalCollected rises by 2. A replay worth as much or less leaves
        // both alone.
        const int gained = GetNumStars(score) - old;
        if (gained > 0)
        {
            SetStarsEarned(old + gained);
            if (RegistryHandle* pTotal = Lookup(kStarsKey, "TotalCollected"))
                pTotal->SetValue(ReadInt(pTotal) + gained);
        }
    }
    Entity::Unbind();
}

void ChallengeEntity::Tick(float deltaSeconds)
{
    if (!m_ChallengeStarted)
    {
        if (m_CountdownTimer > 0.0f)
        {
            ResourceHandle* pSelf = GetHandle();
            Channel* pChannel = GetChannel();
            if (m_CountdownTimer == m_CountdownTime)
                pChannel->SendEvent(ArgList("CountdownStarted", pSelf, m_CountdownTime));
            const float old = m_CountdownTimer;
            m_CountdownTimer -= deltaSeconds;
            // Sent on the step that crosses three seconds: from 3.01 a step of 0.02 leads to 2.99
            // and sends it. A countdown shorter than three seconds doesn't pass the mark.
            if (old >= 3.0f && m_CountdownTimer <= 3.0f)
                pChannel->SendEvent(ArgList("321Started", pSelf));
            // Time left over from the last step is dropped: a countdown ending at -0.01 still
            // starts the run's timer at 0.
            if (m_CountdownTimer <= 0.0f)
            {
                pChannel->SendEvent(ArgList("Started", pSelf));
                m_ChallengeStarted = true;
                m_TimeRunning = true;
                m_ChallengeTimer = 0.0f;
            }
            pSelf->Release();
        }
    }
    else if (m_TimeRunning)
    {
        // EndChallenge leaves m_TimeRunning alone, so the timer runs on after the end until
        // StopChallengeTimer is called.
        m_ChallengeTimer += deltaSeconds;
    }
    Entity::Tick(deltaSeconds);
}

void ChallengeEntity::AddNPCPoints(int points)
{
    if (!m_ChallengeStarted || m_ChallengeEnded)
        return;
    m_NPCPointsEarned += points;
    ++m_NPCsKilled;
}

void ChallengeEntity::AddCoinPoints(int points)
{
    if (!m_ChallengeStarted || m_ChallengeEnded)
        return;
    m_CoinPointsEarned += points;
    ++m_CoinsCollected;
}

// The points belong to the collectible's kind and are looked up at each pick-up. If the registry
// has no PointValue, the pick-up still counts, with 0 points.
void ChallengeEntity::OnCollectibleCollected(const ArgList& list)
{
    CollectibleEntity* pCollectible = GetResourceAs<CollectibleEntity>(list.GetResourceHandle(0), __FILE__, __LINE__);
    if (!pCollectible)
        return;
    char key[96];
    std::snprintf(key, sizeof(key), "GameData\\Shared\\Collectibles\\%s", pCollectible->GetCollectibleType());
    AddCoinPoints(ReadInt(Lookup(key, "PointValue")));
}

NPCType ChallengeEntity::ClassifyCharacter(Resource* pCharacter)
{
    // The class alone doesn't decide: a DefensiveNPCEntity whose GetDefensive is false counts as
    // fodder, and the same holds for the offensive class. Flying then picks between the two
    // variants.
    if (DefensiveNPCEntity* pDefensive = dynamic_cast<DefensiveNPCEntity*>(pCharacter))
    {
        if (pDefensive->GetDefensive())
            return pDefensive->GetFlying() ? NPCType_DefensiveFlying : NPCType_Defensive;
        return pDefensive->GetFlying() ? NPCType_FodderFlying : NPCType_Fodder;
    }
    if (OffensiveNPCEntity* pOffensive = dynamic_cast<OffensiveNPCEntity*>(pCharacter))
    {
        if (pOffensive->GetOffensive())
            return pOffensive->GetFlying() ? NPCType_OffensiveFlying : NPCType_Offensive;
        return pOffensive->GetFlying() ? NPCType_FodderFlying : NPCType_Fodder;
    }
    return NPCType_Invalid;
}

void ChallengeEntity::OnCharacterStateChanged(const ArgList& list)
{
    const char* pState = list.GetString(2);
    if (!pState || std::strcmp(pState, kDieState) != 0)
        return;
    Resource* pCharacter = ResourceHandle::GetResource(list.GetResourceHandle(0), __FILE__, __LINE__);
    if (!pCharacter)
        return;
    const NPCType type = ClassifyCharacter(pCharacter);
    // The invalid kind, 0, has to be caught here because it would give index -1. It brings 0
    // points but still goes through AddNPCPoints and so into the kill count.
    const int points = type == NPCType_Invalid ? 0 : ReadInt(m_pNPCPointsHandles[type - NPCType_Fodder]);
    AddNPCPoints(points);
}

void ChallengeEntity::EndChallenge()
{
    // These are the saved stars, which Unbind updates later, so a run's own result doesn't hide
    // its first finish.
    if (GetStarsEarned() == 0)
    {
        if (VorpGame* pGame = dynamic_cast<VorpGame*>(GameSystem::Instance()))
            pGame->UnlockNextLevel(m_ChallengeTypeName);
    }
    const int bonus = GetCurrentBonus();
    const int stars = GetNumStars(m_NPCPointsEarned + m_CoinPointsEarned + bonus);
    ResourceHandle* pSelf = GetHandle();
    GetChannel()->SendEvent(ArgList("Ended", pSelf, m_ChallengeTimer, bonus, m_NPCPointsEarned, m_CoinPointsEarned,
                                    stars, m_NPCsKilled, m_CoinsCollected));
    pSelf->Release();
    // From here on the point counters are frozen and Unbind will save the run.
    m_ChallengeEnded = true;
}

int ChallengeEntity::GetOverallStarCount() const
{
    return ReadInt(Lookup(kStarsKey, "TotalCollected"));
}

int ChallengeEntity::GetNumStars(int score) const
{
    // Tested from the top down, which expects thresholds that rise with the index. With 100, 200
    // and 300, a score of 250 fails the first test, passes the second and earns 2 stars.
    if (score >= GetStarPointThreshold(2))
        return 3;
    if (score >= GetStarPointThreshold(1))
        return 2;
    if (score >= GetStarPointThreshold(0))
        return 1;
    return 0;
}

int ChallengeEntity::GetStarsEarned() const
{
    return ReadInt(m_pStarsEarnedHandle);
}

void ChallengeEntity::SetStarsEarned(int stars)
{
    if (m_pStarsEarnedHandle)
        m_pStarsEarnedHandle->SetValue(stars);
}

int ChallengeEntity::GetHighScore() const
{
    return ReadInt(m_pHighScoreHandle);
}

void ChallengeEntity::SetHighScore(int score)
{
    if (m_pHighScoreHandle)
        m_pHighScoreHandle->SetValue(score);
}

int ChallengeEntity::GetMaxBonus() const
{
    return ReadInt(m_pMaxBonusPointsHandle);
}

// With a maximum of 5000 and 12.345 s on the timer, 1234 hundredths are taken off and 3766 remain;
// from 50 s on the bonus is 0.
int ChallengeEntity::GetCurrentBonus() const
{
    // One point per whole hundredth of a second, truncated toward zero.
    const int hundredths = static_cast<int>(100.0f * m_ChallengeTimer);
    const int bonus = GetMaxBonus() - hundredths;
    return bonus > 0 ? bonus : 0;
}

int ChallengeEntity::GetStarPointThreshold(int index) const
{
    if (index < 0 || index >= kNumStars)
    {
        VQASSERT(FALSE, "ChallengeEntity::GetStarPointThreshold - Invalid star index.");
        return 0;
    }
    return ReadInt(m_pStarThresholdHandles[index]);
}

int ChallengeEntity::GetMaxNPCs() const
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    ResourceHandleList& list = TempEntityList();
    list.Clear();
    for (const char* pType : {"DefensiveNPCEntity", "OffensiveNPCEntity"})
        if (pSystem->DoesTypeExist(pType))
            pSystem->GetResourceList(&list, *pSystem->GetResourceType(pType), false);
    const int count = list.GetSize();
    list.Clear();
    char key[64];
    FormKey(key, sizeof(key), "GameData");
    // NonKillableNPCs is optional, hence no assertion: a level without it subtracts 0. With 12
    // loaded and a value of 2 the result is 10.
    return count - ReadInt(Lookup(key, "NonKillableNPCs", false));
}

int ChallengeEntity::GetMaxCoins() const
{
    ResourceSystem* pSystem = ResourceSystem::Instance();
    ResourceHandleList& list = TempEntityList();
    list.Clear();
    if (pSystem->DoesTypeExist("CollectibleEntity"))
        pSystem->GetResourceList(&list, *pSystem->GetResourceType("CollectibleEntity"), false);
    const int count = list.GetSize();
    list.Clear();
    return count;
}

// Values are named by their position, "1" to MaximumLevel, under a key such as
// GameData\Bubble\Progression_Order, and are compared with a text such as Bubble_B. The first
// match in that order wins, without regard to case.
int ChallengeEntity::GetCurrentChallengeProgressionOrder() const
{
    char key[64];
    std::snprintf(key, sizeof(key), "GameData\\%s\\Progression_Order", m_ChallengeTypeName);
    const int levels = ReadInt(Lookup(key, "MaximumLevel"));
    char level[64];
    std::snprintf(level, sizeof(level), "%s_%c", m_ChallengeTypeName, m_ChallengeLetter);
    for (int i = 1; i <= levels; ++i)
    {
        char valueName[16];
        std::snprintf(valueName, sizeof(valueName), "%d", i);
        const RegistryHandle* pHandle = Lookup(key, valueName);
        const char* pName = nullptr;
        if (pHandle && pHandle->GetDataType() == RegistryHandle::DataType_String)
            pHandle->GetValue(&pName);
        if (pName && strcasecmp(pName, level) == 0)
            return i;
    }
    return 0;
}
