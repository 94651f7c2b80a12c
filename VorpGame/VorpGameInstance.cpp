// The game object of a program that runs the game: constructing it makes it the game system. Kept
// out of the game library so that programs using only the game's types get no game system.
#include "VorpGame/VorpGame.h"

namespace
{
VorpGame s_Game;
} // namespace
