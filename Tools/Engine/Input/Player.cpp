/*
 * Gives a character its player identity, its queue of command texts and its smoothed look
 * direction. Init must run before the id, type and human slot mean anything; human players then
 * share a static slot table that the destructor clears again. SetDesiredLook only moves the goal,
 * and Tick moves the current look after it through the filter, so both have to be called regularly
 * for the look to turn. Command texts are heap copies owned by the queue until one is taken, then
 * by the player until the next change to the queue.
 */
#include "Tools/Engine/Input/Player.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/Filter.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Input/InputHooks.h"

#include <cfloat>
#include <cstring>

namespace
{
const float kLookFilterTimeConstant = 0.065f;
// A fraction of the remaining angle per SetDesiredLook call, not a speed per second.
const float kDefaultTurnRate = 0.2f;
} // namespace

// Indexed by PlayerType, so the order must follow the enum.
const char* const Player::m_pPlayerTypeStrings[NumPlayerTypes] = {"None",  "Human",   "AI",
                                                                  "Ghost", "Network", "Scripted"};
// A null entry is a free slot. The table does not own the players.
Player* Player::m_pHumanPlayers[MaxHumanPlayers] = {};
int Player::m_NextPlayerID = 0;

// The filter is seeded from m_DesiredLook, which works because that member is declared before
// m_pLookFilter and so is initialised first.
Player::Player()
    : m_Type(PlayerNone), m_RestoreType(PlayerNone), m_PlayerID(-1), m_HumanPlayerIndex(-1), m_JoystickIndex(-1),
      m_CommandQueue(10), m_pTakenCommand(nullptr), m_MovementRate(0.0f), m_DesiredLook(0.0f, 0.0f, 1.0f),
      m_CurrentLook(0.0f, 0.0f, 1.0f), m_pCommandInterpreter(nullptr), m_pScriptedCommandInterpreter(nullptr),
      m_pLookFilter(new VectorFilter(m_DesiredLook, kLookFilterTimeConstant, FLT_MAX)), m_TurnRate(kDefaultTurnRate)
{
}

Player::~Player()
{
    if (m_HumanPlayerIndex >= 0 && m_HumanPlayerIndex < MaxHumanPlayers && m_pHumanPlayers[m_HumanPlayerIndex] == this)
        m_pHumanPlayers[m_HumanPlayerIndex] = nullptr;
    delete m_pLookFilter;
    // The list holds raw pointers, so the texts must be freed here, before the list itself is
    // destroyed.
    ClearCommandQueue();
    ReleaseTakenCommand();
}

void Player::Init(PlayerType type, LuaScriptComponent* pInterpreter)
{
    m_PlayerID = m_NextPlayerID++;
    m_Type = type;
    m_RestoreType = type;
    if (type == PlayerHuman)
    {
        int index = 0;
        // The lowest free slot wins: with slots 0, 1 and 2 taken and 1 freed again, the next human
        // gets 1. Ids, in contrast, only count up.
        while (index < MaxHumanPlayers && m_pHumanPlayers[index])
            ++index;
        VQASSERT(index < 4, "All HumanPlayerIndices are currently in use");
        if (index < MaxHumanPlayers)
        {
            m_HumanPlayerIndex = index;
            m_JoystickIndex = index;
            m_pHumanPlayers[index] = this;
        }
    }
    m_pCommandInterpreter = pInterpreter;
}

void Player::Tick(float deltaSeconds)
{
    Vector filtered = m_pLookFilter->Update(m_DesiredLook, deltaSeconds);
    // Smoothing between two unit vectors gives a shorter one, for example (0.5, 0, 0.5) with
    // length 0.71, so the length is restored here.
    Math::Normalize(&m_CurrentLook, filtered);
}

