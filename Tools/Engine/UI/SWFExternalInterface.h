#pragma once
// Where a movie's ActionScript reaches the engine. For now it keeps the movies' channel-event
// subscriptions (the handlers the movies' listener calls make); the ActionScript callbacks join it
// with the kit's external-interface call. Main thread only.
#include "Tools/Engine/Foundation/ContainerList.h"

class FlashComponent;
class FlashEventHandler;

class SWFExternalInterface
{
public:
    /// Made on first use (engine start-up).
    static SWFExternalInterface* Instance();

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

private:
    SWFExternalInterface() {}

    /// Every listening handler; its storage goes when the last handler does, so no heap of a
    /// finished level (or test) holds it.
    static ContainerList<FlashEventHandler*> m_FlashEventHandlers;
};
