-- The game's global functions. GlobalFuncInit gets the console's tick in milliseconds; the sample
-- keeps Lua's random generator unseeded by it, so runs stay alike. The pop-up functions queue
-- nothing yet: the sample has no pop-up movie.
function GlobalFuncInit(tick)
end

function ShowPopup(name, modal, title, text, icon, button1, button2, button3) end
function HidePopup(name) end
function ShowTRCPopup(id, modal) end
function HideTRCPopup(id) end
function ShowTutorialPopup(name, modal, title, text, icon) end
function HideTutorialPopup(name) end
