#pragma once
// The controller-side identity of one character: what kind of player drives it, which of the four
// human slots (and so which remote) it reads, a queue of command texts that scripts fill and drain,
// and a smoothed look direction. Main thread only.
#include "Tools/Engine/Foundation/ContainerList.h"
#include "Tools/Engine/Foundation/VQMath.h"

class LuaContext;
class LuaScriptComponent;
class VectorFilter;

enum PlayerType
{
    PlayerNone = 0,
    PlayerHuman = 1,
    PlayerAI = 2,
    PlayerGhost = 3,
    PlayerNetwork = 4,
    PlayerScripted = 5,
    NumPlayerTypes = 6,
};

class Player
{
public:
    enum
    {
        MaxHumanPlayers = 4,
    };

    static const char* const m_pPlayerTypeStrings[NumPlayerTypes];

    /// No id and no slot until Init; the look starts at (0, 0, 1).
    Player();
    /// Frees the human slot, the look filter and the queued texts.
    virtual ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    /// Takes the next id and the type; a human takes the first free slot, whose number is also the
    /// remote it reads (a fifth human asserts and gets none). The interpreter may be null.
    virtual void Init(PlayerType type, LuaScriptComponent* pInterpreter);
    /// The look filter's step: the current look follows the desired one, normalised.
    virtual void Tick(float deltaSeconds);

    void SetCommandInterpreter(LuaScriptComponent* pInterpreter) { m_pCommandInterpreter = pInterpreter; }
    /// Calls the interpreter's function `pFunction` (the character's state) under the context;
    /// nothing without a context or an interpreter.
    void InterpretCommands(LuaContext* pContext, const char* pFunction);

    // The command queue keeps its own copies of the texts. Taking one removes the first entry and
    // moves the last into its place: A, B, C are taken as A, C, B. A taken text stays valid until
    // the next call that changes the queue.
    void EnqueueCommand(const char* pCommand);
    const char* PeekNextCommand() const;
    const char* GetNextCommand();
    void ClearCommandQueue();
    int GetNumCommands() const { return m_CommandQueue.GetSize(); }

    /// Turns the desired look m_TurnRate of the way from the current look toward `*pTarget` and
    /// writes the turned up vector back into `*pUp`.
    void SetDesiredLook(Vector* pTarget, Vector* pUp);
    const Vector& GetDesiredLook() const { return m_DesiredLook; }
    /// Restarts the look filter at `look` (keeping its time constant) and sets both looks to it.
    void ResetCurrentLook(Vector look);
    void GetCurrentLook(Vector* pOut) const { *pOut = m_CurrentLook; }

    PlayerType GetPlayerType() const { return m_Type; }
    PlayerType GetTruePlayerType() const { return m_RestoreType; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetHumanPlayerIndex() const { return m_HumanPlayerIndex; }
    /// The remote read for a human player; -1 for a player without a human slot.
    int GetJoystickIndex() const { return m_JoystickIndex; }
    const char* GetPlayerTypeString() const { return GetPlayerTypeString(m_Type); }
    static const char* GetPlayerTypeString(PlayerType type);
    float GetMovementRate() const { return m_MovementRate; }
    void SetMovementRate(float rate) { m_MovementRate = rate; }
    /// The look filter's time constant in seconds; -1 when its axes differ.
    float GetLookFilterConstant() const;
    void SetLookFilterConstant(float seconds);
    float GetTurnRate() const { return m_TurnRate; }
    void SetTurnRate(float rate) { m_TurnRate = rate; }

    /// The player in human slot 0 to 3 (null when free); another index asserts and answers null.
    static Player* GetHumanPlayer(int index);

private:
    /// Frees the text taken last.
    void ReleaseTakenCommand();

    PlayerType m_Type;
    PlayerType m_RestoreType;
    int m_PlayerID;
    int m_HumanPlayerIndex;
    int m_JoystickIndex;
    ContainerList<char*> m_CommandQueue;
    char* m_pTakenCommand;
    float m_MovementRate;
    Vector m_DesiredLook;
    Vector m_CurrentLook;
    LuaScriptComponent* m_pCommandInterpreter;
    LuaScriptComponent* m_pScriptedCommandInterpreter;
    VectorFilter* m_pLookFilter;
    float m_TurnRate;

    static Player* m_pHumanPlayers[MaxHumanPlayers];
    static int m_NextPlayerID;
};
