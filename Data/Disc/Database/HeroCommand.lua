-- The sample course's hero, its command script: what the hero's player asks for this frame, the
-- Nunchuk stick ("Player_LeftAxis") and A ("TestButton_A_Button"), both bound in KeyBind_Core.txt,
-- kept in HeroCommands for the character script. The player calls the function named after the
-- current state before the state machine and the character script tick, so the hero moves on the
-- input of its own frame.
HeroCommands = HeroCommands or {stickX = 0, jump = false, balloon = false}

HeroCommand = {}

function HeroCommand:New()
    local object = {}
    setmetatable(object, {__index = HeroCommand})
    return object
end

function HeroCommand:Bind(argument)
    -- The engine's own stand-in module, which its tests run the course with, lacks the game's rows.
    if not Engine.CastToEntity then
        return
    end
    self.bound = true
    self.handle = Engine.GetCurrentResourceHandle()
    HeroCommands.stickX = 0
    HeroCommands.jump = false
    HeroCommands.balloon = false
end

function HeroCommand:Unbind() end

function HeroCommand:Player()
    if Engine.CharacterEntity_GetPlayer then
        return Engine.CharacterEntity_GetPlayer(Engine.CastToCharacterEntity(self.handle))
    end
    -- Until the character's own rows are bound: the hero is the first human player.
    return Engine.Player_GetHumanPlayer(0)
end

function HeroCommand:Read()
    if not self.bound then
        return
    end
    local player = self:Player()
    if not player then
        HeroCommands.stickX = 0
        HeroCommands.jump = false
        return
    end
    HeroCommands.stickX = Engine.GetPlayerAnalogValueX("Player_LeftAxis", player)
    HeroCommands.jump = Engine.GetPlayerKeyPressed("TestButton_A_Button", player)
end

function HeroCommand:Idle() self:Read() end
function HeroCommand:Walk() self:Read() end
function HeroCommand:Jump() self:Read() end
function HeroCommand:Fall() self:Read() end
function HeroCommand:Balloon() self:Read() end

function HeroCommand:Enable(enabled) end
function HeroCommand:Tick(seconds) end
function HeroCommand:PostTick(seconds) end
function HeroCommand:Resolve() end
function HeroCommand:PostResolve() end
