#pragma once
// An action of the debug tools. It answers exactly as KeyMap does; it is a class of its own so the
// optimised configuration can give the debug actions its own behaviour.
#include "Tools/Engine/Input/KeyMap.h"

class DebugKeyMap : public KeyMap
{
public:
    explicit DebugKeyMap(const char* pName);
};
