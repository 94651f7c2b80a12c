#pragma once
// The engine's base of the one game object: registers every engine type, picks the language, loads
// the core key bindings, and declares the operations through which the engine asks the game about
// levels, saving and the console's required pop-ups.
#include "Tools/Engine/Core/Resource.h"

class Database;
class Entity;

enum Language
{
    Language_None = -1,
    Language_English = 0,
    Language_French = 1,
    Language_German = 2,
    Language_Spanish = 3,
    Language_Italian = 4,
    Language_Dutch = 5,
    Language_Russian = 6,
    Language_Japanese = 7,
    Language_Simp_Chinese = 8,
    Language_Trad_Chinese = 9,
    Language_Korean = 10,
    Language_Portugese = 11,
    Language_Polish = 12,
};

class GameSystem : public SystemResource
{
    VQ_DECLARE_RESOURCE_TYPE()

public:
    /// The game object, set by the game's constructor (a static made before main).
    static GameSystem* Instance() { return m_pGameSystem; }

    ~GameSystem() override;
    /// Removes "MainViewport" and itself from the systems, then uninitialises it.
    void Uninit() override;
    /// The viewport the game's camera is seen through, added by `Bind` and removed by `Uninit`.
    static const char kMainViewport[];

    /// Loads "KeyBind_Core.bxml", picks the language, then adds the viewport "MainViewport" to the
    /// active render system. A game's Bind calls this first.
    void Bind() override;

    /// As a resource with a dynamic id, enabled, visible, running, ticked, pause-ticked and given
    /// render-safe updates, tick order 0.0, added to the resource system.
    virtual void Init(const char* pName);
    /// Every engine type, each base before the types derived from it. A game's override calls this
    /// first.
    virtual void RegisterTypes();
    /// A library above Core that has landed gives its type's own registration in place of the
    /// stand-in's; called by the game before RegisterTypes. At most 32 types.
    static void SetTypeRegistration(const char* pTypeName, void (*pRegister)());
    /// `m_Language` from the console's setting; an unexpected setting asserts and keeps English.
    virtual void DetermineLanguage();

    virtual Database* GetLevelDatabase() = 0;
    virtual const char* GetLevelDatabaseName() = 0;
    virtual const char* GetLevelCheckpointName() = 0;
    /// Three characters and a terminator.
    virtual char* GetLevelPrefix() = 0;
    virtual void SetLevelPrefix(const char* pPrefix) = 0;
    virtual int GetSaveSlot() = 0;
    /// Shows the console's required pop-up; false when it cannot be shown.
    virtual bool ShowTRCMessage(const char* pMessageId) = 0;
    virtual bool HideTRCMessage(const char* pMessageId) = 0;
    /// Null while the pop-ups cannot be shown.
    virtual ResourceHandle* GetTRCPopupMovie() = 0;
    virtual int GetDifficultyMode() = 0;
    virtual bool IsSaveDataAllowed() = 0;
    virtual Entity* GetPlayerCharacter() = 0;

    Language GetLanguage() const { return m_Language; }

protected:
    GameSystem();

    static GameSystem* m_pGameSystem;

private:
    Language m_Language;
    bool m_Added;
};
