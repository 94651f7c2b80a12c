-- The sample disc's script, stored as bytecode: a class whose objects count the frames they see.
Boot = {}

function Boot:New()
    local object = {frames = 0}
    setmetatable(object, {__index = Boot})
    return object
end

function Boot:Tick(seconds)
    self.frames = self.frames + 1
    return self.frames
end
