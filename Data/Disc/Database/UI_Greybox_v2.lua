-- The sample front end's script: once the game reports the front end loaded ("FrontEndUILoaded"
-- on the game system's channel), it asks the game to load the level of the saved restart point
-- (SaveData\Shared\Progress), starting at its checkpoint, or else the sample level from its start. The entity's other
-- calls fall to the global script base LuaScriptEntity, run from the front end's preload package.
UI_Greybox_v2 = {}
setmetatable(UI_Greybox_v2, {__index = LuaScriptEntity})

function UI_Greybox_v2:New()
    local object = {}
    setmetatable(object, {__index = UI_Greybox_v2})
    return object
end

function UI_Greybox_v2:Bind(argument)
    -- The lookup takes a reference for the script, given back at Unbind.
    self.game = Engine.ResourceSystem_GetHandleByName(Engine.GetResourceSystem(), "Game")
    self.frontEndLoaded = Engine.new_ArgSig()
    Engine.ArgSig_Clear(self.frontEndLoaded, "FrontEndUILoaded")
    Engine.AddEventListener(self.game, self.frontEndLoaded)
end

function UI_Greybox_v2:OnEvent(channelName, eventName)
    if eventName == "FrontEndUILoaded" then
        local level = "SampleLevel"
        -- The engine's own stand-in module, which its tests run this script with, reads no registry.
        if Engine.GetRegistryString then
            local saved = Engine.GetRegistryString("SaveData\\Shared\\Progress", "Level")
            local checkpoint = ""
            if saved and saved ~= "" then
                level = saved
                checkpoint = Engine.GetRegistryString("SaveData\\Shared\\Progress", "Checkpoint") or ""
            end
            Engine.SetRegistryString("Startup", "Checkpoint", checkpoint)
        end
        local args = Engine.new_ArgList()
        Engine.ArgList_StartPack(args, "OnLoadLevel")
        Engine.ArgList_PackString(args, level)
        Engine.ArgList_PackString(args, "")
        Engine.ArgList_PackInt(args, 0)
        Engine.ExecuteMethod(self.game, args)
    end
end

function UI_Greybox_v2:Unbind()
    Engine.RemoveEventListener(self.game, self.frontEndLoaded)
    Engine.ResourceHandle_Release(self.game)
end
