-- The sample disc's script entity: while it is bound it hears every package load on the type
-- channel of the system resources and prints the package's name, the game's "LevelLoaded", and every timeline event and end
-- of the time-line entities (the sample's clock) and prints them, and prints each "Poke" of the sample's
-- visual script, and prints the sample menu's choice. It also hears "ToolsSay" (one string) on its
-- own entity, which the tools' debugger stops in: the string goes into a local and a small nested
-- table before it is printed. Through the game's binding it reads the registry value
-- Engine\Sample\Loaded as it binds, and on its first ticks casts a ray down onto the engine scene's
-- two boxes, prints what it hit and draws the ray, then prints the bounding radius of the crate's
-- model and of the crate as a model entity, and the loop count of the chime's sound emitter. It also queues "SampleSay" (one string, an argument list it packs itself) on its own entity
-- and prints the string when it arrives, and prints a line the first time any remote button goes
-- down. Stored as source.
SampleScript = {}

function SampleScript:New()
    local object = {}
    setmetatable(object, {__index = SampleScript})
    return object
end

function SampleScript:Bind(argument)
    -- "PackageLoaded" carries the database's and the package's names.
    self.packageLoaded = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.packageLoaded, "PackageLoaded")
    Engine.ArgSig_AddString(self.packageLoaded)
    Engine.ArgSig_AddString(self.packageLoaded)
    Engine.AddTypeEventListener("SystemResource", self.packageLoaded)
    -- The game by name; the lookup's reference is given back at Unbind.
    self.game = Engine.ResourceSystem_GetHandleByName(Engine.GetResourceSystem(), "Game")
    self.levelLoaded = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.levelLoaded, "LevelLoaded")
    Engine.AddEventListener(self.game, self.levelLoaded)
    -- "TimeLineEvent" carries the entity, the component's name, the verb and the noun;
    -- "TimeLineEnded" the entity and the component's name.
    self.timeLineEvent = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.timeLineEvent, "TimeLineEvent")
    Engine.ArgSig_AddResourceHandle(self.timeLineEvent)
    Engine.ArgSig_AddString(self.timeLineEvent)
    Engine.ArgSig_AddString(self.timeLineEvent)
    Engine.ArgSig_AddString(self.timeLineEvent)
    Engine.AddTypeEventListener("TimeLineEntity", self.timeLineEvent)
    self.timeLineEnded = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.timeLineEnded, "TimeLineEnded")
    Engine.ArgSig_AddResourceHandle(self.timeLineEnded)
    Engine.ArgSig_AddString(self.timeLineEnded)
    Engine.AddTypeEventListener("TimeLineEntity", self.timeLineEnded)
    -- The sample's visual script calls "Poke" with this entity and the noun it heard.
    self.poke = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.poke, "Poke")
    Engine.ArgSig_AddResourceHandle(self.poke)
    Engine.ArgSig_AddString(self.poke)
    Engine.AddMethod(Engine.GetCurrentResourceHandle(), self.poke, "Poke")
    -- The sample menu's choice: "SWFEI_Callback_UIEvent" carries the movie's entity and the text.
    self.uiEvent = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.uiEvent, "SWFEI_Callback_UIEvent")
    Engine.ArgSig_AddResourceHandle(self.uiEvent)
    Engine.ArgSig_AddString(self.uiEvent)
    Engine.AddTypeEventListener("ScaleformSystem", self.uiEvent)
    self.toolsSay = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.toolsSay, "ToolsSay")
    Engine.ArgSig_AddString(self.toolsSay)
    Engine.AddEventListener(Engine.GetCurrentResourceHandle(), self.toolsSay)
    -- A matrix made from a look and an up direction: its right row is their cross product. The
    -- engine's own stand-in module, which its tests run this script with, has no math classes.
    if Engine.Matrix then
        local matrix = Engine.Matrix(Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0))
        local right = Engine.Vector()
        matrix:GetRow(0, right)
        print("SampleScript: matrix row", right:GetX(), right:GetY(), right:GetZ(), swig_type(right))
    end
    if Engine.GetRegistryBool then
        print("SampleScript: registry Loaded", tostring(Engine.GetRegistryBool("Engine\\Sample", "Loaded")))
        self.rayTries = 10
    end
    -- The build configuration the game was built in, as the Lua system set it.
    print("SampleScript: " .. tostring(DEFINE_BuildConfig))
    -- A list the script packs itself, queued for a later frame: the list keeps its string alive.
    if Engine.ArgList_PackString then
        self.sampleSay = Engine.new_ArgSig()
        Engine.ArgSig_Clear(self.sampleSay, "SampleSay")
        Engine.ArgSig_AddString(self.sampleSay)
        Engine.AddEventListener(Engine.GetCurrentResourceHandle(), self.sampleSay)
        -- Flat calls: the engine's own stand-in module, which its tests run this script with, gives
        -- the list no methods.
        local list = Engine.new_ArgList()
        Engine.ArgList_StartPack(list, "SampleSay")
        Engine.ArgList_PackString(list, "packed " .. "by the script")
        Engine.QueueEvent(Engine.GetCurrentResourceHandle(), list)
        self.input = Engine.GetInputSystem()
    end
