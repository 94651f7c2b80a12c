/*
 * Pairs engine UI actions with kit keys and letters in a table that the singleton fills once and
 * frees with itself; SWFPlayer::SendKeys walks it on each tick.
 */
#include "Tools/Engine/UI/SWFInputMap.h"

#include "Tools/Engine/Foundation/Assert.h"
#include "Tools/Engine/Foundation/VQMemory.h"
#include "Tools/Engine/Input/CoreActionMaps.h"

namespace
{
SWFInputMap* s_pInstance = nullptr;
} // namespace

SWFInputMap* SWFInputMap::Instance()
{
    if (!s_pInstance)
        s_pInstance = new SWFInputMap;
    return s_pInstance;
}

void SWFInputMap::Delete()
{
    // References from GetKeyMap point into the table freed here, so none may be kept past this
    // call.
    delete s_pInstance;
    s_pInstance = nullptr;
}

SWFInputMap::SWFInputMap() : m_pKeyMap(new SWFKeyMap[NumEntries])
{
    // A new row needs NumEntries raised as well. Rows missing from the list would be zero-filled,
    // and SendKeys passes over those because their action is null.
    const SWFKeyMap rows[NumEntries] = {
        {'w', &g_KeyMap_UI_Up, GFxKey::W},
        {'s', &g_KeyMap_UI_Down, GFxKey::S},
        {'a', &g_KeyMap_UI_Left, GFxKey::A},
        {'d', &g_KeyMap_UI_Right, GFxKey::D},
        {'v', &g_KeyMap_UI_Accept, GFxKey::V},
        {'g', &g_KeyMap_UI_Back, GFxKey::G},
        {'x', &g_KeyMap_UI_Start, GFxKey::X},
        {'z', &g_KeyMap_UI_Select, GFxKey::Z},
        {'q', &g_KeyMap_UI_LB, GFxKey::Q},
        {'e', &g_KeyMap_UI_RB, GFxKey::E},
        {'r', &g_KeyMap_UI_LT, GFxKey::R},
        {'t', &g_KeyMap_UI_RT, GFxKey::T},
        {'h', &g_KeyMap_TestButton_Home_Button, GFxKey::H},
    };
    for (int i = 0; i < NumEntries; ++i)
        m_pKeyMap[i] = rows[i];
}

SWFInputMap::~SWFInputMap()
{
    delete[] m_pKeyMap;
}

const SWFKeyMap& SWFInputMap::GetKeyMap(int index) const
{
    const bool inside = index >= 0 && index < NumEntries;
    VQASSERT(inside, "SWFInputMap - Attempt to index outside of map array");
    return m_pKeyMap[inside ? index : 0];
}
