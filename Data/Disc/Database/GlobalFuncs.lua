-- The game's global functions. The console's required pop-ups: the game system hands each one to
-- ShowTRCPopup or HideTRCPopup, and calls ShowNextTRC every frame (also while paused) once the
-- pop-up movie "UI_PopupTRC" is loaded. Until the movie shows them and answers "TRCPopupResult",
-- each pop-up is printed ("TRC: NAND_01") when its turn comes and leaves the queue at once.

TRCQueue = {}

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

-- A pop-up no longer needed (the remote came back) leaves the queue unshown.
function HideTRCPopup(id)
    local i = FindTRC(id)
    if i ~= nil then
        table.remove(TRCQueue, i)
    end
end

-- Shows the oldest waiting pop-up.
function ShowNextTRC()
    if #TRCQueue == 0 then
        return
    end
    local id = table.remove(TRCQueue, 1)
    print("TRC: " .. id)
end
