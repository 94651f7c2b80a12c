-- The base of the game's character script classes; the sample's characters add nothing to it.
CharacterEntity_Object = {}
setmetatable(CharacterEntity_Object, {__index = LuaScriptEntity})
