-- The base of the game's script entity classes: calls the entity makes that a class leaves out
-- do nothing.
LuaScriptEntity = {}

function LuaScriptEntity:Enable(enabled) end
function LuaScriptEntity:ForceHide(hidden) end
function LuaScriptEntity:Tick(seconds) end
function LuaScriptEntity:PostTick(seconds) end
function LuaScriptEntity:PauseTick(seconds) end
function LuaScriptEntity:Resolve() end
function LuaScriptEntity:PostResolve() end
function LuaScriptEntity:RenderSafeUpdate() end
