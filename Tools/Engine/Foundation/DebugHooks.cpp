#include "Tools/Engine/Foundation/DebugHooks.h"

// Constant-initialised (all null), so asserts raised by static initialisers see the defaults.
DebugHooks g_DebugHooks;
