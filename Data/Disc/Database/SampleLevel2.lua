-- The second level's script. When the level has loaded it starts the fixed shot on the canvas and
-- prints the level and the checkpoint it started at. When the box enters "CP_Level2" (the trigger's
-- two-handle "Entered") it writes the restart point under SaveData\Shared\Progress and saves; on a
-- first visit (the canvas not yet customized) it paints a red stroke across the canvas and asks for
-- the canvas texture's save, and once the player-content store has written it
-- ("DynamicContentProcessingComplete") it marks the canvas customized and saves again. Stored as
-- source.
SampleLevel2 = {}

local kProgress = "SaveData\\Shared\\Progress"
local kCanvas = "SaveData\\Shared\\Customizations\\Canvases\\1"

function SampleLevel2:New()
    local object = {}
    setmetatable(object, {__index = SampleLevel2})
    return object
end

function SampleLevel2:Bind(argument)
    -- The lookups take references, given back at Unbind.
    self.resources = Engine.GetResourceSystem()
    self.game = self.resources:GetHandleByName("Game")
    self.levelLoaded = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.levelLoaded, "LevelLoaded")
    Engine.AddEventListener(self.game, self.levelLoaded)
    self.saved = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.saved, "DynamicContentProcessingComplete")
    Engine.AddEventListener(self.game, self.saved)
    -- The trigger component's "Entered" carries the trigger's entity and what entered it.
    self.entered = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.entered, "Entered")
    Engine.ArgSig_AddResourceHandle(self.entered)
    Engine.ArgSig_AddResourceHandle(self.entered)
    Engine.AddTypeEventListener("CheckPointEntity", self.entered)
end

function SampleLevel2:ExecuteOnGame(name)
    local args = Engine.new_ArgList()
    Engine.ArgList_StartPack(args, name)
    Engine.ExecuteMethod(self.game, args)
end

-- The shot plays until another replaces it: no duration, in and out at once, its own focal entity.
function SampleLevel2:StartShot()
    self.shot = self.resources:GetHandleByName("SampleCanvasShot")
    local args = Engine.new_ArgList()
    Engine.ArgList_StartPack(args, "Start")
    Engine.ArgList_PackResourceHandle(args, self.shot)
    Engine.ArgList_PackFloat(args, -1)
    Engine.ArgList_PackInt(args, 0)
    Engine.ArgList_PackFloat(args, 0)
    Engine.ArgList_PackInt(args, 0)
    Engine.ArgList_PackFloat(args, 0)
    Engine.ArgList_PackResourceHandle(args, self.shot)
    Engine.ArgList_PackString(args, "")
    Engine.ExecuteMethod(self.shot, args)
end

-- One interpolated stroke down across the canvas with the soft dab, in red: six stamps a sixth of
-- the stroke apart (the drawing settings' minimum spacing brought down from a drawing screen's).
function SampleLevel2:PaintCanvas()
    self.canvas = self.resources:GetHandleByName("SampleCanvas")
    self.brushesHandle = self.resources:GetHandleByName("Level2Brushes")
    local model = Engine.GetModelComponent(self.canvas, "ModelComponent")
    local brushes = Engine.CastToBrushesEntity(self.brushesHandle)
    Engine.SetRegistryBool("GameData\\Shared\\Drawing", "InterpolatePainting", true)
    Engine.SetRegistryFloat("GameData\\Shared\\Drawing", "InterpolateMinimumDistance", 1)
    brushes:SetCurrentBrushTextureByName("BrushDab.texture")
    brushes:SetCurrentBrushTint(255, 0, 0, 255)
    brushes:SetCurrentBrushSize(0.8, 0.8, 1)
    brushes:Paint(model, Engine.Vector(235, 170, 0), Engine.Vector(365, 285, 0), 1, false)
    brushes:ReleaseCurrentBrushTexture()
    print("SampleLevel2: painted the canvas")
    model:SaveDrawing()
    self.canvasSaving = true
end

function SampleLevel2:OnEvent(channelName, eventName)
    local args = Engine.GetEventArgList()
    if eventName == "LevelLoaded" then
        self:StartShot()
        print("SampleLevel2: LevelLoaded", "SampleLevel2", Engine.GetRegistryString("Startup", "Checkpoint"))
    elseif eventName == "Entered" then
        local checkpoint = Engine.GetResourceName(Engine.ArgList_GetResourceHandle(args, 0))
        if checkpoint ~= "CP_Level2" then
            return
        end
        print("SampleLevel2: entered", checkpoint, Engine.GetResourceName(Engine.ArgList_GetResourceHandle(args, 1)))
        Engine.SetRegistryString(kProgress, "Level", "SampleLevel2")
        Engine.SetRegistryString(kProgress, "Checkpoint", checkpoint)
        self:ExecuteOnGame("SaveGame")
        if not Engine.GetRegistryBool(kCanvas, "Customized") then
            self:PaintCanvas()
        end
    elseif eventName == "DynamicContentProcessingComplete" and self.canvasSaving then
        self.canvasSaving = false
        Engine.SetRegistryBool(kCanvas, "Customized", true)
        print("SampleLevel2: canvas saved")
        self:ExecuteOnGame("SaveGame")
    end
end

function SampleLevel2:Unbind()
    Engine.RemoveEventListener(self.game, self.levelLoaded)
    Engine.RemoveEventListener(self.game, self.saved)
    Engine.RemoveTypeEventListener("CheckPointEntity", self.entered)
    for _, name in ipairs({"game", "shot", "canvas", "brushesHandle"}) do
        if self[name] then
            Engine.ResourceHandle_Release(self[name])
        end
    end
end

-- The entity calls every one of these; a missing one would be logged as a failed call each time.
function SampleLevel2:Enable(enabled) end
function SampleLevel2:ForceHide(hidden) end
function SampleLevel2:Tick(seconds) end
function SampleLevel2:PostTick(seconds) end
function SampleLevel2:PauseTick(seconds) end
function SampleLevel2:Resolve() end
function SampleLevel2:PostResolve() end
function SampleLevel2:RenderSafeUpdate() end
