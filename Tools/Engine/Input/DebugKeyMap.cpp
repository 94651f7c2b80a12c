#include "Tools/Engine/Input/DebugKeyMap.h"

DebugKeyMap::DebugKeyMap(const char* pName) : KeyMap(pName) {}
