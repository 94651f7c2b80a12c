-- The sample disc's script entity: while it is bound it hears every package load on the type
-- channel of the system resources and prints the package's name. Stored as source.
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
end

function SampleScript:OnEvent(channelName, eventName)
    local args = Engine.GetEventArgList()
    print("SampleScript: loaded", Engine.ArgList_GetString(args, 1))
end

function SampleScript:Unbind()
    Engine.RemoveTypeEventListener("SystemResource", self.packageLoaded)
end

-- The entity calls every one of these; a missing one would be logged as a failed call each time.
function SampleScript:Enable(enabled) end
function SampleScript:ForceHide(hidden) end
function SampleScript:Tick(seconds) end
function SampleScript:PostTick(seconds) end
function SampleScript:PauseTick(seconds) end
function SampleScript:Resolve() end
function SampleScript:PostResolve() end
function SampleScript:RenderSafeUpdate() end
