#include "Tools/Engine/Script/ScriptSystem.h"

namespace Script
{
// The global actions (camera shakes, loading and saving, sounds, effects, pop-ups...) call into the
// game and the engine's systems by name. Until they are built an action runs nothing beyond the
// trace line its element prints.
void GlobalActionElement::RunAction() {}
} // namespace Script
