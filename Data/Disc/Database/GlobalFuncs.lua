-- The game's global functions. GlobalFuncInit gets the console's tick in milliseconds; the sample
-- keeps Lua's random generator unseeded by it, so runs stay alike. The console's required pop-ups:
-- the game system hands each one to ShowTRCPopup or HideTRCPopup, and calls ShowNextTRC every frame
-- (also while paused) once the pop-up movie "UI_PopupTRC" is loaded. When its turn comes a pop-up
-- is printed ("TRC: NAND_01") and handed to that movie, which shows it until A or B answers it
-- ("TRCPopupResult"); a pop-up shown while another is up takes its place. The other pop-ups queue
-- nothing yet: the sample has no pop-up movie for them.
function GlobalFuncInit(tick)
end

function ShowPopup(name, modal, title, text, icon, button1, button2, button3) end
function HidePopup(name) end
function ShowTutorialPopup(name, modal, title, text, icon) end
function HideTutorialPopup(name) end

TRCQueue = {}
-- The id the movie shows, until it is hidden.
TRCShown = nil

local function FindTRC(id)
    for i = 1, #TRCQueue do
        if TRCQueue[i] == id then
            return i
        end
    end
    return nil
end

-- Queues the pop-up once; one already waiting keeps its place.
function ShowTRCPopup(id, show)
    if id == nil or id == "" or FindTRC(id) ~= nil then
        return
    end
    TRCQueue[#TRCQueue + 1] = id
end

-- A pop-up no longer needed (the remote came back) leaves the queue unshown, or the movie when it
-- shows it.
function HideTRCPopup(id)
    local i = FindTRC(id)
    if i ~= nil then
        table.remove(TRCQueue, i)
    end
    if TRCShown == id then
        TRCShown = nil
        InvokeMovie("HideTRC")
    end
end

-- A text variable of the movie on the entity behind the handle.
local function SetMovieString(movie, path, value)
    local args = Engine.new_ArgList()
    Engine.ArgList_StartPack(args, "SetVariable_String")
    Engine.ArgList_PackResourceHandle(args, movie)
    Engine.ArgList_PackString(args, path)
    Engine.ArgList_PackString(args, value)
    Engine.ExecuteMethod(movie, args)
end

-- Calls a function of the pop-up movie, handing it the pop-up's id first when one is given; a host
-- without the engine's module has no movie.
function InvokeMovie(name, id)
    if Engine == nil then
        return
    end
    local movie = Engine.ResourceSystem_GetHandleByName(Engine.GetResourceSystem(), "UI_PopupTRC")
    if movie == nil then
        return
    end
    if id ~= nil then
        SetMovieString(movie, "trcId", id)
        SetMovieString(movie, "trcArg", "s:" .. id)
    end
    local invoke = Engine.new_ArgList()
    Engine.ArgList_StartPack(invoke, "Invoke")
    Engine.ArgList_PackResourceHandle(invoke, movie)
    Engine.ArgList_PackString(invoke, name)
    Engine.ExecuteMethod(movie, invoke)
    Engine.ResourceHandle_Release(movie)
end

-- Shows the oldest waiting pop-up.
function ShowNextTRC()
    if #TRCQueue == 0 then
        return
    end
    local id = table.remove(TRCQueue, 1)
    print("TRC: " .. id)
    TRCShown = id
    InvokeMovie("ShowTRC", id)
end