void Player::InterpretCommands(LuaContext* pContext, const char* pFunction)
{
    LuaScriptComponent* pScript = nullptr;
    if (m_Type == PlayerScripted && m_pScriptedCommandInterpreter && pContext)
        pScript = m_pScriptedCommandInterpreter;
    else if (m_pCommandInterpreter && pContext)
        pScript = m_pCommandInterpreter;
    // Leaving before the push keeps the context stack balanced when there is nothing to run.
    if (!pScript || !g_InputHooks.m_pExecuteLuaFunction)
        return;
    if (g_InputHooks.m_pPushLuaContext)
        g_InputHooks.m_pPushLuaContext(pContext);
    g_InputHooks.m_pExecuteLuaFunction(pScript, pFunction, "");
    if (g_InputHooks.m_pPopLuaContext)
        g_InputHooks.m_pPopLuaContext();
}

void Player::EnqueueCommand(const char* pCommand)
{
    // This frees the text last returned by GetNextCommand, so that pointer must not be passed in
    // as pCommand.
    ReleaseTakenCommand();
    if (!pCommand)
        return;
    size_t length = std::strlen(pCommand);
    char* pCopy = static_cast<char*>(VQmalloc(static_cast<unsigned long>(length + 1), __FILE__, __LINE__));
    // When the allocation fails the command is dropped and the queue stays as it was.
    if (!pCopy)
        return;
    std::memcpy(pCopy, pCommand, length + 1);
    m_CommandQueue.Add(pCopy);
}

// The queue still owns the text returned, and a text taken earlier stays valid.
const char* Player::PeekNextCommand() const
{
    return m_CommandQueue.GetSize() > 0 ? m_CommandQueue[0] : nullptr;
}

const char* Player::GetNextCommand()
{
    ReleaseTakenCommand();
    if (m_CommandQueue.GetSize() == 0)
        return nullptr;
    m_pTakenCommand = m_CommandQueue.Remove(0);
    return m_pTakenCommand;
}

void Player::ClearCommandQueue()
{
    ReleaseTakenCommand();
    for (int i = 0; i < m_CommandQueue.GetSize(); ++i)
        VQfree(m_CommandQueue[i]);
    m_CommandQueue.Clear();
}

void Player::ReleaseTakenCommand()
{
    VQfree(m_pTakenCommand);
    // Nulling the pointer lets ClearCommandQueue and the destructor both call this without freeing
    // a text twice.
    m_pTakenCommand = nullptr;
}

// The turn starts from the current look, not from the last desired one. At a rate of 0.2, a target
// 90 degrees away puts the desired look 18 degrees from the current look. Both orientations read
// `*pUp` before the last line overwrites it.
void Player::SetDesiredLook(Vector* pTarget, Vector* pUp)
{
    Quaternion from;
    Quaternion to;
    Quaternion turned;
    from.Set(m_CurrentLook, *pUp);
    to.Set(*pTarget, *pUp);
    Math::Slerp(&turned, from, to, m_TurnRate);
    turned.Get(&m_DesiredLook, pUp);
}

void Player::ResetCurrentLook(Vector look)
{
    // Without restarting the filter, the next Tick would pull the look back toward the old
    // direction.
    m_pLookFilter->Reset(look, FLT_MAX, FLT_MAX);
    m_DesiredLook = look;
    m_CurrentLook = look;
}

const char* Player::GetPlayerTypeString(PlayerType type)
{
    return type >= 0 && type < NumPlayerTypes ? m_pPlayerTypeStrings[type] : "";
}

float Player::GetLookFilterConstant() const
{
    return m_pLookFilter->GetTimeConstant();
}

void Player::SetLookFilterConstant(float seconds)
{
    m_pLookFilter->SetTimeConstant(seconds);
}

Player* Player::GetHumanPlayer(int index)
{
    VQASSERT(index >= 0 && index < 4, "Invalid Player index.");
    if (index < 0 || index >= MaxHumanPlayers)
        return nullptr;
    return m_pHumanPlayers[index];
}
