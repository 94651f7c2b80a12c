-- The sample course's script entity: it prints one line for each outcome of a run through the
-- course ("SampleCourse: collected Coin01", "SampleCourse: form Balloon", "SampleCourse: checkpoint
-- CP_End"; the hero's script prints the enemy's defeat and the shots' hits), and switches the
-- hero's form when the form-change gate says so: in "Balloon" the balloon's body carries the hero
-- and its proxy is off, and back in "Locomotion" the other way round. Collections and the gate are
-- heard on their type channels; the end checkpoint on its own channel, which it finds by its name
-- on its first tick.
SampleCourse = {}

function SampleCourse:New()
    local object = {}
    setmetatable(object, {__index = SampleCourse})
    return object
end

function SampleCourse:Bind(argument)
    -- The engine's own stand-in module, which its tests run the course with, lacks the game's rows.
    if not Engine.CastToEntity then
        return
    end
    self.bound = true
    self.collected = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.collected, "CollectibleCollected")
    Engine.ArgSig_AddResourceHandle(self.collected)
    Engine.AddTypeEventListener("CollectibleEntity", self.collected)
    self.entered = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.entered, "Entered")
    Engine.ArgSig_AddResourceHandle(self.entered)
    self.goal = nil
    self.gate = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.gate, "GateTriggered")
    Engine.ArgSig_AddResourceHandle(self.gate)
    Engine.ArgSig_AddString(self.gate)
    Engine.ArgSig_AddMatrix(self.gate)
    Engine.AddTypeEventListener("StateChangeGateToyEntity", self.gate)
    self.reached = false
end

-- The hero's position as the course goes: two runs on the same input end at the same place.
function SampleCourse:Unbind()
    if not self.bound then
        return
    end
    local hero = Engine.ResourceSystem_GetHandleByName(Engine.GetResourceSystem(), "PLIB_Character")
    if hero then
        local position = Engine.Vector()
        Engine.Entity_GetPosition(Engine.CastToEntity(hero), position)
        print(string.format("SampleCourse: hero at %.4f %.4f %.4f", position:GetX(), position:GetY(), position:GetZ()))
        Engine.ResourceHandle_Release(hero)
    end
    Engine.RemoveTypeEventListener("CollectibleEntity", self.collected)
    if self.goal then
        Engine.RemoveEventListener(self.goal, self.entered)
        Engine.ResourceHandle_Release(self.goal)
    end
    Engine.RemoveTypeEventListener("StateChangeGateToyEntity", self.gate)
end

local function IsHero(handle)
    return handle ~= nil and Engine.GetResourceName(handle) == "PLIB_Character"
end

function SampleCourse:SetForm(hero, form)
    local balloon = form == "Balloon"
    Engine.EnableComponent(hero, "PhysicsComponent", not balloon)
    Engine.EnableComponent(hero, "BalloonPhysicsComponent", balloon)
    HeroCommands = HeroCommands or {stickX = 0, jump = false}
    HeroCommands.balloon = balloon
    print("SampleCourse: form " .. form)
end

function SampleCourse:OnEvent(channelName, eventName)
    if not self.bound then
        return
    end
    local args = Engine.GetEventArgList()
    local handle = Engine.ArgList_GetResourceHandle(args, 0)
    if eventName == "CollectibleCollected" then
        print("SampleCourse: collected " .. Engine.GetResourceName(handle))
    elseif eventName == "Entered" then
        if IsHero(handle) and not self.reached then
            self.reached = true
            print("SampleCourse: checkpoint " .. Engine.GetResourceName(self.goal))
        end
    elseif eventName == "GateTriggered" then
        if IsHero(handle) then
            self:SetForm(handle, Engine.ArgList_GetString(args, 1))
        end
    end
end

function SampleCourse:Enable(enabled) end
function SampleCourse:ForceHide(hidden) end
function SampleCourse:Tick(seconds)
    if not self.bound then
        return
    end
    if not self.goal then
        self.goal = Engine.ResourceSystem_GetHandleByName(Engine.GetResourceSystem(), "CP_End")
        if self.goal then
            Engine.AddEventListener(self.goal, self.entered)
        end
    end
end
function SampleCourse:PostTick(seconds) end
function SampleCourse:PauseTick(seconds) end
function SampleCourse:Resolve() end
function SampleCourse:PostResolve() end
function SampleCourse:RenderSafeUpdate() end
