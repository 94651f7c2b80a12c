// Linked into the game programs only: their Lua system opens the binding as its module "Engine".
// The engine's own tests and tools that boot the game system keep the engine's stand-in module.
#include "Tools/Engine/Script/LuaSystem.h"
#include "VorpGame/Wii/LuaBindingRuntime.h"

namespace
{
// Before main, so before the engine starts the Lua system.
struct InstallBinding
{
    InstallBinding() { LuaSystem::SetModuleOpener(luaopen_Engine); }
} s_InstallBinding;
} // namespace
