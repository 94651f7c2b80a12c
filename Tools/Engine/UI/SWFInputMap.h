#pragma once
// The fixed table that turns the engine's UI actions into the kit's keyboard keys: movies see the
// remote's UI buttons as letters. Built at engine start-up, deleted at shutdown. Main thread only.
#include "Platform/Scaleform/GFxMovieView.h"

class KeyMap;

/// One row: the character code and kit key a movie gets for an engine action.
struct SWFKeyMap
{
    unsigned char m_AsciiCode;
    KeyMap* m_pEngineKey;
    GFxKey::Code m_ScaleformKey;
};

class SWFInputMap
{
public:
    enum
    {
        NumEntries = 13,
    };

    /// Made on first use.
    static SWFInputMap* Instance();
    /// Deletes the singleton; the next Instance makes a new one.
    static void Delete();

    int GetNumEntries() const { return NumEntries; }
    /// Asserts outside 0 to 12 and answers the first row.
    const SWFKeyMap& GetKeyMap(int index) const;

private:
    SWFInputMap();
    ~SWFInputMap();
    SWFInputMap(const SWFInputMap&) = delete;
    SWFInputMap& operator=(const SWFInputMap&) = delete;

    SWFKeyMap* m_pKeyMap;
};
