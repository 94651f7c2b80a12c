-- The script of each of the hero's states ("Idle", "Walk", "Jump", "Fall", "Balloon"): the
-- character script (HeroCharacter.lua) chooses the state, follows the machine's link to it and
-- moves the hero, so a state has nothing of its own to do.
HeroState = {}

function HeroState:New()
    local object = {}
    setmetatable(object, {__index = HeroState})
    return object
end

function HeroState:Bind() end
function HeroState:Unbind() end
function HeroState:OnEnter() end
function HeroState:OnExit() end
function HeroState:Tick(seconds) end
