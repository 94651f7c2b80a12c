#pragma once
// Where a movie's ActionScript reaches the engine: the kit's external-interface call runs one of
// twelve callbacks by name (any case): registry values read, written and listed, texts translated,
// UI events for the game, events sent on the movie's owner, and the movie's subscriptions to
// channel events of other entities or whole resource types (the handlers it keeps). Channel
// arguments cross as typed argument strings ("i:3", "v:1,2,3", ...). Main thread only, inside a
// movie's advance or invoke.
#include "Tools/Engine/Foundation/ContainerList.h"

#include "Platform/Scaleform/GFxLoader.h"

class ArgList;
class ArgSig;
class FlashComponent;
class FlashEventHandler;
class RegistryHandle;

class SWFExternalInterface : public GFxExternalInterface
{
public:
    /// Made (kit memory) on first use, at engine start-up, with its callbacks registered.
    static SWFExternalInterface* Instance();
    /// Gives up the singleton's own reference (engine shutdown, before the kit stops; tests); the
    /// next Instance makes a new one.
    static void Delete();
    ~SWFExternalInterface() override;

    /// The kit's call of `pMethodName` from a movie.
    void Callback(GFxMovieView* pMovieView, const char* pMethodName, const GFxValue* pArgs, UInt argCount) override;

    /// Takes `pHandler` (engine memory) and starts it listening, unless a handler with the same
    /// channel, signature and component is listed: then `pHandler` is deleted and false returned.
    static bool AddFlashEventHandler(FlashEventHandler* pHandler);
    /// Stops, removes and deletes every handler of `pComponent`.
    static void ClearFlashEventListeners(FlashComponent* pComponent);
    static int GetNumFlashEventHandlers()
    {
        return m_FlashEventHandlers.GetCapacity() ? m_FlashEventHandlers.GetSize() : 0;
    }
    static FlashEventHandler* GetFlashEventHandler(int index) { return m_FlashEventHandlers[index]; }

    /// Appends the types of the letters b, f, i, m, r, s, v; ' ' and ',' are skipped.
    static void BuildArgSig(const char* pLetters, ArgSig* pSig);
    /// Packs values 1 on as typed argument strings; a value that is no string ends the reading.
    static void BuildArgList(const GFxValue* pArgs, UInt argCount, ArgList* pList);
    static GFxValue RegistryToGFxValue(RegistryHandle* pHandle);
    static void GFxValueToRegistry(RegistryHandle* pHandle, const char* pKeyPath, const char* pValueName,
                                   const GFxValue& value);
    /// The component of the movie's owner entity; asserts when the movie has no owner.
    static FlashComponent* GetFlashComponentFromMovieView(GFxMovieView* pMovieView);

private:
    SWFExternalInterface();
    void Initialize();

    typedef void (SWFExternalInterface::*CallbackFunction)(GFxMovieView*, const GFxValue*, UInt);
    struct CallbackEntry
    {
        const char* m_pName;
        CallbackFunction m_pFunction;
    };

    void Callback_Echo(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_GetRegistryData(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_SetRegistryData(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_GetRegistryKeys(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_UIEvent(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_SetDrawColor(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_AddTypeListener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_AddInstanceListener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_RemoveTypeListener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_RemoveInstanceListener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_SendEvent(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);
    void Callback_TranslateString(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount);

    /// Adds or removes a listener of a type (`type` true) or of a named entity; the result.
    bool Listener(GFxMovieView* pMovie, const GFxValue* pArgs, UInt argCount, bool type, bool add, const char* pName);

    enum
    {
        NumCallbacks = 12,
    };
    /// The callbacks by name, compared without regard to case.
    static CallbackEntry m_FuncHash[NumCallbacks];
    /// Every listening handler; its storage goes when the last handler does, so no heap of a
    /// finished level (or test) holds it.
    static ContainerList<FlashEventHandler*> m_FlashEventHandlers;
};