end

-- The crate of the engine scene, found by its name; the handle's reference is given back.
function SampleScript:PrintCrate()
    local crate = Engine.GetResourceSystem():GetHandleByName("SampleCrate")
    if not crate then
        return
    end
    local model = Engine.GetModelComponent(crate, "ModelComponent")
    if model then
        local center = Engine.Vector()
        local half = Engine.Vector()
        print("SampleScript: crate radius", string.format("%.3f", model:GetBoundingBox(center, half)))
    end
    -- The engine's own stand-in module, which its tests run this script with, has no entity classes.
    if Engine.ModelEntity_GetBoundingBox then
        local entity = Engine.CastToModelEntity(crate)
        local center = Engine.Vector()
        local half = Engine.Vector()
        print("SampleScript: crate entity radius", string.format("%.3f", entity:GetBoundingBox(center, half)))
    end
    crate:Release()
end

-- The chime's emitter, found by its name: the loop count of what it plays (-2 once it has ended).
function SampleScript:PrintChime()
    if not Engine.CastToSoundEmitterEntity then
        return
    end
    local chime = Engine.GetResourceSystem():GetHandleByName("SampleChime")
    if not chime then
        return
    end
    local emitter = Engine.CastToSoundEmitterEntity(chime)
    if emitter then
        print("SampleScript: chime loop count", emitter:GetCurrentLoopCount())
    end
    chime:Release()
end

-- Straight down through the two stacked boxes: the upper one is hit first. Tried on the first ticks
-- until the engine scene is there, then once drawn.
function SampleScript:CastRay()
    local start = Engine.Vector(0, 5, -3)
    local hitPoint = Engine.Vector()
    local hitNormal = Engine.Vector()
    local hit = Engine.CastCollisionRay(start, Engine.Vector(0, -1, 0), 10, hitPoint, hitNormal)
    self.rayTries = self.rayTries - 1
    if not hit then
        return
    end
    self.rayTries = 0
    print("SampleScript: ray hit", Engine.GetResourceName(hit), Engine.GetLastComponentHitName())
    self:PrintCrate()
    self:PrintChime()
    local graphics = Engine.GetDebugGraphics()
    graphics:SetColor(Engine.MakeARGB(255, 255, 160, 0))
    graphics:RenderVector(start, hitPoint)
end

function SampleScript:Poke()
    print("SampleScript: poked", Engine.ArgList_GetString(Engine.GetEventArgList(), 1))
end

function SampleScript:OnEvent(channelName, eventName)
    local args = Engine.GetEventArgList()
    if eventName == "TimeLineEvent" then
        print("SampleScript: timeline", Engine.GetResourceName(Engine.ArgList_GetResourceHandle(args, 0)),
              Engine.ArgList_GetString(args, 2), Engine.ArgList_GetString(args, 3))
    elseif eventName == "ToolsSay" then
        local said = Engine.ArgList_GetString(args, 0)
        local note = {said = said, size = {length = string.len(said)}}
        print("SampleScript: tools say", note.said)
    elseif eventName == "LevelLoaded" then
        print("SampleScript: LevelLoaded")
    elseif eventName == "SWFEI_Callback_UIEvent" then
        print("SampleScript: menu chose " .. Engine.ArgList_GetString(args, 1))
    elseif eventName == "SampleSay" then
        print("SampleScript: say", Engine.ArgList_GetString(args, 0))
    elseif eventName == "TimeLineEnded" then
        print("SampleScript: timeline ended", Engine.GetResourceName(Engine.ArgList_GetResourceHandle(args, 0)))
    else
        print("SampleScript: loaded", Engine.ArgList_GetString(args, 1))
    end
end

function SampleScript:Unbind()
    Engine.RemoveTypeEventListener("SystemResource", self.packageLoaded)
    Engine.RemoveEventListener(self.game, self.levelLoaded)
    Engine.ResourceHandle_Release(self.game)
    Engine.RemoveTypeEventListener("TimeLineEntity", self.timeLineEvent)
    Engine.RemoveTypeEventListener("TimeLineEntity", self.timeLineEnded)
    Engine.RemoveTypeEventListener("ScaleformSystem", self.uiEvent)
    Engine.RemoveMethod(Engine.GetCurrentResourceHandle(), self.poke, "Poke")
    Engine.RemoveEventListener(Engine.GetCurrentResourceHandle(), self.toolsSay)
    if self.sampleSay then
        Engine.RemoveEventListener(Engine.GetCurrentResourceHandle(), self.sampleSay)
    end
end

-- The entity calls every one of these; a missing one would be logged as a failed call each time.
function SampleScript:Enable(enabled) end
function SampleScript:ForceHide(hidden) end
function SampleScript:Tick(seconds)
    if self.rayTries and self.rayTries > 0 then
        self:CastRay()
    end
    if self.input and not self.pressed and self.input:WasAnyKeyPressed() then
        self.pressed = true
        print("SampleScript: button")
    end
end
function SampleScript:PostTick(seconds) end
function SampleScript:PauseTick(seconds) end
function SampleScript:Resolve() end
function SampleScript:PostResolve() end
function SampleScript:RenderSafeUpdate() end
